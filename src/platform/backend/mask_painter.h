// Sprites that interact with masks, cut on the CPU: the sprite's pixels are sampled into a
// scratch texture at screen resolution, each acting mask's picture is sampled at the same
// screen pixels, and what the masks hide is made transparent. Few sprites do this (tall
// characters behind blocks), so the cost stays small, and both renderers show the same cut.
#pragma once

#include <vector>

#include "platform/backend/render_context.h"
#include "platform/backend/texture_cache.h"

struct SDL_Texture;

namespace engine {

class SpriteMask;
class SpriteRenderer;
struct SpriteDraw;

class MaskPainter {
public:
    MaskPainter(RenderContext& ctx, TextureCache& textures) : ctx_(ctx), textures_(textures) {}
    ~MaskPainter() { Clear(); }
    MaskPainter(const MaskPainter&) = delete;
    MaskPainter& operator=(const MaskPainter&) = delete;

    // Draws `sr`'s picture placed as `d`, cut by the frame's masks that act on it. False when
    // none acts and it shows outside masks: then it is to be drawn as it is.
    bool Draw(const SpriteRenderer& sr, const SpriteDraw& d, const std::vector<const SpriteMask*>& masks);
    void Clear();

private:
    RenderContext& ctx_;
    TextureCache& textures_;
    SDL_Texture* scratch_ = nullptr;  // streaming texture for masked sprites
    int scratchW_ = 0, scratchH_ = 0;
};

}  // namespace engine
