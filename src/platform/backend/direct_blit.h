// Copies straight into a software target's pixels, for the two copies SDL's software
// renderer does slowly. A scaled, blended copy goes there through a scratch picture the size
// of the destination (allocated, cleared, filtered into, blended, freed); here it is filtered
// and blended in one pass over only the pixels inside the clip, in bands on the worker pool.
// And an opaque 1:1 copy from ARGB art onto the XRGB screen, which SDL converts pixel by
// pixel, is a plain copy of rows.
#pragma once

#include <SDL_rect.h>

#include <cstdint>

namespace engine {

// 32-bit pixels with alpha (or the unused byte) on top: ARGB8888 art, an XRGB8888 target.
struct PixelView {
    uint32_t* pixels = nullptr;
    int pitch = 0;  // bytes a row
    int w = 0, h = 0;
    uint32_t* Row(int y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<long>(y) * pitch);
    }
};

// Texels `src` of `from` bilinearly filtered onto the pixels `dst` of `to` (which may reach
// past the target; only what lies inside `clip` and the target is written), each texel's
// colour multiplied by `modRgb` (0xRRGGBB) and its alpha by `modA`, then blended over what
// is there. The texel centres map as SDL's linear scaling maps them, edges held.
void ScaledBlend(const PixelView& from, const SDL_Rect& src, const PixelView& to, const SDL_Rect& dst,
                 const SDL_Rect& clip, uint32_t modRgb, uint8_t modA);

// The rectangle `rect` of `to` (cut to `clip` and the target) filled with the colour
// (r, g, b) at alpha `a` over what is there, as SDL's software renderer blends a fill:
// each channel d * (255 - a) / 255 + c * a / 255, both divisions truncated.
void BlendFill(const PixelView& to, const SDL_Rect& rect, const SDL_Rect& clip, uint8_t r, uint8_t g, uint8_t b,
               uint8_t a);

// Texels `src` of `from` copied 1:1 to (x, y) of `to`, cut to `clip` and the target; for
// pictures wholly opaque there. The colour is copied exactly, the top byte as it is.
void CopyOpaque(const PixelView& from, const SDL_Rect& src, const PixelView& to, int x, int y, const SDL_Rect& clip);

// Texels `src` of `from` blended 1:1 over (x, y) of `to` by their alpha, cut to `clip` and
// the target: the same pixels as SDL's software renderer blends there.
void BlendOnto(const PixelView& from, const SDL_Rect& src, const PixelView& to, int x, int y, const SDL_Rect& clip);

}  // namespace engine
