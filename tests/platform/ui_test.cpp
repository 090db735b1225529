// The user interface: anchored rectangles on the reference screen and on smaller ones,
// what the event system's ray cast hits, and taps that turn into button clicks.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace {

using namespace engine;
using testsupport::Probe;

void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

Rect Scaled(const Rect& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

class UiTest : public testsupport::EngineFixture {
protected:
    void ResetScreen(int w, int h) {
        EngineConfig cfg = testsupport::TestConfig();
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        Reset(cfg);
    }
    GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        GameObject* g = Make(name);
        g->AddComponent<Canvas>()->sortingOrder = sortingOrder;
        g->AddComponent<RectTransform>();
        return g;
    }
    RectTransform* MakeRect(const std::string& name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                            Vec2 pos, Vec2 size) {
        GameObject* g = Make(name, parent);
        auto* rt = g->AddComponent<RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return rt;
    }
    // A full-screen image on its own canvas.
    Image* MakeCurtain(const std::string& name, int sortingOrder) {
        GameObject* c = MakeCanvas(name, sortingOrder);
        RectTransform* rt = MakeRect(name + " Image", c, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        return rt->gameObject()->AddComponent<Image>();
    }

    UiSystem& ui() { return *engine().service<UiSystem>(); }
    Vec2 CenterOf(const char* path) {
        GameObject* g = Objects::Find(path);
        EXPECT_NE(g, nullptr) << path;
        return g ? g->GetComponent<RectTransform>()->screenRect().center() : Vec2{};
    }
    // One frame each, as a finger would.
    void Down(Vec2 p) {
        engine().input.mousePosition = p;
        engine().input.SetMouseButton(0, true);
        Step();
    }
    void MoveTo(Vec2 p) {
        engine().input.mousePosition = p;
        Step();
    }
    void Up(Vec2 p) {
        engine().input.mousePosition = p;
        engine().input.SetMouseButton(0, false);
        Step();
    }
    void Tap(Vec2 p) {
        Down(p);
        Up(p);
    }
    Probe* counter() { return Objects::Find("Counter")->GetComponent<Probe>(); }
};

// ---- rectangles ----------------------------------------------------------------------------

TEST_F(UiTest, AnchoredRectsOnTheReferenceScreenAndAHalfSizeOne) {
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        Rect want;  // canvas units: the 1080x1920 reference
    };
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {440, 910, 200, 100}},
        {"top right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}, {860, 1790, 200, 100}},
        {"bottom left, own pivot", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {300, 50}, {10, 20, 300, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -200}, {50, 100, 980, 1720}},
        {"stretched along the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {0, 150}, {0, 40, 1080, 150}},
        // Anchor point (270, 1440), moved to (300, 1400), hanging down from its top-left pivot.
        {"top-left pivot off an inner anchor", {0.25f, 0.75f}, {0.25f, 0.75f}, {0, 1}, {30, -40}, {100, 80},
         {300, 1320, 100, 80}},
    };
    struct Screen {
        int w, h;
        float scale;
    };
    for (Screen s : {Screen{1080, 1920, 1}, Screen{540, 960, 0.5f}}) {
        ResetScreen(s.w, s.h);
        GameObject* canvas = MakeCanvas("Canvas");
        EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), s.scale, 1e-6f);
        ExpectRect(canvas->GetComponent<RectTransform>()->rect(), {0, 0, 1080, 1920});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(s.w) + "x" + std::to_string(s.h));
            RectTransform* rt = MakeRect(c.name, canvas, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
            ExpectRect(rt->rect(), c.want);
            ExpectRect(rt->screenRect(), Scaled(c.want, s.scale));
        }
    }
}

