/*
 * Tracks which 8-pixel cells of the screen still need drawing while pictures are walked front to
 * back. One byte per cell in covered_ holds its state: zero is open, kHidden lies behind a nearer
 * picture, kKept still has the last frame's pixels. Reset sizes the grid and must come first;
 * KeepAll and then Changed follow when just part of the screen is redrawn. A picture is tested
 * with Seen or Clips before its own Cover call, or it would hide itself. Tests round boxes
 * outwards and covering rounds inwards or counts pixels, so doubt leaves a cell open.
 */
#include "platform/backend/occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace engine {

// Reset must run before this, since it sizes the grid and clears keeping_. The flag lets Clips
// skip its search for kept cells on frames that redraw everything.
void Occlusion::KeepAll() {
    std::fill(covered_.begin(), covered_.end(), kKept);
    keeping_ = true;
}

// Reopens each cell the box touches, even partly. This wipes kHidden as well as kKept, so boxes
// are to be marked before pictures start covering cells.
void Occlusion::Changed(const SDL_FRect& box) {
    int tx0, ty0, tx1, ty1;
    if (!CellsOf(box, tx0, ty0, tx1, ty1)) return;
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx) cell(tx, ty) = 0;
}

bool Occlusion::WhollyChanged(const SDL_FRect& box) const {
    int tx0, ty0, tx1, ty1;
    if (!CellsOf(box, tx0, ty0, tx1, ty1)) return true;
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx)
            if (covered_[static_cast<size_t>(ty) * gw_ + tx] == kKept) return false;
    return true;
}

bool Occlusion::PartlyChanged(const SDL_FRect& box) const {
    int tx0, ty0, tx1, ty1;
    if (!CellsOf(box, tx0, ty0, tx1, ty1)) return false;
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx)
            if (covered_[static_cast<size_t>(ty) * gw_ + tx] != kKept) return true;
    return false;
}

size_t Occlusion::KeptCells() const { return static_cast<size_t>(std::count(covered_.begin(), covered_.end(), kKept)); }

// Sizes round up, so a screen 100 pixels wide gets (100 + 7) / 8 = 13 columns, the last one 4
// pixels wide. pending_ and partly_ stay empty until the first mark allocates them.
void Occlusion::Reset(int screenW, int screenH) {
    keeping_ = false;
    screenW_ = std::max(0, screenW), screenH_ = std::max(0, screenH);
    gw_ = (screenW_ + kCell - 1) / kCell;
    gh_ = (screenH_ + kCell - 1) / kCell;
    covered_.assign(static_cast<size_t>(gw_) * gh_, 0);
    pending_.clear();
    partly_.clear();
}

bool Occlusion::Seen(const SDL_FRect& b) const {
    int tx0 = std::max(0, static_cast<int>(b.x) / kCell), ty0 = std::max(0, static_cast<int>(b.y) / kCell);
    int tx1 = std::min(gw_, (static_cast<int>(std::ceil(b.x + b.w)) + kCell - 1) / kCell);
    int ty1 = std::min(gh_, (static_cast<int>(std::ceil(b.y + b.h)) + kCell - 1) / kCell);
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx)
            if (!Covered(tx, ty)) return true;
    return false;
}

// Clips the box to the screen, then rounds outwards to cells: x = 5 with w = 10 gives tx0 = 0 and
// tx1 = (15 + 7) / 8 = 2, the end being exclusive. An empty box is refused like one off the
// screen, and the four outputs are then left unset.
bool Occlusion::CellsOf(const SDL_FRect& b, int& tx0, int& ty0, int& tx1, int& ty1) const {
    const float screenW = static_cast<float>(screenW_), screenH = static_cast<float>(screenH_);
    float x0 = std::max(0.0f, b.x), y0 = std::max(0.0f, b.y);
    float x1 = std::min(screenW, b.x + b.w), y1 = std::min(screenH, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) return false;
    tx0 = static_cast<int>(x0) / kCell, ty0 = static_cast<int>(y0) / kCell;
    tx1 = std::min(gw_, (static_cast<int>(std::ceil(x1)) + kCell - 1) / kCell);
    ty1 = std::min(gh_, (static_cast<int>(std::ceil(y1)) + kCell - 1) / kCell);
    return true;
}

