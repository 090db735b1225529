// What the renderer keeps from frame to frame on the software surface: textures made once
// per picture and size, baked tints, pieces and the background filled only where nothing
// opaque lies. Each must leave the picture as drawing everything afresh would.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/game_options.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace engine {
namespace {

constexpr Rgba kBackground{0.2f, 0.3f, 0.4f, 1};
constexpr Rgba kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

bool Near(Rgba a, Rgba b, float tol) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

std::string Show(Rgba c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", c.r, c.g, c.b);
    return buf;
}

Rgba Mix(Rgba under, Rgba over, float a) {
    return {under.r + (over.r - under.r) * a, under.g + (over.g - under.g) * a, under.b + (over.b - under.b) * a, 1};
}

// A 540x960 screen with the shipped art, a camera looking at nothing and a canvas whose
// units are screen pixels, drawn on the software surface.
class RenderReuseTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }
    void TearDown() override {
        if (renderer_) renderer_->ReleaseTextures();
    }

    // A fresh scene, renderer and surface.
    void Make() {
        renderer_.reset();
        target_.reset();
        engine_.reset();
        made_.clear();
        EngineConfig cfg;
        cfg.contentDir = app::DefaultContentDir();
        cfg.screenWidth = kW;
        cfg.screenHeight = kH;
        engine_ = std::make_unique<Engine>(cfg);
        std::string err;
        ASSERT_TRUE(InstallServices(*engine_, &err)) << err;
        GameObject* cam = engine_->CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        auto* c = cam->AddComponent<Camera>();
        c->orthographicSize = 7.5f;
        c->backgroundColor = kBackground;
        canvas_ = engine_->CreateObject("Canvas");
        canvas_->AddComponent<Canvas>()->constantPixelSize = true;
        canvas_->AddComponent<RectTransform>();
        target_ = std::make_unique<OffscreenSurface>();
        ASSERT_TRUE(target_->Create(kW, kH, &err)) << err;
        renderer_ = std::make_unique<Renderer2D>();
        ASSERT_TRUE(renderer_->Init(target_->renderer(), &err));
    }

    const Sprite* Art(const char* name) { return engine_->service<RenderService>()->sprites.Find(name); }
    const Sprite* Solid(int w, int h, Rgba c) {
        auto s = std::make_unique<Sprite>();
        s->name = "test/solid" + std::to_string(made_.size());
        s->width = w, s->height = h;
        s->pivot = {w / 2.0f, h / 2.0f};
        s->pixels = std::make_shared<std::vector<uint32_t>>(w * h, PackPixel(c));
        made_.push_back(std::move(s));
        return made_.back().get();
    }
    // An element with its lower-left corner at (x, y) canvas pixels from the bottom-left.
    RectTransform* Box(float x, float y, float w, float h) {
        GameObject* g = engine_->CreateObject("box", canvas_->transform());
        auto* rt = g->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {x, y};
        rt->sizeDelta = {w, h};
        return rt;
    }
    Image* Picture(float x, float y, float w, float h, const Sprite* s, Rgba c = Rgba::white()) {
        auto* img = Box(x, y, w, h)->gameObject()->AddComponent<Image>();
        img->sprite = s;
        img->color = c;
        return img;
    }
    // A picture in the world, its pivot at (x, y) world units: 64 screen pixels a unit here,
    // the screen's centre at (0, 0).
    SpriteRenderer* World(const Sprite* s, float x, float y, int order = 0) {
        GameObject* g = engine_->CreateObject(s->name);
        g->transform()->SetPosition({x, y, 0});
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->sprite = s;
        sr->sortingOrder = order;
        return sr;
    }
    int Frame() {
        renderer_->Draw(*engine_);
        target_->Flush();
        return renderer_->stats.loads;
    }
    // SDL pixels, from the top-left.
    Rgba At(int x, int y) const { return target_->PixelAt(x, y); }
    std::vector<Rgba> Grab() const {
        std::vector<Rgba> px;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px.push_back(At(x, y));
        return px;
    }

    static constexpr int kW = 540, kH = 960;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<OffscreenSurface> target_;
    std::unique_ptr<Renderer2D> renderer_;
    GameObject* canvas_ = nullptr;
    std::vector<std::unique_ptr<Sprite>> made_;
    std::vector<Rgba> shown_;  // a frame kept for comparing with another renderer's
};

