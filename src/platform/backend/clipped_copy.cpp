#include "platform/backend/clipped_copy.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

struct Band {
    int s0, sn, d0, dn;  // texels [s0, s0 + sn) onto pixels [d0, d0 + dn)
};

// One axis: texels [s0, s0 + n) spread over pixels [d0, d0 + len), cut to [0, screen).
int Cut(int s0, int n, int d0, int len, int screen, Band out[3]) {
    const int v0 = std::max(d0, 0), v1 = std::min(d0 + len, screen);
    if (n <= 0 || len <= 0 || v0 >= v1) return 0;
    if (v0 == d0 && v1 == d0 + len) {
        out[0] = {s0, n, d0, len};
        return 1;
    }
    const double k = static_cast<double>(len) / n;  // pixels per texel
    auto texelAt = [&](int p) { return (p - d0) / k; };
    auto pixelOf = [&](int t) { return std::clamp(d0 + static_cast<int>(std::lround(t * k)), v0, v1); };
    // Texels wholly seen, and where they land.
    const int a = std::clamp(static_cast<int>(std::ceil(texelAt(v0) - 1e-9)), 0, n);
    const int b = std::clamp(static_cast<int>(std::floor(texelAt(v1) + 1e-9)), 0, n);
    const int p0 = pixelOf(a), p1 = pixelOf(b);
    if (a >= b || p0 >= p1) {
        // Enlarged so far that no texel is wholly seen: the few seen fill the screen's part.
        int f = std::clamp(static_cast<int>(std::floor(texelAt(v0))), 0, n - 1);
        int c = std::clamp(static_cast<int>(std::ceil(texelAt(v1))), f + 1, n);
        out[0] = {s0 + f, c - f, v0, v1 - v0};
        return 1;
    }
    int m = 0;
    if (p0 > v0) out[m++] = {s0 + a - 1, 1, v0, p0 - v0};  // a > 0 here: texel 0 starts at d0
    out[m++] = {s0 + a, b - a, p0, p1 - p0};
    if (p1 < v1) out[m++] = {s0 + b, 1, p1, v1 - p1};  // b < n here, as above
    return m;
}

}  // namespace

int ClipScaledCopy(const SDL_Rect& src, const SDL_FRect& dst, int screenW, int screenH, CopyPiece out[9]) {
    // As SDL's software renderer places a float destination.
    const int dx = static_cast<int>(dst.x), dy = static_cast<int>(dst.y);
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    Band xs[3], ys[3];
    int nx = Cut(src.x, src.w, dx, dw, screenW, xs), ny = Cut(src.y, src.h, dy, dh, screenH, ys);
    int m = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            out[m++] = {{xs[i].s0, ys[j].s0, xs[i].sn, ys[j].sn}, {xs[i].d0, ys[j].d0, xs[i].dn, ys[j].dn}};
    return m;
}

}  // namespace engine
