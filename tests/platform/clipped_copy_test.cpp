// Scaled copies that cross the screen's edge are drawn from the pieces on screen; the
// picture must stay what the whole copy shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/engine.h"
#include "platform/backend/clipped_copy.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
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
    {"left, enlarged", -4.6f, 0.3f, 2.6f},      {"right, enlarged", 4.1f, -0.7f, 2.6f},
    {"top, enlarged", 0.2f, 7.2f, 3.1f},        {"bottom, enlarged", -0.4f, -6.9f, 3.1f},
    {"top left, enlarged", -4.0f, 7.0f, 2.2f},  {"bottom right, enlarged", 4.2f, -7.3f, 1.7f},
    {"left, shrunk", -4.3f, 1.1f, 0.7f},        {"right, shrunk", 4.3f, 0.4f, 0.55f},
    {"top, shrunk", 0.6f, 7.4f, 0.8f},          {"bottom, shrunk", 1.0f, -7.2f, 0.65f},
    {"every edge, enlarged", 0.1f, -0.2f, 3.3f}, {"left and right, shrunk", -0.3f, 0.2f, 0.95f},
};

constexpr int kW = 540, kH = 960;
constexpr Rgba kBackground{0.2f, 0.3f, 0.4f, 1};

class ClippedCopyTest : public ::testing::Test {
protected:
    // The frame with a patterned picture placed as the case says, the copy cut or not.
    std::vector<Rgba> Draw(const CopyCase& c, bool clip, int* cut = nullptr) {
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
        sr->sprite = &sprite_;
        OffscreenSurface target;
        EXPECT_TRUE(target.Create(kW, kH, &err)) << err;
        // Whatever is not drawn shows as magenta, not as an earlier frame's pixels.
        SDL_FillRect(target.surface(), nullptr, SDL_MapRGB(target.surface()->format, 255, 0, 255));
        Renderer2D r;
        EXPECT_TRUE(r.Init(target.renderer(), &err));
        r.clipScaledCopies = clip;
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
                sprite_.pixels->push_back(PackPixel({static_cast<float>(x) / w, static_cast<float>(y) / h, stripe ? 1.0f : ripple, 1}));
            }
    }
    Sprite sprite_;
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
            covered += std::max({d(cut[i].r, kBackground.r), d(cut[i].g, kBackground.g), d(cut[i].b, kBackground.b)}) > 2.0f / 255;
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
        {{0, 0, 100, 80}, {-130.4f, -50.2f, 350.0f, 280.0f}},  // enlarged past the top left
        {{10, 5, 300, 200}, {400.7f, 900.3f, 210.0f, 140.0f}},  // shrunk past the bottom right
        {{0, 0, 64, 64}, {-2000.0f, -3000.0f, 5000.0f, 7000.0f}},  // enlarged past every edge
        {{0, 0, 3000, 4000}, {-700.0f, -900.0f, 2100.0f, 2800.0f}},  // shrunk past every edge
        {{0, 0, 2, 2}, {-300.0f, -300.0f, 1200.0f, 1600.0f}},  // two texels fill the screen
        {{0, 0, 50, 50}, {600.0f, 100.0f, 100.0f, 100.0f}},  // wholly off screen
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
                for (int x = std::max(0, p[i].dst.x); x < std::min(kW, p[i].dst.x + p[i].dst.w); ++x) ++hits[y * kW + x];
        }
        int x0 = std::max(0, static_cast<int>(g.dst.x)), y0 = std::max(0, static_cast<int>(g.dst.y));
        int x1 = std::min(kW, static_cast<int>(g.dst.x) + static_cast<int>(g.dst.w));
        int y1 = std::min(kH, static_cast<int>(g.dst.y) + static_cast<int>(g.dst.h));
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += hits[y * kW + x] != (x >= x0 && x < x1 && y >= y0 && y < y1 ? 1 : 0);
        EXPECT_EQ(wrong, 0) << "pixels covered not once, or outside the copy, for the copy at " << g.dst.x << "," << g.dst.y;
        if (x0 >= x1 || y0 >= y1) {
            EXPECT_EQ(n, 0);
        }
    }
}

}  // namespace
}  // namespace engine