TEST_F(RenderReuseTest, ArtIsRasterizedOncePerPictureAndSize) {
    const Sprite* grass = Art("blocks/grass");
    const Sprite* panel = Art("ui/panel");
    ASSERT_TRUE(grass && panel);
    // Three pictures-and-sizes, one of them twice and one see-through from the start.
    Picture(20, 20, 180, 200, grass);
    Picture(220, 20, 91, 101, grass);
    Picture(320, 20, 91, 101, grass);
    Picture(40, 400, 300, 360, panel, {1, 1, 1, 0.9f});
    EXPECT_EQ(Frame(), 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(), 0) << "frame " << i + 2;
}

TEST_F(RenderReuseTest, AZoomRasterizesItsInBetweenSizesOnceAndTheSizeItStopsAtOnce) {
    const Sprite* grass = Art("blocks/grass");
    ASSERT_TRUE(grass);
    RectTransform* rt = Box(100, 100, 100, 111);
    rt->gameObject()->AddComponent<Image>()->sprite = grass;
    EXPECT_EQ(Frame(), 1);
    // Growing every frame, never past one and a half times its own size.
    int during = 0;
    for (int i = 1; i <= 11; ++i) {
        rt->sizeDelta = {100.0f + 7 * i, 111.0f + 7.7f * i};
        during += Frame();
    }
    EXPECT_LE(during, 1);  // at most one stand-in for the whole zoom
    int after = 0;
    for (int i = 0; i < 8; ++i) after += Frame();
    EXPECT_EQ(after, 1);  // the size it rests at, exactly once
    EXPECT_EQ(Frame(), 0);
}

TEST_F(RenderReuseTest, WhatAnOpaquePictureCoveredShowsOnceItGoes) {
    struct Case {
        const char* name;
        bool behind;  // a blue picture lies under the red one, else only the background
        bool move;    // the red one moves away, else it is switched off
    };
    for (Case c : {Case{"background, switched off", false, false}, Case{"background, moved", false, true},
                   Case{"picture behind, switched off", true, false}, Case{"picture behind, moved", true, true}}) {
        SCOPED_TRACE(c.name);
        Make();
        if (c.behind) Picture(100, 300, 300, 300, Solid(300, 300, kBlue));
        Image* red = Picture(80, 280, 340, 340, Solid(340, 340, kRed));
        Frame();
        ASSERT_TRUE(Near(At(250, 510), kRed, 3 / 255.0f)) << Show(At(250, 510));
        if (c.move)
            red->rectTransform()->anchoredPosition = {80, -400};  // off the screen
        else
            red->gameObject()->SetActive(false);
        Frame();
        Rgba want = c.behind ? kBlue : kBackground;
        for (int y : {360, 450, 510, 640})
            for (int x : {110, 250, 390})
                EXPECT_TRUE(Near(At(x, y), want, 3 / 255.0f)) << x << "," << y << ": " << Show(At(x, y));
        EXPECT_TRUE(Near(At(90, 300), kBackground, 3 / 255.0f)) << Show(At(90, 300));
    }
}

TEST_F(RenderReuseTest, AFadingPictureShowsTheAlphaOfEachFrame) {
    Image* red = Picture(100, 300, 300, 300, Solid(300, 300, kRed));
    // Changing, then steady for long enough to be baked, then changing again.
    for (float a : {1.0f, 0.8f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.3f, 0.3f, 0.3f, 0.3f, 1.0f, 0.5f}) {
        red->color.a = a;
        Frame();
        Rgba want = Mix(kBackground, kRed, a);
        EXPECT_TRUE(Near(At(250, 510), want, 3 / 255.0f))
            << "alpha " << a << ": " << Show(At(250, 510)) << " vs " << Show(want);
        EXPECT_TRUE(Near(At(90, 510), kBackground, 3 / 255.0f)) << "alpha " << a;
    }
}

