// Isometric settings, tiles, tile bulks and attachment records.
#include <vector>

#include "iso_fixture.h"

namespace isotest {
namespace {

using Type = iso::Iso2DObject::Type;

class TilesTest : public IsoFixture {};

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// ---- settings -------------------------------------------------------------------------------------

TEST_F(TilesTest, OnGroundOffsetIsReportedOnlyWhenSwitchedOn) {
    EXPECT_EQ(iso::IsoMap::fCurrentOnGroundOffset(), 0);  // no settings object
    iso::IsoMap* map = MakeMap();
    map->fOnGroundOffset = 0.25f;
    EXPECT_EQ(iso::IsoMap::fCurrentOnGroundOffset(), 0);
    EXPECT_EQ(map->VOnGroundOffset(), (Vec3{0, 0.25f, 0}));  // whatever the switch says
    map->bUseGroundObjectOffset = true;
    EXPECT_EQ(iso::IsoMap::fCurrentOnGroundOffset(), 0.25f);
}

TEST_F(TilesTest, DepthFudgeLooksDownAndAwayFromTheViewer) {
    iso::IsoMap* map = MakeMap();
    ExpectNear(iso::IsoMap::vDepthFudge(1), {-0.612372f, -0.5f, 0.612372f});
    ExpectNear(iso::IsoMap::vDepthFudge(-2), {1.224745f, 1, -1.224745f});
    // Each angle on its own: a tilt only looks down, a turn only turns towards +x.
    map->TileAngle = {90, 0};
    ExpectNear(iso::IsoMap::vDepthFudge(1), {0, -1, 0});
    map->TileAngle = {0, 90};
    ExpectNear(iso::IsoMap::vDepthFudge(1), {1, 0, 0});
}

TEST_F(TilesTest, PositionWithoutFudgeUndoesTheEditorPush) {
    MakeMap();
    iso::Iso2DObject* s = MakeIso2D("Sprite", nullptr, Type::Side_Y);
    s->transform()->SetPosition({1, 2, 3});
    s->fDepthFudge = -0.01f;
    // Pushed by -0.01 along the direction, so the place before is 0.01 further along it.
    ExpectNear(s->GetPosition_WithoutFudge(), Vec3{1, 2, 3} + Vec3{-0.612372f, -0.5f, 0.612372f} * 0.01f);
}

// ---- sides of a tile -----------------------------------------------------------------------------

class TileSides : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        MakeMap();
        GameObject* go = Make("Tile");
        go->AddComponent<engine::SpriteRenderer>();
        own = go->AddComponent<iso::Iso2DObject>();
        own->_Type = Type::Obstacle;
        top = MakeIso2D("Top", go, Type::Side_Y);
        through = MakeIso2D("Through", go, Type::Through);
        left = MakeIso2D("Left", go, Type::Side_X);
        overlay = MakeIso2D("Overlay", left->gameObject(), Type::Overlay);
        tile = go->AddComponent<iso::IsoTile>();
    }
    iso::IsoTile* tile = nullptr;
    iso::Iso2DObject *own = nullptr, *top = nullptr, *through = nullptr, *left = nullptr, *overlay = nullptr;
};

TEST_F(TileSides, DefaultQueryIsEveryTypeButThroughInHierarchyOrder) {
    std::vector<iso::Iso2DObject*> all = tile->GetSideObjects();
    EXPECT_EQ(all, (std::vector<iso::Iso2DObject*>{own, top, left, overlay}));
    // Asked types come out in hierarchy order, not in the order they were asked for.
    EXPECT_EQ(tile->GetSideObjects({Type::Side_X, Type::Side_Y}), (std::vector<iso::Iso2DObject*>{top, left}));
    EXPECT_EQ(tile->GetSideObjects({Type::Through}), (std::vector<iso::Iso2DObject*>{through}));
}

TEST_F(TileSides, SingleSideIsTheFirstOfItsTypeOrNone) {
    EXPECT_EQ(tile->GetSideObject(Type::Side_X), left);
    EXPECT_EQ(tile->GetSideObject(Type::Side_Z), nullptr);
    overlay->_Type = Type::Side_X;
    EXPECT_EQ(tile->GetSideObject(Type::Side_X), left);  // the parent comes first
}

TEST_F(TileSides, AttachmentRecordsCarryTheirDepthAndStopAtTheLimit) {
    iso::AttachedIso2Ds full;
    ASSERT_TRUE(full.Init(tile->gameObject(), 0, -1));
    std::vector<int> levels;
    for (auto& a : full.childList) levels.push_back(a.IndentLevel());
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 1, 1, 2}));
    EXPECT_EQ(full.childList.back().gameObject(), overlay->gameObject());

    iso::AttachedIso2Ds shallow;
    shallow.Init(tile->gameObject(), 0, 2);  // the root and its children
    EXPECT_EQ(shallow.childList.size(), 4u);
    iso::AttachedIso2Ds rootOnly;
    rootOnly.Init(tile->gameObject(), 1, 2);  // starting at level 1, level 2 is past the limit
    EXPECT_EQ(rootOnly.childList.size(), 1u);

    iso::AttachedIso2Ds none;
    EXPECT_FALSE(none.Init(Make("Empty"), 0, -1));
}