TEST_F(UiTest, ScreenOfAnotherShapeBlendsWidthAndHeight) {
    ResetScreen(1080, 1080);
    GameObject* canvas = MakeCanvas("Canvas");
    // Half way (in powers of two) between scaling by width (1) and by height (0.5625).
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), 0.75f, 1e-5f);
    ExpectRect(canvas->GetComponent<RectTransform>()->rect(), {0, 0, 1440, 1440});
    RectTransform* corner = MakeRect("Corner", canvas, {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
    ExpectRect(corner->screenRect(), Scaled({1220, 1310, 200, 100}, 0.75f));
}

TEST_F(UiTest, NestedRectsAndScaledParents) {
    GameObject* canvas = MakeCanvas("Canvas");
    RectTransform* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
    RectTransform* knob = MakeRect("Knob", panel->gameObject(), {1, 0}, {1, 0}, {1, 0}, {0, 0}, {100, 50});
    ExpectRect(panel->rect(), {240, 760, 600, 400});
    ExpectRect(knob->rect(), {740, 760, 100, 50});  // in the panel's bottom-right corner

    // Shrinking the panel about its pivot (the screen centre) pulls the knob in with it.
    panel->transform()->SetLocalScale({0.5f, 0.5f, 1});
    ExpectRect(panel->screenRect(), {390, 860, 300, 200});
    ExpectRect(knob->screenRect(), {640, 860, 50, 25});
    // And the knob's own scale works about its own pivot (its bottom-right corner).
    knob->transform()->SetLocalScale({2, 2, 1});
    ExpectRect(knob->screenRect(), {590, 860, 100, 50});
}

// ---- ray casts -----------------------------------------------------------------------------

TEST_F(UiTest, RaycastFindsTheTopmostTarget) {
    Load("UI Buttons");
    auto imageOf = [](const char* path) { return Objects::Find(path)->GetComponent<Image>(); };
    Vec2 left = CenterOf("/Canvas/Left"), under = CenterOf("/Canvas/Under");
    EXPECT_EQ(ui().RaycastAt(left), imageOf("/Canvas/Left")) << "the label and the overlay take no rays";
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Cover")) << "later siblings lie on top";
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr);

    imageOf("/Canvas/Cover")->SetEnabled(false);
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Under"));
    Objects::Find("/Canvas/Left")->SetActive(false);
    EXPECT_EQ(ui().RaycastAt(left), nullptr);

    // Canvases draw by sorting order, whatever their creation order.
    Image* front = MakeCurtain("Front", 5);
    Image* back = MakeCurtain("Back", -1);
    EXPECT_EQ(ui().RaycastAt({540, 300}), front);
    front->gameObject()->transform()->parent()->gameObject()->SetActive(false);
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Under")) << "above the back curtain";
    EXPECT_EQ(ui().RaycastAt({540, 300}), back);
    Canvas* backCanvas = back->gameObject()->transform()->parent()->gameObject()->GetComponent<Canvas>();
    backCanvas->SetEnabled(false);
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr) << "a disabled canvas draws nothing";
    backCanvas->SetEnabled(true);
    EXPECT_EQ(ui().RaycastAt({540, 300}), back);
    Objects::DestroyImmediate(backCanvas->gameObject());
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr);
}

TEST_F(UiTest, CanvasesKeptAcrossLoadsDrawAfterTheScenesOwnAtEqualOrder) {
    Image* kept = MakeCurtain("Kept", 0);
    Objects::DontDestroyOnLoad(kept->gameObject());
    Load("UI Buttons");
    EXPECT_EQ(ui().RaycastAt(CenterOf("/Canvas/Left")), kept) << "same order: the kept canvas lies on top";
    Image* late = MakeCurtain("Late", 0);
    EXPECT_EQ(ui().RaycastAt({540, 300}), kept) << "even over a canvas made later in the scene";
    late->GetComponent<Image>()->raycastTarget = true;
    kept->raycastTarget = false;
    EXPECT_EQ(ui().RaycastAt({540, 300}), late);
}