TEST_F(RenderReuseTest, TextsAndTranslucentArtCutIntoPiecesLookAsDrawnWhole) {
    if (Renderer2D::FindFontFile(engine_->config().contentDir).empty()) GTEST_SKIP() << "no font on this machine";
    // Stripes under everything, so that a piece put a pixel off would show.
    const int stripe = 6;
    auto stripes = std::make_unique<Sprite>();
    stripes->name = "test/stripes";
    stripes->width = kW, stripes->height = kH;
    stripes->pivot = {0, 0};
    stripes->pixels = std::make_shared<std::vector<uint32_t>>(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            (*stripes->pixels)[y * kW + x] =
                PackPixel(((x + y) / stripe) % 2 ? Rgba{0.9f, 0.8f, 0.2f, 1} : Rgba{0.1f, 0.3f, 0.7f, 1});
    made_.push_back(std::move(stripes));
    Picture(0, 0, kW, kH, made_.back().get());
    Picture(60.5f, 480.25f, 360, 440, Art("ui/panel"), {1, 1, 1, 0.85f});  // at its own aspect: 1:1
    Picture(80.3f, 80.7f, 200, 200, Art("ui/btn_home"), {0.9f, 0.7f, 1, 1});
    struct Line {
        const char* text;
        Rgba color;
        bool outline;
    };
    int row = 0;
    for (Line l :
         {Line{"Level 5", Rgba::white(), true}, Line{"Moves: 14", {0.9f, 0.2f, 0.3f, 1}, true},
          Line{"0:05:25", {0.1f, 0.1f, 0.1f, 0.7f}, false}, Line{"two\nlines", {0.2f, 0.9f, 0.4f, 0.5f}, true}}) {
        auto* t = Box(30.5f + 17 * row, 700.0f - 150 * row, 480, 140)->gameObject()->AddComponent<Text>();
        t->text = l.text;
        t->fontSize = 56 + 4 * row;
        t->color = l.color;
        t->outline = l.outline;
        ++row;
    }
    renderer_->cullHidden = false;
    Frame();
    auto whole = Grab();
    renderer_->cullHidden = true;
    for (int i = 0; i < 4; ++i) Frame();
    auto pieces = Grab();
    // Up to the rounding of the blending arithmetic, which differs a little between the
    // software blitters of per-pixel and whole-picture alpha.
    int differ = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if (!Near(whole[i], pieces[i], 4.5f / 255)) {
            if (differ++ < 5)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << Show(whole[i]) << " vs "
                              << Show(pieces[i]);
        }
    EXPECT_EQ(differ, 0);
}

// A backdrop larger than the screen is rasterized only in the tiles that show.
TEST_F(RenderReuseTest, ALargeBackdropInTilesLooksAsDrawnWhole) {
    const Sprite* peaks = Art("bg/peaks");
    ASSERT_TRUE(peaks);
    // Drawn at half its size, 1200 pixels wide, its corner on a whole pixel.
    World(peaks, 0, -2);
    renderer_->tileLargePictures = false;
    Frame();
    auto whole = Grab();
    size_t wholeBytes = renderer_->stats.textureBytes;
    EXPECT_EQ(renderer_->stats.tiles, 0);

    Make();
    World(Art("bg/peaks"), 0, -2);
    Frame();
    auto tiled = Grab();
    EXPECT_GT(renderer_->stats.tiles, 1);
    EXPECT_LT(renderer_->stats.textureBytes, wholeBytes * 2 / 3);
    // The same picture, up to antialiasing where an outline crosses a tile's edge.
    int differ = 0, far = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (!Near(whole[i], tiled[i], 4.5f / 255)) ++differ;
        if (!Near(whole[i], tiled[i], 48.0f / 255) && far++ < 5)
            ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << Show(whole[i]) << " vs " << Show(tiled[i]);
    }
    EXPECT_LT(differ, static_cast<int>(whole.size() / 500)) << differ << " pixels differ";
    EXPECT_EQ(Frame(), 0);  // and nothing is rasterized again
}

TEST_F(RenderReuseTest, TilesBehindAnOpaquePictureAreNotRasterized) {
    const Sprite* peaks = Art("bg/peaks");
    ASSERT_TRUE(peaks);
    World(peaks, 0, -2);
    SpriteRenderer* cover = World(Solid(2 * kW + 40, 2 * kH + 40, kRed), 0, 0, 10);  // past the screen's edges
    Frame();
    EXPECT_EQ(renderer_->stats.tiles, 0);
    EXPECT_TRUE(Near(At(kW / 2, kH / 2), kRed, 1 / 255.0f));
    // Moved up by half the screen: the tiles of the lower half come.
    cover->transform()->SetPosition({0, 3.75f, 0});
    Frame();
    int lower = renderer_->stats.tiles;
    EXPECT_GT(lower, 0);
    cover->gameObject()->SetActive(false);
    Frame();
    EXPECT_GT(renderer_->stats.tiles, lower);
    EXPECT_FALSE(Near(At(kW / 2, kH / 4), kRed, 0.1f));
}

