// The renderer draws a scene built in code onto an off-screen surface; the tests probe
// pixels where the camera projection and the drawing rules say things must be.
#include "platform/backend/renderer.h"
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/screenshot.h"
#include "platform/ui.h"

namespace engine {
namespace {

constexpr Rgba kBackground{0.2f, 0.2f, 0.2f, 1};
constexpr Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};

// Where the isometric camera (at the origin, Euler(30, -45, 0), orthographic size 7.5)
// puts a world point on a 1080x1920 screen, in SDL pixels from the top-left.
// Camera right = (cos45, 0, sin45), camera up = (-sin45 sin30, cos30, cos45 sin30);
// 1920 / (2 * 7.5) = 128 pixels per unit.
Vec2 IsoPixel(Vec3 w) {
    const float c45 = std::sqrt(0.5f), s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    float rx = (w.x + w.z) * c45;
    float uy = -w.x * c45 * s30 + w.y * c30 + w.z * c45 * s30;
    return {540 + rx * 128, 1920 - (960 + uy * 128)};
}

bool Near(Rgba a, Rgba b, float tol = 3 / 255.0f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

std::string Show(Rgba c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", c.r, c.g, c.b);
    return buf;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { Make(1080, 1920); }
    void TearDown() override { SortingLayers::Set({"Default"}); }

    void Make(int w, int h) {
        renderer_.reset();
        target_.reset();
        engine_.reset();
        canvas_ = nullptr;
        EngineConfig cfg;
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        engine_ = std::make_unique<Engine>(cfg);
        engine_->AddService(std::make_unique<UiSystem>(*engine_));
        GameObject* cam = engine_->CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetEulerAngles({30, -45, 0});
        auto* c = cam->AddComponent<Camera>();
        c->orthographicSize = 7.5f;
        c->backgroundColor = kBackground;
        target_ = std::make_unique<OffscreenSurface>();
        std::string err;
        ASSERT_TRUE(target_->Create(w, h, &err)) << err;
        renderer_ = std::make_unique<Renderer2D>();
        ASSERT_TRUE(renderer_->Init(target_->renderer(), &err));
    }

    // A generated sprite: w x h pixels, `paint` gives each pixel's colour.
    const Sprite* MakeSprite(int w, int h, Vec2 pivot, const std::function<Rgba(int, int)>& paint) {
        auto s = std::make_unique<Sprite>();
        s->name = "test/" + std::to_string(sprites_.size());
        s->width = w;
        s->height = h;
        s->pivot = pivot;
        s->pixelsPerUnit = 128;
        s->pixels = std::make_shared<std::vector<uint32_t>>(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) (*s->pixels)[y * w + x] = PackPixel(paint(x, y));
        sprites_.push_back(std::move(s));
        return sprites_.back().get();
    }
    const Sprite* Solid(int w, int h, Vec2 pivot, Rgba c = Rgba::white()) {
        return MakeSprite(w, h, pivot, [c](int, int) { return c; });
    }

    SpriteRenderer* Put(const Sprite* s, Vec3 pos, Rgba color = Rgba::white(), int order = 0,
                        const std::string& layer = "Default") {
        GameObject* g = engine_->CreateObject("sprite");
        g->transform()->SetPosition(pos);
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->sprite = s;
        sr->color = color;
        sr->sortingOrder = order;
        sr->sortingLayerName = layer;
        return sr;
    }

    GameObject* Canvas() {
        if (!canvas_) {
            canvas_ = engine_->CreateObject("Canvas");
            canvas_->AddComponent<engine::Canvas>();
            canvas_->AddComponent<RectTransform>();
        }
        return canvas_;
    }
    // An element anchored at the canvas's bottom-left corner: x, y, w, h in canvas units.
    GameObject* UiBox(float x, float y, float w, float h) {
        GameObject* g = engine_->CreateObject("box", Canvas()->transform());
        auto* rt = g->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {x, y};
        rt->sizeDelta = {w, h};
        return g;
    }
    Image* UiImage(float x, float y, float w, float h, Rgba c, const Sprite* s = nullptr) {
        auto* img = UiBox(x, y, w, h)->AddComponent<Image>();
        img->color = c;
        img->sprite = s;
        return img;
    }

    void Render() {
        renderer_->Draw(*engine_);
        target_->Flush();
        if (const char* dir = std::getenv("ALPACA_TEST_SHOTS")) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
            for (char& ch : name)
                if (ch == '/' && &ch > name.data() + std::string(dir).size()) ch = '_';
            target_->SavePng(name, nullptr);
        }
    }
    Rgba At(float x, float y) const { return target_->PixelAt(static_cast<int>(x), static_cast<int>(y)); }

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<OffscreenSurface> target_;
    std::unique_ptr<Renderer2D> renderer_;
    std::vector<std::unique_ptr<Sprite>> sprites_;
    GameObject* canvas_ = nullptr;
};

#define EXPECT_COLOR(got, want) EXPECT_TRUE(Near(got, want)) << "got " << Show(got) << ", want " << Show(want)

TEST_F(RenderTest, ClearsWithTheCameraBackgroundAndPlacesSpritesByTheirPivot) {
    // Pivot at the top-left corner: the picture hangs right and down from the point.
    Vec3 a{2, 0, -1}, b{-1, 1, 3};
    Put(Solid(32, 32, {0, 0}), a, kRed);
    // Pivot at the bottom-right corner: it stands up and to the left of the point.
    Put(Solid(32, 32, {32, 32}), b, kGreen);
    Render();
    Vec2 pa = IsoPixel(a), pb = IsoPixel(b);
    EXPECT_COLOR(At(20, 20), kBackground);
    EXPECT_COLOR(At(pa.x + 2, pa.y + 2), kRed);
    EXPECT_COLOR(At(pa.x + 29, pa.y + 29), kRed);
    EXPECT_COLOR(At(pa.x - 3, pa.y + 16), kBackground);
    EXPECT_COLOR(At(pa.x + 16, pa.y - 3), kBackground);
    EXPECT_COLOR(At(pa.x + 35, pa.y + 16), kBackground);
    EXPECT_COLOR(At(pb.x - 3, pb.y - 3), kGreen);
    EXPECT_COLOR(At(pb.x - 29, pb.y - 29), kGreen);
    EXPECT_COLOR(At(pb.x + 3, pb.y - 16), kBackground);
    EXPECT_COLOR(At(pb.x - 16, pb.y + 3), kBackground);
}

TEST_F(RenderTest, WithoutACameraOnlyTheInterfaceIsDrawn) {
    Put(Solid(64, 64, {32, 32}), {0, 0, 0}, kRed);
    engine_->FindWithTag("MainCamera")->SetActive(false);
    UiImage(0, 0, 100, 100, kGreen);
    Render();
    EXPECT_COLOR(At(540, 960), (Rgba{0, 0, 0, 1}));
    EXPECT_COLOR(At(50, 1870), kGreen);
}

// Several pictures on the same spot; the one drawn last covers the centre.
struct SortCase {
    const char* name;
    std::vector<std::tuple<Rgba, std::string, int>> sprites;  // colour, layer, order; in creation order
    Rgba top;
};

TEST_F(RenderTest, SortsByLayerThenOrderThenCreation) {
    const std::vector<SortCase> cases = {
        {"higher order on top, whatever was made first", {{kGreen, "Default", 5}, {kBlue, "Default", 3}}, kGreen},
        {"negative orders sort below zero", {{kRed, "Default", 0}, {kBlue, "Default", -2}}, kRed},
        {"same order: the later one on top",
         {{kBlue, "Default", 1}, {kRed, "Default", 1}, {kGreen, "Default", 1}},
         kGreen},
        {"a later layer beats any order", {{kYellow, "Front", -50}, {kRed, "Default", 100}}, kYellow},
        {"an earlier layer loses to Default", {{kBlue, "Default", 0}, {kRed, "Back", 10}}, kBlue},
        {"an unknown layer ranks as Default", {{kRed, "Nowhere", 2}, {kGreen, "Default", 1}}, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(1080, 1920);
        SortingLayers::Set({"Back", "Default", "Front"});
        for (auto& [col, layer, order] : c.sprites) Put(Solid(40, 40, {20, 20}), {0, 0, 0}, col, order, layer);
        Render();
        EXPECT_COLOR(At(540, 960), c.top);
    }
}

TEST_F(RenderTest, ScalesWithTheObjectAndTheScreen) {
    struct Case {
        int screenW, screenH;
        float objectScale;
        float expectHalf;  // half the drawn width in screen pixels
    };
    // 64 sprite pixels at 128 per unit; the screen's pixels per unit are height / 15.
    for (Case c : {Case{1080, 1920, 1, 32}, Case{1080, 1920, 2, 64}, Case{540, 960, 1, 16}, Case{540, 960, 3, 48}}) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " scale " +
                     std::to_string(c.objectScale));
        Make(c.screenW, c.screenH);
        Put(Solid(64, 64, {32, 32}), {0, 0, 0}, kRed)->transform()->SetLocalScale({c.objectScale, c.objectScale, 1});
        Render();
        float cx = c.screenW / 2.0f, cy = c.screenH / 2.0f;
        EXPECT_COLOR(At(cx + c.expectHalf - 2, cy), kRed);
        EXPECT_COLOR(At(cx + c.expectHalf + 2, cy), kBackground);
        EXPECT_COLOR(At(cx, cy - c.expectHalf + 2), kRed);
        EXPECT_COLOR(At(cx, cy - c.expectHalf - 3), kBackground);
    }
}

