// Scaled copies that cross the screen's edge are drawn from the pieces on screen; the
// picture must stay what the whole copy shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/game_options.h"
#include "platform/backend/clipped_copy.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace engine {
namespace {

// Where a copy lands, as cases: scaled up and down, across each edge and corner.
struct CopyCase {
    const char* name;
    float x, y;   // world units of the pivot (64 screen pixels a unit, the centre at 0, 0)
    float scale;  // screen pixels per texel
};

const CopyCase kCases[] = {
    {"left, enlarged", -4.6f, 0.3f, 2.6f},       {"right, enlarged", 4.1f, -0.7f, 2.6f},
    {"top, enlarged", 0.2f, 7.2f, 3.1f},         {"bottom, enlarged", -0.4f, -6.9f, 3.1f},
    {"top left, enlarged", -4.0f, 7.0f, 2.2f},   {"bottom right, enlarged", 4.2f, -7.3f, 1.7f},
    {"left, shrunk", -4.3f, 1.1f, 0.7f},         {"right, shrunk", 4.3f, 0.4f, 0.55f},
    {"top, shrunk", 0.6f, 7.4f, 0.8f},           {"bottom, shrunk", 1.0f, -7.2f, 0.65f},
    {"every edge, enlarged", 0.1f, -0.2f, 3.3f}, {"left and right, shrunk", -0.3f, 0.2f, 0.95f},
};

constexpr int kW = 540, kH = 960;
constexpr Rgba kBackground{0.2f, 0.3f, 0.4f, 1};

class ClippedCopyTest : public ::testing::Test {
protected:
    // The frame with a patterned picture placed as the case says, the copy cut or not.
    std::vector<Rgba> Draw(const CopyCase& c, bool clip, int* cut = nullptr, bool direct = true,
                           Rgba tint = Rgba::white(), bool seeThrough = false) {
        EngineConfig cfg;
        cfg.contentDir = app::DefaultContentDir();
        cfg.screenWidth = kW;
        cfg.screenHeight = kH;
        Engine e(cfg);
        std::string err;
        EXPECT_TRUE(InstallServices(e, &err)) << err;
        GameObject* cam = e.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        auto* camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 7.5f;
        camera->backgroundColor = kBackground;
        // Texel size 0.5 screen pixels at scale 1 (128 texels a unit), so scale 2 * c.scale.
        GameObject* g = e.CreateObject("picture");
        g->transform()->SetPosition({c.x, c.y, 0});
        g->transform()->SetLocalScale({2 * c.scale, 2 * c.scale, 1});
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->sprite = seeThrough ? &clear_ : &sprite_;
        sr->color = tint;
        OffscreenSurface target;
        EXPECT_TRUE(target.Create(kW, kH, &err)) << err;
        // Whatever is not drawn shows as magenta, not as an earlier frame's pixels.
        SDL_FillRect(target.surface(), nullptr, SDL_MapRGB(target.surface()->format, 255, 0, 255));
        Renderer2D r;
        EXPECT_TRUE(r.Init(target.renderer(), &err, target.surface()));
        r.clipScaledCopies = clip;
        r.directCopies = direct;
        r.settleFrames = 1000;  // tints stay modulated, not baked
        r.Draw(e);
        target.Flush();
        if (cut) *cut = r.stats.cutCopies;
        std::vector<Rgba> px;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px.push_back(target.PixelAt(x, y));
        r.ReleaseTextures();
        return px;
    }

    void SetUp() override {
        // Smooth colour ramps with a ripple and a few hard stripes, opaque.
        const int w = 640, h = 360;
        sprite_.name = "test/pattern";
        sprite_.width = w, sprite_.height = h;
        sprite_.pivot = {w / 2.0f, h / 2.0f};
        sprite_.pixels = std::make_shared<std::vector<uint32_t>>();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float ripple = 0.5f + 0.5f * std::sin(x / 2.5f) * std::cos(y / 3.0f);
                bool stripe = (x / 40) % 4 == 0;
                sprite_.pixels->push_back(
                    PackPixel({static_cast<float>(x) / w, static_cast<float>(y) / h, stripe ? 1.0f : ripple, 1}));
            }
        // The same with soft see-through edges and a see-through band.
        clear_ = sprite_;
        clear_.name = "test/pattern_clear";
        clear_.pixels = std::make_shared<std::vector<uint32_t>>(*sprite_.pixels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float a = std::min({1.0f, x / 60.0f, (w - 1 - x) / 60.0f, y / 60.0f, (h - 1 - y) / 60.0f});
                if (y > h / 3 && y < h / 2) a *= 0.4f;
                uint32_t& p = (*clear_.pixels)[y * w + x];
                p = (p & 0xffffff00u) | static_cast<uint32_t>(std::max(0.0f, a) * 255.0f + 0.5f);
            }
    }
    Sprite sprite_, clear_;
};