// A frame makes the art it lacks front first: a backdrop behind opaque art made in the same
// frame (here an opaque sky drawn over the peaks) has none of its hidden tiles rasterized.
TEST_F(RenderReuseTest, TilesBehindOpaqueArtMadeInTheSameFrameAreNotRasterized) {
    ASSERT_TRUE(Art("bg/sky") && Art("bg/peaks"));
    World(Art("bg/sky"), 0, 0, 10);
    Frame();
    const int sky = renderer_->stats.tiles;
    const auto alone = Grab();
    EXPECT_GT(sky, 1);

    Make();
    World(Art("bg/peaks"), 0, -2);
    World(Art("bg/sky"), 0, 0, 10);
    int loads = Frame();
    EXPECT_EQ(renderer_->stats.tiles, sky) << "tiles of the hidden peaks were rasterized";
    EXPECT_EQ(loads, sky);
    EXPECT_TRUE(Grab() == alone);
    EXPECT_EQ(Frame(), 0);  // nothing left to make
}

TEST_F(RenderReuseTest, AZoomedBackdropKeepsOnlyTheTilesOfTheSizeItRestsAt) {
    const Sprite* peaks = Art("bg/peaks");
    ASSERT_TRUE(peaks);
    SpriteRenderer* sr = World(peaks, 0, -2);
    for (int i = 0; i < 4; ++i) Frame();
    for (int i = 1; i <= 12; ++i) {
        sr->transform()->SetLocalScale({1 + 0.05f * i, 1 + 0.05f * i, 1});
        Frame();
    }
    // Once the size holds, its tiles are made off the frame while a stand-in shows.
    bool waited = false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 20 || renderer_->stats.standIns > 0; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the tiles never came";
        Frame();
        waited |= renderer_->stats.standIns > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(Frame(), 0);
    // At most the tiles on screen at the last size: none left of the first one. Drawn at
    // 1.6 x half size: 1920 x 1120 pixels, its corner at (270 - 960, 608 - 880).
    const int t = Renderer2D::kTileSize, left = 690, top = 272;
    const int most = ((kW - 1 + left) / t - left / t + 1) * ((kH - 1 + top) / t - top / t + 1);
    EXPECT_GT(renderer_->stats.tiles, 0);
    EXPECT_LE(renderer_->stats.tiles, most);
    EXPECT_LE(renderer_->stats.textureBytes,
              static_cast<size_t>(most) * Renderer2D::kTileSize * Renderer2D::kTileSize * 4 + (4u << 20));
}

// The smaller raster a zoomed backdrop showed while its tiles were made goes soon after they
// show, past the budget, though pictures are otherwise idle only after seconds: the tiles stay.
TEST_F(RenderReuseTest, AZoomedBackdropsStandInGoesSoonOnceItsTilesShow) {
    const Sprite* peaks = Art("bg/peaks");
    ASSERT_TRUE(peaks);
    SpriteRenderer* sr = World(peaks, 0, -2);
    for (int i = 0; i < 4; ++i) Frame();
    for (int i = 1; i <= 12; ++i) {
        sr->transform()->SetLocalScale({1 + 0.05f * i, 1 + 0.05f * i, 1});
        Frame();
    }
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 20 || renderer_->stats.standIns > 0; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the tiles never came";
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    renderer_->textureBudget = 1;
    EXPECT_EQ(Frame(), 0);
    const size_t withStandIn = renderer_->stats.textureBytes;
    const int tiles = renderer_->stats.tiles;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Frame(), 0) << "frame " << i;
    EXPECT_EQ(renderer_->stats.tiles, tiles);
    EXPECT_LT(renderer_->stats.textureBytes, withStandIn);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// What a scene drew at the sizes its pictures rest at stays, however small the budget and