TEST_F(TileSides, IsoSpritesKnowWhetherTheyAreSidesOrAttachments) {
    // The tile's sides hang under the tile's own collider: sides, not attachments.
    EXPECT_FALSE(top->IsColliderAttachment());
    EXPECT_FALSE(top->IsAttachment());
    EXPECT_TRUE(overlay->IsAttachment());  // overlays always count
    // An obstacle under a collider of its own, on a part of the tile, is an attachment.
    GameObject* part = Make("Part", tile->gameObject());
    iso::Iso2DObject* rock = MakeIso2D("Rock", part, Type::Obstacle);
    part->AddComponent<engine::BoxCollider>();
    part->AddComponent<iso::RegularCollider>();
    EXPECT_TRUE(rock->IsColliderAttachment());
    // The same obstacle straight under the tile's collider is not.
    EXPECT_FALSE(own->IsColliderAttachment());
    iso::Iso2DObject* bush = MakeIso2D("Bush", tile->gameObject(), Type::Obstacle);
    EXPECT_FALSE(bush->IsColliderAttachment());
}

// ---- bulks --------------------------------------------------------------------------------------

class Bulk : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        MakeMap();
        GameObject* go = Make("Bulk");
        bulk = go->AddComponent<iso::IsoTileBulk>();
    }
    // A tile at grid coordinates (0, y, 0) of the default grid (a y step is a third).
    iso::IsoTile* At(int y) {
        iso::IsoTile* t = MakeCube("T" + std::to_string(y), bulk->gameObject(), {});
        t->coordinates()->Move(0, y, 0);
        return t;
    }
    iso::IsoTileBulk* bulk = nullptr;
};

TEST_F(Bulk, AddsItsGridAndCoordinates) {
    EXPECT_NE(bulk->GetComponent<iso::Grid>(), nullptr);
    EXPECT_NE(bulk->coordinates(), nullptr);
}

struct StackCase {
    const char* name;
    std::vector<int> ys;         // tiles in the bulk, by y coordinate
    std::vector<int> upFromLow;  // found by the continuous, tile-sized search up from ys[0]
};

class BulkStacks : public Bulk, public ::testing::WithParamInterface<StackCase> {};

TEST_P(BulkStacks, ContinuousSearchClimbsUntilATileLengthIsEmpty) {
    std::vector<iso::IsoTile*> tiles;
    for (int y : GetParam().ys) tiles.push_back(At(y));
    std::vector<iso::IsoTile*> found = bulk->GetTileList_At(tiles[0]->coordinates()->_lastXYZ, {0, 1, 0}, true, true);
    std::vector<int> ys;
    for (iso::IsoTile* t : found) ys.push_back(static_cast<int>(t->coordinates()->_lastXYZ.y));
    EXPECT_EQ(ys, GetParam().upFromLow);
}

INSTANTIATE_TEST_SUITE_P(Cases, BulkStacks,
                         ::testing::Values(StackCase{"Stack", {0, 3, 6}, {3, 6}}, StackCase{"GapOfATile", {0, 6}, {}},
                                           StackCase{"GapBelowATile", {0, 2, 5}, {2, 5}}, StackCase{"Alone", {0}, {}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Bulk, SingleSearchLooksOneTileLengthOrOneStep) {
    iso::IsoTile* low = At(0);
    At(3);
    iso::IsoTile* high = At(6);
    Vec3 start = low->coordinates()->_lastXYZ;
    EXPECT_EQ(bulk->GetTileList_At(start, {0, 1, 0}, false, true).size(), 1u);  // only the middle one
    EXPECT_TRUE(bulk->GetTileList_At(start, {0, 1, 0}, false, false).empty());  // one step holds none
    EXPECT_TRUE(bulk->GetTileList_At(start, {0, 2, 0}, false, false).empty());
    EXPECT_EQ(bulk->GetTileList_At(start, {0, 6, 0}, false, false), (std::vector<iso::IsoTile*>{high}));
}

TEST_F(Bulk, LastTileIsTheTopOfItsStack) {
    iso::IsoTile* low = At(0);
    iso::IsoTile* mid = At(3);
    iso::IsoTile* top = At(6);
    EXPECT_FALSE(low->IsLastTile({0, 1, 0}));
    EXPECT_FALSE(mid->IsLastTile({0, 1, 0}));
    EXPECT_TRUE(top->IsLastTile({0, 1, 0}));
    EXPECT_TRUE(low->IsLastTile({0, -1, 0}));
    EXPECT_FALSE(top->IsLastTile({0, -1, 0}));
    EXPECT_EQ(low->NextTile({0, 3, 0}), mid);
    EXPECT_EQ(low->NextTile({0, 1, 0}), nullptr);
    EXPECT_EQ(low->Bulk(), bulk);
}

TEST_F(Bulk, TilesAreFoundByTheirStoredCoordinatesWithinTheTolerance) {
    iso::IsoTile* t = At(0);
    EXPECT_EQ(bulk->GetTileList_At({0, 0.0099f, 0}).size(), 1u);
    EXPECT_TRUE(bulk->GetTileList_At({0, 0.01f, 0}).empty());
    EXPECT_TRUE(bulk->GetTileList_At({0.02f, 0, 0}).empty());
    // Stored coordinates are used as they are, even when the tile has moved since.
    t->transform()->SetLocalPosition({5, 0, 0});
    EXPECT_EQ(bulk->GetTileList_At({0, 0, 0}).size(), 1u);
}

TEST_F(Bulk, DuplicateStaysUnderTheBulkWithTheWorldPoseAsItsOwn) {
    bulk->transform()->SetPosition({10, 0, 0});
    iso::IsoTile* t = MakeCube("T", bulk->gameObject(), {1, 0, 0});
    iso::IsoTile* copy = t->Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t);
    EXPECT_EQ(copy->transform()->parent(), bulk->transform());
    EXPECT_EQ(copy->transform()->localPosition(), (Vec3{11, 0, 0}));
    ASSERT_EQ(copy->transform()->childCount(), 1);  // the side sprite came along
    EXPECT_NE(copy->GetSideObject(Type::Side_Union), nullptr);
}

}  // namespace
}  // namespace isotest
