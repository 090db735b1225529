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

    // Redrawing only what changed: every cell keeps the last frame's pixels (counts as
    // covered, and is never drawn over) but those under the boxes marked Changed.
    void KeepAll();
    void Changed(const SDL_FRect& box);
    bool WhollyChanged(const SDL_FRect& box) const;  // no cell under it is kept
    bool PartlyChanged(const SDL_FRect& box) const;  // some cell under it is not kept
    size_t KeptCells() const;

    // Whether some cell under the box is not covered.
    bool Seen(const SDL_FRect& box) const;

    // A frame's pictures not made yet are made front first, so that what they hide is never
    // made: cells a picture in front of others may cover once it is made are pending, and a
    // picture is sure to be seen where some cell under it is neither covered nor pending.
    void MarkPending(const SDL_FRect& box);
    bool SeenForSure(const SDL_FRect& box) const;

    // How a picture with this box on screen is drawn past what covers it. False when none of
    // it shows (wholly covered or off screen). Otherwise it is drawn through the rectangles
    // appended to `out` (`count` of them), or whole when count is 0. Where it lies partly on
    // kept cells it is always cut to exact rectangles around the cells open.
    //   byPieces: a 1:1 copy cut into pieces by the caller: the uncovered cells' rectangles
    //     (see Uncovered), many if need be;
    //   otherwise the uncovered cells in bands of rows, and only for `clippable` pictures
    //     (a scaled or turned copy would sample its texels elsewhere when clipped); one
    //     rectangle around them all when `oneRect` or when the bands are many.
    bool Clips(const SDL_FRect& box, bool byPieces, bool clippable, bool oneRect, std::vector<SDL_Rect>& out,
               int& count);

    // Covers the cells wholly inside `dst`, less a pixel and a half of margin: edges land on
    // rounded pixels and filtering blends the outermost texels with their neighbours.
    void CoverRect(const SDL_FRect& dst);
    // Covers the cells wholly inside the opaque runs of a texture drawn over `dst` (its texels
    // spread over mapW pixels across, mirrored as flipped, cut at cropRight), with that margin.
    void CoverRuns(const SDL_FRect& dst, const OpaqueRuns& runs, int texW, float mapW, bool flipX, bool flipY,
                   float cropRight);
    // Covers exactly what the opaque runs of a texture copied 1:1 with its corner at (x, y)
    // hide, to the pixel: the tiles of one picture meet at whole pixels anywhere in a cell,
    // and together they cover the cells along their seams.
    void CoverRunsExactly(int x, int y, const OpaqueRuns& runs);

    // Appends rectangles over the cells in [cx0, cx1) x [cy0, cy1) that nothing covers: per
    // row of cells its uncovered runs (a single cell covered by a picture in front, between
    // two, is bridged; a kept one never is), and rows with the same runs merged. None when all
    // is covered.
    void Uncovered(int cx0, int cy0, int cx1, int cy1, std::vector<SDL_Rect>& out);

private:
    static constexpr uint8_t kHidden = 1, kKept = 2;  // covered by a picture in front; unchanged
    uint8_t& cell(int cx, int cy) { return covered_[static_cast<size_t>(cy) * gw_ + cx]; }
    uint8_t cell(int cx, int cy) const { return covered_[static_cast<size_t>(cy) * gw_ + cx]; }
    static void Cover(uint8_t& c) {
        if (!c) c = kHidden;
    }
    // The cells under a box, clipped to the screen; false when it is off the screen.
    bool CellsOf(const SDL_FRect& box, int& cx0, int& cy0, int& cx1, int& cy1) const;
    bool keeping_ = false;
    int screenW_ = 0, screenH_ = 0, gw_ = 0, gh_ = 0;
    std::vector<uint8_t> covered_;
    std::vector<uint8_t> pending_;  // empty while none is
    std::vector<uint64_t> partly_;  // the pixels of a cell covered exactly so far (empty: none)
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