TEST_F(ClippedCopyTest, AScaledCopyAcrossAnEdgeShowsWhatTheWholeCopyShows) {
    for (const CopyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto whole = Draw(c, false);
        int pieces = 0;
        auto cut = Draw(c, true, &pieces);
        EXPECT_EQ(pieces, 1);
        // The pieces start and end on whole pixels, so the filter samples up to half a pixel
        // off here and there: on this busy pattern a few levels on average, never a texel's
        // worth (a piece one texel off averages 4 to 13 levels and reaches past 120).
        int far = 0, covered = 0;
        double sum = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            auto d = [&](float a, float b) { return std::fabs(a - b); };
            float worst = std::max({d(whole[i].r, cut[i].r), d(whole[i].g, cut[i].g), d(whole[i].b, cut[i].b)});
            sum += worst;
            if (worst > 80.0f / 255 && far++ < 5)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << " differs by " << worst * 255;
            covered += std::max({d(cut[i].r, kBackground.r), d(cut[i].g, kBackground.g), d(cut[i].b, kBackground.b)}) >
                       2.0f / 255;
        }
        EXPECT_GT(covered, kW * 4) << "the picture is not on screen";
        EXPECT_LT(sum / whole.size() * 255, 2.5) << "mean difference in levels of 255";
    }
}

// The pieces lie on screen, do not overlap, cover all of the copy that is on screen, and
// come from inside the source rectangle.
TEST_F(ClippedCopyTest, PiecesTileTheSeenPartFromInsideTheSource) {
    struct Geometry {
        SDL_Rect src;
        SDL_FRect dst;
    };
    const Geometry kGeometry[] = {
        {{0, 0, 100, 80}, {-130.4f, -50.2f, 350.0f, 280.0f}},        // enlarged past the top left
        {{10, 5, 300, 200}, {400.7f, 900.3f, 210.0f, 140.0f}},       // shrunk past the bottom right
        {{0, 0, 64, 64}, {-2000.0f, -3000.0f, 5000.0f, 7000.0f}},    // enlarged past every edge
        {{0, 0, 3000, 4000}, {-700.0f, -900.0f, 2100.0f, 2800.0f}},  // shrunk past every edge
        {{0, 0, 2, 2}, {-300.0f, -300.0f, 1200.0f, 1600.0f}},        // two texels fill the screen
        {{0, 0, 50, 50}, {600.0f, 100.0f, 100.0f, 100.0f}},          // wholly off screen
    };
    for (const Geometry& g : kGeometry) {
        CopyPiece p[9];
        int n = ClipScaledCopy(g.src, g.dst, kW, kH, p);
        std::vector<int> hits(kW * kH, 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(p[i].src.w, 0);
            EXPECT_GT(p[i].src.h, 0);
            EXPECT_GE(p[i].src.x, g.src.x);
            EXPECT_GE(p[i].src.y, g.src.y);
            EXPECT_LE(p[i].src.x + p[i].src.w, g.src.x + g.src.w);
            EXPECT_LE(p[i].src.y + p[i].src.h, g.src.y + g.src.h);
            EXPECT_GE(p[i].dst.x, 0);
            EXPECT_GE(p[i].dst.y, 0);
            EXPECT_LE(p[i].dst.x + p[i].dst.w, kW);
            EXPECT_LE(p[i].dst.y + p[i].dst.h, kH);
            for (int y = std::max(0, p[i].dst.y); y < std::min(kH, p[i].dst.y + p[i].dst.h); ++y)
                for (int x = std::max(0, p[i].dst.x); x < std::min(kW, p[i].dst.x + p[i].dst.w); ++x)
                    ++hits[y * kW + x];
        }
        int x0 = std::max(0, static_cast<int>(g.dst.x)), y0 = std::max(0, static_cast<int>(g.dst.y));
        int x1 = std::min(kW, static_cast<int>(g.dst.x) + static_cast<int>(g.dst.w));
        int y1 = std::min(kH, static_cast<int>(g.dst.y) + static_cast<int>(g.dst.h));
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += hits[y * kW + x] != (x >= x0 && x < x1 && y >= y0 && y < y1 ? 1 : 0);
        EXPECT_EQ(wrong, 0) << "pixels covered not once, or outside the copy, for the copy at " << g.dst.x << ","
                            << g.dst.y;
        if (x0 >= x1 || y0 >= y1) {
            EXPECT_EQ(n, 0);
        }
    }
}

