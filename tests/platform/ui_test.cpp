// The user interface: anchored rectangles on the reference screen and on smaller ones,
// what the event system's ray cast hits, and taps that turn into button clicks.
#include "platform/ui.h"
#include "platform/ui_layout.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace {

using namespace engine;
using testsupport::Probe;

// The tolerance is absolute, so it means the same in canvas units and in screen pixels. A failure
// is reported at a line in this helper, which is why the loops below set a SCOPED_TRACE naming
// their case.
void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

// Position and size shrink together, which is right because both spaces share the origin (0, 0):
// {440, 910, 200, 100} at 0.5 becomes {220, 455, 100, 50}.
Rect Scaled(const Rect& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

class UiTest : public testsupport::EngineFixture {
protected:
    // The size goes in through the engine's configuration, so this comes before any canvas is made
    // or scene loaded. A test that turns the window while its objects live calls SetScreenSize
    // instead.
    void ResetScreen(int w, int h) {
        EngineConfig cfg = testsupport::TestConfig();
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        Reset(cfg);
    }
    // Returns the object rather than the Canvas, since callers mostly need it as a parent for
    // MakeRect.
    GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        GameObject* g = Make(name);
        g->AddComponent<Canvas>()->sortingOrder = sortingOrder;
        g->AddComponent<RectTransform>();
        return g;
    }
    // The size is added to the span between the anchors. With both anchors on one point it is the
    // plain size; with anchors stretched over a 1080 wide parent, -100 gives a width of 980.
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
        // Anchors from corner to corner with a zero size delta cover the whole canvas. The Image
        // sits on a child object, so tests that want the canvas itself go through the parent of
        // the image's transform.
        GameObject* c = MakeCanvas(name, sortingOrder);
        RectTransform* rt = MakeRect(name + " Image", c, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        return rt->gameObject()->AddComponent<Image>();
    }

    UiSystem& ui() { return *engine().service<UiSystem>(); }
    // The result is in screen pixels, the space that mousePosition and RaycastAt work in. A path
    // that finds nothing fails the test but yields (0, 0), so the remaining checks still run.
    Vec2 CenterOf(const char* path) {
        GameObject* g = Objects::Find(path);
        EXPECT_NE(g, nullptr) << path;
        return g ? g->GetComponent<RectTransform>()->screenRect().center() : Vec2{};
    }
    // One frame each, as a finger would.
    void Down(Vec2 p) {
        // Position and button are both set before the frame runs, so the press is seen at p and
        // not at the pointer's former place.
        engine().input().mousePosition = p;
        engine().input().SetMouseButton(0, true);
        Step();
    }
    // The button state is left alone: between Down and Up this is a drag, otherwise a hover.
    void MoveTo(Vec2 p) {
        engine().input().mousePosition = p;
        Step();
    }
    // The pointer may jump in the same frame as the release, so p is where the finger lets go even
    // without a MoveTo before it.
    void Up(Vec2 p) {
        engine().input().mousePosition = p;
        engine().input().SetMouseButton(0, false);
        Step();
    }
    // Press and release take a frame each, and the click has been handled by the time this
    // returns, so tests read the counter straight away.
    void Tap(Vec2 p) {
        Down(p);
        Up(p);
    }
    // The object comes with the "UI Buttons" scene, so Load must run first. It is looked up afresh
    // on each call, so no pointer outlives a scene.
    Probe* counter() { return Objects::Find("Counter")->GetComponent<Probe>(); }
};

// ---- rectangles ----------------------------------------------------------------------------

