#include "platform/backend/direct_blit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/worker_pool.h"

namespace engine {

namespace {

// Where destination pixel i of n falls among n source texels of m: the texel left of its
// centre and the weight (0..255) of the one right of it. Centres map to centres (half a
// pixel in on each side, in 16.16 fixed point); past the first or last texel's centre the
// edge texel holds.
struct Tap {
    int at, next;
    uint32_t frac;
};

void Taps(int m, int n, int from, int count, Tap* out) {
    const int64_t step = (static_cast<int64_t>(m) << 16) / n;
    const int64_t start = (step + 1) / 2 - 0x8000;
    for (int k = 0; k < count; ++k) {
        const int64_t pos = start + (from + k) * step;
        if (pos <= 0) {
            out[k] = {0, 0, 0};
            continue;
        }
        int at = static_cast<int>(pos >> 16);
        if (at >= m - 1) {
            out[k] = {m - 1, m - 1, 0};
            continue;
        }
        out[k] = {at, at + 1, static_cast<uint32_t>((pos >> 8) & 0xff)};
    }
}

// Two pixels mixed channel by channel, `f` (0..256) of the second.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0xff00ffu) * g + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu;
    const uint32_t ag = (((a >> 8) & 0xff00ffu) * g + ((b >> 8) & 0xff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// v * m / 255, rounded, for bytes.
inline uint32_t Times(uint32_t v, uint32_t m) {
    const uint32_t x = v * m + 128;
    return (x + (x >> 8)) >> 8;
}

// Each of the pixel's colour channels times the tint's, the alpha times modA.
inline uint32_t Modulate(uint32_t p, uint32_t modRgb, uint32_t modA) {
    return (Times(p >> 24, modA) << 24) | (Times((p >> 16) & 0xff, (modRgb >> 16) & 0xff) << 16) |
           (Times((p >> 8) & 0xff, (modRgb >> 8) & 0xff) << 8) | Times(p & 0xff, modRgb & 0xff);
}

// `s` (alpha on top) over the XRGB pixel `d`; d's top byte stays. Exact at alpha 0 and 255,
// and without branches, so that the compiler can do several pixels at once.
inline uint32_t Over(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    const uint32_t k = a + (a >> 7);  // 0..256
    const uint32_t j = 256 - k;
    const uint32_t rb = (((s & 0xff00ffu) * k + (d & 0xff00ffu) * j) >> 8) & 0xff00ffu;
    const uint32_t g = (((s & 0xff00u) * k + (d & 0xff00u) * j) >> 8) & 0xff00u;
    return rb | g | (d & 0xff000000u);
}

// out[x] = Over(Mix(a[x], b[x], f), out[x]) for a row of pixels; four at a time with SSE2,
// where four mixed pixels that are all opaque are stored as they are and four wholly
// transparent ones leave the row alone (Over is exact at both ends, so the picture is the same).
void MixOver(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i vf = _mm_set1_epi16(static_cast<short>(f)), vg = _mm_set1_epi16(static_cast<short>(256 - f));
    const __m128i v256 = _mm_set1_epi16(256), top = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto mix = [&](__m128i pa, __m128i pb) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, vg), _mm_mullo_epi16(pb, vf)), 8);
    };
    auto over = [&](__m128i s, __m128i pd) {
        __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i k = _mm_add_epi16(al, _mm_srli_epi16(al, 7));
        __m128i j = _mm_sub_epi16(v256, k);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, k), _mm_mullo_epi16(pd, j)), 8);
    };
    for (; x + 4 <= w; x += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        __m128i s;
        if (f == 0) {
            s = va;
        } else {
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            s = _mm_packus_epi16(mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)),
                                 mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
        }
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, top), top));
        if (opaque == 0xffff) {
            __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_or_si128(_mm_andnot_si128(top, s), _mm_and_si128(top, vd)));
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, top), zero)) == 0xffff) continue;
        __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        __m128i lo = over(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(vd, zero));
        __m128i hi = over(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(vd, zero));
        __m128i r = _mm_packus_epi16(lo, hi);
        r = _mm_or_si128(_mm_andnot_si128(top, r), _mm_and_si128(top, vd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
    }
#endif
    for (; x < w; ++x) out[x] = Over(Mix(a[x], b[x], f), out[x]);
}

