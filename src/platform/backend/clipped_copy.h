// A scaled copy cut to the screen. SDL's software renderer copies a scaled picture that
// crosses the surface's edge through a temporary surface the size of the whole destination
// (allocated, cleared, scaled into, blitted, freed): a zoomed backdrop four screens large
// costs that every frame. Cut into pieces that each lie inside the screen, from whole
// texels, the copy costs only what is seen.
#pragma once

#include <SDL_rect.h>

namespace engine {

struct CopyPiece {
    SDL_Rect src, dst;
};

// Pieces of the copy of `src` (texels) onto `dst` (pixels, truncated as SDL truncates a
// float destination) that lie inside [0, screenW) x [0, screenH): up to 9 (the texels wholly
// seen, and the partly seen ones at each cut edge). Returns how many; 0 when none of it is
// on screen. A copy wholly on screen comes back as itself.
int ClipScaledCopy(const SDL_Rect& src, const SDL_FRect& dst, int screenW, int screenH, CopyPiece out[9]);

}  // namespace engine
