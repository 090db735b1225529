// The occlusion grid on its own: what opaque pictures cover, and the rectangles through
// which a picture behind them is drawn. A cell may only count as covered where every pixel
// of it (and a margin for rounding and filtering) is opaque in front, and no pixel that
// shows may be left out of the rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/backend/occlusion.h"

namespace engine {
namespace {

constexpr int kCell = Occlusion::kCell;
constexpr float kMargin = 1.5f;

bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Each cell covered only if it lies wholly within `r` shrunk by the margin; those that do
// lie so deep inside it (two cells of slack for the rounding of edges) are covered.
void ExpectCoverOf(const Occlusion& o, const SDL_FRect& r) {
    for (int cy = 0; cy < o.rows(); ++cy)
        for (int cx = 0; cx < o.columns(); ++cx) {
            float x0 = cx * kCell, y0 = cy * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
            bool within =
                x0 >= r.x + kMargin && y0 >= r.y + kMargin && x1 <= r.x + r.w - kMargin && y1 <= r.y + r.h - kMargin;
            if (o.Covered(cx, cy)) {
                EXPECT_TRUE(within) << "cell " << cx << "," << cy << " covered outside the picture";
            }
            bool deep = x0 >= r.x + kMargin + kCell && y0 >= r.y + kMargin + kCell &&
                        x1 <= r.x + r.w - kMargin - kCell && y1 <= r.y + r.h - kMargin - kCell;
            if (deep) {
                EXPECT_TRUE(o.Covered(cx, cy)) << "cell " << cx << "," << cy << " left uncovered inside the picture";
            }
        }
}

TEST(Occlusion, AnOpaqueRectangleCoversTheCellsWhollyInsideIt) {
    const SDL_FRect cases[] = {
        {0, 0, 64, 64},      {8, 8, 32, 32},   {3.4f, 5.7f, 41.2f, 19.9f}, {-20, -20, 70, 50},
        {90, 150, 200, 200}, {0, 0, 240, 160}, {17.5f, 0, 8.5f, 160},      {0, 0, 10, 10},
    };
    for (const SDL_FRect& r : cases) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        Occlusion o;
        o.Reset(240, 160);
        o.CoverRect(r);
        ExpectCoverOf(o, r);
    }
}

// A texture whose rows are opaque over [lo, hi) texels, drawn scaled and mirrored: a covered
// cell must see only opaque texels.
TEST(Occlusion, OpaqueRunsCoverOnlyWhatIsOpaqueAsDrawn) {
    struct Case {
        const char* name;
        SDL_FRect dst;
        bool flipX, flipY;
        float cropRight;
    };
    const Case cases[] = {
        {"as it is", {10, 6, 128, 96}, false, false, 1e30f},
        {"mirrored across", {10, 6, 128, 96}, true, false, 1e30f},
        {"upside down", {10, 6, 128, 96}, false, true, 1e30f},
        {"enlarged, both ways", {-30, 4, 256, 144}, true, true, 1e30f},
        {"shrunk and cropped", {40, 40, 80, 60}, false, false, 90},
    };
    // 64 x 48 texels: row v opaque over [v / 2, 64 - v) for v < 40, none below.
    const int texW = 64, texH = 48;
    OpaqueRuns runs(texH);
    for (int v = 0; v < texH; ++v)
        runs[v] =
            v < 40 ? std::make_pair<uint16_t, uint16_t>(v / 2, texW - v) : std::make_pair<uint16_t, uint16_t>(0, 0);
    auto opaque = [&](const Case& c, float px, float py) {
        const SDL_FRect& d = c.dst;
        if (px >= c.cropRight) return false;
        int u = static_cast<int>(std::floor((px - d.x) / (d.w / texW)));
        int v = static_cast<int>(std::floor((py - d.y) / (d.h / texH)));
        if (u < 0 || v < 0 || u >= texW || v >= texH) return false;
        if (c.flipX) u = texW - 1 - u;
        if (c.flipY) v = texH - 1 - v;
        return u >= runs[v].first && u < runs[v].second;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Occlusion o;
        o.Reset(200, 160);
        o.CoverRuns(c.dst, runs, texW, c.dst.w, c.flipX, c.flipY, c.cropRight);
        int covered = 0;
        for (int cy = 0; cy < o.rows(); ++cy)
            for (int cx = 0; cx < o.columns(); ++cx) {
                if (!o.Covered(cx, cy)) continue;
                ++covered;
                // Every pixel of the cell and of its margin is opaque in the picture.
                for (float py = cy * kCell - kMargin + 0.25f; py < (cy + 1) * kCell + kMargin; py += 0.5f)
                    for (float px = cx * kCell - kMargin + 0.25f; px < (cx + 1) * kCell + kMargin; px += 0.5f)
                        ASSERT_TRUE(opaque(c, px, py)) << "cell " << cx << "," << cy << " at " << px << "," << py;
            }
        EXPECT_GT(covered, 4) << "the opaque part hides nothing";
    }
}

// Every cell not covered lies in one of the rectangles, and the rectangles do not overlap
// (the background is filled through them once).
void ExpectRectanglesHoldTheUncovered(const Occlusion& o, const std::vector<SDL_Rect>& rects, int cx0, int cy0, int cx1,
                                      int cy1) {
    for (size_t i = 0; i < rects.size(); ++i) {
        const SDL_Rect& r = rects[i];
        EXPECT_GE(r.x, cx0 * kCell);
        EXPECT_GE(r.y, cy0 * kCell);
        EXPECT_LE(r.x + r.w, cx1 * kCell);
        EXPECT_LE(r.y + r.h, cy1 * kCell);
        for (size_t j = i + 1; j < rects.size(); ++j) {
            SDL_Rect cut;
            EXPECT_FALSE(SDL_IntersectRect(&r, &rects[j], &cut)) << "rectangles " << i << " and " << j << " overlap";
        }
    }
    for (int cy = cy0; cy < cy1; ++cy)
        for (int cx = cx0; cx < cx1; ++cx) {
            if (o.Covered(cx, cy)) continue;
            bool held = std::any_of(rects.begin(), rects.end(),
                                    [&](const SDL_Rect& r) { return Inside(r, cx * kCell, cy * kCell); });
            EXPECT_TRUE(held) << "uncovered cell " << cx << "," << cy << " is not drawn";
        }
}

TEST(Occlusion, UncoveredRectanglesHoldEveryUncoveredCellOnce) {
    for (unsigned seed : {1u, 2u, 3u, 7u, 11u, 42u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Occlusion o;
        o.Reset(320, 240);
        std::uniform_real_distribution<float> pos(-40, 320), size(4, 160);
        for (int i = 0; i < 12; ++i) o.CoverRect({pos(rng), pos(rng), size(rng), size(rng)});
        std::vector<SDL_Rect> rects;
        o.Uncovered(0, 0, o.columns(), o.rows(), rects);
        ExpectRectanglesHoldTheUncovered(o, rects, 0, 0, o.columns(), o.rows());
        // And of part of the screen.
        rects.clear();
        o.Uncovered(5, 3, 31, 22, rects);
        ExpectRectanglesHoldTheUncovered(o, rects, 5, 3, 31, 22);
    }
}

TEST(Occlusion, AllCoveredLeavesNoRectangle) {
    Occlusion o;
    o.Reset(160, 120);
    o.CoverRect({-10, -10, 200, 200});
    std::vector<SDL_Rect> rects;
    o.Uncovered(0, 0, o.columns(), o.rows(), rects);
    EXPECT_TRUE(rects.empty());
}

// A picture behind an opaque one: skipped when wholly hidden, drawn whole when nothing hides
// it, else through rectangles that hold all of it that shows.
TEST(Occlusion, PicturesBehindAreSkippedOrClipped) {
    struct Case {
        const char* name;
        SDL_FRect box;
        bool byPieces, clippable, oneRect;
        bool shown;    // drawn at all
        bool clipped;  // through rectangles rather than whole
        bool smaller;  // and they leave out some of its box
    };
    // In front: an opaque block over [40, 200) x [40, 160).
    const Case cases[] = {
        {"wholly behind", {60, 60, 80, 60}, false, true, false, false, false, false},
        {"wholly behind, by pieces", {60, 60, 80, 60}, true, true, false, false, false, false},
        {"beside it", {220, 20, 60, 60}, false, true, false, true, false, false},
        {"beside it, by pieces", {220, 20, 60, 60}, true, true, false, true, false, false},
        {"half behind, by pieces", {120, 100, 140, 100}, true, true, false, true, true, true},
        {"above and below it", {60, 20, 80, 200}, false, true, false, true, true, true},
        {"above and below it, one rectangle", {60, 20, 80, 200}, false, true, true, true, true, false},
        {"above and below it, scaled", {60, 20, 80, 200}, false, false, false, true, false, false},
        {"off the screen", {400, 10, 50, 50}, false, true, false, false, false, false},
        {"around it, by pieces", {0, 0, 320, 240}, true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Occlusion o;
        o.Reset(320, 240);
        o.CoverRect({40, 40, 160, 120});
        EXPECT_EQ(o.Seen(c.box), c.shown);
        std::vector<SDL_Rect> rects(3, SDL_Rect{0, 0, 1, 1});  // the clips of items drawn before stay
        int count = -1;
        bool shown = o.Clips(c.box, c.byPieces, c.clippable, c.oneRect, rects, count);
        EXPECT_EQ(shown, c.shown);
        if (!shown) continue;
        EXPECT_EQ(count > 0, c.clipped);
        ASSERT_EQ(rects.size(), 3u + count);
        if (c.oneRect) {
            EXPECT_EQ(count, 1);
        }
        if (count == 0) continue;
        std::vector<SDL_Rect> mine(rects.begin() + 3, rects.end());
        int cx0 = std::max(0, static_cast<int>(c.box.x) / kCell), cy0 = std::max(0, static_cast<int>(c.box.y) / kCell);
        int cx1 = std::min(o.columns(), static_cast<int>(std::ceil((c.box.x + c.box.w) / kCell)));
        int cy1 = std::min(o.rows(), static_cast<int>(std::ceil((c.box.y + c.box.h) / kCell)));
        for (int cy = cy0; cy < cy1; ++cy)
            for (int cx = cx0; cx < cx1; ++cx)
                if (!o.Covered(cx, cy)) {
                    EXPECT_TRUE(std::any_of(mine.begin(), mine.end(),
                                            [&](const SDL_Rect& r) { return Inside(r, cx * kCell, cy * kCell); }))
                        << "cell " << cx << "," << cy << " shows but is clipped away";
                }
        long area = 0;
        for (const SDL_Rect& r : mine) area += static_cast<long>(r.w) * r.h;
        const long whole = static_cast<long>((cx1 - cx0) * kCell) * (cy1 - cy0) * kCell;
        if (c.smaller)
            EXPECT_LT(area, whole);
        else
            EXPECT_EQ(area, whole);
    }
}

}  // namespace
}  // namespace engine