TEST_F(RenderTest, FlipsMirrorAboutThePivot) {
    // Left half red, right half blue; pivot 8 px from the left, mid-height.
    const Sprite* s = MakeSprite(32, 16, {8, 8}, [](int x, int) { return x < 16 ? kRed : kBlue; });
    struct Case {
        const char* name;
        bool flipX;
        float scaleX;
        Rgba left, right;  // 16 px left and right of the point
    };
    for (Case c :
         {Case{"plain", false, 1, kBackground, kBlue}, Case{"flipX", true, 1, kBlue, kBackground},
          Case{"negative scale", false, -1, kBlue, kBackground}, Case{"both cancel", true, -1, kBackground, kBlue}}) {
        SCOPED_TRACE(c.name);
        Make(1080, 1920);
        auto* sr = Put(s, {1, 0, 1}, Rgba::white());
        sr->flipX = c.flipX;
        sr->transform()->SetLocalScale({c.scaleX, 1, 1});
        Render();
        Vec2 p = IsoPixel({1, 0, 1});
        EXPECT_COLOR(At(p.x - 16, p.y), c.left);
        EXPECT_COLOR(At(p.x + 16, p.y), c.right);
        EXPECT_COLOR(At(p.x - 4, p.y), kRed);
        EXPECT_COLOR(At(p.x + 4, p.y), kRed);
    }
}