// however long unused: the alpaca's next pose or the next tap's highlight must not wait for
// the rasterizer. In-between sizes go once idle.
TEST_F(RenderReuseTest, TheWorkingSetSurvivesTheBudget) {
    const Sprite* pose = Art("alpaca/se_idle");
    const Sprite* arrows = Art("ui/arrows_all");
    ASSERT_TRUE(pose && arrows);
    SpriteRenderer* sr = World(pose, 0, 0);
    sr->transform()->SetLocalScale({1.3f, 1.3f, 1});
    Image* img = Picture(40, 40, 300, 300, arrows);
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(Frame(), 0);  // both rasterized at the size drawn
    renderer_->textureBudget = 1;
    renderer_->idleSeconds = 0;
    sr->gameObject()->SetActive(false);
    img->gameObject()->SetActive(false);
    for (int i = 0; i < 10; ++i) Frame();
    sr->gameObject()->SetActive(true);
    img->gameObject()->SetActive(true);
    EXPECT_EQ(Frame(), 0) << "a picture of the working set was rasterized again";

    // A size passed through (growing a little each frame) is no resting size: once idle it goes.
    for (int i = 1; i <= 6; ++i) {
        sr->transform()->SetLocalScale({1.3f + 0.4f * i, 1.3f + 0.4f * i, 1});
        Frame();
    }
    size_t during = renderer_->stats.textureBytes;
    sr->gameObject()->SetActive(false);
    img->gameObject()->SetActive(false);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_LT(renderer_->stats.textureBytes, during);
}

// With latestSizeOnly a picture's earlier resting size (the backdrop at the other zoom) leaves
// the working set once idle past the budget; without it both sizes stay. The latest stays.
TEST_F(RenderReuseTest, AnEarlierRestingSizeGoesOnlyWhenLatestSizeOnly) {
    for (bool latestOnly : {false, true}) {
        SCOPED_TRACE(latestOnly ? "latest size only" : "every resting size");
        if (renderer_) renderer_->ReleaseTextures();
        Make();
        renderer_->latestSizeOnly = latestOnly;
        const Sprite* pose = Art("alpaca/se_idle");
        ASSERT_TRUE(pose);
        SpriteRenderer* sr = World(pose, 0, 0);
        sr->transform()->SetLocalScale({1.3f, 1.3f, 1});
        for (int i = 0; i < 8; ++i) Frame();
        const size_t oneSize = renderer_->stats.textureBytes;
        sr->transform()->SetLocalScale({2.1f, 2.1f, 1});
        for (int i = 0; i < 8; ++i) Frame();
        EXPECT_EQ(Frame(), 0);
        const size_t bothSizes = renderer_->stats.textureBytes;
        ASSERT_GT(bothSizes, oneSize);
        renderer_->textureBudget = 1;
        renderer_->idleSeconds = 0;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Frame(), 0) << "the size shown was rasterized again";
        if (latestOnly) {
            EXPECT_EQ(renderer_->stats.textureBytes, bothSizes - oneSize);
        } else {
            EXPECT_EQ(renderer_->stats.textureBytes, bothSizes);
        }
        sr->transform()->SetLocalScale({1.3f, 1.3f, 1});
        int loads = 0;
        for (int i = 0; i < 8; ++i) loads += Frame();
        EXPECT_EQ(loads > 0, latestOnly) << "the earlier size was made again only if it went";
    }
}

// Idle means unused for seconds, not for frames: an animation shown now and then keeps the
// rasters of its in-between sizes between showings.
TEST_F(RenderReuseTest, APictureShownNowAndThenIsNotDroppedBetweenShowings) {
    const Sprite* arrows = Art("ui/arrows_all");
    ASSERT_TRUE(arrows);
    Image* img = Picture(40, 40, 300, 300, arrows);
    renderer_->textureBudget = 1;
    auto* rt = img->rectTransform();
    for (int i = 0; i < 4; ++i) {
        rt->sizeDelta = {300.0f + 37 * i, 300.0f + 37 * i};
        Frame();
    }
    const size_t shown = renderer_->stats.textureBytes;
    img->gameObject()->SetActive(false);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(renderer_->stats.textureBytes, shown) << "rasters dropped after a few frames unused";
    renderer_->idleSeconds = 0;  // as if seconds had passed
    Frame();
    EXPECT_LT(renderer_->stats.textureBytes, shown);
}

