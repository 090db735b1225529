#include "platform/backend/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "platform/backend/clipped_copy.h"
#include "platform/backend/svg_part.h"
#include "platform/ui.h"
#include "platform/worker_pool.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// A rectangle of a texture for the software surface. Opaque ones are copied without
// blending, several times cheaper there; wholly transparent parts are left out.
struct Piece {
    SDL_Rect src;
    bool opaque;
};

// A copy of a texture with a steady tint multiplied in (the software surface only).
struct BakedTint {
    SDL_Texture* tex = nullptr;
    uint64_t frame = 0, lastUsed = 0;
    int count = 0;
    BakedTint() = default;
    BakedTint(const BakedTint&) = delete;
    BakedTint& operator=(const BakedTint&) = delete;
    ~BakedTint() {
        if (tex) SDL_DestroyTexture(tex);
    }
};

}  // namespace

struct Renderer2D::SpriteTex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;       // texture pixels
    std::weak_ptr<std::vector<uint32_t>> pixels;  // generated sprites: the data it was made from
    SDL_Surface* surface = nullptr;  // ARGB8888 copy for the mask step, made on demand
    uint64_t lastUsed = 0;
    // A raster at an in-between size (a zoom, an animated size) rather than one a picture
    // rests at; and the scene it was last drawn in at a resting size.
    bool standIn = false;
    uint64_t scene = 0;
    // Per texel row, the longest run of wholly opaque texels [first, second): what this
    // picture hides of whatever lies behind it.
    std::vector<std::pair<uint16_t, uint16_t>> spans;
    std::vector<Piece> pieces;  // the software surface: how 1:1 copies are cut up
    SDL_Texture* solid = nullptr;  // and the picture without alpha, for its opaque pieces
    std::map<Uint32, BakedTint> tinted;  // baked copies by RGBA tint
    // Memory held for it: the texture, and its alpha-less copy, baked tints and surface.
    size_t bytes() const {
        size_t copies = 1 + (solid != nullptr) + (surface != nullptr);
        for (auto& [key, b] : tinted) copies += b.tex != nullptr;
        return static_cast<size_t>(w) * h * 4 * copies;
    }
    ~SpriteTex() {
        tinted.clear();
        if (tex) SDL_DestroyTexture(tex);
        if (solid) SDL_DestroyTexture(solid);
        if (surface) SDL_FreeSurface(surface);
    }
};

// One thing to draw this frame, placed, with what the occlusion pass decided about it.
struct Renderer2D::Item {
    enum Kind { Sprite, Masked, Picture, Fill, Label, Custom } kind = Sprite;
    SDL_FRect bounds{};  // conservative screen box; without one the item is always drawn
    bool hasBounds = false;
    // What it hides: all of dst (solid), or the opaque spans of its texture, mirrored as
    // drawn and cut at cropRight.
    bool occludes = false, solid = false;
    float cropRight = 1e30f;
    float mapW = 0;  // width the texture spans on screen, when not dst.w
    // Drawn once per rectangle when partly hidden: clipRects_[clipAt, clipAt + clipCount).
    int clipAt = 0, clipCount = 0;
    bool skip = false;
    bool piecewise = false;  // a 1:1 copy on the software surface, drawn by its pieces
    SpriteTex* tex = nullptr;
    SDL_FRect dst{};
    SDL_FPoint centre{};
    double angle = 0;
    int flip = 0;
    SDL_Rect src{};
    bool useSrc = false;
    Rgba color;
    SpriteDraw sd;
    const SpriteRenderer* renderer = nullptr;
    const Text* text = nullptr;
    const std::function<void(Renderer2D&)>* custom = nullptr;
    // A tile of a large picture whose texture is made only if it turns out to be seen.
    bool pendingTile = false;
    const std::string* tilePath = nullptr;
    int fullW = 0, fullH = 0, tileCol = 0, tileRow = 0;
};

struct Renderer2D::TextTex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t created = 0, lastUsed = 0;
    std::vector<Piece> pieces;
    std::map<Uint32, BakedTint> tinted;  // glyphs drawn again in a steady colour
    ~TextTex() {
        tinted.clear();
        if (tex) SDL_DestroyTexture(tex);
    }
};

namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(Clamp01(v) * 255.0f + 0.5f); }

