#include "platform/backend/texture_cache.h"
#include "platform/engine.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/render_model.h"
#include "platform/worker_pool.h"

namespace engine {

namespace {
constexpr float kSmoothRaster = 0.25f;  // raster size of smooth pictures on accelerated renderers
constexpr size_t kMaxSpriteTextures = 800;
}  // namespace

size_t SpriteTex::bytes() const {
    size_t copies = 1 + (solid != nullptr) + (surface != nullptr && !surfaceIsTexture);
    for (auto& [key, b] : tinted) copies += b.tex != nullptr;
    return static_cast<size_t>(w) * h * 4 * copies;
}

SpriteTex::~SpriteTex() {
    tinted.clear();
    if (tex) SDL_DestroyTexture(tex);
    if (solid) SDL_DestroyTexture(solid);
    if (surface) SDL_FreeSurface(surface);
}

// ---- the frame's new rasters, together ---------------------------------------------------------
//
// A frame that needs new pictures (a level's first, a new pose) is built twice: the first
// pass only notes the rasters it lacks, which then run on every worker and this thread at
// once, read from the raster cache where they were drawn before; the second pass draws.

void RasterBatch::Queue(RasterJob job) {
    ++asked_;
    for (const RasterJob& j : jobs_)
        if (j.tile == job.tile && j.w == job.w && j.h == job.h && j.col == job.col && j.row == job.row &&
            j.path == job.path)
            return;
    jobs_.push_back(std::move(job));
}

void RasterBatch::Run(RasterCache& cache, bool withPieces, long groupPixels,
                      const std::function<void(RasterJob&)>& done) {
    if (jobs_.empty()) return;
    for (RasterJob& j : jobs_) {
        j.cacheFile = cache.FileFor(j.path, j.w, j.h, j.tile, j.col, j.row);
        cache.Await(j.cacheFile);  // a worker making it ahead finishes it, or leaves it to us
    }
    auto pixels = [](const RasterJob& j) {
        return j.tile ? static_cast<long>(std::min(kArtTile, j.w - j.col * kArtTile)) *
                            std::min(kArtTile, j.h - j.row * kArtTile)
                      : static_cast<long>(j.w) * j.h;
    };
    const int n = static_cast<int>(jobs_.size());
    // Every worker and this thread get a job of each group at least.
    const int fewest = WorkerPool::Shared().size() + 1;
    for (int first = 0; first < n;) {
        int last = first;
        for (long sum = 0; last < n && (last - first < fewest || sum + pixels(jobs_[last]) <= groupPixels); ++last)
            sum += pixels(jobs_[last]);
        WorkerPool::Shared().ParallelFor(last - first, [this, first, withPieces](int i) {
            RasterJob& j = jobs_[first + i];
            j.fromCache =
                !j.cacheFile.empty() &&
                RasterCache::Read(j.cacheFile, j.tile ? std::min(kArtTile, j.w - j.col * kArtTile) : j.w,
                                  j.tile ? std::min(kArtTile, j.h - j.row * kArtTile) : j.h, withPieces, j.out);
            if (!j.fromCache)
                j.out = PrepareRaster(j.tile ? RasterizeTile(*j.pic, j.w, j.h, j.col, j.row)
                                             : LoadArt(j.path, j.w, j.h, j.nativeW, j.nativeH),
                                      withPieces);
        });
        for (int i = first; i < last; ++i) {
            done(jobs_[i]);
            jobs_[i].out = PreparedRaster{};
        }
        first = last;
    }
}

// ---- sprites ---------------------------------------------------------------------------------

// Where a sprite's art file is, made once per sprite rather than each time it is drawn.
const std::string& TextureCache::ArtPath(const Sprite* s) {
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
bool TextureCache::Settled(const std::string& path, int iw, int ih, bool have, bool large) {
    const void* const noPixels = nullptr;
    if (!have) {
        auto w = wanted_.find(path);
        if (w == wanted_.end()) w = wanted_.emplace(path, WantedSize{}).first;
        WantedSize& wn = w->second;
        if (wn.lastSeen != ctx_.frame) wn.seenBefore = wn.lastSeen, wn.lastSeen = ctx_.frame;
        if (wn.lastMiss != ctx_.frame) {
            wn.changing = wn.lastMiss != 0 && wn.lastMiss + ctx_.settleFrames >= ctx_.frame;
            wn.lastMiss = ctx_.frame;
        }
        have = !wn.changing && !ctx_.zooming && !(large && wn.seenBefore != 0 && wn.seenBefore + 1 >= ctx_.frame);
    } else if (large) {
        WantedSize& wn = wanted_[path];
        if (wn.lastSeen != ctx_.frame) wn.seenBefore = wn.lastSeen, wn.lastSeen = ctx_.frame;
    }
    if (have) return true;
    Settle& st = settle_[std::make_tuple(path, noPixels, iw, ih)];
    st.count = st.frame == ctx_.frame ? st.count : (st.frame + 1 == ctx_.frame ? st.count + 1 : 1);
    st.frame = ctx_.frame;
    // A big raster, or any in the world while the camera zooms, waits longer: the slow end
    // of a zoom passes through sizes a pixel apart.
    int hold = ctx_.settleFrames > 1 && (ctx_.zooming || static_cast<long>(iw) * ih > 512L * 512L)
                   ? std::max(ctx_.settleFrames, 12)
                   : ctx_.settleFrames;
    return st.count >= hold;
}

WantedSize* TextureCache::FindWanted(const std::string& path) {
    auto it = wanted_.find(path);
    return it == wanted_.end() ? nullptr : &it->second;
}

// The raster size of SVG art drawn at drawW x drawH while that size changes.
void TextureCache::StandInSize(const Sprite* s, float drawW, float drawH, int& tw, int& th) const {
    float k = RasterFor(std::max(drawW / s->width, drawH / s->height), s->width, s->height, LargeArea(), s->smooth);
    tw = std::max(1, static_cast<int>(std::lround(s->width * k)));
    th = std::max(1, static_cast<int>(std::lround(s->height * k)));
}

// The texture of a sprite drawn at drawW x drawH screen pixels. SVG art is rasterized at
// the drawn size once it holds (see Settled), so that the copy is 1:1 (sharp, and the
// software surface's fast path); meanwhile at its own size or a power of two from it.
// So each picture is rasterized once per size it rests at. On the software surface a tint
// other than white is baked along with the texture.
SpriteTex* TextureCache::TextureFor(const Sprite* s, float drawW, float drawH, Rgba tint) {
    if (!s || s->width <= 0 || s->height <= 0) return nullptr;
    static const std::string kNone;
    const std::string& path = s->pixels ? kNone : ArtPath(s);
    const void* const noPixels = nullptr;
    int tw = s->width, th = s->height;
    bool rested = true;  // drawn at a size it rests at, not one it passes through
    if (s->smooth && !ctx_.bakeTints) {
        // Enlarging costs an accelerated renderer nothing, and a gradient loses nothing.
        drawW *= kSmoothRaster;
        drawH *= kSmoothRaster;
    }
    if (!s->pixels && EndsWith(s->file, ".svg")) {
        int iw = static_cast<int>(std::lround(drawW)), ih = static_cast<int>(std::lround(drawH));
        bool large = static_cast<double>(drawW) * drawH > LargeArea();
        bool exact = false, native = iw == tw && ih == th && !large;
        if (!native && !ctx_.standInOnly && iw >= 1 && ih >= 1 && static_cast<long>(iw) * ih <= 4096L * 4096L)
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
            t->lastUsed = ctx_.frame;
            if (rested) t->standIn = false, t->scene = ctx_.scene;
            return t->tex ? t : nullptr;
        }
        sprites_.erase(it);
    }
    if (!s->pixels && !held_.empty())
        if (SpriteTex* t = Unpack(path, tw, th, tint)) {
            t->lastUsed = ctx_.frame;
            return t->tex ? t : nullptr;
        }
    if ((ctx_.collect || ctx_.backgroundRasters) && !s->pixels) {
        // Rasterized with the frame's other new pictures, on all workers at once; or, when
        // the frame shows the picture at another size already, beside the frames.
        RasterJob job;
        job.path = path;
        job.w = tw, job.h = th, job.nativeW = s->width, job.nativeH = s->height;
        job.tint = tint;
        job.standIn = !rested;
        job.name = s->name;
        if (ctx_.backgroundRasters)
            if (SpriteTex* shown = StandInWhileMade(path, tw, th, job)) return shown;
        if (ctx_.collect) {
            batch_.Queue(std::move(job));
            return nullptr;
        }
    }
    if (!s->pixels) ++ctx_.stats->rasterWaits;
    auto t = std::make_unique<SpriteTex>();
    t->lastUsed = ctx_.frame;
    t->standIn = !rested;
    t->scene = ctx_.scene;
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
        MakeTexture(*t, surf, tint, !s->pixels && rested);
    ++ctx_.stats->loads;
    SpriteTex* raw = t.get();
    sprites_[std::make_tuple(path, pixels, tw, th)] = std::move(t);
    return raw->tex ? raw : nullptr;
}

SpriteTex* TextureCache::Adopt(const std::string& path, int w, int h, PreparedRaster raster, Rgba tint, bool standIn,
                               uint64_t scene, const std::string& name) {
    auto t = std::make_unique<SpriteTex>();
    t->lastUsed = ctx_.frame;
    t->standIn = standIn;
    t->scene = scene;
    if (!raster.surface())
        std::cerr << "alpaca: sprite " << name << ": cannot load " << path << ": " << IMG_GetError() << "\n";
    else
        MakeTexture(*t, std::move(raster), tint, !standIn);
    ++ctx_.stats->loads;
    SpriteTex* raw = t.get();
    sprites_[std::make_tuple(path, static_cast<const void*>(nullptr), w, h)] = std::move(t);
    return raw;
}

// The raster of `path` drawn this frame or the last at the size nearest w x h, to stand in
// while a worker makes the one at w x h (queued in the frame's batch as such, also when the
// frame is being drawn: masked sprites find their sizes then); null when the frame does not
// show the picture yet, and cannot go on without waiting for it.
SpriteTex* TextureCache::StandInWhileMade(const std::string& path, int w, int h, RasterJob& job) {
    SpriteTex* best = nullptr;
    long bestApart = 0;
    for (auto it = sprites_.lower_bound(std::make_tuple(path, static_cast<const void*>(nullptr), 0, 0));
         it != sprites_.end() && std::get<0>(it->first) == path && std::get<1>(it->first) == nullptr; ++it) {
        SpriteTex* t = it->second.get();
        if (!t->tex || t->lastUsed + 1 < ctx_.frame) continue;
        const long apart = std::labs(t->fullW - w) + std::labs(t->fullH - h);
        if (!best || apart < bestApart) best = t, bestApart = apart;
    }
    if (!best) return nullptr;
    if (!InBackground(path, w, h)) {
        job.background = true;
        batch_.Queue(std::move(job));
    }
    best->lastUsed = ctx_.frame;
    ++ctx_.stats->standIns;
    return best;
}

bool TextureCache::AheadSize(const Sprite* s, float drawW, float drawH, int& w, int& h) const {
    if (!s || s->pixels || s->width <= 0 || s->height <= 0 || !EndsWith(s->file, ".svg")) return false;
    if (s->smooth && !ctx_.bakeTints) return false;  // made smaller than drawn there (see TextureFor)
    w = static_cast<int>(std::lround(drawW)), h = static_cast<int>(std::lround(drawH));
    // Large pictures go in tiles, made as they show.
    return w >= 1 && h >= 1 && static_cast<double>(drawW) * drawH <= LargeArea() &&
           static_cast<long>(w) * h <= 1024L * 1024L;
}

void TextureCache::Ahead(const Sprite* s, float drawW, float drawH, Rgba tint) {
    int w = 0, h = 0;
    if (!AheadSize(s, drawW, drawH, w, h)) return;
    const std::string& path = ArtPath(s);
    if (Has(path, w, h) || InBackground(path, w, h) || held_.count(std::make_tuple(path, w, h))) return;
    RasterJob job;
    job.path = path;
    job.w = w, job.h = h, job.nativeW = s->width, job.nativeH = s->height;
    job.tint = tint;
    job.name = s->name;
    job.background = true;
    job.packed = packAhead;
    batch_.Queue(std::move(job));
}

void TextureCache::Hold(const std::string& path, int w, int h, std::vector<uint8_t> packed, uint64_t scene) {
    if (packed.empty()) return;
    Held& held = held_[std::make_tuple(path, w, h)];
    held.packed = std::move(packed);
    held.packed.shrink_to_fit();  // packed into room for the worst case
    held.scene = scene;
}

// The texture of a picture held packed, made now (null when none is held).
SpriteTex* TextureCache::Unpack(const std::string& path, int w, int h, Rgba tint) {
    auto it = held_.find(std::make_tuple(path, w, h));
    if (it == held_.end()) return nullptr;
    PreparedRaster raster;
    const bool ok =
        RasterCache::Decode(it->second.packed.data(), it->second.packed.size(), w, h, ctx_.bakeTints, raster);
    const uint64_t scene = it->second.scene;
    held_.erase(it);
    if (!ok) return nullptr;  // drawn as if never made
    ++ctx_.stats->cacheHits;
    auto t = std::make_unique<SpriteTex>();
    t->scene = scene;
    MakeTexture(*t, std::move(raster), tint, true);
    SpriteTex* raw = t.get();
    sprites_[std::make_tuple(path, static_cast<const void*>(nullptr), w, h)] = std::move(t);
    return raw;
}

bool TextureCache::Has(const std::string& path, int w, int h) const {
    return sprites_.count(std::make_tuple(path, static_cast<const void*>(nullptr), w, h)) > 0;
}

bool TextureCache::DrawnRecently(const std::string& path) const {
    bool drawn = false;
    for (auto it = sprites_.lower_bound(std::make_tuple(path, static_cast<const void*>(nullptr), 0, 0));
         it != sprites_.end() && std::get<0>(it->first) == path; ++it)
        drawn |= it->second->tex && it->second->lastUsed + 1 >= ctx_.frame;
    return drawn;
}

// Fills a texture entry from rasterized pixels (which it frees): the texture, what it
// hides of what lies behind, and on the software surface its pieces and baked copies.
void TextureCache::MakeTexture(SpriteTex& t, SDL_Surface* raster, Rgba tint, bool trim) {
    MakeTexture(t, PrepareRaster(raster, ctx_.bakeTints), tint, trim);
}

// The part of a raster its texture keeps: all but the wholly transparent edges, with one
// transparent texel left around what shows, so that a filtered copy blends its edge with
// clear texels as it would in the whole raster. The whole raster when little would be saved.
static SDL_Rect KeptPart(PreparedRaster& raster, bool trim) {
    SDL_Surface* s = raster.surface();
    const SDL_Rect whole{0, 0, s->w, s->h};
    if (!trim) return whole;
    if (raster.shown.w < 0) raster.shown = ShownBox(s);
    const SDL_Rect& b = raster.shown;
    if (b.w <= 0 || b.h <= 0) return whole;
    const int x0 = std::max(0, b.x - 1), y0 = std::max(0, b.y - 1);
    const int x1 = std::min(s->w, b.x + b.w + 1), y1 = std::min(s->h, b.y + b.h + 1);
    const SDL_Rect part{x0, y0, x1 - x0, y1 - y0};
    if (static_cast<long>(part.w) * part.h * 8 > static_cast<long>(s->w) * s->h * 7) return whole;
    return part;
}

void TextureCache::MakeTexture(SpriteTex& t, PreparedRaster raster, Rgba tint, bool trim) {
    SDL_Surface* whole = raster.surface();
    if (!whole) return;
    const SDL_Rect part = KeptPart(raster, trim && ctx_.trimEdges);
    SDL_Surface* view = nullptr;  // the kept part, over the raster's pixels
    if (part.w != whole->w || part.h != whole->h) {
        view = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<uint8_t*>(whole->pixels) + static_cast<size_t>(part.y) * whole->pitch + part.x * 4, part.w,
            part.h, 32, whole->pitch, SDL_PIXELFORMAT_ARGB8888);
        if (view) {
            // What it hides and how it is cut, in the part's texels.
            OpaqueRuns spans(raster.spans.empty() ? 0 : part.h, {0, 0});
            for (int y = 0; y < static_cast<int>(spans.size()) && part.y + y < static_cast<int>(raster.spans.size());
                 ++y) {
                auto [a, b] = raster.spans[part.y + y];
                if (b > a)
                    spans[y] = {static_cast<uint16_t>(std::clamp(a - part.x, 0, part.w)),
                                static_cast<uint16_t>(std::clamp(b - part.x, 0, part.w))};
            }
            raster.spans = std::move(spans);
            std::vector<Piece> pieces;
            for (const Piece& p : raster.pieces) {
                SDL_Rect cut;
                if (!SDL_IntersectRect(&p.src, &part, &cut)) continue;
                pieces.push_back({{cut.x - part.x, cut.y - part.y, cut.w, cut.h}, p.opaque});
            }
            raster.pieces = std::move(pieces);
        }
    }
    SDL_Surface* surf = view ? view : whole;
    t.fullW = whole->w, t.fullH = whole->h;
    t.ox = view ? part.x : 0, t.oy = view ? part.y : 0;
    t.tex = BlendedTexture(ctx_.sdl, surf);
    if (!t.tex) {
        if (view) SDL_FreeSurface(view);
        return;
    }
    t.spans = std::move(raster.spans);
    if (ctx_.bakeTints) t.pieces = std::move(raster.pieces);
    // Drawn see-through from the start (a dimmed panel): its opaque middle is blended
    // at one alpha from a copy without the alpha channel.
    if (ctx_.bakeTints && (TintKey(tint) | 0xffu) == 0xffffffffu && Byte(tint.a) < 255 &&
        std::any_of(t.pieces.begin(), t.pieces.end(), [](const Piece& p) { return p.opaque; }))
        if (SDL_Surface* x = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_RGB888, 0)) {
            t.solid = SDL_CreateTextureFromSurface(ctx_.sdl, x);
            SDL_FreeSurface(x);
        }
    t.w = surf->w;
    t.h = surf->h;
    // The first tint it is drawn with is likely to stay: bake it while the pixels are here.
    Uint32 tk = TintKey(tint);
    if (ctx_.bakeTints && tk != 0xffffffffu && Byte(tint.a) > 0) {
        BakedTint& b = t.tinted[tk];
        b.frame = b.lastUsed = ctx_.frame;
        if (SDL_Surface* c = TintedCopy(surf, tk)) {
            b.tex = BlendedTexture(ctx_.sdl, c);
            SDL_FreeSurface(c);
        }
    }
    if (view) SDL_FreeSurface(view);
}