TEST_F(RenderTest, FlipYMirrorsTopAndBottom) {
    const Sprite* s = MakeSprite(16, 32, {8, 8}, [](int, int y) { return y < 16 ? kRed : kBlue; });
    auto* sr = Put(s, {0, 0, 0});
    sr->flipY = true;
    Render();
    // Unflipped the blue half would reach 24 px below the point; flipped it reaches above.
    EXPECT_COLOR(At(540, 960 - 16), kBlue);
    EXPECT_COLOR(At(540, 960 + 16), kBackground);
    EXPECT_COLOR(At(540, 960 + 4), kRed);
}

TEST_F(RenderTest, TintsAndBlendsWithAlpha) {
    Put(Solid(64, 64, {32, 32}), {0, 0, 0}, Rgba{1, 0.5f, 0, 0.5f});
    Put(Solid(64, 64, {32, 32}, Rgba{0.5f, 0.5f, 1, 1}), {2, 0, 0}, Rgba{1, 1, 0, 1});
    Put(Solid(64, 64, {32, 32}), {-2, 0, 0}, Rgba{1, 1, 1, 0});
    Render();
    // Half of (1, 0.5, 0) over the background.
    EXPECT_COLOR(At(540, 960), (Rgba{0.6f, 0.35f, 0.1f, 1}));
    Vec2 p = IsoPixel({2, 0, 0});
    EXPECT_COLOR(At(p.x, p.y), (Rgba{0.5f, 0.5f, 0, 1}));  // sprite colour times tint
    Vec2 q = IsoPixel({-2, 0, 0});
    EXPECT_COLOR(At(q.x, q.y), kBackground);
}

TEST_F(RenderTest, TransparentPixelsOfASpriteShowWhatIsBehind) {
    // A ring: opaque border, clear inside.
    const Sprite* ring = MakeSprite(40, 40, {20, 20}, [](int x, int y) {
        bool edge = x < 6 || y < 6 || x >= 34 || y >= 34;
        return edge ? kGreen : Rgba{1, 1, 1, 0};
    });
    Put(Solid(40, 40, {20, 20}), {0, 0, 0}, kRed, 0);
    Put(ring, {0, 0, 0}, Rgba::white(), 1);
    Render();
    EXPECT_COLOR(At(540, 960), kRed);
    EXPECT_COLOR(At(540 - 17, 960), kGreen);
}

TEST_F(RenderTest, TurnsAboutZCounterClockwise) {
    // A bar from the pivot to the right; turned 90 degrees it points up the screen.
    const Sprite* bar = Solid(64, 8, {0, 4});
    auto* sr = Put(bar, {0, 0, 0}, kRed);
    sr->transform()->SetEulerAngles({0, 0, 90});
    Render();
    EXPECT_COLOR(At(540, 960 - 40), kRed);
    EXPECT_COLOR(At(540 + 40, 960), kBackground);
    EXPECT_COLOR(At(540, 960 + 40), kBackground);
}

