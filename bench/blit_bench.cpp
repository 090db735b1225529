// Copies made straight into a software target, per pixel drawn: the scaled, blended copy of a
// zoom (a backdrop enlarged across the screen, a block shrunk) and the 1:1 copies of partial
// redraws. build/alpaca_bench --benchmark_filter=Blit
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/backend/direct_blit.h"

namespace {

// A picture like the art: an opaque middle, transparent corners (an isometric block's
// outline) and a soft edge between them.
std::vector<uint32_t> Picture(int w, int h, bool corners) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float d = corners ? std::abs(x + 0.5f - w / 2.0f) / (w / 2.0f) * 0.5f +
                                    std::abs(y + 0.5f - h / 2.0f) / (h / 2.0f) * 0.8f
                              : 0.0f;
            uint32_t a = d < 0.75f ? 255 : d < 0.8f ? static_cast<uint32_t>((0.8f - d) / 0.05f * 255) : 0;
            px[static_cast<size_t>(y) * w + x] = (a << 24) | (rng() & 0xffffffu);
        }
    return px;
}

// Args: texture w, h, drawn w, h, with transparent corners, tinted.
void BlitScaled(benchmark::State& state) {
    const int tw = static_cast<int>(state.range(0)), th = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const bool corners = state.range(4) != 0, tinted = state.range(5) != 0;
    std::vector<uint32_t> tex = Picture(tw, th, corners);
    const int sw = 1080, sh = 1920;
    std::vector<uint32_t> screen(static_cast<size_t>(sw) * sh, 0xff336699u);
    const engine::PixelView from{tex.data(), tw * 4, tw, th}, to{screen.data(), sw * 4, sw, sh};
    // Centred on the screen, cut by its edges when larger.
    const SDL_Rect dst{(sw - dw) / 2, (sh - dh) / 2, dw, dh}, all{0, 0, sw, sh};
    long drawn = 0;
    for (auto _ : state) {
        engine::ScaledBlend(from, SDL_Rect{0, 0, tw, th}, to, dst, all, tinted ? 0xd0b090u : 0xffffffu, 255);
        benchmark::ClobberMemory();
        drawn += static_cast<long>(std::min(dw, sw)) * std::min(dh, sh);
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BlitScaled)
    ->ArgNames({"tw", "th", "dw", "dh", "corners", "tint"})
    ->Args({540, 960, 2180, 3876, 0, 0})   // the sky during a zoom
    ->Args({1200, 700, 1877, 1095, 1, 0})  // the peaks
    ->Args({182, 202, 142, 158, 1, 0})     // a block, zooming out
    ->Args({182, 202, 142, 158, 1, 1})     // tinted
    ->Unit(benchmark::kMicrosecond);

// Args: picture w, h, with transparent corners (blended), else opaque (copied).
void BlitOneToOne(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool corners = state.range(2) != 0;
    std::vector<uint32_t> tex = Picture(w, h, corners);
    const int sw = 1080, sh = 1920;
    std::vector<uint32_t> screen(static_cast<size_t>(sw) * sh, 0xff336699u);
    const engine::PixelView from{tex.data(), w * 4, w, h}, to{screen.data(), sw * 4, sw, sh};
    const SDL_Rect all{0, 0, sw, sh};
    long drawn = 0;
    for (auto _ : state) {
        if (corners)
            engine::BlendOnto(from, SDL_Rect{0, 0, w, h}, to, 100, 200, all);
        else
            engine::CopyOpaque(from, SDL_Rect{0, 0, w, h}, to, 100, 200, all);
        benchmark::ClobberMemory();
        drawn += static_cast<long>(w) * h;
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BlitOneToOne)
    ->ArgNames({"w", "h", "corners"})
    ->Args({700, 700, 1})
    ->Args({700, 700, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