bool Occlusion::Clips(const SDL_FRect& b, bool byPieces, bool clippable, bool oneRect, std::vector<SDL_Rect>& out,
                      int& count) {
    count = 0;
    int tx0, ty0, tx1, ty1;
    if (!CellsOf(b, tx0, ty0, tx1, ty1)) return false;
    const size_t at = out.size();
    // Unchanged cells keep the last frame's pixels: only the exact rectangles around the
    // cells open may be drawn, never a band across them.
    bool unchanged = false;
    if (keeping_)
        for (int ty = ty0; ty < ty1 && !unchanged; ++ty)
            for (int tx = tx0; tx < tx1 && !unchanged; ++tx) unchanged = cell(tx, ty) == kKept;
    // Kept cells force this path even for pictures that are not clippable, as drawing over them
    // would disturb pixels that are already final.
    if (byPieces || unchanged) {
        Uncovered(tx0, ty0, tx1, ty1, out);
        count = static_cast<int>(out.size() - at);
        if (count == 0) return false;
        // One rectangle over all the box's cells means no clipping is needed. It is taken back
        // out, since true with a count of 0 tells the caller to draw the picture whole.
        const SDL_Rect& c = out[at];
        if (count == 1 && c.x == tx0 * kCell && c.y == ty0 * kCell && c.w == (tx1 - tx0) * kCell &&
            c.h == (ty1 - ty0) * kCell) {
            out.pop_back();  // nothing of it is hidden
            count = 0;
        }
        return true;
    }
    // Uncovered cells, row by row, gathered into bands of rows.
    std::vector<Band>& bands = bands_;
    bands.clear();
    bool whole = true;
    for (int ty = ty0; ty < ty1; ++ty) {
        int lo = -1, hi = -1;
        for (int tx = tx0; tx < tx1; ++tx)
            if (!Covered(tx, ty)) {
                if (lo < 0) lo = tx;
                hi = tx;
            }
        if (lo < 0) {
            whole = false;
            continue;
        }
        if (lo > tx0 || hi < tx1 - 1) whole = false;
        // Adjacent rows share a band that widens to hold both: row 2 open over 3..5 and row 3 over
        // 4..8 give rows 2..3, columns 3..8. A new band therefore starts just after a wholly
        // covered row.
        if (!bands.empty() && bands.back().ty1 == ty - 1) {
            Band& bd = bands.back();
            bd.ty1 = ty, bd.tx0 = std::min(bd.tx0, lo), bd.tx1 = std::max(bd.tx1, hi);
        } else {
            bands.push_back({ty, ty, lo, hi});
        }
    }
    if (bands.empty()) return false;
    if (whole || !clippable) return true;
    if (oneRect || bands.size() > 8) {
        Band u = bands[0];
        for (auto& bd : bands)
            u = {std::min(u.ty0, bd.ty0), std::max(u.ty1, bd.ty1), std::min(u.tx0, bd.tx0), std::max(u.tx1, bd.tx1)};
        bands.assign(1, u);
    }
    for (auto& bd : bands)
        out.push_back({bd.tx0 * kCell, bd.ty0 * kCell, (bd.tx1 - bd.tx0 + 1) * kCell, (bd.ty1 - bd.ty0 + 1) * kCell});
    count = static_cast<int>(bands.size());
    return true;
}

namespace {
constexpr float kMargin = 1.5f;
}  // namespace

// Starts round up and ends round down, so cells the box fills partly stay open. With d.x = 0 and
// d.w = 32 the start is ceil(1.5 / 8) = 1 and the end floor(30.5 / 8) = 3: columns 1 and 2 are
// covered, 0 and 3 are not.
void Occlusion::CoverRect(const SDL_FRect& d) {
    constexpr float m = kMargin;
    int ty0 = std::max(0, static_cast<int>(std::ceil((d.y + m) / kCell)));
    int ty1 = std::min(gh_, static_cast<int>(std::floor((d.y + d.h - m) / kCell)));
    int tx0 = std::max(0, static_cast<int>(std::ceil((d.x + m) / kCell)));
    int tx1 = std::min(gw_, static_cast<int>(std::floor((d.x + d.w - m) / kCell)));
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx) Cover(cell(tx, ty));
}