void Tint(SDL_Texture* t, Rgba c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Scales of the objects between a graphic and its canvas, as RectTransform::screenRect applies them.
Vec2 UiScale(const Component& c) {
    Vec2 k{1, 1};
    for (Transform* t = c.transform(); t; t = t->parent()) {
        if (t->gameObject()->GetComponent<Canvas>()) break;
        Vec3 s = t->localScale();
        k = {k.x * s.x, k.y * s.y};
    }
    return k;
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
std::vector<std::pair<uint16_t, uint16_t>> OpaqueSpans(const SDL_Surface* sf) {
    std::vector<std::pair<uint16_t, uint16_t>> out(sf->h, {0, 0});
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
std::vector<Piece> PiecesOf(const SDL_Surface* sf, const std::vector<std::pair<uint16_t, uint16_t>>& spans) {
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

// The RGBA of a tint, as the baked copies are keyed.
Uint32 TintKey(Rgba c) {
    return (Uint32(Byte(c.r)) << 24) | (Uint32(Byte(c.g)) << 16) | (Uint32(Byte(c.b)) << 8) | Byte(c.a);
}

// A copy of an ARGB8888 surface with a tint multiplied in, as colour modulation would.
SDL_Surface* TintedCopy(SDL_Surface* src, Uint32 key) {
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

// A surface in ARGB8888, which matches the software surface's XRGB layout and has its fast
// blending paths there; other orders take generic ones several times slower. The
// rasterizer's RGBA is reordered where it lies, as big backdrops would need twice the memory.
class ArgbSurface {
public:
    explicit ArgbSurface(SDL_Surface* s) : owner_(s), view_(s) {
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
    ~ArgbSurface() {
        if (view_ && view_ != owner_) SDL_FreeSurface(view_);
        if (owner_) SDL_FreeSurface(owner_);
    }
    ArgbSurface(const ArgbSurface&) = delete;
    ArgbSurface& operator=(const ArgbSurface&) = delete;
    SDL_Surface* get() const { return view_; }

private:
    SDL_Surface* owner_;  // holds the pixels
    SDL_Surface* view_;   // reads them as ARGB8888
};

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

// Tile c, r of a picture rasterized whole at iw x ih (safe on any thread).
SDL_Surface* RasterizeTile(const SvgPicture& pic, int iw, int ih, int c, int r) {
    const int t = Renderer2D::kTileSize, px = c * t, py = r * t;
    return pic.Rasterize(iw, ih, px, py, std::min(t, iw - px), std::min(t, ih - py));
}

SDL_Texture* BlendedTexture(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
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
void CopyPieces(SDL_Renderer* r, SDL_Rect screen, SDL_Texture* tex, SDL_Texture* solid, Uint8 alpha,
                const std::vector<Piece>& pieces, float x, float y, int cropW, const SDL_Rect* clips, int clipCount) {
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

constexpr int kTile = 8;  // occlusion grid cell, screen pixels
constexpr float kSmoothRaster = 0.25f;  // raster size of smooth pictures on accelerated renderers
constexpr int kMaxTextTextures = 600;
constexpr int kMaxSpriteTextures = 800;
constexpr size_t kMaxTileJobs = 96;  // tiles queued for the workers at once

}  // namespace

Renderer2D::Renderer2D() = default;

Renderer2D::~Renderer2D() {
    ReleaseTextures();
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

bool Renderer2D::Init(SDL_Renderer* r, std::string* error) {
    if (!r) {
        if (error) *error = "no SDL renderer to draw with";
        return false;
    }
    if (sdl_ && sdl_ != r) ReleaseTextures();
    sdl_ = r;
    SDL_RendererInfo info{};
    bakeTints_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("text drawing is off: ") + TTF_GetError();
    }
    return true;
}

void Renderer2D::ReleaseTextures() {
    CollectTileJobs(true);
    sprites_.clear();
    tiles_.clear();
    svgs_.clear();
    texts_.clear();
    layouts_.clear();
    paths_.clear();
    settle_.clear();
    wanted_.clear();
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratch_ = nullptr;
    scratchW_ = scratchH_ = 0;
}

std::string Renderer2D::FindFontFile(const std::string& contentDir) {
    std::error_code ec;
    if (!contentDir.empty() && fs::is_directory(contentDir + "/fonts", ec)) {
        std::vector<std::string> found;
        for (auto& de : fs::directory_iterator(contentDir + "/fonts", ec))
            if (EndsWith(de.path().string(), ".ttf") || EndsWith(de.path().string(), ".otf")) found.push_back(de.path().string());
        std::sort(found.begin(), found.end());
        if (!found.empty()) return found.front();
    }
    for (const char* p : {"/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
        if (fs::exists(p, ec)) return p;
    return "";
}

// ---- sprites ---------------------------------------------------------------------------------

// Where a sprite's art file is, made once per sprite rather than each time it is drawn.
const std::string& Renderer2D::ArtPath(const Sprite* s) {
    RenderService* rs = Engine::current() ? Engine::current()->service<RenderService>() : nullptr;
    static const std::string kNoDir;
    const std::string& dir = rs ? rs->sprites.artDir() : kNoDir;
    ArtFile& a = paths_[s];
    if (a.path.empty() || a.file != s->file || a.dir != dir || a.inDir != (rs != nullptr)) {
        a.file = s->file, a.dir = dir, a.inDir = rs != nullptr;
        a.path = (rs ? dir + "/" : std::string()) + s->file;
    }
    return a.path;
}

// Whether SVG art wanted at iw x ih is to be rasterized at exactly that size this frame:
// at once when it is wanted at a new size, unless it was at another new size a moment ago
// (an animated size); then once the size has held for a few frames. `have`: it already is.
// A large picture that was on screen a frame ago always waits for its size to hold: the
// first frame of a zoom would otherwise rasterize it at a size it leaves at once.
bool Renderer2D::Settled(const std::string& path, int iw, int ih, bool have, bool large) {
    const void* const noPixels = nullptr;
    if (!have) {
        auto w = wanted_.find(path);
        if (w == wanted_.end()) w = wanted_.emplace(path, Wanted{}).first;
        Wanted& wn = w->second;
        if (wn.lastSeen != frame_) wn.seenBefore = wn.lastSeen, wn.lastSeen = frame_;
        if (wn.lastMiss != frame_) {
            wn.changing = wn.lastMiss != 0 && wn.lastMiss + settleFrames >= frame_;
            wn.lastMiss = frame_;
        }
        have = !wn.changing && !zooming_ && !(large && wn.seenBefore != 0 && wn.seenBefore + 1 >= frame_);
    } else if (large) {
        Wanted& wn = wanted_[path];
        if (wn.lastSeen != frame_) wn.seenBefore = wn.lastSeen, wn.lastSeen = frame_;
    }
    if (have) return true;
    Settle& st = settle_[std::make_tuple(path, noPixels, iw, ih)];
    st.count = st.frame == frame_ ? st.count : (st.frame + 1 == frame_ ? st.count + 1 : 1);
    st.frame = frame_;
    // A big raster, or any in the world while the camera zooms, waits longer: the slow end
    // of a zoom passes through sizes a pixel apart.
    int hold = settleFrames > 1 && (zooming_ || static_cast<long>(iw) * ih > 512L * 512L) ? std::max(settleFrames, 12)
                                                                                        : settleFrames;
    return st.count >= hold;
}

// Pictures drawn larger than half the screen are tiled once their size holds (most such
// are backdrops reaching past the screen's edges), and drawn from a smaller raster while
// it changes.
double Renderer2D::LargeArea() const { return 0.5 * screenW_ * screenH_; }

// The raster size of SVG art drawn at drawW x drawH while that size changes.
void Renderer2D::StandInSize(const Sprite* s, float drawW, float drawH, int& tw, int& th) const {
    float k = RasterFor(std::max(drawW / s->width, drawH / s->height), s->width, s->height, LargeArea(), s->smooth);
    tw = std::max(1, static_cast<int>(std::lround(s->width * k)));
    th = std::max(1, static_cast<int>(std::lround(s->height * k)));
}

// The texture of a sprite drawn at drawW x drawH screen pixels. SVG art is rasterized at
// the drawn size once it holds (see Settled), so that the copy is 1:1 (sharp, and the
// software surface's fast path); meanwhile at its own size or a power of two from it.
// So each picture is rasterized once per size it rests at. On the software surface a tint
// other than white is baked along with the texture.
Renderer2D::SpriteTex* Renderer2D::TextureFor(const Sprite* s, float drawW, float drawH, Rgba tint) {
    if (!s || s->width <= 0 || s->height <= 0) return nullptr;
    static const std::string kNone;
    const std::string& path = s->pixels ? kNone : ArtPath(s);
    const void* const noPixels = nullptr;
    int tw = s->width, th = s->height;
    bool rested = true;  // drawn at a size it rests at, not one it passes through
    if (s->smooth && !bakeTints_) {
        // Enlarging costs an accelerated renderer nothing, and a gradient loses nothing.
        drawW *= kSmoothRaster;
        drawH *= kSmoothRaster;
    }
    if (!s->pixels && EndsWith(s->file, ".svg")) {
        int iw = static_cast<int>(std::lround(drawW)), ih = static_cast<int>(std::lround(drawH));
        bool large = static_cast<double>(drawW) * drawH > LargeArea();
        bool exact = false, native = iw == tw && ih == th && !large;
        if (!native && !standInOnly_ && iw >= 1 && ih >= 1 && static_cast<long>(iw) * ih <= 4096L * 4096L)
            exact = Settled(path, iw, ih, sprites_.count(std::tie(path, noPixels, iw, ih)) > 0, large);
        if (exact) {
            tw = iw, th = ih;
        } else if (!native) {
            StandInSize(s, drawW, drawH, tw, th);
            rested = false;
        }
    }
    const void* pixels = s->pixels.get();
    auto it = sprites_.find(std::tie(path, pixels, tw, th));
    if (it != sprites_.end()) {
        SpriteTex* t = it->second.get();
        // Pixels freed and the address reused by other data: make the texture again.
        if (!s->pixels || !t->pixels.expired()) {
            t->lastUsed = frame_;
            if (rested) t->standIn = false, t->scene = scene_;
            return t->tex ? t : nullptr;
        }
        sprites_.erase(it);
    }
    if (collect_ && !s->pixels) {
        // Rasterized with the frame's other new pictures, on all workers at once.
        RasterJob job;
        job.path = path;
        job.w = tw, job.h = th, job.nativeW = s->width, job.nativeH = s->height;
        job.tint = tint;
        job.standIn = !rested;
        job.name = s->name;
        QueueRaster(std::move(job));
        return nullptr;
    }
    auto t = std::make_unique<SpriteTex>();
    t->lastUsed = frame_;
    t->standIn = !rested;
    t->scene = scene_;
    SDL_Surface* surf = nullptr;
    if (s->pixels) {
        if (s->pixels->size() >= static_cast<size_t>(s->width) * s->height)
            surf = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels->data(), s->width, s->height, 32, s->width * 4,
                                                      SDL_PIXELFORMAT_RGBA8888);
        t->pixels = s->pixels;
    } else {
        surf = LoadArt(path, tw, th, s->width, s->height);
    }
    if (!surf)
        std::cerr << "alpaca: sprite " << s->name << ": cannot load " << (path.empty() ? "its pixels" : path) << ": "
                  << IMG_GetError() << "\n";
    else
        MakeTexture(*t, surf, tint);
    ++stats.loads;
    SpriteTex* raw = t.get();
    sprites_[std::make_tuple(path, pixels, tw, th)] = std::move(t);
    return raw->tex ? raw : nullptr;
}

// Fills a texture entry from rasterized pixels (which it frees): the texture, what it
// hides of what lies behind, and on the software surface its pieces and baked copies.
void Renderer2D::MakeTexture(SpriteTex& t, SDL_Surface* raster, Rgba tint) {
    ArgbSurface argb(raster);
    SDL_Surface* surf = argb.get();
    if (!surf) return;
    t.tex = BlendedTexture(sdl_, surf);
    if (!t.tex) return;
    if (surf->w < 65536) t.spans = OpaqueSpans(surf);
    if (bakeTints_ && surf->w < 65536) t.pieces = PiecesOf(surf, t.spans);
    // Drawn see-through from the start (a dimmed panel): its opaque middle is blended
    // at one alpha from a copy without the alpha channel.
    if (bakeTints_ && (TintKey(tint) | 0xffu) == 0xffffffffu && Byte(tint.a) < 255 &&
        std::any_of(t.pieces.begin(), t.pieces.end(), [](const Piece& p) { return p.opaque; }))
        if (SDL_Surface* x = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGB888, 0)) {
            t.solid = SDL_CreateTextureFromSurface(sdl_, x);
            SDL_FreeSurface(x);
        }
    t.w = surf->w;
    t.h = surf->h;
    // The first tint it is drawn with is likely to stay: bake it while the pixels are here.
    Uint32 tk = TintKey(tint);
    if (bakeTints_ && tk != 0xffffffffu && Byte(tint.a) > 0) {
        BakedTint& b = t.tinted[tk];
        b.frame = b.lastUsed = frame_;
        if (SDL_Surface* c = TintedCopy(surf, tk)) {
            b.tex = BlendedTexture(sdl_, c);
            SDL_FreeSurface(c);
        }
    }
}

// ---- large pictures in tiles -------------------------------------------------------------------
//
// A backdrop drawn larger than the screen would cost several screens of memory if it were
// rasterized whole, most of it never seen. Once its size holds it is cut into tiles of
// kTileSize pixels; each tile becomes an item of its own, rasterized only when the
// occlusion pass finds some of it on screen and not hidden, and dropped when unused.

const SvgPicture* Renderer2D::SvgFor(const std::string& path) {
    auto it = svgs_.find(path);
    if (it != svgs_.end()) return it->second->ok() ? it->second.get() : nullptr;
    auto pic = std::make_unique<SvgPicture>();
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    if (f && (text << f.rdbuf())) pic->Parse(text.str());
    const SvgPicture* raw = pic->ok() ? pic.get() : nullptr;
    svgs_.emplace(path, std::move(pic));
    return raw;
}

bool Renderer2D::TileLarge(const SpriteDraw& d, std::vector<Item>& items) {
    const Sprite* s = d.sprite;
    if (!tileLargePictures || !s || s->pixels || d.angle != 0 || d.color.a <= 0 || !EndsWith(s->file, ".svg")) return false;
    if (d.flipX || d.flipY || d.scaleX <= 0 || d.scaleY <= 0 || (s->smooth && !bakeTints_)) return false;
    float w = s->width * d.scaleX, h = s->height * d.scaleY;
    if (static_cast<double>(w) * h <= LargeArea()) return false;
    int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
    if (iw < 1 || ih < 1 || iw > 32768 || ih > 32768) return false;
    const std::string& path = ArtPath(s);
    const SvgPicture* pic = SvgFor(path);
    if (!pic) return false;
    auto known = wanted_.find(path);
    bool have = known != wanted_.end() && known->second.tiledW == iw && known->second.tiledH == ih;
    if (!Settled(path, iw, ih, have, true)) {
        // Its size changes (a zoom): it is drawn from a smaller stand-in. Until a worker thread
        // has rasterized that, the tiles of the size it had stand in, so the zoom starts at once.
        if (!asyncTiles || known == wanted_.end() || known->second.tiledW <= 0) return false;
        int sw = 0, sh = 0;
        StandInSize(s, w, h, sw, sh);
        if (sprites_.count(std::make_tuple(path, static_cast<const void*>(nullptr), sw, sh))) return false;
        const int ow = known->second.tiledW, oh = known->second.tiledH;
        size_t before = items.size();
        EmitTiles(d, path, ow, oh, true, items);
        if (items.size() == before) return false;  // nothing to show meanwhile
        auto job = std::make_tuple(path, sw, sh);
        if (!standInJobs_.count(job)) {
            std::string file = path;
            int nw = s->width, nh = s->height;
            standInJobs_.emplace(std::move(job), WorkerPool::Shared().Submit([file, sw, sh, nw, nh] {
                                     return LoadArt(file, sw, sh, nw, nh);
                                 }));
        }
        ++stats.standIns;
        return true;
    }
    Wanted& wn = wanted_[path];
    wn.tiledW = iw, wn.tiledH = ih;
    // Drawn a frame ago from a stand-in (a zoom has just ended): the tiles are rasterized on
    // worker threads while the stand-in stays, rather than in one long frame that stalls.
    bool fromStandIn = false;
    for (auto it = sprites_.lower_bound(std::make_tuple(path, static_cast<const void*>(nullptr), 0, 0));
         it != sprites_.end() && std::get<0>(it->first) == path; ++it)
        fromStandIn |= it->second->tex && it->second->lastUsed + 1 >= frame_;
    if (asyncTiles && fromStandIn) {
        bool ready = true;
        ForVisibleTiles(d, iw, ih, [&](int c, int r, float, float) {
            auto key = std::make_tuple(path, iw, ih, c, r);
            auto t = tiles_.find(key);
            if (t != tiles_.end()) {
                t->second->lastUsed = frame_;
                return;
            }
            ready = false;
            if (tileJobs_.count(key) || tileJobs_.size() >= kMaxTileJobs) return;
            std::string file = cache_.FileFor(path, iw, ih, true, c, r);
            tileJobs_.emplace(std::move(key), WorkerPool::Shared().Submit([pic, iw, ih, c, r, file] {
                                  TileRaster out;
                                  out.file = file;
                                  out.surface = RasterCache::Read(file, std::min(kTileSize, iw - c * kTileSize),
                                                                  std::min(kTileSize, ih - r * kTileSize));
                                  out.fromCache = out.surface != nullptr;
                                  if (!out.surface) out.surface = RasterizeTile(*pic, iw, ih, c, r);
                                  return out;
                              }));
        });
        if (!ready) {
            standInOnly_ = true;  // drawn by PrepareSprite from the stand-in, not whole
            ++stats.standIns;
            return false;
        }
    }
    EmitTiles(d, path, iw, ih, false, items);
    return true;
}

// Calls f(column, row, x, y) for each tile of the picture cut at iw x ih that lies on the
// screen, x and y where its corner goes (whole pixels, so that tiles meet exactly).
template <class F>
void Renderer2D::ForVisibleTiles(const SpriteDraw& d, int iw, int ih, F&& f) const {
    const Sprite* s = d.sprite;
    float ox = std::round(d.x - s->pivot.x * iw / s->width), oy = std::round(d.y - s->pivot.y * ih / s->height);
    int cols = (iw + kTileSize - 1) / kTileSize, rows = (ih + kTileSize - 1) / kTileSize;
    int c0 = std::max(0, static_cast<int>(std::floor(-ox / kTileSize)));
    int c1 = std::min(cols - 1, static_cast<int>(std::floor((screenW_ - 1 - ox) / kTileSize)));
    int r0 = std::max(0, static_cast<int>(std::floor(-oy / kTileSize)));
    int r1 = std::min(rows - 1, static_cast<int>(std::floor((screenH_ - 1 - oy) / kTileSize)));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) f(c, r, ox + c * kTileSize, oy + r * kTileSize);
}

// The picture's tiles at iw x ih as items; `existing`: only those already made, drawn as
// they are (a stand-in at another size), else all, made when found to be seen.
void Renderer2D::EmitTiles(const SpriteDraw& d, const std::string& path, int iw, int ih, bool existing,
                           std::vector<Item>& items) {
    ForVisibleTiles(d, iw, ih, [&](int c, int r, float x, float y) {
        Item it;
        it.kind = Item::Sprite;
        if (existing) {
            auto t = tiles_.find(std::make_tuple(path, iw, ih, c, r));
            if (t == tiles_.end() || !t->second->tex) return;
            t->second->lastUsed = frame_;
            it.tex = t->second.get();
            it.occludes = !it.tex->spans.empty() && Byte(d.color.a) == 255;
        } else {
            it.pendingTile = true;
            it.tilePath = &path;
            it.fullW = iw, it.fullH = ih, it.tileCol = c, it.tileRow = r;
        }
        float tw = static_cast<float>(std::min(kTileSize, iw - c * kTileSize));
        float th = static_cast<float>(std::min(kTileSize, ih - r * kTileSize));
        it.dst = {x, y, tw, th};
        it.bounds = it.dst;
        it.hasBounds = true;
        it.color = d.color;
        it.sd = d;
        it.sd.sprite = nullptr;  // the tint is not baked: that would need the whole picture
        items.push_back(std::move(it));
    });
}

// A tile's entry from its rasterized pixels (null: it could not be made).
Renderer2D::SpriteTex* Renderer2D::AdoptTile(const TileKey& key, SDL_Surface* raster) {
    auto t = std::make_unique<SpriteTex>();
    if (raster) {
        // A tile of sky above the mountains has nothing to show: it is remembered as such.
        if (Transparent(raster))
            SDL_FreeSurface(raster);
        else
            MakeTexture(*t, raster, Rgba::white());
    }
    ++stats.loads;
    t->lastUsed = frame_;
    SpriteTex* raw = t.get();
    tiles_[key] = std::move(t);
    return raw;
}

// The tile at column c and row r of a picture rasterized whole at iw x ih, made if need be.
Renderer2D::SpriteTex* Renderer2D::Tile(const std::string& path, int iw, int ih, int c, int r) {
    auto key = std::make_tuple(path, iw, ih, c, r);
    auto found = tiles_.find(key);
    if (found != tiles_.end()) {
        found->second->lastUsed = frame_;
        return found->second.get();
    }
    const SvgPicture* pic = SvgFor(path);
    if (collect_ && pic) {
        static SpriteTex pending;  // no texture yet: skipped this pass
        RasterJob job;
        job.tile = true;
        job.path = path;
        job.w = iw, job.h = ih, job.col = c, job.row = r;
        job.pic = pic;
        QueueRaster(std::move(job));
        return &pending;
    }
    return AdoptTile(key, pic ? RasterizeTile(*pic, iw, ih, c, r) : nullptr);
}

// ---- the frame's new rasters, together ---------------------------------------------------------
//
// A frame that needs new pictures (a level's first, a new pose) is built twice: the first
// pass only notes the rasters it lacks, which then run on every worker and this thread at
// once, read from the raster cache where they were drawn before; the second pass draws.

void Renderer2D::QueueRaster(RasterJob job) {
    for (const RasterJob& j : jobs_)
        if (j.tile == job.tile && j.w == job.w && j.h == job.h && j.col == job.col && j.row == job.row && j.path == job.path)
            return;
    jobs_.push_back(std::move(job));
}

void Renderer2D::RunRasterJobs() {
    if (jobs_.empty()) return;
    for (RasterJob& j : jobs_) j.cacheFile = cache_.FileFor(j.path, j.w, j.h, j.tile, j.col, j.row);
    WorkerPool::Shared().ParallelFor(static_cast<int>(jobs_.size()), [this](int i) {
        RasterJob& j = jobs_[i];
        if (!j.cacheFile.empty()) {
            j.out = cache_.Read(j.cacheFile, j.tile ? std::min(kTileSize, j.w - j.col * kTileSize) : j.w,
                                j.tile ? std::min(kTileSize, j.h - j.row * kTileSize) : j.h);
            j.fromCache = j.out != nullptr;
        }
        if (!j.out) j.out = j.tile ? RasterizeTile(*j.pic, j.w, j.h, j.col, j.row) : LoadArt(j.path, j.w, j.h, j.nativeW, j.nativeH);
    });
    for (RasterJob& j : jobs_) {
        if (j.out && !j.fromCache && !j.cacheFile.empty()) cache_.Write(j.cacheFile, j.out);
        stats.cacheHits += j.fromCache;
        if (j.tile) {
            AdoptTile(std::make_tuple(j.path, j.w, j.h, j.col, j.row), j.out);
            continue;
        }
        auto t = std::make_unique<SpriteTex>();
        t->lastUsed = frame_;
        t->standIn = j.standIn;
        t->scene = scene_;
        if (!j.out)
            std::cerr << "alpaca: sprite " << j.name << ": cannot load " << j.path << ": " << IMG_GetError() << "\n";
        else
            MakeTexture(*t, j.out, j.tint);
        ++stats.loads;
        sprites_[std::make_tuple(j.path, static_cast<const void*>(nullptr), j.w, j.h)] = std::move(t);
    }
    jobs_.clear();
}

// Tiles rasterized on worker threads become textures here, if their picture is still cut
// at that size; `wait`: for all of them (before the pictures' texts go).
void Renderer2D::CollectTileJobs(bool wait) {
    for (auto it = tileJobs_.begin(); it != tileJobs_.end();) {
        if (!wait && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
            ++it;
            continue;
        }
        TileRaster tr = it->second.get();
        SDL_Surface* s = tr.surface;
        auto wn = wanted_.find(std::get<0>(it->first));
        if (s && !tr.fromCache) cache_.Write(tr.file, s);
        stats.cacheHits += tr.fromCache;
        if (!wait && wn != wanted_.end() && wn->second.tiledW == std::get<1>(it->first) &&
            wn->second.tiledH == std::get<2>(it->first))
            AdoptTile(it->first, s);
        else if (s)
            SDL_FreeSurface(s);
        it = tileJobs_.erase(it);
    }
    for (auto it = standInJobs_.begin(); it != standInJobs_.end();) {
        if (!wait && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
            ++it;
            continue;
        }
        SDL_Surface* s = it->second.get();
        if (!wait && s) {
            auto t = std::make_unique<SpriteTex>();
            t->lastUsed = frame_;
            t->standIn = true;
            MakeTexture(*t, s, Rgba::white());
            ++stats.loads;
            sprites_[std::make_tuple(std::get<0>(it->first), static_cast<const void*>(nullptr), std::get<1>(it->first),
                                     std::get<2>(it->first))] = std::move(t);
        } else if (s) {
            SDL_FreeSurface(s);
        }
        it = standInJobs_.erase(it);
    }
}

bool Renderer2D::ResolveTile(Item& it) {
    it.pendingTile = false;
    SpriteTex* t = Tile(*it.tilePath, it.fullW, it.fullH, it.tileCol, it.tileRow);
    if (!t->tex) return false;
    it.tex = t;
    it.occludes = !t->spans.empty() && Byte(it.color.a) == 255;
    return true;
}


bool Renderer2D::PrepareSprite(const SpriteDraw& d, Item& it) {
    const Sprite* s = d.sprite;
    if (!s || d.color.a <= 0) return false;
    float ax = std::fabs(d.scaleX), ay = std::fabs(d.scaleY);
    float w = s->width * ax, h = s->height * ay;
    if (w <= 0 || h <= 0) return false;
    bool fx = d.flipX != (d.scaleX < 0), fy = d.flipY != (d.scaleY < 0);
    // Mirroring turns the picture about its pivot, not about its centre.
    float pvx = (fx ? s->width - s->pivot.x : s->pivot.x) * ax;
    float pvy = (fy ? s->height - s->pivot.y : s->pivot.y) * ay;
    it.dst = {d.x - pvx, d.y - pvy, w, h};
    it.centre = {pvx, pvy};
    it.angle = d.angle;
    it.flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
    if (d.angle == 0) {
        it.bounds = it.dst;
    } else {
        // Turned about the pivot: within the circle through the farthest corner.
        float r = std::hypot(std::max(pvx, w - pvx), std::max(pvy, h - pvy));
        it.bounds = {d.x - r, d.y - r, 2 * r, 2 * r};
    }
    it.hasBounds = true;
    const SDL_FRect& b = it.bounds;
    if (b.x > screenW_ || b.y > screenH_ || b.x + b.w < 0 || b.y + b.h < 0) return false;  // off-screen costs nothing
    it.tex = TextureFor(s, w, h, d.color);
    if (!it.tex) return false;
    if (std::fabs(it.tex->w - w) < 1 && std::fabs(it.tex->h - h) < 1) {
        // Whole pixels for a 1:1 copy; the pivot keeps its place.
        it.dst.w = static_cast<float>(it.tex->w);
        it.dst.h = static_cast<float>(it.tex->h);
    }
    it.color = d.color;
    it.sd = d;
    it.kind = Item::Sprite;
    it.occludes = !it.tex->spans.empty() && Byte(d.color.a) == 255 && d.angle == 0;
    return true;
}

// The alpha-less copy for an item's opaque pieces: usable when its tint changes no colour.
SDL_Texture* Renderer2D::SolidFor(const Item& it) const {
    return it.tex && (TintKey(it.color) | 0xffu) == 0xffffffffu ? it.tex->solid : nullptr;
}

void Renderer2D::DrawSprite(const SpriteDraw& d) {
    Item it;
    if (PrepareSprite(d, it)) DrawItem(it);
}

void Renderer2D::DrawItem(const Item& it) {
    switch (it.kind) {
        case Item::Sprite: {
            SDL_Texture* tex = Tinted(it);
            if (!tex) Tint(tex = it.tex->tex, it.color);
            if (it.piecewise)
                CopyPieces(sdl_, {0, 0, screenW_, screenH_}, tex, SolidFor(it), Byte(it.color.a), it.tex->pieces,
                           it.dst.x, it.dst.y, it.tex->w, clipRects_.data() + it.clipAt, it.clipCount);
            else if (it.angle == 0 && !it.flip) {
                if (!CopyClipped(tex, SDL_Rect{0, 0, it.tex->w, it.tex->h}, it.dst)) SDL_RenderCopyF(sdl_, tex, nullptr, &it.dst);
            } else
                SDL_RenderCopyExF(sdl_, tex, nullptr, &it.dst, it.angle, &it.centre, static_cast<SDL_RendererFlip>(it.flip));
            break;
        }
        case Item::Masked:
            DrawMasked(*it.renderer, it.sd);
            break;
        case Item::Picture: {
            SDL_Texture* tex = Tinted(it);
            if (!tex) Tint(tex = it.tex->tex, it.color);
            if (it.piecewise)
                CopyPieces(sdl_, {0, 0, screenW_, screenH_}, tex, SolidFor(it), Byte(it.color.a), it.tex->pieces,
                           it.dst.x, it.dst.y, it.useSrc ? it.src.w : it.tex->w, clipRects_.data() + it.clipAt,
                           it.clipCount);
            else if (!CopyClipped(tex, it.useSrc ? it.src : SDL_Rect{0, 0, it.tex->w, it.tex->h}, it.dst))
                SDL_RenderCopyF(sdl_, tex, it.useSrc ? &it.src : nullptr, &it.dst);
            break;
        }
        case Item::Fill:
            FillRect(it.dst.x, it.dst.y, it.dst.w, it.dst.h, it.color);
            break;
        case Item::Label:
            DrawText(*it.text);
            break;
        case Item::Custom:
            (*it.custom)(*this);
            break;
    }
}

// A scaled copy across the screen's edge on the software surface, drawn as the pieces that
// lie on screen (see ClipScaledCopy). False when the copy is left as it is.
bool Renderer2D::CopyClipped(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst) {
    if (!bakeTints_ || !clipScaledCopies) return false;
    const int dx = static_cast<int>(dst.x), dy = static_cast<int>(dst.y);
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    if (dw == src.w && dh == src.h) return false;  // 1:1 copies are clipped by the blit itself
    if (dx >= 0 && dy >= 0 && dx + dw <= screenW_ && dy + dh <= screenH_) return false;
    CopyPiece pieces[9];
    int n = ClipScaledCopy(src, dst, screenW_, screenH_, pieces);
    ++stats.cutCopies;
    for (int i = 0; i < n; ++i) SDL_RenderCopy(sdl_, tex, &pieces[i].src, &pieces[i].dst);
    return true;
}

void Renderer2D::FillRect(float x, float y, float w, float h, Rgba c) {
    if (c.a <= 0 || w <= 0 || h <= 0) return;
    // Opaque fills come out the same unblended, and the software surface then just stores.
    SDL_SetRenderDrawBlendMode(sdl_, Byte(c.a) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(sdl_, &r);
}

namespace {

// Where a sprite renderer's picture goes on the screen this frame.
bool PlaceSprite(const Camera& cam, const Transform& tr, const Sprite* s, int screenH, SpriteDraw& d) {
    DrawEntry e;
    if (!PlaceOnScreen(cam, tr, s, screenH, e)) return false;
    d.sprite = s;
    d.x = e.x, d.y = e.y, d.scaleX = e.scaleX, d.scaleY = e.scaleY, d.angle = e.angle;
    return true;
}

}  // namespace

// Particle systems drawn among the sprites, in their renderer's place in the order.
void Renderer2D::CollectParticles(Engine& e, std::vector<WorldItem>& items) {
    e.ForEachObject([&](GameObject* go) {
        if (!go->activeInHierarchy()) return;
        for (auto& c : go->components()) {
            auto* pr = dynamic_cast<ParticleSystemRenderer*>(c.get());
            if (!pr) continue;
            auto* ps = go->GetComponent<ParticleSystem>();
            if (!pr->isVisible() || !ps || !ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
            WorldItem it;
            it.layerRank = pr->sortingLayerID();
            it.order = pr->sortingOrder;
            it.seq = pr->creationSeq();
            it.source = pr;
            Ref<ParticleSystem> sys(ps);
            it.draw = [this, sys](Renderer2D&) { DrawParticles(sys.get()); };
            items.push_back(std::move(it));
        }
    });
}

namespace {
// A soft round dot, white, for particles (tinted per particle).
const Sprite* ParticleDot() {
    static Sprite dot = [] {
        Sprite s;
        s.name = "particles/dot";
        s.width = s.height = 32;
        s.pivot = {16, 16};
        s.pixelsPerUnit = 32;
        s.pixels = std::make_shared<std::vector<uint32_t>>(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                float dx = (x + 0.5f - 16) / 16, dy = (y + 0.5f - 16) / 16;
                float r = std::sqrt(dx * dx + dy * dy);
                float a = Clamp01((1 - r) * 3);
                (*s.pixels)[y * 32 + x] = PackPixel({1, 1, 1, a});
            }
        return s;
    }();
    return &dot;
}
}  // namespace

// Each live particle is a round dot of its size in world units, in its colour, fading out
// over the last half of its life.
void Renderer2D::DrawParticles(const ParticleSystem* ps) {
    Camera* cam = Camera::main();
    if (!ps || !cam) return;
    particles_.resize(static_cast<size_t>(std::max(0, ps->particleCount())));
    int n = ps->GetParticles(particles_.data(), static_cast<int>(particles_.size()));
    float ppu = cam->pixelsPerUnit();
    const Sprite* dot = ParticleDot();
    for (int i = 0; i < n; ++i) {
        const Particle& p = particles_[i];
        Vec3 sp = cam->WorldToScreenPoint(ps->WorldPosition(p));
        SpriteDraw d;
        d.sprite = dot;
        d.x = sp.x;
        d.y = screenH_ - sp.y;
        d.scaleX = d.scaleY = p.size * ppu / dot->width;
        float life = p.startLifetime > 0 ? Clamp01(p.remainingLifetime / p.startLifetime) : 1;
        d.color = p.color;
        d.color.a *= Clamp01(life * 2);
        if (d.color.a > 0 && d.scaleX > 0) DrawSprite(d);
    }
}

// The texture's pixels on the CPU (ARGB8888), read back once from the same source.
SDL_Surface* Renderer2D::SurfaceOf(const Sprite* s, SpriteTex* t) {
    if (t->surface) return t->surface;
    SDL_Surface* src = nullptr;
    if (s->pixels) {
        src = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels->data(), s->width, s->height, 32, s->width * 4,
                                                 SDL_PIXELFORMAT_RGBA8888);
    } else {
        RenderService* rs = Engine::current()->service<RenderService>();
        std::string path = (rs ? rs->sprites.artDir() + "/" : std::string()) + s->file;
        src = LoadArt(path, t->w, t->h, s->width, s->height);
    }
    if (!src) return nullptr;
    t->surface = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(src);
    return t->surface;
}

// The software surface blends tinted or faded copies through a generic path several times
// slower than plain ones; a tint that holds for a few frames is baked into its own texture.
SDL_Texture* Renderer2D::Tinted(const Item& it) {
    SpriteTex* t = it.tex;
    Uint32 key = TintKey(it.color);
    if (!bakeTints_ || key == 0xffffffffu || !it.sd.sprite) return nullptr;
    BakedTint& b = t->tinted[key];
    b.lastUsed = frame_;
    if (b.tex) return b.tex;
    b.count = b.frame + 1 == frame_ ? b.count + 1 : (b.frame == frame_ ? b.count : 1);
    b.frame = frame_;
    if (b.count < settleFrames) return nullptr;
    bool had = t->surface != nullptr;
    SDL_Surface* src = SurfaceOf(it.sd.sprite, t);
    if (!src) return nullptr;
    if (SDL_Surface* c = TintedCopy(src, key)) {
        b.tex = BlendedTexture(sdl_, c);
        SDL_FreeSurface(c);
    }
    if (!had) {  // made for this alone: masks make their own when they need it
        SDL_FreeSurface(t->surface);
        t->surface = nullptr;
    }
    // Older tints of this picture (a finished fade) go.
    for (auto i = t->tinted.begin(); i != t->tinted.end();)
        i = i->second.lastUsed + 2 < frame_ ? t->tinted.erase(i) : std::next(i);
    return b.tex;
}

// ---- masks -------------------------------------------------------------------------------------
//
// A sprite that interacts with masks is cut on the CPU: its pixels are sampled into a
// scratch buffer at screen resolution, each mask's picture is sampled at the same screen
// pixels, and what the masks hide is made transparent. Few sprites do this (tall
// characters behind blocks), so the cost stays small, and both renderers show the same cut.

namespace {

// Samples a sprite's surface (nearest texel) at a screen pixel, given how it is placed.
struct Sampler {
    const SDL_Surface* surf = nullptr;
    float x0 = 0, y0 = 0, sx = 1, sy = 1;  // screen position of texel (0,0) and screen px per texel
    bool ok = false;
    Uint32 At(float px, float py) const {
        int u = static_cast<int>(std::floor((px - x0) / sx)), v = static_cast<int>(std::floor((py - y0) / sy));
        if (u < 0 || v < 0 || u >= surf->w || v >= surf->h) return 0;
        return static_cast<const Uint32*>(surf->pixels)[v * (surf->pitch / 4) + u];
    }
};

}  // namespace

void Renderer2D::DrawMasked(const SpriteRenderer& sr, const SpriteDraw& d) {
    Camera* cam = Camera::main();
    int rank = sr.sortingLayerID();
    // The masks that act on this sprite: all of them, or those whose range holds its order.
    std::vector<const SpriteMask*> acting;
    for (const SpriteMask* m : masks_) {
        if (m->isCustomRangeActive) {
            auto key = std::make_pair(rank, sr.sortingOrder);
            auto back = std::make_pair(SortingLayers::IndexOf(m->backSortingLayerName), m->backSortingOrder);
            auto front = std::make_pair(SortingLayers::IndexOf(m->frontSortingLayerName), m->frontSortingOrder);
            if (!(back < key && key <= front)) continue;
        }
        acting.push_back(m);
    }
    bool inside = sr.maskInteraction == MaskInteraction::VisibleInsideMask;
    if (acting.empty()) {
        if (!inside) DrawSprite(d);
        return;
    }
    auto surfaceOf = [&](const Sprite* s, float scale) -> SpriteTex* {
        SpriteTex* t = TextureFor(s, s->width * scale, s->height * scale);
        return t && SurfaceOf(s, t) ? t : nullptr;
    };
    auto sampler = [&](const SpriteDraw& sd, SpriteTex* t) {
        Sampler smp;
        const Sprite* s = sd.sprite;
        float ax = std::fabs(sd.scaleX), ay = std::fabs(sd.scaleY);
        bool fx = sd.flipX != (sd.scaleX < 0), fy = sd.flipY != (sd.scaleY < 0);
        float pvx = (fx ? s->width - s->pivot.x : s->pivot.x) * ax;
        float pvy = (fy ? s->height - s->pivot.y : s->pivot.y) * ay;
        smp.surf = t->surface;
        smp.sx = (fx ? -ax : ax) * s->width / t->surface->w;
        smp.sy = (fy ? -ay : ay) * s->height / t->surface->h;
        smp.x0 = fx ? sd.x - pvx + s->width * ax : sd.x - pvx;
        smp.y0 = fy ? sd.y - pvy + s->height * ay : sd.y - pvy;
        smp.ok = ax > 0 && ay > 0;
        return smp;
    };
    SpriteTex* own = surfaceOf(d.sprite, std::max(std::fabs(d.scaleX), std::fabs(d.scaleY)));
    if (!own) return;
    Sampler me = sampler(d, own);
    if (!me.ok) return;
    std::vector<Sampler> cuts;
    for (const SpriteMask* m : acting) {
        SpriteDraw md;
        if (!PlaceSprite(*cam, *m->transform(), m->sprite, screenH_, md)) continue;
        SpriteTex* mt = surfaceOf(md.sprite, std::max(std::fabs(md.scaleX), std::fabs(md.scaleY)));
        if (!mt) continue;
        Sampler ms = sampler(md, mt);
        if (ms.ok) cuts.push_back(ms);
    }
    // The picture's box on screen, clipped to the screen.
    float ax = std::fabs(d.scaleX), ay = std::fabs(d.scaleY);
    float x0 = std::min(me.x0, me.x0 + me.sx * own->surface->w), y0 = std::min(me.y0, me.y0 + me.sy * own->surface->h);
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    int ix1 = std::min(screenW_, static_cast<int>(std::ceil(x0 + d.sprite->width * ax)));
    int iy1 = std::min(screenH_, static_cast<int>(std::ceil(y0 + d.sprite->height * ay)));
    int w = ix1 - ix0, h = iy1 - iy0;
    if (w <= 0 || h <= 0) return;
    if (!scratch_ || w > scratchW_ || h > scratchH_) {
        if (scratch_) SDL_DestroyTexture(scratch_);
        scratchW_ = std::max(w, scratchW_);
        scratchH_ = std::max(h, scratchH_);
        scratch_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratchW_, scratchH_);
        if (!scratch_) return;
        SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    }
    void* pixels = nullptr;
    int pitch = 0;
    SDL_Rect area{0, 0, w, h};
    if (SDL_LockTexture(scratch_, &area, &pixels, &pitch) != 0) return;
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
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
                if (covered != inside) c = 0;
            }
            row[x] = c;
        }
    }
    SDL_UnlockTexture(scratch_);
    Tint(scratch_, d.color);
    SDL_Rect src{0, 0, w, h};
    SDL_Rect dst{ix0, iy0, w, h};
    SDL_RenderCopy(sdl_, scratch_, &src, &dst);
}

// ---- user interface -------------------------------------------------------------------------

void Renderer2D::PrepareImage(const Image& img, Item& it) {
    it.skip = true;
    RectTransform* rt = img.rectTransform();
    if (!rt) return;
    Rect r = rt->screenRect();
    Rgba c = img.color * img.stateTint;
    if (r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    float fill = Clamp01(img.fillAmount);
    if (fill <= 0) return;
    float x = r.x, y = screenH_ - (r.y + r.height), w = r.width, h = r.height;
    const Sprite* s = img.activeSprite();
    it.color = c;
    if (!s) {
        it.kind = Item::Fill;
        it.dst = {x, y, w * fill, h};
        it.bounds = it.dst;
        it.hasBounds = true;
        it.occludes = it.solid = Byte(c.a) == 255;
        it.skip = false;
        return;
    }
    if (img.preserveAspect && s->width > 0 && s->height > 0) {
        float aspect = static_cast<float>(s->width) / s->height;
        if (w / h > aspect) {
            float nw = h * aspect;
            x += (w - nw) * 0.5f;
            w = nw;
        } else {
            float nh = w / aspect;
            y += (h - nh) * 0.5f;
            h = nh;
        }
    }
    SpriteTex* t = TextureFor(s, w, h, c);
    if (!t) return;
    if (std::fabs(t->w - w) < 1 && std::fabs(t->h - h) < 1) w = static_cast<float>(t->w), h = static_cast<float>(t->h);
    it.kind = Item::Picture;
    it.tex = t;
    it.sd.sprite = s;
    it.dst = {x, y, fill < 1 ? std::max(1.0f, std::round(t->w * fill)) * (w / t->w) : w, h};
    it.useSrc = fill < 1;
    it.src = {0, 0, std::max(1, static_cast<int>(std::lround(t->w * fill))), t->h};
    it.bounds = it.dst;
    it.hasBounds = true;
    it.mapW = w;  // the spans map over the whole picture; the crop cuts them
    it.cropRight = x + w * fill;
    it.occludes = !t->spans.empty() && Byte(c.a) == 255;
    it.skip = false;
}

_TTF_Font* Renderer2D::FontFor(int px, int outline, bool bold) {
    auto key = std::make_tuple(px, outline, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = nullptr;
    if (!fontPath_.empty() && TTF_WasInit()) {
        f = TTF_OpenFont(fontPath_.c_str(), px);
        if (f) {
            TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
            if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
            if (outline > 0) TTF_SetFontOutline(f, outline);
        }
    }
    fonts_[key] = f;
    return f;
}

Renderer2D::TextTex* Renderer2D::TextTexture(const std::string& line, int px, bool bold, int outline) {
    auto it = texts_.find(std::tie(line, px, bold, outline));
    if (it != texts_.end()) {
        it->second->lastUsed = frame_;
        return it->second->tex ? it->second.get() : nullptr;
    }
    auto t = std::make_unique<TextTex>();
    t->created = t->lastUsed = frame_;
    if (TTF_Font* f = FontFor(px, outline, bold)) {
        // White glyphs, tinted at draw time, so fades and colour changes reuse the texture.
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255})) {
            t->tex = BlendedTexture(sdl_, s);
            if (t->tex && bakeTints_ && s->format->format == SDL_PIXELFORMAT_ARGB8888 && s->w < 65536)
                t->pieces = PiecesOf(s, OpaqueSpans(s));
            t->w = s->w;
            t->h = s->h;
            SDL_FreeSurface(s);
        }
    }
    ++stats.loads;
    TextTex* raw = t.get();
    texts_[std::make_tuple(line, px, bold, outline)] = std::move(t);
    return raw->tex ? raw : nullptr;
}

// The glyphs of a line in a colour, for the software surface, which modulates colour slowly:
// drawn again in that colour when it is new or has held for a few frames. Null: tint instead.
SDL_Texture* Renderer2D::TextTinted(TextTex* t, const std::string& line, int px, bool bold, int outline, Rgba c) {
    Uint32 key = TintKey(c);
    if (!bakeTints_ || key == 0xffffffffu) return nullptr;
    BakedTint& b = t->tinted[key];
    b.lastUsed = frame_;
    if (b.tex) return b.tex;
    b.count = b.frame + 1 == frame_ ? b.count + 1 : (b.frame == frame_ ? b.count : 1);
    b.frame = frame_;
    if (b.count < settleFrames && t->created != frame_) return nullptr;
    TTF_Font* f = FontFor(px, outline, bold);
    SDL_Surface* s = f ? TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    if (!s) return nullptr;
    if (s->w == t->w && s->h == t->h)
        if (SDL_Surface* k = TintedCopy(s, key)) {
            b.tex = BlendedTexture(sdl_, k);
            SDL_FreeSurface(k);
        }
    SDL_FreeSurface(s);
    for (auto i = t->tinted.begin(); i != t->tinted.end();)
        i = i->second.lastUsed + 2 < frame_ ? t->tinted.erase(i) : std::next(i);
    return b.tex;
}

// Layout(), kept while the text is shown: measuring runs the text shaper.
const std::vector<Renderer2D::TextLine>& Renderer2D::LinesOf(const std::string& text, _TTF_Font* f, float maxWidth) {
    const void* font = f;
    auto it = layouts_.find(std::tie(text, font, maxWidth));
    if (it == layouts_.end()) it = layouts_.emplace(std::make_tuple(text, font, maxWidth), Laid{Layout(text, f, maxWidth), 0}).first;
    it->second.lastUsed = frame_;
    return it->second.lines;
}

// Splits at '\n' and wraps words that would pass maxWidth (font pixels).
std::vector<Renderer2D::TextLine> Renderer2D::Layout(const std::string& text, _TTF_Font* f, float maxWidth) {
    std::vector<TextLine> out;
    auto width = [&](const std::string& s) {
        int w = 0, h = 0;
        if (!s.empty()) TTF_SizeUTF8(f, s.c_str(), &w, &h);
        return w;
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        int pw = width(para);
        if (pw <= maxWidth || para.find(' ') == std::string::npos) {
            out.push_back({para, pw});
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string trial = line.empty() ? word : line + " " + word;
                if (!line.empty() && width(trial) > maxWidth) {
                    out.push_back({line, width(line)});
                    line = word;
                } else {
                    line = trial;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            out.push_back({line, width(line)});
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

void Renderer2D::DrawText(const Text& t) {
    RectTransform* rt = t.rectTransform();
    Canvas* cv = rt ? rt->canvas() : nullptr;
    if (!rt || t.text.empty()) return;
    Rgba c = t.color * t.stateTint;
    if (c.a <= 0) return;
    float scale = cv ? cv->scaleFactor() : 1.0f;
    int px = static_cast<int>(std::lround(t.fontSize * scale));
    if (px < 1) return;
    Vec2 k = UiScale(t);
    if (k.x == 0 || k.y == 0) return;
    k = {std::fabs(k.x), std::fabs(k.y)};
    TTF_Font* f = FontFor(px, 0, t.bold);
    if (!f) return;
    Rect r = rt->screenRect();
    int outline = t.outline ? std::max(1, static_cast<int>(std::lround(px / 18.0f))) : 0;
    const std::vector<TextLine>& lines = LinesOf(t.text, f, r.width / k.x);
    float lineH = TTF_FontLineSkip(f) * t.lineSpacing * k.y;
    float blockH = lineH * (lines.size() - 1) + TTF_FontHeight(f) * k.y;
    int a = static_cast<int>(t.alignment);
    int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float top = screenH_ - (r.y + r.height);
    float y = row == 0 ? top : (row == 1 ? top + (r.height - blockH) * 0.5f : top + r.height - blockH);
    ++stats.texts;
    for (auto& ln : lines) {
        if (!ln.text.empty()) {
            float lw = ln.width * k.x;
            float x = col == 0 ? r.x : (col == 1 ? r.x + (r.width - lw) * 0.5f : r.x + r.width - lw);
            // One copy of a line's glyphs, tinted; by its pieces when 1:1 on the software surface.
            auto copy = [&](TextTex* tt, int ol, Rgba tint, float dx, float dy) {
                SDL_Texture* tex = TextTinted(tt, ln.text, px, t.bold, ol, tint);
                if (!tex) Tint(tex = tt->tex, tint);
                SDL_FRect d{dx, dy, tt->w * k.x, tt->h * k.y};
                if (cullHidden && !tt->pieces.empty() && k.x == 1 && k.y == 1)
                    CopyPieces(sdl_, {0, 0, screenW_, screenH_}, tex, nullptr, Byte(tint.a), tt->pieces, d.x, d.y,
                               tt->w, nullptr, 0);
                else
                    SDL_RenderCopyF(sdl_, tex, nullptr, &d);
            };
            if (outline > 0) {
                if (TextTex* o = TextTexture(ln.text, px, t.bold, outline)) {
                    Rgba oc = t.outlineColor;
                    oc.a *= c.a;
                    copy(o, outline, oc, x - outline * k.x, y - outline * k.y);
                }
            }
            if (TextTex* g = TextTexture(ln.text, px, t.bold, 0)) copy(g, 0, c, x, y);
        }
        y += lineH;
    }
}

// ---- the frame ---------------------------------------------------------------------------------

void Renderer2D::Draw(Engine& e) {
    if (!sdl_) return;
    ++frame_;
    stats = {};
    screenW_ = e.screenWidth;
    screenH_ = e.screenHeight;
    if (!fontResolved_) {
        fontResolved_ = true;
        fontPath_ = FindFontFile(e.config().contentDir);
        if (fontPath_.empty()) std::cerr << "alpaca: no font found; texts are not drawn\n";
    }
    // A new scene starts a new working set; the old one's pictures go once unused for a while.
    const Scene* scene = e.activeScene();
    if (scene != lastScene_ || (scene && scene->name() != lastSceneName_)) {
        ++scene_;
        lastScene_ = scene;
        lastSceneName_ = scene ? scene->name() : std::string();
    }
    // The newest frame drawn at least idleSeconds ago: pictures last used then or before are idle.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    clock_.emplace_back(frame_, now);
    while (clock_.size() > 1 && clock_[1].second <= now - idleSeconds) {
        idleFrame_ = clock_[1].first;
        clock_.pop_front();
    }
    if (clock_.front().second <= now - idleSeconds) idleFrame_ = std::max(idleFrame_, clock_.front().first);
    SDL_RenderSetClipRect(sdl_, nullptr);
    cache_.SetFolder(!rasterCache || e.config().dataDir.empty() ? std::string() : e.config().dataDir + "/rasters");
    CollectTileJobs(false);
    if (giveBackAt_ && frame_ >= giveBackAt_) {
        // Rasterizing and dropping pictures leaves holes in the heap that the allocator keeps
        // resident; a zoom's worth of them is tens of megabytes. Once things have calmed down
        // (the graphics driver frees a texture a frame or two after it was dropped), hand them back.
        giveBackAt_ = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    Camera* cam = Camera::main();

    // Everything of the frame in drawing order: the world, then the interface. The lists
    // keep their room from frame to frame.
    // While the camera zooms, every picture in the world changes size each frame: none is
    // rasterized at a size until that size holds.
    const bool zooming = cam && lastOrthoSize_ > 0 && cam->orthographicSize != lastOrthoSize_;
    lastOrthoSize_ = cam ? cam->orthographicSize : 0;
    collect_ = true;
    bool culled = Build(e, cam, zooming);
    collect_ = false;
    if (!jobs_.empty()) {
        RunRasterJobs();
        int loads = stats.loads, hits = stats.cacheHits;
        stats = {};
        stats.loads = loads, stats.cacheHits = hits;
        culled = Build(e, cam, zooming);
    }
    DrawItems(cam, culled);
}

// The frame's items in drawing order, culled; true when the occlusion pass ran.
bool Renderer2D::Build(Engine& e, Camera* cam, bool zooming) {
    std::vector<Item>& items = items_;
    std::vector<WorldItem>& world = world_;  // custom items point into it
    items.clear();
    world.clear();
    masks_.clear();
    clipRects_.clear();
    zooming_ = zooming;
    if (cam) {
        // The engine's list of the frame, then what collectors add (particles), in one order.
        BuildDrawList(e, *cam, screenW_, screenH_, drawList_);
        masks_ = drawList_.masks;
        for (const DrawEntry& d : drawList_.world) {
            WorldItem w;
            w.layerRank = d.layerRank;
            w.order = d.order;
            w.seq = d.seq;
            w.source = d.source;
            w.entry = &d;
            world.push_back(std::move(w));
        }
        CollectParticles(e, world);
        for (auto& c : worldCollectors) c(e, world);
        std::stable_sort(world.begin(), world.end(), [](const WorldItem& a, const WorldItem& b) {
            if (a.layerRank != b.layerRank) return a.layerRank < b.layerRank;
            if (a.order != b.order) return a.order < b.order;
            return a.seq < b.seq;
        });
        items.reserve(world.size() + 64);
        for (auto& w : world) {
            Item it;
            if (w.draw) {
                it.kind = Item::Custom;
                it.custom = &w.draw;
                items.push_back(std::move(it));
                continue;
            }
            const DrawEntry* de = w.entry;
            auto* sr = de ? de->source : dynamic_cast<const SpriteRenderer*>(w.source);
            if (!sr) continue;
            SpriteDraw d;
            if (de) {
                d.sprite = de->sprite;
                d.x = de->x, d.y = de->y, d.scaleX = de->scaleX, d.scaleY = de->scaleY, d.angle = de->angle;
                d.color = de->color;
                d.flipX = de->flipX;
                d.flipY = de->flipY;
            } else {
                if (!PlaceSprite(*cam, *sr->transform(), sr->sprite, screenH_, d)) continue;
                d.color = sr->color;
                d.flipX = sr->flipX;
                d.flipY = sr->flipY;
            }
            const MaskInteraction mask = de ? de->mask : sr->maskInteraction;
            if (mask == MaskInteraction::None && TileLarge(d, items)) continue;
            bool prepared = PrepareSprite(d, it);
            standInOnly_ = false;
            if (!prepared) continue;
            if (mask != MaskInteraction::None) {
                it.kind = Item::Masked;
                it.renderer = sr;
                it.occludes = false;
            }
            items.push_back(std::move(it));
        }
    }
    zooming_ = false;
    if (UiSystem* ui = e.service<UiSystem>()) {
        for (Graphic* g : ui->DrawList()) {
            Item it;
            if (auto* img = dynamic_cast<Image*>(g)) {
                PrepareImage(*img, it);
                if (!it.skip) items.push_back(std::move(it));
            } else if (auto* t = dynamic_cast<Text*>(g)) {
                it.kind = Item::Label;
                it.text = t;
                items.push_back(std::move(it));
            }
        }
    }
    bool culled = Cull(items);
    for (Item& it : items)
        if (it.pendingTile && !it.skip && !ResolveTile(it)) it.skip = true;
    return culled;
}

void Renderer2D::DrawItems(Camera* cam, bool culled) {
    std::vector<Item>& items = items_;
    // The background; on the software surface only where nothing opaque will cover it.
    Rgba bg = cam ? cam->backgroundColor : Rgba{0, 0, 0, 1};
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
    if (culled && bakeTints_) {
        const int gw = (screenW_ + kTile - 1) / kTile, gh = (screenH_ + kTile - 1) / kTile;
        size_t at = clipRects_.size();
        Uncovered(0, 0, gw, gh, clipRects_);
        if (clipRects_.size() > at) SDL_RenderFillRects(sdl_, clipRects_.data() + at, static_cast<int>(clipRects_.size() - at));
    } else {
        SDL_RenderClear(sdl_);
    }

    bool clipped = false;
    for (const Item& it : items) {
        if (it.skip) {
            ++stats.hidden;
            continue;
        }
        if (it.kind != Item::Label) ++(it.kind == Item::Sprite || it.kind == Item::Masked ? stats.sprites : stats.graphics);
        if (it.clipCount == 0 || it.piecewise) {
            if (clipped) SDL_RenderSetClipRect(sdl_, nullptr);
            clipped = false;
            DrawItem(it);
            continue;
        }
        for (int i = it.clipAt; i < it.clipAt + it.clipCount; ++i) {
            SDL_RenderSetClipRect(sdl_, &clipRects_[i]);
            DrawItem(it);
        }
        clipped = true;
    }
    if (clipped) SDL_RenderSetClipRect(sdl_, nullptr);
    Trim();
    stats.textures = static_cast<int>(sprites_.size());
    stats.textTextures = static_cast<int>(texts_.size());
}

// Adds rectangles over the tiles in [tx0, tx1) x [ty0, ty1) that nothing covers: per row
// of tiles its uncovered runs (a single covered tile between two is bridged), and rows with
// the same runs merged. None when all is covered.
void Renderer2D::Uncovered(int tx0, int ty0, int tx1, int ty1, std::vector<SDL_Rect>& out) {
    const int gw = (screenW_ + kTile - 1) / kTile;
    std::vector<Run>& open = open_;
    std::vector<Run>& next = next_;
    open.clear();
    auto close = [&](const Run& o, int ty) {
        out.push_back({o.tx0 * kTile, o.ty0 * kTile, (o.tx1 - o.tx0) * kTile, (ty - o.ty0) * kTile});
    };
    for (int ty = ty0; ty <= ty1; ++ty) {
        next.clear();
        if (ty < ty1) {
            const uint8_t* row = covered_.data() + static_cast<size_t>(ty) * gw;
            int tx = tx0;
            while (tx < tx1) {
                while (tx < tx1 && row[tx]) ++tx;
                if (tx >= tx1) break;
                int a = tx;
                while (tx < tx1 && (!row[tx] || (tx + 1 < tx1 && !row[tx + 1] && !row[tx - 1]))) ++tx;
                int b = tx;
                // Runs carry on downwards while they keep their ends.
                size_t i = 0;
                while (i < open.size() && !(open[i].tx0 == a && open[i].tx1 == b)) ++i;
                if (i < open.size()) {
                    next.push_back(open[i]);
                    open[i].tx1 = -1;  // taken
                } else {
                    next.push_back({a, b, ty});
                }
            }
        }
        for (const Run& o : open)
            if (o.tx1 >= 0) close(o, ty);
        std::swap(open, next);
    }
}

// Front to back over a grid of tiles: an item whose box lies on tiles that opaque items
// in front of it cover entirely is skipped; one partly covered is drawn only through
// rectangles around its uncovered tiles. Then its own opaque part covers tiles for the
// items behind it. False when off, and nothing is known about what is covered.
bool Renderer2D::Cull(std::vector<Item>& items) {
    if (!cullHidden || screenW_ <= 0 || screenH_ <= 0) return false;
    const int gw = (screenW_ + kTile - 1) / kTile, gh = (screenH_ + kTile - 1) / kTile;
    covered_.assign(static_cast<size_t>(gw) * gh, 0);
    auto cell = [&](int tx, int ty) -> uint8_t& { return covered_[static_cast<size_t>(ty) * gw + tx]; };
    std::vector<Band>& bands = bands_;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->skip) continue;
        if (it->pendingTile) {
            // A tile that nothing shows is never rasterized.
            const SDL_FRect& b = it->bounds;
            int tx0 = std::max(0, static_cast<int>(b.x) / kTile), ty0 = std::max(0, static_cast<int>(b.y) / kTile);
            int tx1 = std::min(gw, (static_cast<int>(std::ceil(b.x + b.w)) + kTile - 1) / kTile);
            int ty1 = std::min(gh, (static_cast<int>(std::ceil(b.y + b.h)) + kTile - 1) / kTile);
            bool seen = false;
            for (int ty = ty0; ty < ty1 && !seen; ++ty)
                for (int tx = tx0; tx < tx1 && !seen; ++tx) seen = !cell(tx, ty);
            if (!seen || !ResolveTile(*it)) {
                it->skip = true;
                continue;
            }
        }
        // 1:1 copies on the software surface go by pieces, cut to the clips without
        // asking the renderer; so their clips may be many.
        it->piecewise = bakeTints_ && (it->kind == Item::Sprite || it->kind == Item::Picture) && it->angle == 0 &&
                        !it->flip && !it->tex->pieces.empty() &&
                        it->dst.w == static_cast<float>(it->useSrc ? it->src.w : it->tex->w) &&
                        it->dst.h == static_cast<float>(it->tex->h);
        if (it->hasBounds) {
            const SDL_FRect& b = it->bounds;
            float x0 = std::max(0.0f, b.x), y0 = std::max(0.0f, b.y);
            float x1 = std::min<float>(screenW_, b.x + b.w), y1 = std::min<float>(screenH_, b.y + b.h);
            if (x0 >= x1 || y0 >= y1) {
                it->skip = true;
                continue;
            }
            int tx0 = static_cast<int>(x0) / kTile, ty0 = static_cast<int>(y0) / kTile;
            int tx1 = std::min(gw, (static_cast<int>(std::ceil(x1)) + kTile - 1) / kTile);
            int ty1 = std::min(gh, (static_cast<int>(std::ceil(y1)) + kTile - 1) / kTile);
            it->clipAt = static_cast<int>(clipRects_.size());
            if (it->piecewise) {
                Uncovered(tx0, ty0, tx1, ty1, clipRects_);
                it->clipCount = static_cast<int>(clipRects_.size()) - it->clipAt;
                if (it->clipCount == 0) {
                    it->skip = true;
                    continue;
                }
                const SDL_Rect& c = clipRects_[it->clipAt];
                if (it->clipCount == 1 && c.x == tx0 * kTile && c.y == ty0 * kTile && c.w == (tx1 - tx0) * kTile &&
                    c.h == (ty1 - ty0) * kTile) {
                    clipRects_.pop_back();  // nothing of it is hidden
                    it->clipCount = 0;
                }
            } else {
                // Uncovered tiles, row by row, gathered into bands of rows.
                bands.clear();
                bool whole = true;
                for (int ty = ty0; ty < ty1; ++ty) {
                    int lo = -1, hi = -1;
                    for (int tx = tx0; tx < tx1; ++tx)
                        if (!cell(tx, ty)) {
                            if (lo < 0) lo = tx;
                            hi = tx;
                        }
                    if (lo < 0) {
                        whole = false;
                        continue;
                    }
                    if (lo > tx0 || hi < tx1 - 1) whole = false;
                    if (!bands.empty() && bands.back().ty1 == ty - 1) {
                        Band& bd = bands.back();
                        bd.ty1 = ty, bd.tx0 = std::min(bd.tx0, lo), bd.tx1 = std::max(bd.tx1, hi);
                    } else {
                        bands.push_back({ty, ty, lo, hi});
                    }
                }
                if (bands.empty()) {
                    it->skip = true;
                    continue;
                }
                // Clipping a scaled or turned copy would shift where its texels are sampled, so
                // only 1:1 copies are clipped; the others are drawn whole unless wholly hidden.
                bool oneToOne = it->kind == Item::Fill || it->kind == Item::Masked ||
                                ((it->kind == Item::Sprite || it->kind == Item::Picture) && it->angle == 0 &&
                                 std::fabs(it->dst.w - (it->useSrc ? it->src.w : it->tex->w)) < 0.01f &&
                                 std::fabs(it->dst.h - it->tex->h) < 0.01f);
                if (!whole && oneToOne) {
                    // Masked items do their work per draw: one rectangle for them.
                    if (it->kind == Item::Masked || bands.size() > 8) {
                        Band u = bands[0];
                        for (auto& bd : bands)
                            u = {std::min(u.ty0, bd.ty0), std::max(u.ty1, bd.ty1), std::min(u.tx0, bd.tx0),
                                 std::max(u.tx1, bd.tx1)};
                        bands.assign(1, u);
                    }
                    for (auto& bd : bands)
                        clipRects_.push_back({bd.tx0 * kTile, bd.ty0 * kTile, (bd.tx1 - bd.tx0 + 1) * kTile,
                                              (bd.ty1 - bd.ty0 + 1) * kTile});
                    it->clipCount = static_cast<int>(bands.size());
                }
            }
        }
        if (!it->occludes) continue;
        // Tiles wholly inside the opaque part, with a pixel and a half of margin: edges land
        // on rounded pixels and filtering blends the outermost texels with their neighbours.
        constexpr float m = 1.5f;
        const SDL_FRect& d = it->dst;
        int ty0 = std::max(0, static_cast<int>(std::ceil((d.y + m) / kTile)));
        int ty1 = std::min(gh, static_cast<int>(std::floor((d.y + d.h - m) / kTile)));
        if (it->solid) {
            int tx0 = std::max(0, static_cast<int>(std::ceil((d.x + m) / kTile)));
            int tx1 = std::min(gw, static_cast<int>(std::floor((d.x + d.w - m) / kTile)));
            for (int ty = ty0; ty < ty1; ++ty)
                for (int tx = tx0; tx < tx1; ++tx) cell(tx, ty) = 1;
            continue;
        }
        const SpriteTex* t = it->tex;
        int texW = t->w, texH = static_cast<int>(t->spans.size());
        if (texW <= 0 || texH <= 0) continue;
        float mapW = it->mapW > 0 ? it->mapW : d.w;
        float sx = mapW / texW, sy = d.h / texH;
        bool fx = it->flip & SDL_FLIP_HORIZONTAL, fy = it->flip & SDL_FLIP_VERTICAL;
        for (int ty = ty0; ty < ty1; ++ty) {
            // Texel rows seen by this row of tiles, and the run opaque in all of them.
            int va = static_cast<int>(std::floor((ty * kTile - m - d.y) / sy));
            int vb = static_cast<int>(std::ceil(((ty + 1) * kTile + m - d.y) / sy));
            if (fy) std::tie(va, vb) = std::make_pair(texH - vb, texH - va);
            va = std::max(va, 0), vb = std::min(vb, texH);
            int lo = 0, hi = texW;
            for (int v = va; v < vb && lo < hi; ++v) lo = std::max<int>(lo, t->spans[v].first), hi = std::min<int>(hi, t->spans[v].second);
            if (lo >= hi || va >= vb) continue;
            float xa = fx ? d.x + (texW - hi) * sx : d.x + lo * sx;
            float xb = fx ? d.x + (texW - lo) * sx : d.x + hi * sx;
            xb = std::min(xb, it->cropRight);
            int tx0 = std::max(0, static_cast<int>(std::ceil((xa + m) / kTile)));
            int tx1 = std::min(gw, static_cast<int>(std::floor((xb - m) / kTile)));
            for (int tx = tx0; tx < tx1; ++tx) cell(tx, ty) = 1;
        }
    }
    return true;
}

// Drops textures nobody drew for a while once the caches grow large.
void Renderer2D::Trim() {
    auto trim = [&](auto& cache, size_t limit) {
        if (cache.size() <= limit) return;
        for (auto it = cache.begin(); it != cache.end();)
            it = (it->second->lastUsed + 2 < frame_) ? cache.erase(it) : std::next(it);
    };
    trim(texts_, kMaxTextTextures);
    if (layouts_.size() > kMaxTextTextures)
        for (auto it = layouts_.begin(); it != layouts_.end();) it = it->second.lastUsed + 2 < frame_ ? layouts_.erase(it) : std::next(it);
    if (paths_.size() > 4 * kMaxSpriteTextures) paths_.clear();
    for (auto it = settle_.begin(); it != settle_.end();) it = it->second.frame + 2 < frame_ ? settle_.erase(it) : std::next(it);
    if (wanted_.size() > kMaxSpriteTextures)
        for (auto it = wanted_.begin(); it != wanted_.end();)
            it = it->second.lastMiss + settleFrames < frame_ ? wanted_.erase(it) : std::next(it);
    const size_t held = sprites_.size() + tiles_.size();
    // The tiles of a picture at a size it was not drawn at this frame, though it was drawn:
    // a zoom has begun, and holding on to them would double the backdrops' memory.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        const auto& [path, w, h, c, r] = it->first;
        auto group = it;
        bool used = false;
        while (it != tiles_.end() && std::get<0>(it->first) == path && std::get<1>(it->first) == w &&
               std::get<2>(it->first) == h)
            used |= it->second->lastUsed == frame_, ++it;
        auto wn = wanted_.find(path);
        if (!used && wn != wanted_.end() && wn->second.lastSeen == frame_) it = tiles_.erase(group, it);
    }
    // A picture unused for a few frames and for idleSeconds is idle; the working set (what the
    // scene has drawn at a size it rests at: poses, arrows, highlights, blocks, buttons) stays
    // for the scene's life, so that play never waits for the rasterizer.
    auto idle = [&](const SpriteTex& t) { return t.lastUsed + 2 < frame_ && t.lastUsed <= idleFrame_; };
    auto working = [&](const SpriteTex& t) { return !t.standIn && t.scene == scene_; };
    if (sprites_.size() > kMaxSpriteTextures)
        for (auto it = sprites_.begin(); it != sprites_.end();)
            it = idle(*it->second) && !working(*it->second) ? sprites_.erase(it) : std::next(it);
    // Past the budget, idle pictures outside the working set go, the longest unused first:
    // after a zoom the sizes it passed through, tiles scrolled away, screens left behind.
    size_t bytes = 0;
    for (auto& [k, t] : sprites_) bytes += t->bytes();
    for (auto& [k, t] : tiles_) bytes += t->bytes();
    const size_t budget =
        textureBudget ? textureBudget : std::max<size_t>(12u << 20, static_cast<size_t>(screenW_) * screenH_ * 4 * 2);
    if (bytes > budget) {
        std::vector<std::pair<uint64_t, SpriteTex*>> unused;
        for (auto& [k, t] : sprites_)
            if (idle(*t) && !working(*t)) unused.emplace_back(t->lastUsed, t.get());
        for (auto& [k, t] : tiles_)
            if (idle(*t)) unused.emplace_back(t->lastUsed, t.get());
        std::sort(unused.begin(), unused.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::unordered_set<const SpriteTex*> drop;
        for (auto& [used, t] : unused) {
            if (bytes <= budget) break;
            bytes -= t->bytes();
            drop.insert(t);
        }
        auto erase = [&](auto& cache) {
            for (auto it = cache.begin(); it != cache.end();) it = drop.count(it->second.get()) ? cache.erase(it) : std::next(it);
        };
        erase(sprites_);
        erase(tiles_);
    }
    if (stats.loads > 0 || sprites_.size() + tiles_.size() < held) giveBackAt_ = frame_ + 3;
    stats.textureBytes = bytes;
    stats.tiles = static_cast<int>(tiles_.size());
}

}  // namespace engine