// In a window a picture's new size (the size a zoom stops at, a resized panel) is rasterized
// on the workers while the size already shown stands in: no frame waits for the rasterizer,
// the picture never goes missing, and once made the new size shows as it would have at once.
TEST_F(RenderReuseTest, ANewSizeIsMadeBesideTheFramesWhileTheOldOneStandsIn) {
    struct Case {
        const char* name;
        bool world;  // a sprite in the world scaled, else an interface picture resized
        float from, to;
    };
    const Case kCases[] = {
        {"interface picture enlarged", false, 1.0f, 1.6f},
        {"interface picture shrunk", false, 1.0f, 0.55f},
        {"world picture enlarged", true, 1.0f, 1.45f},
        {"world picture shrunk", true, 1.2f, 0.7f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool background : {true, false}) {
            Make();
            renderer_->backgroundRasters = background;
            const Sprite* grass = Art("blocks/grass");
            ASSERT_TRUE(grass);
            SpriteRenderer* sr = c.world ? World(grass, 0.5f, 0.3f) : nullptr;
            RectTransform* rt =
                c.world ? nullptr : Picture(150, 300, 182 * c.from, 202 * c.from, grass)->rectTransform();
            auto scale = [&](float k) {
                if (sr) sr->transform()->SetLocalScale({k, k, 1});
                if (rt) rt->sizeDelta = {182 * k, 202 * k};
            };
            scale(c.from);
            for (int i = 0; i < 6; ++i) Frame();
            ASSERT_EQ(Frame(), 0);
            scale(c.to);
            // Until the new size is made (after a stand-in, maybe), every frame shows the picture.
            int waited = 0, made = 0, frames = 0, quiet = 0, handed = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (quiet < 3 && std::chrono::steady_clock::now() < until) {
                const int loads = Frame();
                made += loads;
                waited += renderer_->stats.rasterWaits;
                handed += renderer_->stats.backgroundRasters;
                ++frames;
                EXPECT_GT(renderer_->stats.sprites + renderer_->stats.graphics, 0) << "the picture went missing";
                quiet = loads == 0 && renderer_->stats.standIns == 0 && frames > 12 ? quiet + 1 : 0;
                if (!quiet) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_EQ(quiet, 3) << "the new size never came";
            EXPECT_GE(made, 1);
            if (background) {
                EXPECT_EQ(waited, 0) << "a frame waited for the rasterizer";
                EXPECT_GE(handed, 1);
            } else {
                EXPECT_GE(waited, 1);
            }
            for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), 0);
            EXPECT_EQ(renderer_->stats.standIns, 0);
            EXPECT_EQ(renderer_->stats.rasterWaits, 0);
            if (background) {
                shown_ = Grab();
            } else {
                // The same picture as rasterizing the new size at once.
                const std::vector<Rgba> now = Grab();
                int differ = 0;
                for (size_t i = 0; i < now.size(); ++i) differ += !Near(now[i], shown_[i], 0.5f / 255);
                EXPECT_EQ(differ, 0) << frames << " frames";
            }
        }
    }
}

// In a window, a picture first shown after the scene's first frame (a tap's highlight, a new
// pose) does not hold that frame up while it is drawn in full: a small raster of it stands in
// until the workers have made it, and then it shows as it would have at once. The scene's
// first frame draws every picture whole.
TEST_F(RenderReuseTest, APictureFirstShownInPlayStandsInSmallWhileItIsMade) {
    struct Case {
        const char* name;
        bool world;  // a sprite in the world, else an interface picture
        const char* art;
        float w, h;  // drawn size (interface), or scale (world)
    };
    const Case kCases[] = {
        {"a pose in the world", true, "alpaca/sw_walk_0", 1, 1},
        {"an enlarged block in the world", true, "blocks/start", 1.3f, 1.3f},
        {"a highlight over the screen", false, "ui/quadrant_highlight", 270, 480},
        {"a button", false, "ui/btn_home", 150, 150},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool background : {true, false}) {
            Make();
            renderer_->backgroundRasters = background;
            Picture(20, 20, 180, 200, Art("blocks/grass"));
            const Sprite* art = Art(c.art);
            ASSERT_TRUE(art);
            Frame();
            EXPECT_EQ(renderer_->stats.standIns, 0) << "the first frame";
            for (int i = 0; i < 5; ++i) Frame();
            if (c.world)
                World(art, -0.7f, 0.4f)->transform()->SetLocalScale({c.w, c.h, 1});
            else
                Picture(130, 260, c.w, c.h, art);
            Frame();
            EXPECT_EQ(renderer_->stats.sprites + renderer_->stats.graphics, 2) << "both drawn";
            EXPECT_EQ(renderer_->stats.standIns > 0, background);
            int frames = 0, quiet = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (quiet < 3 && std::chrono::steady_clock::now() < until) {
                const int loads = Frame();
                ++frames;
                EXPECT_EQ(renderer_->stats.sprites + renderer_->stats.graphics, 2) << "the picture went missing";
                quiet = loads == 0 && renderer_->stats.standIns == 0 ? quiet + 1 : 0;
                if (!quiet) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_EQ(quiet, 3) << "the picture never came at its size";
            if (background) {
                shown_ = Grab();
            } else {
                const std::vector<Rgba> now = Grab();
                int differ = 0;
                for (size_t i = 0; i < now.size(); ++i) differ += !Near(now[i], shown_[i], 0.5f / 255);
                EXPECT_EQ(differ, 0) << frames << " frames";
            }
        }
    }
}