// Every cell under the box, as what is not made yet may cover any of them with its
// neighbours (the tiles of a picture).
void Occlusion::MarkPending(const SDL_FRect& box) {
    int tx0, ty0, tx1, ty1;
    if (!CellsOf(box, tx0, ty0, tx1, ty1)) return;
    if (pending_.empty()) pending_.assign(covered_.size(), 0);
    for (int ty = ty0; ty < ty1; ++ty)
        std::fill_n(pending_.begin() + static_cast<size_t>(ty) * gw_ + tx0, tx1 - tx0, 1);
}

bool Occlusion::SeenForSure(const SDL_FRect& b) const {
    if (pending_.empty()) return Seen(b);
    int tx0 = std::max(0, static_cast<int>(b.x) / kCell), ty0 = std::max(0, static_cast<int>(b.y) / kCell);
    int tx1 = std::min(gw_, (static_cast<int>(std::ceil(b.x + b.w)) + kCell - 1) / kCell);
    int ty1 = std::min(gh_, (static_cast<int>(std::ceil(b.y + b.h)) + kCell - 1) / kCell);
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx) {
            size_t i = static_cast<size_t>(ty) * gw_ + tx;
            if (!covered_[i] && !pending_[i]) return true;
        }
    return false;
}

void Occlusion::CoverRuns(const SDL_FRect& d, const OpaqueRuns& runs, int texW, float mapW, bool fx, bool fy,
                          float cropRight) {
    constexpr float m = kMargin;
    const int texH = static_cast<int>(runs.size());
    if (texW <= 0 || texH <= 0) return;
    int ty0 = std::max(0, static_cast<int>(std::ceil((d.y + m) / kCell)));
    int ty1 = std::min(gh_, static_cast<int>(std::floor((d.y + d.h - m) / kCell)));
    float sx = mapW / texW, sy = d.h / texH;
    for (int ty = ty0; ty < ty1; ++ty) {
        // Texel rows seen by this row of cells, and the run opaque in all of them.
        int va = static_cast<int>(std::floor((ty * kCell - m - d.y) / sy));
        // With d.y = 0, sy = 2 and ty = 1, va = floor(6.5 / 2) = 3 and vb = ceil(17.5 / 2) = 9:
        // the margin takes in texels that filtering may blend into these pixels.
        int vb = static_cast<int>(std::ceil(((ty + 1) * kCell + m - d.y) / sy));
        if (fy) std::tie(va, vb) = std::make_pair(texH - vb, texH - va);
        va = std::max(va, 0), vb = std::min(vb, texH);
        int lo = 0, hi = texW;
        for (int v = va; v < vb && lo < hi; ++v)
            lo = std::max<int>(lo, runs[v].first), hi = std::min<int>(hi, runs[v].second);
        if (lo >= hi || va >= vb) continue;
        // Mirrored, the run's right end becomes the left edge on screen: with texW = 10 and a run
        // of 2..7, it starts 3 texels from d.x and ends at 8.
        float xa = fx ? d.x + (texW - hi) * sx : d.x + lo * sx;
        float xb = fx ? d.x + (texW - lo) * sx : d.x + hi * sx;
        xb = std::min(xb, cropRight);
        int tx0 = std::max(0, static_cast<int>(std::ceil((xa + m) / kCell)));
        int tx1 = std::min(gw_, static_cast<int>(std::floor((xb - m) / kCell)));
        for (int tx = tx0; tx < tx1; ++tx) Cover(cell(tx, ty));
    }
}