TEST_F(UiTest, PointerOverTheInterfaceIsKnownToGameCode) {
    Load("UI Buttons");
    engine().input.mousePosition = CenterOf("/Canvas/Right");
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    Step();
    EXPECT_TRUE(ui().IsPointerOverGameObject());
    EXPECT_EQ(ui().hovered(), Objects::Find("/Canvas/Right"));
    engine().input.mousePosition = {540, 300};
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject()) << "asked mid-frame: where the pointer is now";
    Step();
    EXPECT_FALSE(ui().IsPointerOverGameObject());
    EXPECT_EQ(ui().hovered(), nullptr);
}

// ---- clicks ---------------------------------------------------------------------------------

TEST_F(UiTest, TapOnAButtonInvokesItsBinding) {
    Load("UI Buttons");
    Tap(CenterOf("/Canvas/Left"));
    EXPECT_EQ(counter()->pings, 1);
    Tap(CenterOf("/Canvas/Right"));
    EXPECT_EQ(counter()->added, 5) << "with the argument from the scene";
    EXPECT_EQ(counter()->pings, 1);
}

TEST_F(UiTest, ClickNeedsPressAndReleaseOnTheSameButton) {
    Load("UI Buttons");
    Vec2 left = CenterOf("/Canvas/Left"), right = CenterOf("/Canvas/Right");
    Button* leftButton = Objects::Find("/Canvas/Left")->GetComponent<Button>();
    Down(left);
    EXPECT_TRUE(leftButton->pressed);
    EXPECT_EQ(counter()->pings, 0) << "a press alone is no click";
    MoveTo(right);
    Up(right);
    EXPECT_FALSE(leftButton->pressed);
    EXPECT_EQ(counter()->pings, 0);
    EXPECT_EQ(counter()->added, 0);

    // Wandering off and back before letting go still clicks.
    Down(left);
    MoveTo(right);
    MoveTo(left);
    Up(left);
    EXPECT_EQ(counter()->pings, 1);
    EXPECT_EQ(counter()->added, 0);
}

TEST_F(UiTest, TapsReachOnlyTheTopmostTarget) {
    Load("UI Buttons");
    Vec2 under = CenterOf("/Canvas/Under");
    Tap(under);
    EXPECT_EQ(counter()->pings, 0) << "the cover swallows it";
    Objects::Find("/Canvas/Cover")->GetComponent<Image>()->raycastTarget = false;
    Tap(under);
    EXPECT_EQ(counter()->pings, 1) << "a cover that takes no rays lets the tap through";
}

TEST_F(UiTest, DisabledOrNonInteractableButtonsDoNotClick) {
    Load("UI Buttons");
    Vec2 left = CenterOf("/Canvas/Left");
    Button* b = Objects::Find("/Canvas/Left")->GetComponent<Button>();
    b->interactable = false;
    Tap(left);
    b->interactable = true;
    b->SetEnabled(false);
    Tap(left);
    EXPECT_EQ(counter()->pings, 0);
    b->SetEnabled(true);
    Tap(left);
    EXPECT_EQ(counter()->pings, 1);
}

TEST_F(UiTest, TapsOnAHalfSizeScreen) {
    ResetScreen(540, 960);
    Load("UI Buttons");
    Tap({135, 480});  // Left's centre, (270, 960) in reference units
    EXPECT_EQ(counter()->pings, 1);
    Tap({270, 480});  // between the buttons
    EXPECT_EQ(counter()->pings, 1);
    EXPECT_EQ(counter()->added, 0);
}

TEST_F(UiTest, ButtonListenersAddedByCodeRunAfterTheBindings) {
    Load("UI Buttons");
    Button* b = Objects::Find("/Canvas/Right")->GetComponent<Button>();
    int seenAdded = -1;
    b->listeners.push_back([&] { seenAdded = counter()->added; });
    Tap(CenterOf("/Canvas/Right"));
    EXPECT_EQ(seenAdded, 5);
}

}  // namespace
