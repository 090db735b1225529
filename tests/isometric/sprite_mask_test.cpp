// Tall characters cut by the tiles in front of them: masks made on entering, kept and
// reused, the range around the character's orders, and the covered part not drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "isometric/iso_map.h"
#include "isometric/sprite_mask.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "support/engine_fixture.h"

using engine::Rgba;
using engine::Vec3;
using Zephra::Isometric::SpriteMaskAssist;
using Zephra::Isometric::TallCharacterHelper;

namespace {

constexpr Rgba kBlue{0, 0, 1, 1}, kRed{1, 0, 0, 1};

// Where the game camera (Euler(30, -45, 0), orthographic size 7.5, at the origin) puts a
// world point on a 1080x1920 screen, in pixels from the top-left.
engine::Vec2 IsoPixel(Vec3 w) {
    const float c45 = std::sqrt(0.5f), s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    float rx = (w.x + w.z) * c45;
    float uy = -w.x * c45 * s30 + w.y * c30 + w.z * c45 * s30;
    return {540 + rx * 128, 1920 - (960 + uy * 128)};
}

class Masks : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        testsupport::EngineFixture::SetUp();
        MakeIsoCamera();
        Make("Settings")->AddComponent<Zephra::Isometric::IsoMap>();
    }

    const engine::Sprite* Square(Rgba c) {
        auto s = std::make_unique<engine::Sprite>();
        s->name = "test/square" + std::to_string(sprites_.size());
        s->width = s->height = 64;
        s->pivot = {32, 32};
        s->pixels = std::make_shared<std::vector<uint32_t>>(64 * 64, engine::PackPixel(c));
        sprites_.push_back(std::move(s));
        return sprites_.back().get();
    }

    // A tile in front of the character: a box and a sprite drawn below the character's order.
    engine::GameObject* FrontTile(Vec3 at) {
        engine::GameObject* tile = Make("Tile");
        tile->transform()->SetPosition(at);
        tile->AddComponent<engine::BoxCollider>();
        engine::GameObject* side = Make("Side", tile);
        auto* sr = side->AddComponent<engine::SpriteRenderer>();
        sr->sprite = Square(kRed);
        sr->sortingOrder = 0;
        return tile;
    }

    // A character sorted above everything, with its body box and (optionally) the helper.
    engine::SpriteRenderer* Character(bool helper) {
        engine::GameObject* ch = Make("Character");
        auto* sr = ch->AddComponent<engine::SpriteRenderer>();
        sr->sprite = Square(kBlue);
        sr->sortingOrder = 10;
        auto* body = ch->AddComponent<engine::BoxCollider>();
        body->size = {0.6f, 0.6f, 0.6f};
        if (helper) helper_ = Make("Mask Trigger", ch)->AddComponent<TallCharacterHelper>();
        return sr;
    }

    Rgba Draw(Vec3 probe) {
        engine::OffscreenSurface target;
        std::string err;
        EXPECT_TRUE(target.Create(1080, 1920, &err)) << err;
        engine::Renderer2D r;
        EXPECT_TRUE(r.Init(target.renderer(), &err, target.surface()));
        r.Draw(engine());
        target.Flush();
        engine::Vec2 p = IsoPixel(probe);
        return target.PixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    TallCharacterHelper* helper_ = nullptr;
    std::vector<std::unique_ptr<engine::Sprite>> sprites_;
};

bool Near(Rgba a, Rgba b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 0.05f; }