// Cells filled at once are covered directly; the others gather their pixels as 64-bit masks in
// partly_, across calls, until a mask is full. Two tiles that each fill half a cell thus cover it
// together.
void Occlusion::CoverRunsExactly(int x, int y, const OpaqueRuns& runs) {
    const int h = static_cast<int>(runs.size());
    const int y0 = std::max(0, y), y1 = std::min(screenH_, y + h);
    if (y0 >= y1 || gw_ <= 0) return;
    // The pixels of cell column tx that row py covers, as the bits of its row in the cell.
    auto rowBits = [&](int py, int tx) -> uint64_t {
        const auto& r = runs[py - y];
        int a = std::max(x + r.first, tx * kCell), b = std::min(x + r.second, (tx + 1) * kCell);
        if (a >= b) return 0;
        // Bit row * 8 + column stands for one pixel. Pixels 10 to 13 in column tx = 1 give ((1 <<
        // 4) - 1) << 2 = 60, moved up by 8 bits for each row down the cell.
        uint64_t bits = ((1ull << (b - a)) - 1) << (a - tx * kCell);
        return bits << ((py % kCell) * kCell);
    };
    auto addBits = [&](int tx, int ty, uint64_t bits) {
        if (!bits) return;
        if (partly_.empty()) partly_.assign(covered_.size(), 0);
        uint64_t& m = partly_[static_cast<size_t>(ty) * gw_ + tx];
        m |= bits;
        // Past the screen's edge there is nothing to hide.
        if (const int cw = screenW_ - tx * kCell; cw < kCell)
            for (int r = 0; r < kCell; ++r) m |= ((1ull << (kCell - cw)) - 1) << (r * kCell + cw);
        if (const int ch = screenH_ - ty * kCell; ch < kCell) m |= ~0ull << (ch * kCell);
        if (m == ~0ull) Cover(cell(tx, ty));
    };
    for (int ty = y0 / kCell; ty * kCell < y1 && ty < gh_; ++ty) {
        const int py0 = std::max(y0, ty * kCell), py1 = std::min(y1, (ty + 1) * kCell);
        // Over the cell's rows inside the texture: what all of them cover, and what any does.
        int lo = INT32_MIN, hi = INT32_MAX, any0 = INT32_MAX, any1 = INT32_MIN;
        for (int py = py0; py < py1; ++py) {
            const auto& r = runs[py - y];
            lo = std::max(lo, x + r.first), hi = std::min(hi, x + r.second);
            // An empty run is left out of the widest extent, as its ends mark no pixels. In lo and
            // hi it does count, and makes them meet or cross, so no cell passes as filled at once.
            if (r.first < r.second) any0 = std::min(any0, x + r.first), any1 = std::max(any1, x + r.second);
        }
        if (any0 >= any1) continue;
        const int c0 = std::max(0, any0 / kCell), c1 = std::min(gw_, (any1 + kCell - 1) / kCell);
        const bool wholeRows = py0 == ty * kCell && py1 == (ty + 1) * kCell;
        for (int tx = c0; tx < c1; ++tx) {
            if (wholeRows && lo <= tx * kCell && (tx + 1) * kCell <= hi) {
                Cover(cell(tx, ty));
                continue;
            }
            uint64_t bits = 0;
            for (int py = py0; py < py1; ++py) bits |= rowBits(py, tx);
            addBits(tx, ty, bits);
        }
    }
}

void Occlusion::Uncovered(int tx0, int ty0, int tx1, int ty1, std::vector<SDL_Rect>& out) {
    const int gw = gw_;
    std::vector<Run>& open = open_;
    std::vector<Run>& next = next_;
    open.clear();
    auto close = [&](const Run& o, int ty) {
        out.push_back({o.tx0 * kCell, o.ty0 * kCell, (o.tx1 - o.tx0) * kCell, (ty - o.ty0) * kCell});
    };
    // One pass beyond the last row finds no runs, so whatever is still open gets closed there.
    for (int ty = ty0; ty <= ty1; ++ty) {
        next.clear();
        if (ty < ty1) {
            const uint8_t* row = covered_.data() + static_cast<size_t>(ty) * gw;
            int tx = tx0;
            while (tx < tx1) {
                while (tx < tx1 && row[tx]) ++tx;
                if (tx >= tx1) break;
                int a = tx;
                // A lone hidden cell joins its open neighbours, trading one redrawn cell for one
                // rectangle less: open, hidden, open is one run, but with two hidden cells between
                // it is two. tx - 1 cannot fall before tx0, as the run begins on an open cell.
                while (tx < tx1 && (!row[tx] || (row[tx] == kHidden && tx + 1 < tx1 && !row[tx + 1] && !row[tx - 1])))
                    ++tx;
                int b = tx;
                // Runs carry on downwards while they keep their ends.
                size_t i = 0;
                while (i < open.size() && !(open[i].tx0 == a && open[i].tx1 == b)) ++i;
                if (i < open.size()) {
                    next.push_back(open[i]);
                    // A negative end marks the run as carried on: the closing loop below skips it,
                    // and no later run in this row can match it.
                    open[i].tx1 = -1;  // taken
                } else {
                    next.push_back({a, b, ty});
                }
            }
        }
        for (const Run& o : open)
            if (o.tx1 >= 0) close(o, ty);
        std::swap(open, next);
    }
}

}  // namespace engine
