// Rearranging the tiles of the tile lab with the mouse, as a player drags them.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game_options.h"
#include "isometric/iso_tile.h"
#include "support/scripted_game.h"
#include "util/touch_tiles.h"

namespace {

using engine::Vec3;
using Zephra::Util::ColoredObject;
using Zephra::Util::TouchManager;
using Zephra::Util::TouchUtility;

// The tile lab scene with helpers that turn board cells into mouse scripts. Tiles are unit cubes
// centred on whole coordinates, and their names carry the cell they start in, which does not
// change when they are dragged.
class TileLab : public testing_support::ScriptedGame {
public:
    TileLab() {
        app::GameOptions opt;
        opt.scene = "Tile Lab";
        Start(opt);
    }
    engine::Transform* Tile(const std::string& name) {
        engine::GameObject* g = engine().Find(name);
        return g ? g->transform() : nullptr;
    }
    // The screen pixel of the top face's centre of a cube standing at `cell`.
    std::string Pixel(Vec3 cell) {
        // Half a unit up from the centre is the top face: cell {1, 1, 1} is aimed at through the
        // point {1, 1.5, 1}. The result is rounded to whole pixels for the script text.
        Vec3 s = engine::Camera::main()->WorldToScreenPoint(cell + Vec3{0, 0.5f, 0});
        return std::to_string(static_cast<int>(std::lround(s.x))) + " " +
               std::to_string(static_cast<int>(std::lround(s.y)));
    }
    // Presses on one cell, passes through the midpoint and releases on the other. The wait before
    // "up" lets the held drag be handled first. The pixels are worked out while the text is built,
    // so the camera must not move during the script.
    std::string Drag(Vec3 from, Vec3 to) {
        return "down " + Pixel(from) + "\nmove " + Pixel((from + to) * 0.5f) + "\nmove " + Pixel(to) +
               "\nwait 2\nup\nwait 2\n";
    }
    TouchManager* manager() { return engine().Find("Lab")->GetComponent<TouchManager>(); }
};

// A failed ASSERT here leaves only this helper, and the calling test goes on. The small tolerance
// allows for rounding in the positions.
void ExpectAt(engine::Transform* t, Vec3 cell) {
    ASSERT_NE(t, nullptr);
    Vec3 p = t->position();
    EXPECT_NEAR(p.x, cell.x, 1e-3);
    EXPECT_NEAR(p.y, cell.y, 1e-3);
    EXPECT_NEAR(p.z, cell.z, 1e-3);
}

TEST(TouchTiles, DraggedTileStacksOnTopOfTheColumnUnderThePointer) {
    TileLab lab;
    ASSERT_TRUE(lab.ok());
    lab.Play("wait 2\n");
    engine::Transform* crate = lab.Tile("interactable 1 1 1");
    lab.Play("down " + lab.Pixel({1, 1, 1}) + "\nmove " + lab.Pixel({2, 0, 0}) + "\nwait 2\n");
    // While held: the tile is picked, a ghost stands on top of the destination, all tinted.
    TouchManager* m = lab.manager();
    ASSERT_NE(m->fromTile.get(), nullptr);
    EXPECT_EQ(m->fromTile->transform(), crate);
    ASSERT_NE(m->ghostTileInstance.get(), nullptr);
    // The pointer is over the grass at {2, 0, 0}, so the ghost takes the next free height in that
    // column, y 1.
    ExpectAt(m->ghostTileInstance->transform(), {2, 1, 0});
    EXPECT_NE(crate->gameObject()->GetComponent<ColoredObject>(), nullptr);
    EXPECT_NE(lab.Tile("grass 2 0 0")->gameObject()->GetComponent<ColoredObject>(), nullptr);

    lab.Play("up\nwait 2\n");
    ExpectAt(crate, {2, 1, 0});
    EXPECT_EQ(m->ghostTileInstance.get(), nullptr);
    EXPECT_EQ(crate->gameObject()->GetComponent<ColoredObject>(), nullptr) << "tint ends with the drag";

    // Onto a stack of two: it lands on top of the upper crate.
    lab.Play(lab.Drag({2, 1, 0}, {1, 2, 3}));
    // The column at x 1, z 3 reaches up to y 2, so the crate ends at y 3.
    ExpectAt(crate, {1, 3, 3});
}

TEST(TouchTiles, WithoutStackingTheTileKeepsItsHeightThenDropsToTheFloor) {
    TileLab lab;
    ASSERT_TRUE(lab.ok());
    lab.Play("wait 2\nclick AutoStack\nwait 2\n");
    ASSERT_FALSE(lab.manager()->bAutoStack);
    engine::Transform* upper = lab.Tile("interactable 1 2 3");
    // The tile is dragged at its own height, y 2, and then falls to y 1, on top of the floor tile
    // at y 0.
    lab.Play(lab.Drag({1, 2, 3}, {4, 0, 3}));
    ExpectAt(upper, {4, 1, 3});

    // A place taken by another tile's side: the ghost stays behind and the move lands there.
    engine::Transform* crate = lab.Tile("interactable 1 1 1");
    // This relies on the drag before it: {4, 1, 3} is now occupied, and the crate is dragged at
    // that same height, y 1. It therefore ends where it started.
    lab.Play(lab.Drag({1, 1, 1}, {4, 0, 3}));
    ExpectAt(crate, {1, 1, 1});
}

TEST(TouchTiles, GroundTilesAndReleasesOverThePickedTileMoveNothing) {
    TileLab lab;
    ASSERT_TRUE(lab.ok());
    lab.Play("wait 2\n");
    engine::Transform* ground = lab.Tile("grass 2 0 2");
    lab.Play(lab.Drag({2, 0, 2}, {4, 0, 4}));
    ExpectAt(ground, {2, 0, 2});
    EXPECT_EQ(lab.manager()->fromTile.get(), nullptr);

    engine::Transform* crate = lab.Tile("interactable 3 1 3");
    // Presses and releases over the same tile, so there is no destination column and the crate
    // must not be stacked on itself.
    lab.Play("down " + lab.Pixel({3, 1, 3}) + "\nmove " + lab.Pixel({3, 1, 3}) + "\nwait 2\nup\nwait 2\n");
    ExpectAt(crate, {3, 1, 3});
    EXPECT_EQ(lab.manager()->ghostTileInstance.get(), nullptr);
    // The lab holds 32 tiles, and a leftover ghost would add to that count. The number has to
    // follow any change to the scene's tiles.
    EXPECT_EQ(lab.engine().FindObjectsOfType<Zephra::Isometric::IsoTile>().size(), 32u) << "no ghost left behind";
}

TEST(TouchTiles, PickingRayLooksPastTheTilesOfTheExceptionList) {
    TileLab lab;
    ASSERT_TRUE(lab.ok());
    lab.Play("wait 2\n");
    auto* crate = lab.Tile("interactable 1 1 1")->gameObject()->GetComponent<Zephra::Isometric::IsoTile>();
    engine::Vec3 s = engine::Camera::main()->WorldToScreenPoint(Vec3{1, 1.5f, 1});
    engine::Vec2 p{s.x, s.y};
    // The same pixel is asked twice: first the crate in front is hit, then, with the crate on the
    // exception list, whichever tile lies behind it.
    EXPECT_EQ(TouchUtility::GetTile_ScreenPos(nullptr, p, nullptr), crate);
    std::vector<engine::Ref<Zephra::Isometric::IsoTile>> except{crate};
    auto* behind = TouchUtility::GetTile_ScreenPos(nullptr, p, &except);
    ASSERT_NE(behind, nullptr);
    EXPECT_NE(behind, crate);
}

TEST(TouchTiles, TintGivesBackEachDrawersOwnColour) {
    TileLab lab;
    ASSERT_TRUE(lab.ok());
    lab.Play("wait 2\n");
    engine::GameObject* g = lab.engine().Find("wall_brick 3 1 1");
    auto* sr = g->GetComponentInChildren<engine::SpriteRenderer>();
    // A colour other than white, set before the tint starts. If End() merely reset the drawer to
    // white, the red and green checks below would fail.
    sr->color = {0.5f, 0.25f, 1, 1};
    ColoredObject::Start(g, nullptr);
    lab.Play("wait 10\n");
    EXPECT_NE(sr->color.g, 0.25f);
    ColoredObject::End(g);
    EXPECT_FLOAT_EQ(sr->color.r, 0.5f);
    EXPECT_FLOAT_EQ(sr->color.g, 0.25f);
    EXPECT_EQ(g->GetComponent<ColoredObject>(), nullptr);
}

}  // namespace

namespace {

// Starts in the level select, not in the lab, so that the way into the lab is tested through its
// button.
class FromLevelSelect : public testing_support::ScriptedGame {
public:
    FromLevelSelect() {
        app::GameOptions opt;
        opt.scene = "Level Select Menu";
        Start(opt);
    }
};

TEST(TouchTiles, TheLabOpensFromTheLevelSelectAndItsBackButtonGoesHome) {
    FromLevelSelect g;
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g.Play("wait 5\nclick TileLabButton\nwait 3\n")["scene"], "Tile Lab");
    EXPECT_EQ(g.Play("click BackButton\nwait 3\n")["scene"], "B0 - Menu");
}

}  // namespace