// Copies made straight into the software target show what SDL's own copies show: scaled
// (filtered and blended in one pass) on and off screen, tinted, see-through, and 1:1 copies
// (opaque rows copied as they are, see-through ones blended as SDL blends them; SDL's own
// blending of an opaque edge row is a level off).
TEST_F(ClippedCopyTest, CopiesMadeStraightIntoTheTargetShowWhatSdlShows) {
    struct DirectCase {
        const char* name;
        CopyCase at;
        Rgba tint;
        bool seeThrough;
        float meanLevels;  // the mean difference allowed, in levels of 255 (under 0.5: a level at most anywhere)
    };
    const DirectCase kDirect[] = {
        {"on screen, enlarged", {"", 0.2f, 0.1f, 1.3f}, Rgba::white(), false, 1.5f},
        {"on screen, shrunk", {"", -0.3f, 0.4f, 0.6f}, Rgba::white(), false, 1.5f},
        {"across the left edge, enlarged", kCases[0], Rgba::white(), false, 2.5f},
        {"across every edge, enlarged", kCases[10], Rgba::white(), false, 2.5f},
        {"across the bottom, shrunk", kCases[9], Rgba::white(), false, 2.5f},
        {"tinted and faded, enlarged", {"", 0.4f, -0.2f, 1.6f}, Rgba{0.9f, 0.6f, 0.3f, 0.7f}, false, 1.5f},
        {"see-through, shrunk", {"", 0.1f, 0.3f, 0.7f}, Rgba::white(), true, 1.5f},
        {"see-through and faded, across the top", kCases[2], Rgba{1, 1, 1, 0.5f}, true, 2.5f},
        {"1:1, opaque", {"", 0.25f, 0.5f, 1.0f}, Rgba::white(), false, 0.05f},
        {"1:1, opaque across the right edge", {"", 4.3f, 0.5f, 1.0f}, Rgba::white(), false, 0.05f},
        {"1:1, see-through", {"", -0.2f, 0.6f, 1.0f}, Rgba::white(), true, 0.05f},
        {"1:1, see-through across the bottom", {"", 0.3f, -6.9f, 1.0f}, Rgba::white(), true, 0.05f},
    };
    for (const DirectCase& c : kDirect) {
        SCOPED_TRACE(c.name);
        auto sdl = Draw(c.at, true, nullptr, false, c.tint, c.seeThrough);
        auto direct = Draw(c.at, true, nullptr, true, c.tint, c.seeThrough);
        int far = 0, covered = 0;
        double sum = 0;
        for (size_t i = 0; i < sdl.size(); ++i) {
            auto d = [&](float a, float b) { return std::fabs(a - b); };
            float worst = std::max({d(sdl[i].r, direct[i].r), d(sdl[i].g, direct[i].g), d(sdl[i].b, direct[i].b)});
            sum += worst;
            if (worst > (c.meanLevels < 0.5f ? 1.5f : 80.0f) / 255 && far++ < 5)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << " differs by " << worst * 255 << ": "
                              << sdl[i].r * 255 << " " << sdl[i].g * 255 << " " << sdl[i].b * 255 << " against "
                              << direct[i].r * 255 << " " << direct[i].g * 255 << " " << direct[i].b * 255;
            covered += std::max({d(direct[i].r, kBackground.r), d(direct[i].g, kBackground.g),
                                 d(direct[i].b, kBackground.b)}) > 2.0f / 255;
        }
        EXPECT_GT(covered, kW * 4) << "the picture is not on screen";
        { EXPECT_LT(sum / sdl.size() * 255, c.meanLevels) << "mean difference in levels of 255"; }
    }
}

}  // namespace
}  // namespace engine