TEST_F(UiTest, AnchoredRectsOnTheReferenceScreenAndAHalfSizeOne) {
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        Rect want;  // canvas units: the 1080x1920 reference
    };
    // Take the inset corner: its anchor point (1080, 1920) moves by (-20, -30) to (1060, 1890),
    // and as the pivot is the top right corner, the rectangle starts at (860, 1790).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {440, 910, 200, 100}},
        {"top right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}, {860, 1790, 200, 100}},
        {"bottom left, own pivot", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {300, 50}, {10, 20, 300, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -200}, {50, 100, 980, 1720}},
        {"stretched along the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {0, 150}, {0, 40, 1080, 150}},
        // Anchor point (270, 1440), moved to (300, 1400), hanging down from its top-left pivot.
        {"top-left pivot off an inner anchor",
         {0.25f, 0.75f},
         {0.25f, 0.75f},
         {0, 1},
         {30, -40},
         {100, 80},
         {300, 1320, 100, 80}},
    };
    struct Screen {
        int w, h;
        float scale;
    };
    // Both screens have the reference's shape, so the canvas stays 1080x1920 units and the same
    // wanted rectangles serve twice; what differs is the scale from units to pixels.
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
    // 1080 pixels at 0.75 make 1440 units, so the square canvas is wider than the reference but
    // less tall.
    ExpectRect(canvas->GetComponent<RectTransform>()->rect(), {0, 0, 1440, 1440});
    // The corner (1440, 1440) moves to (1420, 1410); taking off the size leaves (1220, 1310) in
    // units, before the scale to pixels.
    RectTransform* corner = MakeRect("Corner", canvas, {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
    ExpectRect(corner->screenRect(), Scaled({1220, 1310, 200, 100}, 0.75f));
}

// A canvas with a wide reference lays a landscape screen out for that reference, and a tall
// or square one for the tall reference; each fits its reference whole (Expand).
TEST_F(UiTest, WideScreensTakeTheWideReference) {
    struct Case {
        int w, h;
        Vec2 canvas;  // the canvas in units
    } cases[] = {{1080, 1920, {1080, 1920}}, {720, 1600, {1080, 2400}}, {1080, 1080, {1920, 1920}},
                 {1920, 1080, {1920, 1080}}, {1280, 720, {1920, 1080}}, {2560, 1080, {2560, 1080}},
                 {1440, 1080, {1920, 1440}}};
    // Expand uses the smaller of the two scales, so one side matches the reference and the other
    // gets extra units. At 720x1600 the width gives 0.667 and the height 0.833; 0.667 wins and the
    // canvas becomes 1080x2400.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ResetScreen(c.w, c.h);
        GameObject* g = MakeCanvas("Canvas");
        auto* canvas = g->GetComponent<Canvas>();
        canvas->screenMatchMode = ScreenMatchMode::Expand;
        canvas->wideReferenceResolution = {1920, 1080};
        ExpectRect(g->GetComponent<RectTransform>()->rect(), {0, 0, c.canvas.x, c.canvas.y});
    }
}

// The second placement of a wide screen moves, anchors and (when given) resizes a rectangle,
// and a tall screen gets the authored one back, in the frame after the window turned.
TEST_F(UiTest, LandscapeLayoutSwitchesWithTheScreen) {
    ResetScreen(1080, 1920);
    GameObject* canvas = MakeCanvas("Canvas");
    RectTransform* rt = MakeRect("Banner", canvas, {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, -440}, {660, 165});
    auto* wide = rt->gameObject()->AddComponent<LandscapeLayout>();
    wide->anchorMin = wide->anchorMax = {0.5f, 1};
    wide->anchoredPosition = {0, -95};
    wide->sizeDelta = {600, 150};
    wide->minAspect = 1.25f;
    RectTransform* plain = MakeRect("Plain", canvas, {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {80, 40});
    // No size is given here, so 80x40 is expected in both placements. The minimum aspect stays at
    // its default, which makes this one switch at a squarer screen than the banner.
    auto* keep = plain->gameObject()->AddComponent<LandscapeLayout>();
    keep->anchorMin = keep->anchorMax = {1, 0};
    keep->anchoredPosition = {-100, 100};
    Step();
    // The tall screen keeps the authored placement: the centre lies at 1920 - 440 = 1480, and half
    // the height comes off that.
    ExpectRect(rt->rect(), {210, 1920 - 440 - 82.5f, 660, 165});
    // 1280x1024 is exactly 1.25 and already counts as wide for the banner, while 1200x1000 is 1.2
    // and does not. The later turns go back to tall and to wide again, so a switch that worked
    // once would be caught.
    struct Turn {
        int w, h;
        bool bannerWide, plainWide;  // from 5:4 on, and from square on
    } turns[] = {{1920, 1080, true, true},
                 {1280, 1024, true, true},
                 {1200, 1000, false, true},
                 {1080, 1920, false, false},
                 {2560, 1080, true, true}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(std::to_string(t.w) + "x" + std::to_string(t.h));
        engine().SetScreenSize(t.w, t.h);
        Step();
        // Read again after the turn, because the canvas changes its size in units along with the
        // screen, and the wanted places are measured from its edges.
        Rect c = canvas->GetComponent<RectTransform>()->rect();
        if (t.bannerWide)
            ExpectRect(rt->rect(), {c.width / 2 - 300, c.height - 95 - 75, 600, 150});
        else
            ExpectRect(rt->rect(), {c.width / 2 - 330, c.height - 440 - 82.5f, 660, 165});
        // The wide anchor is the bottom right corner: 100 units in to the centre and half of 80
        // more give width - 140. The tall one is 100 - 40 = 60 from the left.
        if (t.plainWide)
            ExpectRect(plain->rect(), {c.width - 140, 80, 80, 40});
        else
            ExpectRect(plain->rect(), {60, 80, 80, 40});
    }
}

TEST_F(UiTest, NestedRectsAndScaledParents) {
    GameObject* canvas = MakeCanvas("Canvas");
    RectTransform* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
    // Anchor and pivot are both the bottom right corner, so the knob touches the panel's corner at
    // (840, 760) and reaches 100 units left from there.
    RectTransform* knob = MakeRect("Knob", panel->gameObject(), {1, 0}, {1, 0}, {1, 0}, {0, 0}, {100, 50});
    ExpectRect(panel->rect(), {240, 760, 600, 400});
    ExpectRect(knob->rect(), {740, 760, 100, 50});  // in the panel's bottom-right corner

    // Shrinking the panel about its pivot (the screen centre) pulls the knob in with it.
    panel->transform()->SetLocalScale({0.5f, 0.5f, 1});
    ExpectRect(panel->screenRect(), {390, 860, 300, 200});
    // The corner has moved to (690, 860) and the knob's size is halved too, so it starts at 690 -
    // 50 = 640.
    ExpectRect(knob->screenRect(), {640, 860, 50, 25});
    // And the knob's own scale works about its own pivot (its bottom-right corner).
    knob->transform()->SetLocalScale({2, 2, 1});
    // The corner (690, 860) stays put while the doubled knob, 100 wide again, grows to the left
    // and upwards.
    ExpectRect(knob->screenRect(), {590, 860, 100, 50});
}

// ---- ray casts -----------------------------------------------------------------------------

TEST_F(UiTest, RaycastFindsTheTopmostTarget) {
    Load("UI Buttons");
    auto imageOf = [](const char* path) { return Objects::Find(path)->GetComponent<Image>(); };
    Vec2 left = CenterOf("/Canvas/Left"), under = CenterOf("/Canvas/Under");
    EXPECT_EQ(ui().RaycastAt(left), imageOf("/Canvas/Left")) << "the label and the overlay take no rays";
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Cover")) << "later siblings lie on top";
    // Nothing in the scene lies at this point, so further down it tells which curtain is hit
    // without the buttons interfering.
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr);

    imageOf("/Canvas/Cover")->SetEnabled(false);
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Under"));
    Objects::Find("/Canvas/Left")->SetActive(false);
    EXPECT_EQ(ui().RaycastAt(left), nullptr);

    // Canvases draw by sorting order, whatever their creation order.
    Image* front = MakeCurtain("Front", 5);
    Image* back = MakeCurtain("Back", -1);
    EXPECT_EQ(ui().RaycastAt({540, 300}), front);
    // Switches off the parent canvas object, not the image, so this also checks that inactive
    // parents hide their children.
    front->gameObject()->transform()->parent()->gameObject()->SetActive(false);
    EXPECT_EQ(ui().RaycastAt(under), imageOf("/Canvas/Under")) << "above the back curtain";
    EXPECT_EQ(ui().RaycastAt({540, 300}), back);
    Canvas* backCanvas = back->gameObject()->transform()->parent()->gameObject()->GetComponent<Canvas>();
    backCanvas->SetEnabled(false);
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr) << "a disabled canvas draws nothing";
    backCanvas->SetEnabled(true);
    EXPECT_EQ(ui().RaycastAt({540, 300}), back);
    // Takes effect at once: the next ray cast must miss without a frame in between.
    Objects::DestroyImmediate(backCanvas->gameObject());
    EXPECT_EQ(ui().RaycastAt({540, 300}), nullptr);
}

