// What opaque pictures hide of those behind them, on a grid of kCell-pixel cells over the
// screen. The renderer walks its items front to back: an item whose box lies on cells that
// items in front cover entirely is skipped; one partly covered is drawn only through
// rectangles around its uncovered cells; then its own opaque part covers cells for the
// items behind it. The software surface pays for every pixel, so what is hidden is not drawn.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <vector>

#include "platform/backend/raster_ops.h"

namespace engine {

class Occlusion {
public:
    static constexpr int kCell = 8;  // screen pixels

    // A screen of w x h pixels with nothing covered.
    void Reset(int screenW, int screenH);
    int columns() const { return gw_; }
    int rows() const { return gh_; }
    bool Covered(int cx, int cy) const { return covered_[static_cast<size_t>(cy) * gw_ + cx] != 0; }

    // Whether some cell under the box is not covered.
    bool Seen(const SDL_FRect& box) const;

    // How a picture with this box on screen is drawn past what covers it. False when none of
    // it shows (wholly covered or off screen). Otherwise it is drawn through the rectangles
    // appended to `out` (`count` of them), or whole when count is 0.
    //   byPieces: a 1:1 copy cut into pieces by the caller: the uncovered cells' rectangles
    //     (see Uncovered), many if need be;
    //   otherwise the uncovered cells in bands of rows, and only for `clippable` pictures
    //     (a scaled or turned copy would sample its texels elsewhere when clipped); one
    //     rectangle around them all when `oneRect` or when the bands are many.
    bool Clips(const SDL_FRect& box, bool byPieces, bool clippable, bool oneRect, std::vector<SDL_Rect>& out, int& count);

    // Covers the cells wholly inside `dst`, less a pixel and a half of margin: edges land on
    // rounded pixels and filtering blends the outermost texels with their neighbours.
    void CoverRect(const SDL_FRect& dst);
    // Covers the cells wholly inside the opaque runs of a texture drawn over `dst` (its texels
    // spread over mapW pixels across, mirrored as flipped, cut at cropRight), with that margin.
    void CoverRuns(const SDL_FRect& dst, const OpaqueRuns& runs, int texW, float mapW, bool flipX, bool flipY,
                   float cropRight);

    // Appends rectangles over the cells in [cx0, cx1) x [cy0, cy1) that nothing covers: per
    // row of cells its uncovered runs (a single covered cell between two is bridged), and rows
    // with the same runs merged. None when all is covered.
    void Uncovered(int cx0, int cy0, int cx1, int cy1, std::vector<SDL_Rect>& out);

private:
    uint8_t& cell(int cx, int cy) { return covered_[static_cast<size_t>(cy) * gw_ + cx]; }
    int screenW_ = 0, screenH_ = 0, gw_ = 0, gh_ = 0;
    std::vector<uint8_t> covered_;
    // Kept from frame to frame so that a frame allocates little.
    struct Run {
        int tx0, tx1, ty0;  // cells [tx0, tx1) open since row ty0
    };
    struct Band {
        int ty0, ty1, tx0, tx1;  // cells, inclusive
    };
    std::vector<Run> open_, next_;
    std::vector<Band> bands_;
};

}  // namespace engine
