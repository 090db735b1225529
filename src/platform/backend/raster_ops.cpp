#include "platform/backend/raster_ops.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/svg_part.h"

namespace engine {

BakedTint::~BakedTint() {
    if (tex) SDL_DestroyTexture(tex);
}

void Tint(SDL_Texture* t, Rgba c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// An art file at a pixel size: SVGs are drawn at any size, other pictures at their own.
SDL_Surface* LoadArt(const std::string& path, int w, int h, int nativeW, int nativeH) {
    // An SVG is always rasterized at the size asked for, never at a size its text declares.
    if (EndsWith(path, ".svg")) {
        if (w < 1 || h < 1 || w > 16384 || h > 16384 || static_cast<long long>(w) * h > 64LL << 20) return nullptr;
        SDL_Surface* s = nullptr;
        if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) {
            s = IMG_LoadSizedSVG_RW(rw, w, h);
            SDL_RWclose(rw);
        }
        return FitRaster(s, w, h);
    }
    return IMG_Load(path.c_str());
}

// The raster scale of a w x h picture while its drawn size changes (a zoom): rounded to
// powers of two so that the zoom reuses its textures, and at most maxPixels, since a
// moving picture loses nothing by being a little soft. `shrink`: it may also go below its
// own size when drawn smaller.
float RasterFor(float drawScale, int w, int h, double maxPixels, bool shrink) {
    float k = 1;
    if (drawScale > 1.5f)
        while (k < drawScale && k < 8) k *= 2;
    if (shrink)
        while (k > 0.125f && k / 2 >= drawScale) k /= 2;
    while (k > 1 && std::max(w, h) * k > 4096) k /= 2;
    while (k > 0.125f && static_cast<double>(w) * h * k * k > maxPixels) k /= 2;
    return k;
}

// Per row, the longest run of fully opaque pixels.
OpaqueRuns OpaqueSpans(const SDL_Surface* sf) {
    OpaqueRuns out(sf->h, {0, 0});
    for (int y = 0; y < sf->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sf->pixels) + y * sf->pitch);
        int best = 0, start = -1;
        for (int x = 0; x <= sf->w; ++x) {
            bool solid = x < sf->w && (row[x] >> 24) == 255;
            if (solid && start < 0) start = x;
            if (!solid && start >= 0) {
                if (x - start > best) {
                    best = x - start;
                    out[y] = {static_cast<uint16_t>(start), static_cast<uint16_t>(x)};
                }
                start = -1;
            }
        }
    }
    return out;
}

// Cuts a picture into bands of rows, each drawn as up to three rectangles: the run opaque
// in every row of the band, copied, and the rest of what is not transparent, blended.
// Band edges are chosen for the least cost, a draw call counting as so many blended pixels.
std::vector<Piece> PiecesOf(const SDL_Surface* sf, const OpaqueRuns& spans) {
    const int w = sf->w, h = sf->h;
    if (w <= 0 || h <= 0 || static_cast<int>(spans.size()) != h) return {};
    std::vector<int> first(h, 0), last(h, 0);  // what is not transparent: [first, last)
    for (int y = 0; y < h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sf->pixels) + y * sf->pitch);
        int a = 0, b = w;
        while (a < w && (row[a] >> 24) == 0) ++a;
        while (b > a && (row[b - 1] >> 24) == 0) --b;
        first[y] = a, last[y] = b;
    }
    constexpr double kCall = 150, kCopy = 0.25;  // in blended pixels
    constexpr int kMaxBand = 256;
    std::vector<double> best(h + 1, 1e300);
    std::vector<int> from(h + 1, 0);
    best[0] = 0;
    for (int y1 = 1; y1 <= h; ++y1) {
        int e0 = w, e1 = 0, o0 = 0, o1 = w;
        for (int y0 = y1 - 1; y0 >= 0 && y1 - y0 <= kMaxBand; --y0) {
            if (last[y0] > first[y0]) e0 = std::min(e0, first[y0]), e1 = std::max(e1, last[y0]);
            o0 = std::max<int>(o0, spans[y0].first), o1 = std::min<int>(o1, spans[y0].second);
            double cost = 0;
            if (e1 > e0) {
                int n = y1 - y0, ow = o1 > o0 ? o1 - o0 : 0;
                int calls = ow > 0 ? 1 + (o0 > e0) + (o1 < e1) : 1;
                cost = calls * kCall + static_cast<double>(e1 - e0 - ow) * n + ow * n * kCopy;
            }
            if (best[y0] + cost < best[y1]) best[y1] = best[y0] + cost, from[y1] = y0;
        }
    }
    std::vector<Piece> out;
    for (int y1 = h; y1 > 0; y1 = from[y1]) {
        int y0 = from[y1], e0 = w, e1 = 0, o0 = 0, o1 = w;
        for (int y = y0; y < y1; ++y) {
            if (last[y] > first[y]) e0 = std::min(e0, first[y]), e1 = std::max(e1, last[y]);
            o0 = std::max<int>(o0, spans[y].first), o1 = std::min<int>(o1, spans[y].second);
        }
        if (e1 <= e0) continue;
        int n = y1 - y0;
        if (o1 <= o0) {
            out.push_back({{e0, y0, e1 - e0, n}, false});
            continue;
        }
        if (o0 > e0) out.push_back({{e0, y0, o0 - e0, n}, false});
        out.push_back({{o0, y0, o1 - o0, n}, true});
        if (o1 < e1) out.push_back({{o1, y0, e1 - o1, n}, false});
    }
    return out;
}