TEST_F(Masks, TheCoveredPartOfATallCharacterIsNotDrawnAndTheRestIs) {
    // The tile half a cell in front: on screen it lies 45 pixels under the character and
    // covers the character's lower part.
    struct Case {
        const char* what;
        bool helper;
        Rgba lower;
    } cases[] = {{"without the helper the character is drawn over the tile", false, kBlue},
                 {"with the helper the tile in front shows", true, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        SetUp();
        Character(c.helper);
        FrontTile({0.5f, 0, -0.5f});
        Step(4);
        EXPECT_TRUE(Near(Draw({0, 0.15f, 0}), kBlue)) << "the upper part is uncovered";
        Rgba got = Draw({0, -0.2f, 0});  // 22 pixels under the character's centre
        EXPECT_TRUE(Near(got, c.lower)) << "where the two overlap: " << got.r << " " << got.g << " " << got.b;
        if (c.helper) {
            ASSERT_EQ(helper_->masks.size(), 1u);
            auto* sm = helper_->masks[0]->GetComponent<engine::SpriteMask>();
            EXPECT_TRUE(sm->isVisible() && sm->sprite) << sm->backSortingOrder << " " << sm->frontSortingOrder;
        }
    }
}

TEST_F(Masks, AMaskIsMadeOnceReusedAndSwitchedOffWhenTheLastCharacterSpriteLeaves) {
    engine::SpriteRenderer* own = Character(true);
    engine::GameObject* tile = FrontTile({0.5f, 0, -0.5f});
    Step(4);
    ASSERT_TRUE(helper_->enabled());
    ASSERT_EQ(helper_->masks.size(), 1u);
    EXPECT_EQ(own->maskInteraction, engine::MaskInteraction::VisibleOutsideMask);
    SpriteMaskAssist* mask = helper_->masks[0].get();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->gameObject()->name(), "SpriteMask: Side");
    auto* sm = mask->GetComponent<engine::SpriteMask>();
    EXPECT_TRUE(sm->isCustomRangeActive);
    EXPECT_EQ(sm->backSortingOrder, 9) << "one below the character's order";
    EXPECT_EQ(sm->frontSortingOrder, 11) << "one above it";
    EXPECT_FLOAT_EQ(sm->alphaCutoff, 1);
    // Moving away leaves: the character is plain again and the mask rests.
    own->transform()->SetPosition({-6, 0, 6});
    Step(4);
    EXPECT_TRUE(helper_->masks.empty());
    EXPECT_EQ(own->maskInteraction, engine::MaskInteraction::None);
    EXPECT_FALSE(sm->rendererEnabled);
    EXPECT_FALSE(sm->isCustomRangeActive);
    // Coming back reuses it.
    own->transform()->SetPosition({0, 0, 0});
    Step(4);
    ASSERT_EQ(helper_->masks.size(), 1u);
    EXPECT_EQ(helper_->masks[0].get(), mask);
    EXPECT_EQ(tile->GetComponentsInChildren<SpriteMaskAssist>().size(), 1u);
    // The same tile entering again without leaving: one mask, the sprites listed twice,
    // and one leave removes one listing without switching the mask off.
    helper_->OnTriggerEnter(tile->GetComponent<engine::BoxCollider>());
    EXPECT_EQ(tile->GetComponentsInChildren<SpriteMaskAssist>().size(), 1u);
    EXPECT_EQ(mask->sprrList.size(), 2u);
    helper_->OnTriggerExit(tile->GetComponent<engine::BoxCollider>());
    EXPECT_TRUE(sm->rendererEnabled);
}

TEST_F(Masks, AFlippedFrontSpriteGivesAMirroredMaskAndOtherTriggersAreIgnored) {
    Character(true);
    engine::GameObject* tile = FrontTile({0.5f, 0, -0.5f});
    tile->GetComponentInChildren<engine::SpriteRenderer>()->flipX = true;
    engine::GameObject* zone = Make("Zone");
    zone->transform()->SetPosition({0.5f, 0, -0.5f});
    zone->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* zs = Make("ZoneSprite", zone)->AddComponent<engine::SpriteRenderer>();
    zs->sprite = Square(kRed);
    Step(4);
    ASSERT_EQ(helper_->masks.size(), 1u) << "the plain trigger makes no mask";
    EXPECT_EQ(helper_->masks[0]->transform()->localScale(), (Vec3{-1, 1, 1}));
    zone->SetTag("NoTrigger");
    helper_->OnTriggerEnter(zone->GetComponent<engine::BoxCollider>());
    EXPECT_EQ(helper_->masks.size(), 2u) << "one tagged NoTrigger counts as solid";
}

TEST_F(Masks, WithoutIsometricSortingTheHelperSaysSoAndRests) {
    engine().FindObjectOfType<Zephra::Isometric::IsoMap>()->bUseIsometricSorting = false;
    Character(true);
    EXPECT_FALSE(helper_->enabled());
    EXPECT_FALSE(helper_->boxCollider->enabled());
    ASSERT_FALSE(engine().log().empty());
    EXPECT_EQ(engine().log().back(), "TallCharacterHelper is available in Auto ISO Mode!");
}

}  // namespace