// In a window the scene's texts, hidden ones too, are laid out and rendered at the end of
// frames with time to spare: the frame that shows a won level's panel renders no text.
TEST_F(RenderReuseTest, HiddenTextsAreMadeAheadInAWindow) {
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "made ahead" : "made when shown");
        Make();
        renderer_->backgroundRasters = ahead;
        Picture(20, 20, 180, 200, Art("blocks/grass"));
        GameObject* panel = engine_->CreateObject("Panel", canvas_->transform());
        panel->AddComponent<RectTransform>();
        const char* lines[] = {"Level complete!", "Next level", "Level 6: Staircase"};
        for (int i = 0; i < 3; ++i) {
            GameObject* g = engine_->CreateObject(lines[i], panel->transform());
            auto* rt = g->AddComponent<RectTransform>();
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            rt->anchoredPosition = {40, 300.0f + 120 * i};
            rt->sizeDelta = {400, 90};
            auto* t = g->AddComponent<Text>();
            t->text = lines[i];
            t->fontSize = 60 + 7 * i;
            t->resizeTextForBestFit = i == 2;
            t->outline = i == 1;
        }
        panel->SetActive(false);
        for (int i = 0; i < 40; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        panel->SetActive(true);
        const int loads = Frame();
        EXPECT_EQ(renderer_->stats.texts, 3);
        if (ahead)
            EXPECT_EQ(loads, 0);
        else
            EXPECT_GE(loads, 3);
    }
}

// Baking a steady tint on the software surface starts from the pixels the texture holds: no
// frame after the first waits for the rasterizer, though tints are baked in one of them.
TEST_F(RenderReuseTest, BakingASteadyTintRasterizesNothing) {
    const Sprite* grass = Art("blocks/grass");
    const Sprite* pose = Art("alpaca/se_idle");
    ASSERT_TRUE(grass && pose);
    // Each picture in two tints: the texture is made with the first one baked, the second
    // is baked from it a few frames later.
    World(grass, -1.5f, 0)->color = {0.8f, 0.9f, 0.7f, 1};
    World(grass, -1.5f, 3)->color = {0.6f, 0.7f, 0.9f, 1};
    Picture(300, 500, 150, 150, Art("ui/btn_home"), {0.9f, 0.7f, 1, 1});
    Picture(300, 700, 150, 150, Art("ui/btn_home"), {0.7f, 1, 0.8f, 1});
    World(pose, 1.5f, 0)->color = {1, 0.85f, 0.8f, 1};
    World(pose, 1.5f, 3)->color = {0.8f, 0.85f, 1, 1};
    Frame();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Frame(), 0);
        EXPECT_EQ(renderer_->stats.rasterWaits, 0) << "frame " << i + 2;
    }
}

