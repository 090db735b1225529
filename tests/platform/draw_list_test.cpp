// The frame's draw list as the engine builds it for a backend: drawing order, what is left
// out as off screen, and the data each entry carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render_model.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;

// Builds draw lists from small scenes and checks their order, their culling and the values in an
// entry. The fixture sets up one orthographic camera on a 540 x 960 screen, so world places
// convert to pixels by hand: 960 / (2 * 7.5) = 64 a unit. Tests place sprites through Put, call
// BuildDrawList and read the result back, mostly by object name. The sprites share one Sprite
// owned by the fixture. The sorting layers are set globally, so a test that changes them has to
// put them back.
class DrawListTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine().SetScreenSize(kW, kH);
        GameObject* cam = Make("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        camera_ = cam->AddComponent<Camera>();
        camera_->orthographicSize = 7.5f;  // 64 pixels a unit on 540 x 960, the centre at (0, 0)
        sprite_.name = "test/square";
        sprite_.width = sprite_.height = 64;
        sprite_.pivot = {32, 32};
        sprite_.pixelsPerUnit = 64;
    }
    SpriteRenderer* Put(const std::string& name, float x, float y, const char* layer, int order) {
        GameObject* g = Make(name);
        g->transform()->SetPosition({x, y, 0});
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->sprite = &sprite_;
        sr->sortingLayerName = layer;
        sr->sortingOrder = order;
        return sr;
    }
    // Reads names through the entries' source pointers, so the objects must still be alive when it
    // is called.
    std::vector<std::string> Names(const DrawList& list) const {
        std::vector<std::string> out;
        for (auto& d : list.world) out.push_back(d.source->gameObject()->name());
        return out;
    }
    Camera* camera_ = nullptr;
    Sprite sprite_;
    static constexpr int kW = 540, kH = 960;
};

TEST_F(DrawListTest, EntriesComeInDrawingOrder) {
    SortingLayers::Set({"Default", "Front"});
    Put("front", 0, 0, "Front", -5);
    Put("late", 0, 0, "Default", 3);
    Put("early", 0, 0, "Default", 3);  // same layer and order: created later, drawn later
    Put("back", 0, 0, "Default", -2);
    DrawList list;
    BuildDrawList(engine(), *camera_, kW, kH, list);
    // The layer decides first: "front" has the lowest order, -5, yet comes last because its layer
    // is listed second.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"back", "late", "early", "front"}));
    // Without this the Front layer would carry over into later tests in the same process.
    SortingLayers::Set({"Default"});
}

TEST_F(DrawListTest, WhatLiesWhollyOffScreenIsLeftOutButMaskedSpritesStay) {
    struct Case {
        const char* name;
        float x, y;
        bool listed;
    };
    // The screen spans x in [-4.22, 4.22] and y in [-7.5, 7.5] units; the square is one unit.
    const Case cases[] = {
        {"centre", 0, 0, true},
        {"past the left", -4.8f, 0, false},
        {"across the left", -4.5f, 0, true},
        {"past the top", 0, 8.1f, false},
        {"across the top", 0, 7.8f, true},
        {"past the right", 4.8f, 1, false},
        {"past the bottom", 0, -8.1f, false},
    };
    // The square reaches half a unit from its centre: at x = -4.8 its right edge is at -4.3,
    // beyond -4.22, while at -4.5 the edge is at -4.0 and still shows.
    for (const Case& c : cases) Put(c.name, c.x, c.y, "Default", 0);
    SpriteRenderer* masked = Put("masked far away", 40, 40, "Default", 0);
    masked->maskInteraction = MaskInteraction::VisibleInsideMask;
    DrawList list;
    BuildDrawList(engine(), *camera_, kW, kH, list);
    auto names = Names(list);
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const Case& c : cases) EXPECT_EQ(has(c.name), c.listed) << c.name;
    EXPECT_TRUE(has("masked far away"));
    // The four "past" cases; the masked sprite is off screen too but must not be counted.
    EXPECT_EQ(list.culled, 4);
}

TEST_F(DrawListTest, AnEntryCarriesPlaceColourFlipsAndMasks) {
    SpriteRenderer* sr = Put("tinted", 1, 2, "Default", 0);
    sr->color = {0.5f, 0.25f, 1, 0.75f};
    sr->flipX = true;
    sr->transform()->SetLocalScale({2, 3, 1});
    sr->maskInteraction = MaskInteraction::VisibleOutsideMask;
    GameObject* m = Make("mask");
    m->AddComponent<SpriteMask>()->sprite = &sprite_;
    // Neither an inactive object nor a sprite with zero alpha may yield an entry, so the tinted
    // one is alone in the list.
    Put("hidden", 0, 0, "Default", 0)->gameObject()->SetActive(false);
    Put("clear", 0, 0, "Default", 0)->color.a = 0;
    DrawList list;
    BuildDrawList(engine(), *camera_, kW, kH, list);
    ASSERT_EQ(list.world.size(), 1u);
    const DrawEntry& d = list.world[0];
    // Centre plus offset at 64 pixels a unit: x = 270 + 1 * 64 = 334 and y = 480 - 2 * 64 = 352.
    EXPECT_NEAR(d.x, kW / 2.0f + 64, 0.01f);
    EXPECT_NEAR(d.y, kH / 2.0f - 128, 0.01f);  // up in the world is down on the screen
    EXPECT_FLOAT_EQ(d.scaleX, 2);
    EXPECT_FLOAT_EQ(d.scaleY, 3);
    EXPECT_FLOAT_EQ(d.color.g, 0.25f);
    EXPECT_FLOAT_EQ(d.color.a, 0.75f);
    EXPECT_TRUE(d.flipX);
    EXPECT_FALSE(d.flipY);
    EXPECT_EQ(d.mask, MaskInteraction::VisibleOutsideMask);
    ASSERT_EQ(list.masks.size(), 1u);
    EXPECT_EQ(list.masks[0]->gameObject()->name(), "mask");
}

}  // namespace
