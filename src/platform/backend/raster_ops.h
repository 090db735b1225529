// Pixel work shared by the renderer's parts: loading art at a size, what a raster hides of
// what lies behind it, how the software surface copies it in pieces, and baked tints.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/direct_blit.h"
#include "platform/component.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class SvgPicture;

// Large pictures are rasterized in square tiles of this many pixels.
constexpr int kArtTile = 256;

// A rectangle of a texture for the software surface. Opaque ones are copied without
// blending, several times cheaper there; wholly transparent parts are left out.
struct Piece {
    SDL_Rect src;
    bool opaque;
};

// Per texel row, the longest run of wholly opaque texels [first, second).
using OpaqueRuns = std::vector<std::pair<uint16_t, uint16_t>>;

// A copy of a texture with a steady tint multiplied in (the software surface only).
struct BakedTint {
    SDL_Texture* tex = nullptr;
    uint64_t frame = 0, lastUsed = 0;
    int count = 0;
    BakedTint() = default;
    BakedTint(const BakedTint&) = delete;
    BakedTint& operator=(const BakedTint&) = delete;
    ~BakedTint();
};

inline uint8_t Byte(float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); }
// The RGBA of a tint, as the baked copies are keyed.
inline uint32_t TintKey(Rgba c) {
    return (uint32_t(Byte(c.r)) << 24) | (uint32_t(Byte(c.g)) << 16) | (uint32_t(Byte(c.b)) << 8) | Byte(c.a);
}
void Tint(SDL_Texture* t, Rgba c);
bool EndsWith(const std::string& s, const char* suffix);

// An art file at a pixel size: SVGs are drawn at any size, other pictures at their own
// (safe on any thread).
SDL_Surface* LoadArt(const std::string& path, int w, int h, int nativeW, int nativeH);

// The raster scale of a w x h picture while its drawn size changes (a zoom): see the .cpp.
float RasterFor(float drawScale, int w, int h, double maxPixels, bool shrink);

// Tile c, r of a picture rasterized whole at iw x ih (safe on any thread).
SDL_Surface* RasterizeTile(const SvgPicture& pic, int iw, int ih, int c, int r);

// Per row, the longest run of fully opaque pixels (32-bit, alpha in the top byte).
OpaqueRuns OpaqueSpans(const SDL_Surface* sf);
// How a picture is cut into pieces for 1:1 copies on the software surface.
std::vector<Piece> PiecesOf(const SDL_Surface* sf, const OpaqueRuns& spans);
// A copy of an ARGB8888 surface with a tint multiplied in, as colour modulation would.
SDL_Surface* TintedCopy(SDL_Surface* src, uint32_t key);
// Whether a 32-bit surface has no pixel that is not wholly transparent.
bool Transparent(const SDL_Surface* s);
// The smallest rectangle holding every pixel of an ARGB8888 surface that is not wholly
// transparent (empty when there is none).
SDL_Rect ShownBox(const SDL_Surface* s);
// A texture of the surface, alpha-blended and linearly filtered.
SDL_Texture* BlendedTexture(SDL_Renderer* r, SDL_Surface* s);
// The pixels of a texture BlendedTexture made on the software renderer (false elsewhere).
bool TexturePixels(SDL_Texture* t, PixelView& out);

// A surface in ARGB8888, which matches the software surface's XRGB layout and has its fast
// blending paths there; other orders take generic ones several times slower. The
// rasterizer's RGBA is reordered where it lies, as big backdrops would need twice the memory.
class ArgbSurface {
public:
    explicit ArgbSurface(SDL_Surface* s);  // takes ownership
    ~ArgbSurface();
    ArgbSurface(const ArgbSurface&) = delete;
    ArgbSurface& operator=(const ArgbSurface&) = delete;
    SDL_Surface* get() const { return view_; }

private:
    SDL_Surface* owner_;  // holds the pixels
    SDL_Surface* view_;   // reads them as ARGB8888
};

// A raster made ready to become a texture: in ARGB8888, with what it hides of what lies
// behind it and (for the software surface) its pieces. Made on a worker, so that the main
// thread only copies pixels into the texture.
struct PreparedRaster {
    std::unique_ptr<ArgbSurface> argb;
    OpaqueRuns spans;
    std::vector<Piece> pieces;
    bool transparent = false;  // no pixel shows
    // Where its pixels that show lie (see ShownBox); w < 0 while not yet looked for.
    SDL_Rect shown{0, 0, -1, -1};
    SDL_Surface* surface() const { return argb ? argb->get() : nullptr; }
};
// Takes ownership of `raster` (may be null); safe on any thread.
PreparedRaster PrepareRaster(SDL_Surface* raster, bool withPieces);

// A 1:1 copy on the software surface piece by piece, each cut to the clip rectangles
// (the whole screen without any); x and y are truncated as the renderer does. Opaque
// pieces come from `solid` when given: the picture without an alpha channel. With `to`, the
// target's pixels, and the texture's own, opaque pieces are copied there directly (the
// renderer's queue must have been flushed).
void CopyPieces(SDL_Renderer* r, SDL_Rect screen, SDL_Texture* tex, SDL_Texture* solid, uint8_t alpha,
                const std::vector<Piece>& pieces, float x, float y, int cropW, const SDL_Rect* clips, int clipCount,
                const PixelView* to = nullptr, const PixelView* texPixels = nullptr);

}  // namespace engine
