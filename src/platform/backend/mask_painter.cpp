/*
 * Draws a sprite through its masks by resolving the cut per screen pixel on the CPU. The masks are
 * first filtered by sorting range, then the sprite and the masks that can be placed each become a
 * sampler that maps a screen pixel back to a texel. The visible box is written pixel by pixel into
 * a streaming texture, which is tinted and copied to the screen 1:1. That texture is kept between
 * calls and grows when a larger box comes.
 */
#include "platform/backend/mask_painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/renderer.h"

namespace engine {

namespace {

// Samples a sprite's surface (nearest texel) at a screen pixel, given how it is placed.
struct Sampler {
    const SDL_Surface* surf = nullptr;
    float x0 = 0, y0 = 0, sx = 1, sy = 1;  // screen position of texel (0,0) and screen px per texel
    bool ok = false;
    Uint32 At(float px, float py) const {
        // Floor, not the cast alone, so that -0.3 becomes -1 and is rejected instead of landing on
        // texel 0. Outside the surface the result is 0, which is fully transparent.
        int u = static_cast<int>(std::floor((px - x0) / sx)), v = static_cast<int>(std::floor((py - y0) / sy));
        if (u < 0 || v < 0 || u >= surf->w || v >= surf->h) return 0;
        return static_cast<const Uint32*>(surf->pixels)[v * (surf->pitch / 4) + u];
    }
};

}  // namespace

bool MaskPainter::Draw(const SpriteRenderer& sr, const SpriteDraw& d, const std::vector<const SpriteMask*>& masks) {
    Camera* cam = Camera::main();
    int rank = sr.sortingLayerID();
    // The masks that act on this sprite: all of them, or those whose range holds its order.
    std::vector<const SpriteMask*> acting;
    for (const SpriteMask* m : masks) {
        if (m->isCustomRangeActive) {
            // Pairs compare by layer first and order second; the back end is exclusive and the
            // front inclusive. With back (1, 0) and front (1, 10), a sprite at (1, 0) is not acted
            // on and one at (1, 10) is.
            auto key = std::make_pair(rank, sr.sortingOrder);
            auto back = std::make_pair(SortingLayers::IndexOf(m->backSortingLayerName), m->backSortingOrder);
            auto front = std::make_pair(SortingLayers::IndexOf(m->frontSortingLayerName), m->frontSortingOrder);
            if (!(back < key && key <= front)) continue;
        }
        acting.push_back(m);
    }
    bool inside = sr.maskInteraction == MaskInteraction::VisibleInsideMask;
    // With no mask acting, a sprite visible only inside masks has nothing to show, so true reports
    // it as done with nothing drawn.
    if (acting.empty()) return inside;
    auto surfaceOf = [&](const Sprite* s, float scale) -> SpriteTex* {
        SpriteTex* t = textures_.TextureFor(s, s->width * scale, s->height * scale);
        return t && textures_.SurfaceOf(s, t) ? t : nullptr;
    };
    auto sampler = [&](const SpriteDraw& sd, SpriteTex* t) {
        Sampler smp;
        const Sprite* s = sd.sprite;
        float ax = std::fabs(sd.scaleX), ay = std::fabs(sd.scaleY);
        // A negative scale mirrors as a flip does, so the two together cancel out.
        bool fx = sd.flipX != (sd.scaleX < 0), fy = sd.flipY != (sd.scaleY < 0);
        float pvx = (fx ? s->width - s->pivot.x : s->pivot.x) * ax;
        float pvy = (fy ? s->height - s->pivot.y : s->pivot.y) * ay;
        smp.surf = t->surface;
        // The surface is the texture's part of the raster (see SpriteTex::trimmed).
        smp.sx = (fx ? -ax : ax) * s->width / t->fullW;
        smp.sy = (fy ? -ay : ay) * s->height / t->fullH;
        // When flipped, texel 0 sits at the right edge and the step is negative, so columns run
        // leftwards; the trim offset then moves the same way.
        smp.x0 = (fx ? sd.x - pvx + s->width * ax : sd.x - pvx) + t->ox * smp.sx;
        smp.y0 = (fy ? sd.y - pvy + s->height * ay : sd.y - pvy) + t->oy * smp.sy;
        smp.ok = ax > 0 && ay > 0;
        return smp;
    };
    SpriteTex* own = surfaceOf(d.sprite, std::max(std::fabs(d.scaleX), std::fabs(d.scaleY)));
    // From here on a failure also returns true: the sprite is left out rather than drawn uncut.
    if (!own) return true;
    Sampler me = sampler(d, own);
    if (!me.ok) return true;
    std::vector<Sampler> cuts;
    for (const SpriteMask* m : acting) {
        SpriteDraw md;
        if (!PlaceSprite(*cam, *m->transform(), m->sprite, ctx_.screenH, md)) continue;
        SpriteTex* mt = surfaceOf(md.sprite, std::max(std::fabs(md.scaleX), std::fabs(md.scaleY)));
        if (!mt) continue;
        Sampler ms = sampler(md, mt);
        if (ms.ok) cuts.push_back(ms);
    }
    // The box of the picture's texels on screen, clipped to the screen.
    float x0 = std::min(me.x0, me.x0 + me.sx * own->surface->w), y0 = std::min(me.y0, me.y0 + me.sy * own->surface->h);
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    int ix1 = std::min(ctx_.screenW, static_cast<int>(std::ceil(x0 + std::fabs(me.sx) * own->surface->w)));
    int iy1 = std::min(ctx_.screenH, static_cast<int>(std::ceil(y0 + std::fabs(me.sy) * own->surface->h)));
    int w = ix1 - ix0, h = iy1 - iy0;
    if (w <= 0 || h <= 0) return true;
    // Each side only grows: after 100x50, a need of 60x80 gives 100x80.
    if (!scratch_ || w > scratchW_ || h > scratchH_) {
        if (scratch_) SDL_DestroyTexture(scratch_);
        scratchW_ = std::max(w, scratchW_);
        scratchH_ = std::max(h, scratchH_);
        scratch_ =
            SDL_CreateTexture(ctx_.sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratchW_, scratchH_);
        if (!scratch_) return true;
        SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    }
    void* pixels = nullptr;
    int pitch = 0;
    SDL_Rect area{0, 0, w, h};
    if (SDL_LockTexture(scratch_, &area, &pixels, &pitch) != 0) return true;
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
        // Sampled at pixel centres, for the sprite and the masks alike.
        float py = iy0 + y + 0.5f;
        for (int x = 0; x < w; ++x) {
            float px = ix0 + x + 0.5f;
            Uint32 c = me.At(px, py);
            if (c >> 24) {
                bool covered = false;
                for (auto& m : cuts) {
                    const SpriteMask* mask = acting[&m - cuts.data()];
                    // At or above the cut-off is inside: a cut-off of 1 keeps the opaque pixels.
                    if ((m.At(px, py) >> 24) >= mask->alphaCutoff * 255.0f - 0.5f) {
                        covered = true;
                        break;
                    }
                }
                // Inside mode clears uncovered pixels, the other mode covered ones.
                if (covered != inside) c = 0;
            }
            // Written even when transparent, since a locked streaming texture doesn't promise its
            // old contents.
            row[x] = c;
        }
    }
    SDL_UnlockTexture(scratch_);
    Tint(scratch_, d.color);
    // Only the part just written; the rest of the scratch may hold an earlier sprite.
    SDL_Rect src{0, 0, w, h};
    SDL_Rect dst{ix0, iy0, w, h};
    SDL_RenderCopy(ctx_.sdl, scratch_, &src, &dst);
    return true;
}

void MaskPainter::Clear() {
    if (scratch_) SDL_DestroyTexture(scratch_);
    // Nulled so that a later Draw creates a new texture and a second Clear does nothing.
    scratch_ = nullptr;
    scratchW_ = scratchH_ = 0;
}

}  // namespace engine