TEST_F(UiTest, CanvasesKeptAcrossLoadsDrawAfterTheScenesOwnAtEqualOrder) {
    Image* kept = MakeCurtain("Kept", 0);
    // Called on the child that holds the image, yet the canvas above it has to survive the load as
    // well, or the ray cast below could not hit the curtain. It must come before Load.
    Objects::DontDestroyOnLoad(kept->gameObject());
    Load("UI Buttons");
    EXPECT_EQ(ui().RaycastAt(CenterOf("/Canvas/Left")), kept) << "same order: the kept canvas lies on top";
    Image* late = MakeCurtain("Late", 0);
    EXPECT_EQ(ui().RaycastAt({540, 300}), kept) << "even over a canvas made later in the scene";
    late->GetComponent<Image>()->raycastTarget = true;
    // With the kept image out of the way the late one is hit, which shows it was there all along
    // and merely lay underneath.
    kept->raycastTarget = false;
    EXPECT_EQ(ui().RaycastAt({540, 300}), late);
}

TEST_F(UiTest, PointerOverTheInterfaceIsKnownToGameCode) {
    Load("UI Buttons");
    engine().input().mousePosition = CenterOf("/Canvas/Right");
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    // The hovered object is checked after a frame, whereas the static question above is answered
    // from the pointer's present position without one.
    Step();
    EXPECT_TRUE(ui().IsPointerOverGameObject());
    EXPECT_EQ(ui().hovered(), Objects::Find("/Canvas/Right"));
    engine().input().mousePosition = {540, 300};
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
    // The button is still held here, so this drags off Left before the release over Right. Neither
    // may click: Left lost the pointer, and Right never had the press.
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
    // Restored before the component is disabled, so the second tap tests the enabled flag by
    // itself. The last tap then shows that the button still works and the zero was no accident.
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
    // Twice this is (540, 960), the middle of the reference screen. Were the pixels taken for
    // units, the point would be Left's neighbourhood and not the gap.
    Tap({270, 480});  // between the buttons
    EXPECT_EQ(counter()->pings, 1);
    EXPECT_EQ(counter()->added, 0);
}

TEST_F(UiTest, ButtonListenersAddedByCodeRunAfterTheBindings) {
    Load("UI Buttons");
    Button* b = Objects::Find("/Canvas/Right")->GetComponent<Button>();
    // Starts at -1 to tell a listener that never ran (-1) from one that ran before the binding
    // (0).
    int seenAdded = -1;
    b->listeners.push_back([&] { seenAdded = counter()->added; });
    Tap(CenterOf("/Canvas/Right"));
    EXPECT_EQ(seenAdded, 5);
}

}  // namespace