// The texture's pixels on the CPU (ARGB8888), read back once from the same source.
SDL_Surface* TextureCache::SurfaceOf(const Sprite* s, SpriteTex* t) {
    if (t->surface) return t->surface;
    // The software renderer's texture is such a surface already: it is read in place rather
    // than copied (or rasterized again).
    PixelView view;
    if (TexturePixels(t->tex, view) && view.w == t->w && view.h == t->h) {
        t->surface =
            SDL_CreateRGBSurfaceWithFormatFrom(view.pixels, view.w, view.h, 32, view.pitch, SDL_PIXELFORMAT_ARGB8888);
        t->surfaceIsTexture = t->surface != nullptr;
        if (t->surface) return t->surface;
    }
    SDL_Surface* src = nullptr;
    if (s->pixels) {
        src = SDL_CreateRGBSurfaceWithFormatFrom(s->pixels->data(), s->width, s->height, 32, s->width * 4,
                                                 SDL_PIXELFORMAT_RGBA8888);
    } else {
        RenderService* rs = Engine::current()->service<RenderService>();
        std::string path = (rs ? rs->sprites.artDir() + "/" : std::string()) + s->file;
        src = LoadArt(path, t->fullW, t->fullH, s->width, s->height);
        ++ctx_.stats->rasterWaits;
    }
    if (!src) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(src);
    if (argb && t->trimmed()) {  // the texture's part of it
        SDL_Rect part{t->ox, t->oy, t->w, t->h};
        t->surface = SDL_CreateRGBSurfaceWithFormat(0, t->w, t->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (t->surface) {
            SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(argb, &part, t->surface, nullptr);
        }
        SDL_FreeSurface(argb);
    } else {
        t->surface = argb;
    }
    return t->surface;
}

// The software surface blends tinted or faded copies through a generic path several times
// slower than plain ones; a tint that holds for a few frames is baked into its own texture.
SDL_Texture* TextureCache::Tinted(SpriteTex* t, const Sprite* s, Rgba c) {
    Uint32 key = TintKey(c);
    if (!ctx_.bakeTints || key == 0xffffffffu || !s) return nullptr;
    BakedTint& b = t->tinted[key];
    b.lastUsed = ctx_.frame;
    if (b.tex) return b.tex;
    b.count = b.frame + 1 == ctx_.frame ? b.count + 1 : (b.frame == ctx_.frame ? b.count : 1);
    b.frame = ctx_.frame;
    if (b.count < ctx_.settleFrames) return nullptr;
    bool had = t->surface != nullptr;
    SDL_Surface* src = SurfaceOf(s, t);
    if (!src) return nullptr;
    if (SDL_Surface* c = TintedCopy(src, key)) {
        b.tex = BlendedTexture(ctx_.sdl, c);
        SDL_FreeSurface(c);
    }
    if (!had) {  // made for this alone: masks make their own when they need it
        SDL_FreeSurface(t->surface);
        t->surface = nullptr;
        t->surfaceIsTexture = false;
    }
    // Older tints of this picture (a finished fade) go.
    for (auto i = t->tinted.begin(); i != t->tinted.end();)
        i = i->second.lastUsed + 2 < ctx_.frame ? t->tinted.erase(i) : std::next(i);
    return b.tex;
}

SDL_Texture* TextureCache::BakedFor(const SpriteTex* t, Rgba c) {
    auto b = t->tinted.find(TintKey(c));
    return b == t->tinted.end() ? nullptr : b->second.tex;
}

// ---- dropping ----------------------------------------------------------------------------------

void TextureCache::TrimBookkeeping() {
    if (paths_.size() > 4 * kMaxSpriteTextures) paths_.clear();
    for (auto it = settle_.begin(); it != settle_.end();)
        it = it->second.frame + 2 < ctx_.frame ? settle_.erase(it) : std::next(it);
    // Pictures held for a scene that is gone.
    for (auto it = held_.begin(); it != held_.end();)
        it = it->second.scene != ctx_.scene ? held_.erase(it) : std::next(it);
    if (wanted_.size() > kMaxSpriteTextures)
        for (auto it = wanted_.begin(); it != wanted_.end();)
            it = it->second.lastMiss + ctx_.settleFrames < ctx_.frame ? wanted_.erase(it) : std::next(it);
}

void TextureCache::DropIdleOverCount(uint64_t idleFrame, size_t maxCount) {
    if (sprites_.size() <= maxCount) return;
    for (auto it = sprites_.begin(); it != sprites_.end();)
        it = IsIdle(*it->second, idleFrame) && !Working(*it->second) ? sprites_.erase(it) : std::next(it);
}

void TextureCache::Idle(uint64_t idleFrame, uint64_t standInIdleFrame,
                        std::vector<std::pair<uint64_t, SpriteTex*>>& out) const {
    for (auto it = sprites_.begin(); it != sprites_.end(); ++it) {
        const SpriteTex& t = *it->second;
        // A resting size another has replaced is done with: the zoom has come to rest there.
        const bool replaced = latestSizeOnly && Working(t) && t.lastUsed + 2 < ctx_.frame && NewerSize(it);
        if (!replaced && (!IsIdle(t, t.tilesStandIn ? standInIdleFrame : idleFrame) || Working(t))) continue;
        out.emplace_back(t.lastUsed, it->second.get());
    }
}

// Whether the same picture has a resting size drawn later than this one (the sizes of a
// picture lie next to each other in the map).
bool TextureCache::NewerSize(std::map<Key, std::unique_ptr<SpriteTex>, std::less<>>::const_iterator it) const {
    const auto same = [&](auto j) {
        return std::get<0>(j->first) == std::get<0>(it->first) && std::get<1>(j->first) == std::get<1>(it->first);
    };
    const uint64_t used = it->second->lastUsed;
    for (auto j = std::next(it); j != sprites_.end() && same(j); ++j)
        if (Working(*j->second) && j->second->lastUsed > used) return true;
    for (auto j = it; j != sprites_.begin();) {
        --j;
        if (!same(j)) break;
        if (Working(*j->second) && j->second->lastUsed > used) return true;
    }
    return false;
}

void TextureCache::Drop(const std::unordered_set<const SpriteTex*>& which) {
    for (auto it = sprites_.begin(); it != sprites_.end();)
        it = which.count(it->second.get()) ? sprites_.erase(it) : std::next(it);
}

size_t TextureCache::Bytes() const {
    size_t bytes = 0;
    for (auto& [k, t] : sprites_) bytes += t->bytes();
    for (auto& [k, h] : held_) bytes += h.packed.size();
    return bytes;
}

void TextureCache::Clear() {
    sprites_.clear();
    held_.clear();
    background_.clear();
    paths_.clear();
    settle_.clear();
    wanted_.clear();
}

}  // namespace engine