// A see-through fill (a panel's dimming of the whole screen) is blended straight into the
// software target: the same pixels as SDL's own blended fill, wherever the rectangle lies.
TEST_F(RenderReuseTest, ASeeThroughFillLooksAsSdlBlendsIt) {
    struct Case {
        const char* name;
        float x, y, w, h;  // canvas pixels from the bottom-left
        Rgba color;
    };
    const Case kCases[] = {
        {"the whole screen dimmed", 0, 0, kW, kH, {0, 0, 0, 0.55f}},
        {"on whole pixels", 40, 100, 300, 200, {0.9f, 0.3f, 0.1f, 0.5f}},
        {"on fractions of pixels", 40.6f, 100.3f, 300.7f, 200.2f, {0.2f, 0.8f, 0.6f, 0.3f}},
        {"past the edges", -50.5f, -30.2f, 700, 1100, {1, 1, 1, 0.8f}},
        {"a sliver", 200.2f, 300, 0.6f, 50, {0.1f, 0.2f, 0.9f, 0.99f}},
        {"nearly clear", 10, 10, 500, 900, {0.5f, 0.5f, 0.5f, 0.01f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Rgba> frames[2];
        for (bool direct : {false, true}) {
            Make();
            ASSERT_TRUE(renderer_->Init(target_->renderer(), nullptr, target_->surface()));  // its pixels in reach
            renderer_->directCopies = direct;
            // Art under it, so that every channel of the target is blended.
            Picture(0, 0, kW, kH, Art("bg/sky"));
            Picture(80, 200, 182, 202, Art("blocks/grass"));
            Picture(c.x, c.y, c.w, c.h, nullptr, c.color);
            for (int i = 0; i < 4; ++i) Frame();
            frames[direct] = Grab();
        }
        int differ = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            if (!Near(frames[0][i], frames[1][i], 0.5f / 255) && differ++ < 5)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << Show(frames[0][i]) << " vs "
                              << Show(frames[1][i]);
        EXPECT_EQ(differ, 0);
    }
}

// In a window a scene's interface pictures, hidden ones too, are made on the workers after its
// first frame: showing one later (a tap's highlight, a won level's panel) waits for nothing.
TEST_F(RenderReuseTest, HiddenInterfacePicturesAreMadeAheadInAWindow) {
    struct Case {
        const char* name;
        bool switchedOff;  // its object is inactive, else the picture is clear until shown
    };
    // Made ahead as a texture, made ahead and held packed until shown, made when shown.
    enum Mode { Ahead, Packed, WhenShown };
    for (Case c : {Case{"switched off", true}, Case{"clear until shown", false}}) {
        SCOPED_TRACE(c.name);
        size_t heldBytes[3] = {0, 0, 0};
        std::vector<Rgba> shownFrame[2];
        for (Mode mode : {Ahead, Packed, WhenShown}) {
            SCOPED_TRACE(mode == Ahead ? "ahead" : mode == Packed ? "packed" : "when shown");
            const bool ahead = mode != WhenShown;
            Make();
            renderer_->backgroundRasters = ahead;
            renderer_->packMadeAhead = mode == Packed;
            Picture(20, 20, 180, 200, Art("blocks/grass"));
            Image* later = Picture(100, 300, 333, 333, Art("ui/arrows_all"));
            if (c.switchedOff)
                later->gameObject()->SetActive(false);
            else
                later->color.a = 0;
            // Time for the workers, a frame at a time as a window would give it.
            for (int i = 0; i < 40; ++i) {
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            heldBytes[mode] = renderer_->stats.textureBytes;
            if (c.switchedOff)
                later->gameObject()->SetActive(true);
            else
                later->color.a = 1;
            EXPECT_EQ(Frame(), ahead ? 0 : 1) << (ahead ? "made ahead" : "made when shown");
            EXPECT_EQ(renderer_->stats.rasterWaits, ahead ? 0 : 1);
            EXPECT_EQ(renderer_->stats.cacheHits, mode == Packed ? 1 : 0) << "unpacked once shown";
            EXPECT_EQ(renderer_->stats.standIns, 0);
            EXPECT_EQ(renderer_->stats.graphics, 2) << "both pictures drawn";
            if (ahead) shownFrame[mode] = Grab();
        }
        // Held packed, the hidden picture took a small part of its texture's memory (besides
        // the shown one's, all there is when nothing is made ahead), and shows the same.
        const size_t shown = heldBytes[WhenShown];
        ASSERT_GT(heldBytes[Ahead], shown);
        ASSERT_GT(heldBytes[Packed], shown);
        EXPECT_LT((heldBytes[Packed] - shown) * 4, heldBytes[Ahead] - shown);
        EXPECT_TRUE(shownFrame[Packed] == shownFrame[Ahead]) << "the packed picture looks the same";
    }
}

}  // namespace
}  // namespace engine