// A copy of an ARGB8888 surface with a tint multiplied in, as colour modulation would.
SDL_Surface* TintedCopy(SDL_Surface* src, uint32_t key) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return nullptr;
    Uint32 mr = key >> 24, mg = (key >> 16) & 255, mb = (key >> 8) & 255, ma = key & 255;
    for (int y = 0; y < c->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(c->pixels) + y * c->pitch);
        for (int x = 0; x < c->w; ++x) {
            Uint32 p = row[x];
            Uint32 a = (p >> 24) * ma / 255, r = ((p >> 16) & 255) * mr / 255, g = ((p >> 8) & 255) * mg / 255,
                   bl = (p & 255) * mb / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | bl;
        }
    }
    return c;
}

ArgbSurface::ArgbSurface(SDL_Surface* s) : owner_(s), view_(s) {
    if (!s || s->format->format == SDL_PIXELFORMAT_ARGB8888) return;
    if (s->format->format == SDL_PIXELFORMAT_ABGR8888 && !(s->flags & SDL_PREALLOC) && !SDL_MUSTLOCK(s)) {
        view_ = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, SDL_PIXELFORMAT_ARGB8888);
        if (view_) {
            for (int y = 0; y < s->h; ++y) {
                Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
                for (int x = 0; x < s->w; ++x) {
                    Uint32 p = row[x];
                    row[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
                }
            }
            return;
        }
    }
    view_ = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(owner_);
    owner_ = view_;
}

ArgbSurface::~ArgbSurface() {
    if (view_ && view_ != owner_) SDL_FreeSurface(view_);
    if (owner_) SDL_FreeSurface(owner_);
}

// Whether a 32-bit surface has no pixel that is not wholly transparent.
bool Transparent(const SDL_Surface* s) {
    const Uint32 mask = s->format->Amask;
    if (s->format->BytesPerPixel != 4 || !mask) return false;
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] & mask) return false;
    }
    return true;
}

SDL_Rect ShownBox(const SDL_Surface* s) {
    int x0 = s->w, x1 = 0, y0 = s->h, y1 = 0;
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        int a = 0, b = s->w;
        while (a < b && (row[a] >> 24) == 0) ++a;
        if (a == b) continue;
        while ((row[b - 1] >> 24) == 0) --b;
        x0 = std::min(x0, a), x1 = std::max(x1, b);
        y0 = std::min(y0, y), y1 = y + 1;
    }
    return x1 > x0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
}