TEST_F(RenderTest, InactiveAndSwitchedOffRenderersAreNotDrawn) {
    Put(Solid(40, 40, {20, 20}), {0, 0, 0}, kRed)->rendererEnabled = false;
    Put(Solid(40, 40, {20, 20}), {2, 0, 0}, kRed)->SetEnabled(false);
    Put(Solid(40, 40, {20, 20}), {-2, 0, 0}, kRed)->gameObject()->SetActive(false);
    Render();
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{2, 0, 0}, Vec3{-2, 0, 0}}) {
        Vec2 s = IsoPixel(p);
        EXPECT_COLOR(At(s.x, s.y), kBackground);
    }
}

TEST_F(RenderTest, InterfaceRectanglesAreAnchoredFromTheBottomLeftAndDrawnOnTop) {
    // A sprite under the box, with a very high order: the interface still covers it.
    Put(Solid(400, 400, {200, 200}), {0, 0, 0}, kRed, 32000);
    UiImage(400, 860, 300, 150, kGreen);  // canvas units = pixels at the reference size
    Render();
    float top = 1920 - (860 + 150), bottom = 1920 - 860;
    EXPECT_COLOR(At(402, top + 2), kGreen);
    EXPECT_COLOR(At(697, bottom - 2), kGreen);
    EXPECT_COLOR(At(397, top + 50), kRed);
    EXPECT_COLOR(At(550, top - 3), kRed);
    EXPECT_COLOR(At(550, bottom + 3), kRed);
}

TEST_F(RenderTest, InterfaceFollowsTheCanvasScaleAndButtonTint) {
    Make(540, 960);  // canvas scale 0.5
    Image* img = UiImage(100, 200, 200, 100, Rgba{1, 1, 1, 1});
    img->stateTint = Rgba{0.5f, 1, 0.5f, 1};
    Image* later = UiImage(150, 200, 100, 100, Rgba{0, 0, 1, 1});
    Render();
    // Box 1: x 50..150, y from the bottom 100..150 -> SDL rows 810..860.
    EXPECT_COLOR(At(55, 815), (Rgba{0.5f, 1, 0.5f, 1}));
    EXPECT_COLOR(At(47, 815), kBackground);
    EXPECT_COLOR(At(55, 807), kBackground);
    // The later sibling draws over the earlier one.
    EXPECT_COLOR(At(100, 830), kBlue);
    (void)later;
}

TEST_F(RenderTest, ImagesStretchFillAndKeepAspect) {
    const Sprite* wide = MakeSprite(100, 50, {50, 25}, [](int x, int) { return x < 50 ? kRed : kGreen; });
    // Stretched: the 100x50 picture fills a 200x200 box.
    UiImage(0, 0, 200, 200, Rgba::white(), wide);
    // Filled halfway: only the left half of the box is drawn.
    UiImage(300, 0, 200, 200, Rgba::white(), wide)->fillAmount = 0.5f;
    // Aspect kept: 200x100 centred in the 200x200 box.
    UiImage(600, 0, 200, 200, Rgba::white(), wide)->preserveAspect = true;
    Render();
    EXPECT_COLOR(At(50, 1920 - 190), kRed);
    EXPECT_COLOR(At(150, 1920 - 10), kGreen);
    EXPECT_COLOR(At(350, 1920 - 100), kRed);
    EXPECT_COLOR(At(450, 1920 - 100), kBackground);  // the green half is cut off
    EXPECT_COLOR(At(650, 1920 - 100), kRed);
    EXPECT_COLOR(At(750, 1920 - 100), kGreen);
    EXPECT_COLOR(At(650, 1920 - 190), kBackground);
    EXPECT_COLOR(At(650, 1920 - 10), kBackground);
}

// The box of pixels that differ from the background inside a region.
struct Ink {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    bool any() const { return maxX >= 0; }
};

