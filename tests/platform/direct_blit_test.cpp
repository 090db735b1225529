// The scaled copy made straight into a software target works four pixels at a time and skips
// runs it can tell apart (opaque, wholly transparent); every pixel must still be the one the
// filter-then-blend formula gives, pixel by pixel, whatever the size, clip, tint or alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/backend/direct_blit.h"

namespace engine {
namespace {

// The formula, one pixel at a time: texel centres map to pixel centres (16.16 fixed point),
// the edge texels hold past the first and last centres; a bilinear mix with 8-bit weights,
// each channel times the tint, then the source over the target by its alpha, the target's top
// byte kept.
struct Tap {
    int at, next;
    uint32_t frac;
};
Tap TapOf(int m, int n, int i) {
    const int64_t step = (static_cast<int64_t>(m) << 16) / n;
    const int64_t pos = (step + 1) / 2 - 0x8000 + i * step;
    if (pos <= 0) return {0, 0, 0};
    const int at = static_cast<int>(pos >> 16);
    if (at >= m - 1) return {m - 1, m - 1, 0};
    return {at, at + 1, static_cast<uint32_t>((pos >> 8) & 0xff)};
}
uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xff; }
uint32_t MixOne(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8) r |= ((Channel(a, s) * (256 - f) + Channel(b, s) * f) >> 8) << s;
    return r;
}
uint32_t Times(uint32_t v, uint32_t m) {
    const uint32_t x = v * m + 128;
    return (x + (x >> 8)) >> 8;
}
uint32_t Reference(const std::vector<uint32_t>& tex, int texW, const SDL_Rect& src, const SDL_Rect& dst, int x, int y,
                   uint32_t modRgb, uint32_t modA, uint32_t under) {
    const Tap tx = TapOf(src.w, dst.w, x - dst.x), ty = TapOf(src.h, dst.h, y - dst.y);
    auto across = [&](int row) {
        const uint32_t* in = tex.data() + static_cast<size_t>(src.y + row) * texW + src.x;
        uint32_t p = MixOne(in[tx.at], in[tx.next], tx.frac);
        return (Times(p >> 24, modA) << 24) | (Times(Channel(p, 16), Channel(modRgb, 16)) << 16) |
               (Times(Channel(p, 8), Channel(modRgb, 8)) << 8) | Times(Channel(p, 0), Channel(modRgb, 0));
    };
    const uint32_t s = MixOne(across(ty.at), across(ty.next), ty.frac);
    const uint32_t a = s >> 24, k = a + (a >> 7);
    uint32_t r = under & 0xff000000u;
    for (int c = 0; c < 24; c += 8) r |= ((Channel(s, c) * k + Channel(under, c) * (256 - k)) >> 8) << c;
    return r;
}

struct BlendCase {
    const char* name;
    SDL_Rect src;   // texels of the 96 x 80 picture
    SDL_Rect dst;   // where they go on the 200 x 150 target
    SDL_Rect clip;  // what may be drawn
    uint32_t modRgb;
    uint8_t modA;
};

const BlendCase kBlendCases[] = {
    {"enlarged", {0, 0, 96, 80}, {10, 7, 173, 131}, {0, 0, 200, 150}, 0xffffff, 255},
    {"shrunk", {0, 0, 96, 80}, {31, 20, 59, 47}, {0, 0, 200, 150}, 0xffffff, 255},
    {"nearly 1:1", {0, 0, 96, 80}, {40, 30, 91, 77}, {0, 0, 200, 150}, 0xffffff, 255},
    {"part of the picture, enlarged", {13, 9, 41, 33}, {-7, 3, 190, 141}, {0, 0, 200, 150}, 0xffffff, 255},
    {"past every edge", {0, 0, 96, 80}, {-60, -45, 333, 251}, {0, 0, 200, 150}, 0xffffff, 255},
    {"cut to a clip of odd width", {0, 0, 96, 80}, {5, 5, 180, 130}, {37, 22, 61, 53}, 0xffffff, 255},
    {"tinted", {0, 0, 96, 80}, {12, 9, 150, 120}, {0, 0, 200, 150}, 0xc08040, 255},
    {"faded", {0, 0, 96, 80}, {12, 9, 150, 120}, {0, 0, 200, 150}, 0xffffff, 140},
    {"tinted and faded, shrunk", {0, 0, 96, 80}, {50, 40, 70, 55}, {0, 0, 200, 150}, 0x80ff20, 77},
    {"two texels across", {30, 10, 2, 40}, {20, 20, 150, 90}, {0, 0, 200, 150}, 0xffffff, 255},
    {"one texel across", {30, 10, 1, 40}, {20, 20, 97, 90}, {0, 0, 200, 150}, 0xffffff, 255},
    {"one texel row", {0, 33, 96, 1}, {3, 60, 180, 20}, {0, 0, 200, 150}, 0xffffff, 255},
    {"narrower than four pixels", {0, 0, 96, 80}, {100, 10, 3, 120}, {0, 0, 200, 150}, 0xffffff, 255},
};

TEST(ScaledBlend, EveryPixelIsTheFilteredTexelsBlendedOverTheTarget) {
    constexpr int kTexW = 96, kTexH = 80, kW = 200, kH = 150;
    std::mt19937 rng(11);
    // Opaque and wholly transparent regions (where whole runs are skipped), soft edges between
    // them and a see-through band, over noisy colours.
    std::vector<uint32_t> tex(kTexW * kTexH);
    for (int y = 0; y < kTexH; ++y)
        for (int x = 0; x < kTexW; ++x) {
            uint32_t a = 255;
            if (x < 20 || y < 12) a = 0;
            if ((x >= 20 && x < 26) || (y >= 12 && y < 16)) a = static_cast<uint32_t>(rng() % 256);
            if (y > 50 && y < 60) a = 90;
            tex[static_cast<size_t>(y) * kTexW + x] = (a << 24) | (rng() & 0xffffffu);
        }
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> target(kW * kH);
        for (uint32_t& p : target) p = 0x5a000000u | (rng() & 0xffffffu);
        const std::vector<uint32_t> before = target;
        const PixelView from{tex.data(), kTexW * 4, kTexW, kTexH}, to{target.data(), kW * 4, kW, kH};
        ScaledBlend(from, c.src, to, c.dst, c.clip, c.modRgb, c.modA);
        int wrong = 0, changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = static_cast<size_t>(y) * kW + x;
                const bool inside = x >= c.dst.x && x < c.dst.x + c.dst.w && y >= c.dst.y && y < c.dst.y + c.dst.h &&
                                    x >= c.clip.x && x < c.clip.x + c.clip.w && y >= c.clip.y &&
                                    y < c.clip.y + c.clip.h;
                const uint32_t want =
                    inside ? Reference(tex, kTexW, c.src, c.dst, x, y, c.modRgb, c.modA, before[i]) : before[i];
                changed += target[i] != before[i];
                if (target[i] != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << target[i] << " instead of "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(changed, 0) << "nothing was drawn";
    }
}

}  // namespace
}  // namespace engine