// Each pixel of a row tinted: Modulate for w pixels, four at a time with SSE2.
void ModulateRow(uint32_t* row, int w, uint32_t modRgb, uint32_t modA) {
    int x = 0;
#if defined(__SSE2__)
    // The channels as they lie in memory: blue, green, red, alpha.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i m = _mm_set_epi16(static_cast<short>(modA), static_cast<short>((modRgb >> 16) & 0xff),
                                    static_cast<short>((modRgb >> 8) & 0xff), static_cast<short>(modRgb & 0xff),
                                    static_cast<short>(modA), static_cast<short>((modRgb >> 16) & 0xff),
                                    static_cast<short>((modRgb >> 8) & 0xff), static_cast<short>(modRgb & 0xff));
    auto times = [&](__m128i v) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, m), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; x + 4 <= w; x += 4) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        p = _mm_packus_epi16(times(_mm_unpacklo_epi8(p, zero)), times(_mm_unpackhi_epi8(p, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), p);
    }
#endif
    for (; x < w; ++x) row[x] = Modulate(row[x], modRgb, modA);
}

// A texel row filtered across onto w pixels: out[x] mixes texels at[x] and at[x] + 1 by the
// 16-bit weights (256 - frac, frac) of column x.
struct ColumnTaps {
    std::vector<int> at;
#if defined(__SSE2__)
    struct Weights {
        alignas(16) int16_t lanes[8];  // for the two texels' four channels
    };
    std::vector<Weights> weights;
#else
    std::vector<uint32_t> frac;
#endif
};

// Column taps from Taps, with each edge texel taken as the full weight of the right one of a
// pair that lies inside the row, so that every column reads two neighbours (m >= 2).
void ColumnTapsOf(const std::vector<Tap>& taps, int m, ColumnTaps& out) {
    const size_t n = taps.size();
    out.at.resize(n);
#if defined(__SSE2__)
    out.weights.resize(n);
#else
    out.frac.resize(n);
#endif
    for (size_t k = 0; k < n; ++k) {
        int at = taps[k].at;
        uint32_t frac = taps[k].frac;
        if (at >= m - 1) at = m - 2, frac = 256;
        out.at[k] = at;
#if defined(__SSE2__)
        for (int c = 0; c < 4; ++c) {
            out.weights[k].lanes[c] = static_cast<int16_t>(256 - frac);
            out.weights[k].lanes[4 + c] = static_cast<int16_t>(frac);
        }
#else
        out.frac[k] = frac;
#endif
    }
}

void FilterAcross(const uint32_t* in, const ColumnTaps& taps, uint32_t* out, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const int* at = taps.at.data();
    const ColumnTaps::Weights* wt = taps.weights.data();
    auto pair = [&](int k) {
        __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at[k])), zero);
        return _mm_mullo_epi16(p, _mm_load_si128(reinterpret_cast<const __m128i*>(wt[k].lanes)));
    };
    for (; x + 4 <= w; x += 4) {
        __m128i m0 = pair(x), m1 = pair(x + 1), m2 = pair(x + 2), m3 = pair(x + 3);
        __m128i s01 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1)), 8);
        __m128i s23 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m2, m3), _mm_unpackhi_epi64(m2, m3)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(s01, s23));
    }
    for (; x < w; ++x) {
        __m128i m = pair(x);
        m = _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), 8);
        out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
    }
#else
    for (; x < w; ++x) out[x] = Mix(in[taps.at[x]], in[taps.at[x] + 1], taps.frac[x]);
#endif
}

}  // namespace