PreparedRaster PrepareRaster(SDL_Surface* raster, bool withPieces) {
    PreparedRaster p;
    if (!raster) return p;
    p.transparent = Transparent(raster);
    p.argb = std::make_unique<ArgbSurface>(raster);
    SDL_Surface* surf = p.argb->get();
    if (!surf) {
        p.argb.reset();
        return p;
    }
    if (surf->w < 65536) p.spans = OpaqueSpans(surf);
    if (withPieces && surf->w < 65536) p.pieces = PiecesOf(surf, p.spans);
    p.shown = ShownBox(surf);
    return p;
}

SDL_Surface* RasterizeTile(const SvgPicture& pic, int iw, int ih, int c, int r) {
    const int t = kArtTile, px = c * t, py = r * t;
    return pic.Rasterize(iw, ih, px, py, std::min(t, iw - px), std::min(t, ih - py));
}

SDL_Texture* BlendedTexture(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = nullptr;
    SDL_RendererInfo info{};
    // On the software renderer the art's pixels stay reachable (see TexturePixels); a
    // streaming texture there is the same surface as a static one.
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(s) && SDL_GetRendererInfo(r, &info) == 0 &&
        (info.flags & SDL_RENDERER_SOFTWARE)) {
        t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s->w, s->h);
        if (t && SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
            SDL_DestroyTexture(t);
            t = nullptr;
        }
    }
    if (!t) t = SDL_CreateTextureFromSurface(r, s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

// A 1:1 copy on the software surface piece by piece, each cut to the clip rectangles
// (the whole screen without any); x and y are truncated as the renderer does. Opaque
// pieces come from `solid` when given: the picture without an alpha channel, which the
// surface copies outright, or blends at one alpha through a path far faster than
// per-pixel alpha.
void CopyPieces(SDL_Renderer* r, SDL_Rect screen, SDL_Texture* tex, SDL_Texture* solid, uint8_t alpha,
                const std::vector<Piece>& pieces, float x, float y, int cropW, const SDL_Rect* clips, int clipCount,
                const PixelView* to, const PixelView* texPixels) {
    const int bx = static_cast<int>(x), by = static_cast<int>(y);
    bool texNone = false;
    if (solid) {
        SDL_SetTextureAlphaMod(solid, alpha);
        SDL_SetTextureBlendMode(solid, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
    auto through = [&](const SDL_Rect& clip) {
        for (const Piece& p : pieces) {
            SDL_Rect d{bx + p.src.x, by + p.src.y, std::min(p.src.w, cropW - p.src.x), p.src.h}, cut;
            if (d.w <= 0 || !SDL_IntersectRect(&d, &clip, &cut)) continue;
            SDL_Rect src{p.src.x + cut.x - d.x, p.src.y + cut.y - d.y, cut.w, cut.h};
            SDL_Texture* from = tex;
            if (alpha == 255 && to && texPixels) {
                if (p.opaque)
                    CopyOpaque(*texPixels, src, *to, cut.x, cut.y, cut);
                else
                    BlendOnto(*texPixels, src, *to, cut.x, cut.y, cut);
                continue;
            }
            if (p.opaque && solid) {
                from = solid;
            } else {
                bool none = p.opaque && alpha == 255;
                if (none != texNone) SDL_SetTextureBlendMode(tex, none ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                texNone = none;
            }
            SDL_RenderCopy(r, from, &src, &cut);
        }
    };
    if (clipCount == 0) through(screen);
    for (int i = 0; i < clipCount; ++i) {
        SDL_Rect cs;
        if (SDL_IntersectRect(&clips[i], &screen, &cs)) through(cs);
    }
    if (texNone) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
}

}  // namespace engine

namespace engine {

bool TexturePixels(SDL_Texture* t, PixelView& out) {
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    if (!t || SDL_QueryTexture(t, &format, &access, &w, &h) != 0 || format != SDL_PIXELFORMAT_ARGB8888 ||
        access != SDL_TEXTUREACCESS_STREAMING)
        return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    SDL_UnlockTexture(t);  // the software renderer's texture is its surface: nothing to upload
    out = {static_cast<uint32_t*>(pixels), pitch, w, h};
    return true;
}

}  // namespace engine