TEST_F(RenderTest, TextsAreAlignedInTheirRectangle) {
    if (Renderer2D::FindFontFile("").empty()) GTEST_SKIP() << "no font on this machine";
    struct Case {
        TextAnchor anchor;
        int col, row;  // 0 left/top, 1 centre, 2 right/bottom
    };
    const float x0 = 100, y0 = 600, w = 800, h = 400;
    for (Case c : {Case{TextAnchor::UpperLeft, 0, 0}, Case{TextAnchor::MiddleCenter, 1, 1},
                   Case{TextAnchor::LowerRight, 2, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        Make(1080, 1920);
        auto* t = UiBox(x0, y0, w, h)->AddComponent<Text>();
        t->text = "Hi";
        t->fontSize = 60;
        t->color = kYellow;
        t->alignment = c.anchor;
        Render();
        Ink ink;
        int top = static_cast<int>(1920 - (y0 + h));
        for (int y = top - 20; y < top + h + 20; ++y)
            for (int x = static_cast<int>(x0) - 20; x < x0 + w + 20; ++x)
                if (!Near(At(x, y), kBackground, 0.1f)) {
                    ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                    ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
                }
        ASSERT_TRUE(ink.any());
        // Inside the box, and in the third of it the alignment names.
        EXPECT_GE(ink.minX, x0);
        EXPECT_LE(ink.maxX, x0 + w);
        EXPECT_GE(ink.minY, top);
        EXPECT_LE(ink.maxY, top + h);
        float cx = (ink.minX + ink.maxX) / 2.0f - x0, cy = (ink.minY + ink.maxY) / 2.0f - top;
        EXPECT_EQ(static_cast<int>(cx / (w / 3)), c.col) << "centre x " << cx;
        EXPECT_EQ(static_cast<int>(cy / (h / 3)), c.row) << "centre y " << cy;
        // Glyphs take the text's colour.
        bool yellow = false;
        for (int y = ink.minY; y <= ink.maxY && !yellow; ++y)
            for (int x = ink.minX; x <= ink.maxX && !yellow; ++x) yellow = Near(At(x, y), kYellow, 0.02f);
        EXPECT_TRUE(yellow);
    }
}

TEST_F(RenderTest, TextLineBreaksStackLinesAndOutlinesShowAroundGlyphs) {
    if (Renderer2D::FindFontFile("").empty()) GTEST_SKIP() << "no font on this machine";
    auto height = [&](const std::string& s, bool outline) {
        Make(1080, 1920);
        auto* t = UiBox(0, 0, 1080, 1920)->AddComponent<Text>();
        t->text = s;
        t->fontSize = 50;
        t->color = Rgba::white();
        t->outline = outline;
        t->outlineColor = kRed;
        Render();
        int lo = 1920, hi = -1;
        bool red = false;
        for (int y = 0; y < 1920; y += 1)
            for (int x = 300; x < 780; x += 2) {
                Rgba p = At(x, y);
                if (!Near(p, kBackground, 0.1f)) lo = std::min(lo, y), hi = std::max(hi, y);
                red = red || (p.r > 0.8f && p.g < 0.2f);
            }
        return std::make_pair(hi - lo, red);
    };
    auto one = height("HHH", false), two = height("HHH\nHHH", false), outlined = height("HHH", true);
    EXPECT_GT(two.first, one.first * 1.7);
    EXPECT_FALSE(one.second);
    EXPECT_TRUE(outlined.second);
    EXPECT_GT(outlined.first, one.first);
}

TEST_F(RenderTest, MasksCutSpritesThatAskForIt) {
    struct Case {
        const char* name;
        MaskInteraction interaction;
        bool customRange;
        int back, front;
        Rgba left, right;  // the sprite's left half is outside the mask, the right half inside
    };
    const std::vector<Case> cases = {
        {"outside mask", MaskInteraction::VisibleOutsideMask, false, 0, 0, kRed, kBackground},
        {"inside mask", MaskInteraction::VisibleInsideMask, false, 0, 0, kBackground, kRed},
        {"no interaction", MaskInteraction::None, false, 0, 0, kRed, kRed},
        {"order inside the range", MaskInteraction::VisibleOutsideMask, true, 4, 5, kRed, kBackground},
        {"order above the range", MaskInteraction::VisibleOutsideMask, true, 0, 4, kRed, kRed},
        {"order at the back end is outside", MaskInteraction::VisibleOutsideMask, true, 5, 9, kRed, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(1080, 1920);
        auto* sr = Put(Solid(64, 64, {32, 32}), {0, 0, 0}, kRed, 5);
        sr->maskInteraction = c.interaction;
        // The mask covers the right half of the sprite: 32 px wide, pivot at its left edge.
        GameObject* m = engine_->CreateObject("mask");
        auto* mask = m->AddComponent<SpriteMask>();
        mask->sprite = Solid(32, 80, {0, 40});
        mask->isCustomRangeActive = c.customRange;
        mask->backSortingOrder = c.back;
        mask->frontSortingOrder = c.front;
        Render();
        EXPECT_COLOR(At(540 - 16, 960), c.left);
        EXPECT_COLOR(At(540 + 16, 960), c.right);
        EXPECT_COLOR(At(540 + 48, 960), kBackground);  // the mask itself is never drawn
    }
}

TEST_F(RenderTest, ChangedPixelsOfAGeneratedSpriteAreShownOnceReplaced) {
    auto* s = const_cast<Sprite*>(Solid(40, 40, {20, 20}, kRed));
    Put(s, {0, 0, 0});
    Render();
    EXPECT_COLOR(At(540, 960), kRed);
    // New pixel data (a banner redrawn with other text) replaces the vector.
    s->pixels = std::make_shared<std::vector<uint32_t>>(40 * 40, PackPixel(kGreen));
    Render();
    EXPECT_COLOR(At(540, 960), kGreen);
}

// Skipping hidden pictures, clipping partly hidden ones and baking steady tints are only
// ways to draw less: the picture must come out the same as drawing everything.
TEST_F(RenderTest, ShortcutsDrawTheSamePictureAsDrawingEverything) {
    Make(540, 960);
    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // Discs with soft edges and diamonds: opaque middles, transparent corners.
    auto disc = [&](int size, Rgba c) {
        return MakeSprite(size, size, {size / 2.0f, size * 0.7f}, [=](int x, int y) {
            float dx = x + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
            float a = Clamp01(size / 2.0f - std::sqrt(dx * dx + dy * dy));
            return Rgba{c.r, c.g, c.b, a};
        });
    };
    auto diamond = [&](int w, int h, Rgba c) {
        return MakeSprite(w, h, {w / 2.0f, h / 2.0f}, [=](int x, int y) {
            float d = std::fabs(x + 0.5f - w / 2.0f) / (w / 2.0f) + std::fabs(y + 0.5f - h / 2.0f) / (h / 2.0f);
            return Rgba{c.r, c.g, c.b, Clamp01((1 - d) * 12)};
        });
    };
    std::vector<const Sprite*> shapes = {disc(90, kRed), disc(140, kGreen), diamond(180, 200, kBlue),
                                         diamond(120, 60, kYellow), Solid(100, 40, {10, 20}, Rgba{1, 0.5f, 0, 1}),
                                         // lopsided, so that a mirrored copy hides other parts
                                         MakeSprite(120, 120, {30, 60}, [](int x, int y) {
                                             return x < y ? Rgba{0.6f, 0.2f, 0.9f, 1} : Rgba{0, 0, 0, 0};
                                         })};
    for (int i = 0; i < 160; ++i) {
        Rgba tint{uni(0.3f, 1), uni(0.3f, 1), uni(0.3f, 1), i % 5 == 0 ? uni(0.3f, 0.9f) : 1.0f};
        auto* sr =
            Put(shapes[i % shapes.size()], {uni(-4, 4), uni(-3, 3), uni(-4, 4)}, tint, static_cast<int>(uni(-20, 20)));
        size_t round = i / shapes.size();  // every shape comes plain and mirrored both ways
        sr->flipX = round % 2 == 1;
        sr->flipY = round % 3 == 2;
        float k = i % 4 == 0 ? uni(0.5f, 2.5f) : 1.0f;
        sr->transform()->SetLocalScale({k, k, 1});
        if (i % 11 == 0) sr->transform()->SetEulerAngles({0, 0, uni(-60, 60)});
    }
    UiImage(100, 700, 500, 300, Rgba{0.9f, 0.9f, 0.8f, 1});       // opaque panel
    UiImage(600, 200, 300, 500, Rgba{1, 1, 1, 0.6f}, shapes[2]);  // translucent picture
    UiImage(150, 1300, 700, 200, Rgba::white(), shapes[1])->fillAmount = 0.7f;
    auto grab = [&] {
        std::vector<Rgba> px;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) px.push_back(At(x, y));
        return px;
    };
    renderer_->cullHidden = false;
    Render();
    auto plain = grab();
    renderer_->cullHidden = true;
    for (int frame = 0; frame < 4; ++frame) Render();  // long enough for steady tints to be baked
    EXPECT_GT(renderer_->stats.hidden, 0);             // the scene does exercise the shortcut
    auto fast = grab();
    // Up to the rounding of the blending arithmetic, which differs a little between the
    // software blitters of plain and tinted copies.
    int differ = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        if (!Near(plain[i], fast[i], 4.5f / 255)) {
            if (differ++ < 5)
                ADD_FAILURE() << "pixel " << i % 540 << "," << i / 540 << ": " << Show(plain[i]) << " vs "
                              << Show(fast[i]);
        }
    EXPECT_EQ(differ, 0);
}

TEST_F(RenderTest, AMirroredPictureHidesOnlyWhatItsMirroredShapeCovers) {
    // Opaque in its lower-left quarter only.
    const Sprite* wedge = MakeSprite(120, 120, {60, 60}, [](int x, int y) {
        return x < 60 && y >= 60 ? kBlue : Rgba{0, 0, 0, 0};
    });
    const Sprite* dot = Solid(12, 12, {6, 6});
    struct Case {
        const char* name;
        bool flipX, flipY;
        float scaleX;
        bool coveredAt[4];  // upper-left, upper-right, lower-right, lower-left
    };
    for (Case c : {Case{"plain", false, false, 1, {false, false, false, true}},
                   Case{"flipX", true, false, 1, {false, false, true, false}},
                   Case{"flipY", false, true, 1, {true, false, false, false}},
                   Case{"negative scale", false, false, -1, {false, false, true, false}},
                   Case{"both flips", true, true, 1, {false, true, false, false}}}) {
        SCOPED_TRACE(c.name);
        Make(1080, 1920);
        Transform* cam = engine_->FindWithTag("MainCamera")->transform();
        const float off[4][2] = {{-35, -35}, {35, -35}, {35, 35}, {-35, 35}};  // SDL pixels from the centre
        for (auto& o : off) Put(dot, cam->right() * (o[0] / 128) + cam->up() * (-o[1] / 128), kRed, 0);
        auto* sr = Put(wedge, {0, 0, 0}, Rgba::white(), 1);
        sr->flipX = c.flipX;
        sr->flipY = c.flipY;
        sr->transform()->SetLocalScale({c.scaleX, 1, 1});
        Render();
        for (int q = 0; q < 4; ++q)
            EXPECT_COLOR(At(540 + off[q][0], 960 + off[q][1]), c.coveredAt[q] ? kBlue : kRed) << "corner " << q;
    }
}

// A texture keeps only the part of its art that shows; drawn anywhere, mirrored, tinted,
// turned, masked or filled, the picture looks as it does from the whole raster, and a part
// standing in scaled for a new size lands its texels at most a pixel apart.
TEST_F(RenderTest, ArtWithClearEdgesLooksTheSameFromTheTexturesPart) {
    // A soft-edged lopsided shape in one corner of a mostly clear picture.
    const std::string file = ::testing::TempDir() + "/alpaca_clear_edges.svg";
    {
        std::ofstream f(file);
        f << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="120" viewBox="0 0 160 120">)svg"
             R"svg(<defs><radialGradient id="g" cx="112" cy="34" r="30" gradientUnits="userSpaceOnUse">)svg"
             R"svg(<stop offset="0" stop-color="#e05020" stop-opacity="1"/><stop offset="1" stop-color="#30a0e0")svg"
             R"svg( stop-opacity="0"/></radialGradient></defs><circle cx="112" cy="34" r="30" fill="url(#g)"/>)svg"
             R"svg(<path d="M96 20 L140 26 L118 58 Z" fill="#f0d040" stroke="#403020" stroke-width="3"/></svg>)svg";
    }
    Sprite corner;
    corner.name = "test/clear edges";
    corner.file = file;
    corner.width = 160, corner.height = 120;
    corner.pivot = {80, 60};
    corner.pixelsPerUnit = 64;  // 1:1 on a 540x960 screen
    struct Case {
        const char* name;
        Vec3 pos;
        float angle = 0;
        bool flipX = false, flipY = false;
        Rgba tint = Rgba::white();
        float fill = -1;  // >= 0: an interface image filled so far, not a sprite
        bool masked = false;
        float resized = 0;  // > 0: then drawn at this scale, the part standing in while it is made
        bool shows = true;  // any of the art is on screen
    };
    const Case cases[] = {
        {"upright", {0, 0, 0}},
        {"between pixels", {0.013f, 0.21f, -0.037f}},
        {"across the left and top edges", {-3.31f, 8.33f, -3.27f}},
        {"mirrored left to right", {0.1f, 0, 0}, 0, true},
        {"mirrored top to bottom", {0, 0.1f, 0}, 0, false, true},
        {"mirrored both ways", {0, 0, 0.1f}, 0, true, true},
        {"tinted", {0.3f, 0, 0}, 0, false, false, Rgba{0.6f, 0.8f, 0.5f, 1}},
        {"faded", {0.3f, 0, 0}, 0, false, false, Rgba{1, 1, 1, 0.55f}},
        {"turned", {0, 0, 0}, 33},
        {"masked", {0.05f, 0, 0}, 0, false, false, Rgba::white(), -1, true},
        {"image filled wholly", {}, 0, false, false, Rgba::white(), 1},
        {"image filled into the shape", {}, 0, false, false, Rgba::white(), 0.8f},
        {"image filled only over its clear edge", {}, 0, false, false, Rgba::white(), 0.25f, false, 0, false},
        {"enlarged, standing in", {0, 0, 0}, 0, false, false, Rgba::white(), -1, false, 1.6f},
        {"shrunk, standing in", {0, 0, 0}, 0, false, false, Rgba::white(), -1, false, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rgba> shots[2];
        size_t bytes[2] = {0, 0};
        for (int trimmed = 0; trimmed < 2; ++trimmed) {
            Make(540, 960);
            std::string err;
            ASSERT_TRUE(renderer_->Init(target_->renderer(), &err, target_->surface())) << err;
            renderer_->trimEdges = trimmed == 1;
            renderer_->backgroundRasters = c.resized > 0;
            Put(Solid(200, 200, {100, 100}, Rgba{0.35f, 0.3f, 0.25f, 1}), {0, 0, 0}, Rgba::white(), -1);
            SpriteRenderer* sr = nullptr;
            if (c.fill >= 0) {
                UiImage(191.5f, 420, 160, 120, c.tint, &corner)->fillAmount = c.fill;
            } else {
                sr = Put(&corner, c.pos, c.tint, 1);
                sr->flipX = c.flipX;
                sr->flipY = c.flipY;
                sr->transform()->SetEulerAngles({0, 0, c.angle});
                if (c.masked) {
                    sr->maskInteraction = MaskInteraction::VisibleOutsideMask;
                    GameObject* m = engine_->CreateObject("mask");
                    m->transform()->SetPosition(c.pos + Vec3{0.08f, 0, -0.05f});
                    m->AddComponent<SpriteMask>()->sprite = &corner;
                }
            }
            for (int frame = 0; frame < 4; ++frame) Render();  // long enough for a steady tint to be baked
            if (c.resized > 0) {
                sr->transform()->SetLocalScale({c.resized, c.resized, 1});
                Render();
                EXPECT_EQ(renderer_->stats.backgroundRasters, 1);  // the new size is being made
            }
            bytes[trimmed] = renderer_->stats.textureBytes;
            for (int y = 0; y < 960; ++y)
                for (int x = 0; x < 540; ++x) shots[trimmed].push_back(At(x, y));
            renderer_->ReleaseTextures();
        }
        const std::vector<Rgba>&whole = shots[0], &part = shots[1];
        // Each channel of a pixel lies between those of the whole's pixels at most `apart` away:
        // the same picture, moved by less than that.
        const int apart = c.resized > 0 ? 1 : 0;
        auto matches = [&](int x, int y) {
            float lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0};
            for (int dy = -apart; dy <= apart; ++dy)
                for (int dx = -apart; dx <= apart; ++dx) {
                    const Rgba& w = whole[std::clamp(y + dy, 0, 959) * 540 + std::clamp(x + dx, 0, 539)];
                    const float ch[3] = {w.r, w.g, w.b};
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], ch[k]), hi[k] = std::max(hi[k], ch[k]);
                }
            const Rgba& p = part[y * 540 + x];
            const float ch[3] = {p.r, p.g, p.b}, tol = (apart ? 3.0f : 0.5f) / 255;
            for (int k = 0; k < 3; ++k)
                if (ch[k] < lo[k] - tol || ch[k] > hi[k] + tol) return false;
            return true;
        };
        int differ = 0, shown = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                const Rgba px = whole[y * 540 + x];
                shown += !Near(px, kBackground, 0.5f / 255) && !Near(px, Rgba{0.35f, 0.3f, 0.25f, 1}, 0.5f / 255);
                if (!matches(x, y) && differ++ < 5 && c.resized == 0)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Show(px) << " whole, "
                                  << Show(part[y * 540 + x]) << " from its part";
            }
        EXPECT_EQ(shown > 500, c.shows) << shown << " pixels show the art";
        EXPECT_LT(bytes[1], bytes[0]);  // and its texture is smaller
        // A part standing in scaled is resampled from whole pixels of its own: a stray texel
        // at a thin line.
        EXPECT_LE(differ, c.resized > 0 ? shown / 100 : 0);
    }
}

TEST(Screenshot, WritesAPngOfTheEngineScreenSize) {
    EngineConfig cfg;
    cfg.screenWidth = 320;
    cfg.screenHeight = 480;
    Engine e(cfg);
    GameObject* cam = e.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->backgroundColor = kBlue;
    std::string path = ::testing::TempDir() + "/alpaca_shot.png", err;
    std::remove(path.c_str());
    ASSERT_TRUE(WriteScreenshot(e, path, &err)) << err;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[24] = {};
    ASSERT_EQ(std::fread(head, 1, 24, f), 24u);
    std::fclose(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
    int w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    int h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    EXPECT_FALSE(WriteScreenshot(e, "/nonexistent-dir/x.png", &err));
    EXPECT_NE(err.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace engine