void ScaledBlend(const PixelView& from, const SDL_Rect& src, const PixelView& to, const SDL_Rect& dst,
                 const SDL_Rect& clip, uint32_t modRgb, uint8_t modA) {
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0 || modA == 0) return;
    const SDL_Rect target{0, 0, to.w, to.h};
    SDL_Rect seen, cut;
    if (!SDL_IntersectRect(&dst, &clip, &cut) || !SDL_IntersectRect(&cut, &target, &seen)) return;
    std::vector<Tap> cols(static_cast<size_t>(seen.w));
    Taps(src.w, dst.w, seen.x - dst.x, seen.w, cols.data());
    ColumnTaps colTaps;
    if (src.w >= 2) ColumnTapsOf(cols, src.w, colTaps);
    const bool plain = modA == 255 && (modRgb & 0xffffffu) == 0xffffffu;
    const int w = seen.w;
    // Each texel row the band needs is filtered across (and tinted) once, into one of two
    // lines; each pixel row then mixes the two lines it lies between.
    auto rows = [&](int y0, int y1) {
        std::vector<Tap> rowTaps(static_cast<size_t>(y1 - y0));
        Taps(src.h, dst.h, y0 - dst.y, y1 - y0, rowTaps.data());
        std::vector<uint32_t> lines(static_cast<size_t>(2 * w));
        uint32_t* line[2] = {lines.data(), lines.data() + w};
        int held[2] = {-1, -1};
        auto across = [&](int texelRow, uint32_t* out) {
            const uint32_t* in = from.Row(src.y + texelRow) + src.x;
            if (src.w >= 2)
                FilterAcross(in, colTaps, out, w);
            else
                std::fill(out, out + w, in[0]);
            if (!plain) ModulateRow(out, w, modRgb, modA);
        };
        auto lineOf = [&](int texelRow, int slot) -> const uint32_t* {
            for (int k = 0; k < 2; ++k)
                if (held[k] == texelRow) {
                    if (k != slot) std::swap(line[0], line[1]), std::swap(held[0], held[1]);
                    return line[slot];
                }
            across(texelRow, line[slot]);
            held[slot] = texelRow;
            return line[slot];
        };
        for (int y = y0; y < y1; ++y) {
            const Tap& ty = rowTaps[y - y0];
            const uint32_t* a = lineOf(ty.at, 0);
            uint32_t* out = to.Row(y) + seen.x;
            if (ty.frac == 0) {
                MixOver(a, a, 0, out, w);
                continue;
            }
            const uint32_t* b = lineOf(ty.next, 1);
            a = line[0];
            MixOver(a, b, ty.frac, out, w);
        }
    };
    // Large copies in bands on the workers and this thread together.
    const long area = static_cast<long>(seen.w) * seen.h;
    const int workers = WorkerPool::Shared().size();
    const int bands = area < 65536 || workers < 1 ? 1 : std::min(seen.h / 32 + 1, 2 * (workers + 1));
    if (bands <= 1) {
        rows(seen.y, seen.y + seen.h);
        return;
    }
    WorkerPool::Shared().ParallelFor(bands, [&](int i) {
        const int y0 = seen.y + static_cast<int>(static_cast<long>(seen.h) * i / bands);
        const int y1 = seen.y + static_cast<int>(static_cast<long>(seen.h) * (i + 1) / bands);
        if (y1 > y0) rows(y0, y1);
    });
}

void BlendFill(const PixelView& to, const SDL_Rect& rect, const SDL_Rect& clip, uint8_t r, uint8_t g, uint8_t b,
               uint8_t a) {
    const SDL_Rect target{0, 0, to.w, to.h};
    SDL_Rect cut, seen;
    if (!SDL_IntersectRect(&rect, &clip, &cut) || !SDL_IntersectRect(&cut, &target, &seen)) return;
    const uint32_t inva = 255u - a;
    const uint32_t pr = r * a / 255u, pg = g * a / 255u, pb = b * a / 255u;
    auto one = [&](uint32_t d) {
        auto ch = [&](int shift, uint32_t c) { return (((d >> shift) & 0xff) * inva / 255u + c) << shift; };
        return (d & 0xff000000u) | ch(16, pr) | ch(8, pg) | ch(0, pb);
    };
    for (int y = seen.y; y < seen.y + seen.h; ++y) {
        uint32_t* row = to.Row(y) + seen.x;
        int x = 0;
#if defined(__SSE2__)
        // x / 255 for x under 65536 is (x * 0x8081) >> 23.
        const __m128i zero = _mm_setzero_si128(), k = _mm_set1_epi16(static_cast<short>(inva));
        const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
        const __m128i add = _mm_set_epi16(0, static_cast<short>(pr), static_cast<short>(pg), static_cast<short>(pb), 0,
                                          static_cast<short>(pr), static_cast<short>(pg), static_cast<short>(pb));
        const __m128i top = _mm_set1_epi32(static_cast<int>(0xff000000u));
        auto half = [&](__m128i d) {
            return _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(d, k), magic), 7), add);
        };
        for (; x + 4 <= seen.w; x += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            __m128i m = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                             _mm_or_si128(_mm_andnot_si128(top, m), _mm_and_si128(top, d)));
        }
#endif
        for (; x < seen.w; ++x) row[x] = one(row[x]);
    }
}

void CopyOpaque(const PixelView& from, const SDL_Rect& src, const PixelView& to, int x, int y, const SDL_Rect& clip) {
    const SDL_Rect target{0, 0, to.w, to.h}, placed{x, y, src.w, src.h};
    SDL_Rect cut, seen;
    if (!SDL_IntersectRect(&placed, &clip, &cut) || !SDL_IntersectRect(&cut, &target, &seen)) return;
    for (int row = 0; row < seen.h; ++row) {
        const uint32_t* in = from.Row(src.y + seen.y - y + row) + src.x + (seen.x - x);
        uint32_t* out = to.Row(seen.y + row) + seen.x;
        std::memcpy(out, in, static_cast<size_t>(seen.w) * 4);
    }
}

}  // namespace engine

namespace engine {

namespace {

// One pixel blended as SDL's software renderer blends per-pixel alpha onto a 32-bit
// surface, channel by channel: s * a / 256 + d * (255 - a) / 256, the alpha channel with
// 255 for a; at alpha 0 the pixel stays, at 255 it is replaced.
inline uint32_t BlendLikeSdl(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    const uint32_t na = 255 - a;
    auto ch = [&](int shift, uint32_t m) {
        return ((((s >> shift) & 0xff) * m) >> 8) + ((((d >> shift) & 0xff) * na) >> 8);
    };
    return (std::min<uint32_t>(ch(24, 255), 255) << 24) | (ch(16, a) << 16) | (ch(8, a) << 8) | ch(0, a);
}

void BlendRow(const uint32_t* in, uint32_t* out, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255);
    const __m128i alphaLane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);  // the A of each pixel
    const __m128i amask = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto half = [&](__m128i s, __m128i d) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i na = _mm_sub_epi16(ff, a);
        __m128i ma = _mm_or_si128(_mm_andnot_si128(alphaLane, a), alphaLane);  // 255 for the alpha channel
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, ma), 8), _mm_srli_epi16(_mm_mullo_epi16(d, na), 8));
    };
    for (; x + 4 <= w; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        __m128i sa = _mm_and_si128(s, amask);
        __m128i none = _mm_cmpeq_epi32(sa, zero), all = _mm_cmpeq_epi32(sa, amask);
        __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                         half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        __m128i r = _mm_or_si128(_mm_and_si128(all, s), _mm_andnot_si128(all, mixed));
        r = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
    }
#endif
    for (; x < w; ++x) out[x] = BlendLikeSdl(in[x], out[x]);
}

}  // namespace

void BlendOnto(const PixelView& from, const SDL_Rect& src, const PixelView& to, int x, int y, const SDL_Rect& clip) {
    const SDL_Rect target{0, 0, to.w, to.h}, placed{x, y, src.w, src.h};
    SDL_Rect cut, seen;
    if (!SDL_IntersectRect(&placed, &clip, &cut) || !SDL_IntersectRect(&cut, &target, &seen)) return;
    for (int row = 0; row < seen.h; ++row)
        BlendRow(from.Row(src.y + seen.y - y + row) + src.x + (seen.x - x), to.Row(seen.y + row) + seen.x, seen.w);
}

}  // namespace engine
