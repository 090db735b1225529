#include "platform/backend/renderer.h"
#include "platform/engine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include "platform/animation.h"
#include "platform/backend/clipped_copy.h"
#include "platform/backend/mask_painter.h"
#include "platform/backend/text_painter.h"
#include "platform/ui.h"
#include "platform/worker_pool.h"

namespace engine {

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
    const std::string* tilePath = nullptr;  // also kept once it has its texture
    int fullW = 0, fullH = 0, tileCol = 0, tileRow = 0;
    // A text redrawn in part: copied 1:1 (cut exactly), and what it draws.
    bool labelOneToOne = false;
    uint64_t textSig = 0;
};

namespace {
constexpr size_t kMaxSpriteTextures = 800;
// The most pixels of the small raster that stands in for a picture first shown during play:
// quick to draw, and sharp enough for the frames it shows.
constexpr double kStandInPixels = 32768;
// A frame that has taken less than this makes another text ahead (one takes up to 6 ms).
constexpr std::chrono::microseconds kTextsAheadTime{4000};
// How long a frame takes rasters made on the workers as textures.
constexpr std::chrono::microseconds kAdoptTime{2500};
// The work a frame aims to stay under, leaving the present and some slack within 16.7 ms; a
// frame whose drawing is expected to take most of it (the whole screen scaled, as in a zoom)
// takes in no more than kMinAdoptTime of rasters, so the new size arrives over a few frames.
constexpr std::chrono::microseconds kFrameWorkTime{11500};
constexpr std::chrono::microseconds kMinAdoptTime{300};
// Memory is handed back after a frame drawn in less than this, or once it has waited this many frames.
constexpr std::chrono::microseconds kGiveBackDrawTime{5000};
constexpr uint64_t kGiveBackWaitFrames = 60;
}  // namespace

Renderer2D::Renderer2D() {
    ctx_.stats = &stats;
    textures_ = std::make_unique<TextureCache>(ctx_, batch_);
    tiles_ = std::make_unique<TileStreamer>(ctx_, *textures_, batch_, cache_);
    text_ = std::make_unique<TextPainter>(ctx_);
    maskPainter_ = std::make_unique<MaskPainter>(ctx_, *textures_);
}

Renderer2D::~Renderer2D() { ReleaseTextures(); }

bool Renderer2D::Init(SDL_Renderer* r, std::string* error, SDL_Surface* target) {
    givenTarget_ = target;
    if (!r) {
        if (error) *error = "no SDL renderer to draw with";
        return false;
    }
    if (ctx_.sdl && ctx_.sdl != r) ReleaseTextures();
    ctx_.sdl = r;
    RedrawAll();
    SDL_RendererInfo info{};
    ctx_.bakeTints = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("text drawing is off: ") + TTF_GetError();
    }
    return true;
}

void Renderer2D::ReleaseTextures() {
    RedrawAll();
    CollectBackground(true);
    tiles_->Clear();  // waits for the workers first
    textures_->Clear();
    text_->Clear();
    maskPainter_->Clear();
}

bool Renderer2D::Warm(const Sprite* s, float drawW, float drawH) {
    if (!ctx_.sdl || !s || ctx_.collect || drawW < 1 || drawH < 1) return false;
    if (static_cast<double>(drawW) * drawH > textures_->LargeArea()) return false;
    const int before = stats.loads;
    textures_->TextureFor(s, drawW, drawH);
    return stats.loads > before;
}

void Renderer2D::Warm(const Text& t) {
    if (ctx_.sdl && !ctx_.collect) text_->Warm(t);
}

std::string Renderer2D::FindFontFile(const std::string& contentDir) { return TextPainter::FindFontFile(contentDir); }

const std::string& Renderer2D::fontPath() const { return text_->fontPath(); }

// ---- large pictures in tiles -------------------------------------------------------------------

// A large picture's tiles as items of their own (true), or false when it is drawn whole.
bool Renderer2D::PlaceTiles(const SpriteDraw& d, std::vector<Item>& items) {
    places_.clear();
    if (!tiles_->Place(d, places_)) return false;
    for (const TilePlace& p : places_) {
        Item it;
        it.kind = Item::Sprite;
        if (p.tex) {
            it.tex = p.tex;
            it.occludes = !it.tex->spans.empty() && Byte(d.color.a) == 255;
            it.tilePath = p.path;
            it.fullW = p.fullW, it.fullH = p.fullH, it.tileCol = p.col, it.tileRow = p.row;
        } else {
            it.pendingTile = true;
            it.tilePath = p.path;
            it.fullW = p.fullW, it.fullH = p.fullH, it.tileCol = p.col, it.tileRow = p.row;
        }
        it.dst = p.dst;
        it.bounds = it.dst;
        it.hasBounds = true;
        it.color = d.color;
        it.sd = d;
        it.sd.sprite = nullptr;  // the tint is not baked: that would need the whole picture
        items.push_back(std::move(it));
    }
    return true;
}

bool Renderer2D::ResolveTile(Item& it) {
    it.pendingTile = false;
    SpriteTex* t = tiles_->Tile(*it.tilePath, it.fullW, it.fullH, it.tileCol, it.tileRow);
    if (!t->tex) return false;
    it.tex = t;
    it.occludes = !t->spans.empty() && Byte(it.color.a) == 255;
    return true;
}

// The rasters the frame's first pass found missing, made together (see RasterBatch); those
// with a stand-in are handed to the workers instead. True when the frame waited for some.
bool Renderer2D::RunRasterJobs() {
    if (batch_.empty()) return false;
    std::vector<RasterJob>& jobs = batch_.jobs();
    // After a scene's first frame, a picture shown for the first time (a tap's highlight, a
    // pose the raster cache lacks) does not hold the frame up while it is drawn in full: a
    // small raster of it stands in, scaled, for the few frames a worker takes to make it at
    // its size. One the workers were asked for beforehand (made ahead) is not made twice:
    // taken in when it is made; in a scene's first frame, waited for once a worker has begun
    // it, else taken back.
    const bool standIns = backgroundRasters && sceneFrames_ > 0;
    std::vector<RasterJob> small;
    for (auto j = jobs.begin(); j != jobs.end();) {
        if (j->background || j->tile) {
            ++j;
            continue;
        }
        const double k = std::min(0.5, std::sqrt(kStandInPixels / (static_cast<double>(j->w) * j->h)));
        RasterJob quick;
        quick.path = j->path, quick.name = j->name, quick.tint = j->tint;
        quick.w = static_cast<int>(std::lround(j->w * k)), quick.h = static_cast<int>(std::lround(j->h * k));
        quick.nativeW = j->nativeW, quick.nativeH = j->nativeH;
        quick.standIn = true;
        const bool canStandIn = standIns && quick.w >= 8 && quick.h >= 8;
        auto b = background_.find(std::make_tuple(j->path, j->w, j->h));
        if (b != background_.end()) {
            int queued = BackgroundRaster::kQueued;
            const bool made = b->second.made.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!made && canStandIn) {
                small.push_back(std::move(quick));
                j = jobs.erase(j);
            } else if (!made && b->second.state->compare_exchange_strong(queued, BackgroundRaster::kLetGo)) {
                ++j;
            } else {
                stats.rasterWaits += !made;
                TakeBackground(b, true);
                j = jobs.erase(j);
            }
            continue;
        }
        if (canStandIn && !RasterCache::Exists(cache_.FileFor(j->path, j->w, j->h, false, 0, 0))) {
            j->background = true;
            small.push_back(std::move(quick));
        }
        ++j;
    }
    for (RasterJob& q : small) jobs.push_back(std::move(q));
    auto later = std::stable_partition(jobs.begin(), jobs.end(), [](const RasterJob& j) { return !j.background; });
    for (auto j = later; j != jobs.end(); ++j) {
        auto key = std::make_tuple(j->path, j->w, j->h);
        if (background_.count(key)) continue;
        BackgroundRaster& b = background_[key];
        b.job = std::move(*j);
        b.job.cacheFile = cache_.FileFor(b.job.path, b.job.w, b.job.h, false, 0, 0);
        const std::string path = b.job.path, file = b.job.cacheFile;
        const int w = b.job.w, h = b.job.h, nw = b.job.nativeW, nh = b.job.nativeH;
        const bool pieces = ctx_.bakeTints, packed = b.job.packed;
        b.state = std::make_shared<std::atomic<int>>(BackgroundRaster::kQueued);
        b.made = WorkerPool::Shared().Submit([path, file, w, h, nw, nh, pieces, packed, state = b.state] {
            MadeRaster out;
            int queued = BackgroundRaster::kQueued;
            if (!state->compare_exchange_strong(queued, BackgroundRaster::kMaking)) return out;
            out.fromCache = !file.empty() && RasterCache::Read(file, w, h, pieces, out.raster);
            if (!out.fromCache) out.raster = PrepareRaster(LoadArt(path, w, h, nw, nh), pieces);
            if (packed && out.raster.surface()) {
                out.packed = RasterCache::Encode(out.raster);
                if (!out.packed.empty()) out.raster = PreparedRaster{};
            }
            return out;
        });
        textures_->Background(b.job.path, w, h);
        ++stats.backgroundRasters;
    }
    jobs.erase(later, jobs.end());
    if (batch_.empty()) return false;
    stats.rasterWaits += static_cast<int>(jobs.size());
    const long screen = std::max(1L << 20, static_cast<long>(ctx_.screenW) * ctx_.screenH);
    batch_.Run(cache_, ctx_.bakeTints, screen, [this](RasterJob& j) {
        if (j.out.surface() && !j.fromCache && !j.cacheFile.empty()) cache_.Write(j.cacheFile, j.out);
        stats.cacheHits += j.fromCache;
        if (j.tile)
            tiles_->Adopt(j);
        else
            textures_->Adopt(j.path, j.w, j.h, std::move(j.out), j.tint, j.standIn, ctx_.scene, j.name);
    });
    batch_.Clear();
    return true;
}

// Rasters made on the workers become textures (`wait`: waits for all of them, and drops them).
// Making a texture takes this thread a while too: a zoom's end brings a dozen at once, so a
// frame takes them for a few milliseconds at most and leaves the rest to the next ones.
void Renderer2D::CollectBackground(bool wait, std::chrono::steady_clock::time_point until) {
    if (wait) WorkerPool::Shared().RunQueued();  // a pool without threads: nobody else runs them
    if (until == std::chrono::steady_clock::time_point{})
        until = std::chrono::steady_clock::now() + std::chrono::microseconds(2500);
    for (auto it = background_.begin(); it != background_.end();) {
        BackgroundRaster& b = it->second;
        if (!wait && (b.made.wait_for(std::chrono::seconds(0)) == std::future_status::timeout ||
                      std::chrono::steady_clock::now() > until)) {
            ++it;
            continue;
        }
        it = TakeBackground(it, !wait);
    }
}

// A raster made on a worker, waited for if need be, becomes a texture (`adopt`) unless the
// frame took the job back and made it itself; a picture made ahead to be held packed is held.
Renderer2D::BackgroundMap::iterator Renderer2D::TakeBackground(BackgroundMap::iterator it, bool adopt) {
    BackgroundRaster& b = it->second;
    MadeRaster made = b.made.get();
    if (b.state->load() != BackgroundRaster::kLetGo) {
        const bool write = !made.fromCache && !b.job.cacheFile.empty();
        if (made.raster.surface() && write) cache_.Write(b.job.cacheFile, made.raster);
        if (!made.packed.empty() && write) cache_.WritePacked(b.job.cacheFile, made.packed);
        stats.cacheHits += made.fromCache;
        if (adopt && !made.packed.empty()) {
            textures_->Hold(b.job.path, b.job.w, b.job.h, std::move(made.packed), ctx_.scene);
            giveBackAt_ = ctx_.frame + 3;  // the raster was made and freed on a worker
        } else if (adopt) {
            textures_->Adopt(b.job.path, b.job.w, b.job.h, std::move(made.raster), b.job.tint, b.job.standIn,
                             b.job.standIn ? 0 : ctx_.scene, b.job.name);
        }
    }
    textures_->BackgroundDone(b.job.path, b.job.w, b.job.h);
    return background_.erase(it);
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
    if (b.x > ctx_.screenW || b.y > ctx_.screenH || b.x + b.w < 0 || b.y + b.h < 0)
        return false;  // off-screen costs nothing
    const int asked = batch_.asked();
    it.tex = textures_->TextureFor(s, w, h, d.color);
    if (!it.tex) {
        if (batch_.asked() > asked) NotePending(it.dst);
        return false;
    }
    if (std::fabs(it.tex->fullW - w) < 1 && std::fabs(it.tex->fullH - h) < 1) {
        // Whole pixels for a 1:1 copy; the pivot keeps its place.
        it.dst.w = static_cast<float>(it.tex->fullW);
        it.dst.h = static_cast<float>(it.tex->fullH);
    }
    if (it.tex->trimmed()) {
        PlacePart(*it.tex, it.dst, &it.centre, fx, fy, ctx_.bakeTints && d.angle == 0);
        if (d.angle == 0) it.bounds = it.dst;
    }
    it.color = d.color;
    it.sd = d;
    it.kind = Item::Sprite;
    it.occludes = !it.tex->spans.empty() && Byte(d.color.a) == 255 && d.angle == 0;
    return true;
}

// Where the part of a picture its texture keeps goes (see SpriteTex::trimmed), given where
// the whole picture goes, mirrored as drawn; the centre of turning, relative to it, keeps its
// place. `truncated`: a 1:1 copy at the whole pixels the software surface truncates it to.
void PlacePart(const SpriteTex& t, SDL_FRect& dst, SDL_FPoint* centre, bool flipX, bool flipY, bool truncated) {
    const int ox = flipX ? t.fullW - t.ox - t.w : t.ox, oy = flipY ? t.fullH - t.oy - t.h : t.oy;
    SDL_FRect part;
    if (truncated && dst.w == static_cast<float>(t.fullW) && dst.h == static_cast<float>(t.fullH)) {
        part = {static_cast<float>(static_cast<int>(dst.x) + ox), static_cast<float>(static_cast<int>(dst.y) + oy),
                static_cast<float>(t.w), static_cast<float>(t.h)};
    } else if (truncated) {
        // Scaled on the software surface, over the whole pixels the whole copy would cover.
        const float x = static_cast<float>(static_cast<int>(dst.x)), y = static_cast<float>(static_cast<int>(dst.y));
        const float sx = static_cast<float>(static_cast<int>(dst.w)) / t.fullW;
        const float sy = static_cast<float>(static_cast<int>(dst.h)) / t.fullH;
        part = {x + ox * sx, y + oy * sy, t.w * sx, t.h * sy};
    } else {
        const float sx = dst.w / t.fullW, sy = dst.h / t.fullH;
        part = {dst.x + ox * sx, dst.y + oy * sy, t.w * sx, t.h * sy};
    }
    if (centre) centre->x -= part.x - dst.x, centre->y -= part.y - dst.y;
    dst = part;
}

void Renderer2D::NotePending(const SDL_FRect& box) { pendingArt_.emplace_back(items_.size(), box); }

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
            const bool modulated = !tex && (TintKey(it.color) | 0xffu) != 0xffffffffu;
            const Rgba mod = tex ? Rgba::white() : it.color;
            if (!tex) Tint(tex = it.tex->tex, it.color);
            PixelView px;
            if (it.piecewise)
                CopyPieces(ctx_.sdl, {0, 0, ctx_.screenW, ctx_.screenH}, tex, SolidFor(it), Byte(it.color.a),
                           it.tex->pieces, it.dst.x, it.dst.y, it.tex->w, clipRects_.data() + it.clipAt, it.clipCount,
                           &target_, DirectPixels(tex, modulated, px));
            else if (it.angle == 0 && !it.flip) {
                const SDL_Rect whole{0, 0, it.tex->w, it.tex->h};
                if (!CopyDirect(tex, whole, it.dst, mod) && !CopyClipped(tex, whole, it.dst))
                    SDL_RenderCopyF(ctx_.sdl, tex, nullptr, &it.dst);
            } else
                SDL_RenderCopyExF(ctx_.sdl, tex, nullptr, &it.dst, it.angle, &it.centre,
                                  static_cast<SDL_RendererFlip>(it.flip));
            break;
        }
        case Item::Masked:
            if (!maskPainter_->Draw(*it.renderer, it.sd, masks_)) DrawSprite(it.sd);
            break;
        case Item::Picture: {
            SDL_Texture* tex = Tinted(it);
            const bool modulated = !tex && (TintKey(it.color) | 0xffu) != 0xffffffffu;
            const Rgba mod = tex ? Rgba::white() : it.color;
            if (!tex) Tint(tex = it.tex->tex, it.color);
            PixelView px;
            const SDL_Rect from = it.useSrc ? it.src : SDL_Rect{0, 0, it.tex->w, it.tex->h};
            if (it.piecewise)
                CopyPieces(ctx_.sdl, {0, 0, ctx_.screenW, ctx_.screenH}, tex, SolidFor(it), Byte(it.color.a),
                           it.tex->pieces, it.dst.x, it.dst.y, it.useSrc ? it.src.w : it.tex->w,
                           clipRects_.data() + it.clipAt, it.clipCount, &target_, DirectPixels(tex, modulated, px));
            else if (!CopyDirect(tex, from, it.dst, mod) && !CopyClipped(tex, from, it.dst))
                SDL_RenderCopyF(ctx_.sdl, tex, it.useSrc ? &it.src : nullptr, &it.dst);
            break;
        }
        case Item::Fill: FillRect(it.dst.x, it.dst.y, it.dst.w, it.dst.h, it.color); break;
        case Item::Label: DrawText(*it.text); break;
        case Item::Custom: (*it.custom)(*this); break;
    }
}

// A scaled copy across the screen's edge on the software surface, drawn as the pieces that
// lie on screen (see ClipScaledCopy). False when the copy is left as it is.
bool Renderer2D::CopyClipped(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst) {
    if (!ctx_.bakeTints || !clipScaledCopies) return false;
    const int dx = static_cast<int>(dst.x), dy = static_cast<int>(dst.y);
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    if (dw == src.w && dh == src.h) return false;  // 1:1 copies are clipped by the blit itself
    if (dx >= 0 && dy >= 0 && dx + dw <= ctx_.screenW && dy + dh <= ctx_.screenH) return false;
    CopyPiece pieces[9];
    int n = ClipScaledCopy(src, dst, ctx_.screenW, ctx_.screenH, pieces);
    ++stats.cutCopies;
    for (int i = 0; i < n; ++i) SDL_RenderCopy(ctx_.sdl, tex, &pieces[i].src, &pieces[i].dst);
    return true;
}

// The software target's pixels, if this frame can draw into them: a software renderer
// drawing on a window's surface or on the one it was given, whole and unscaled, in the
// 32-bit XRGB layout the art's ARGB matches.
bool Renderer2D::FindTarget() {
    target_ = {};
    if (!directCopies || !ctx_.bakeTints || SDL_GetRenderTarget(ctx_.sdl)) return false;
    SDL_Surface* s = givenTarget_;
    if (!s)
        if (SDL_Window* w = SDL_RenderGetWindow(ctx_.sdl)) s = SDL_GetWindowSurface(w);
    if (!s || SDL_MUSTLOCK(s) || s->w != ctx_.screenW || s->h != ctx_.screenH) return false;
    const Uint32 f = s->format->format;
    if (f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888) return false;
    SDL_Rect view;
    SDL_RenderGetViewport(ctx_.sdl, &view);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(ctx_.sdl, &sx, &sy);
    if (view.x != 0 || view.y != 0 || view.w != s->w || view.h != s->h || sx != 1 || sy != 1) return false;
    target_ = {static_cast<uint32_t*>(s->pixels), s->pitch, s->w, s->h};
    return true;
}

// The pixels of a texture for copying its opaque pieces directly (null: SDL copies them),
// after what SDL has queued is drawn. Not for a colour-modulated texture.
const PixelView* Renderer2D::DirectPixels(SDL_Texture* tex, bool modulated, PixelView& out) {
    if (!direct_ || modulated || !TexturePixels(tex, out)) return nullptr;
    SDL_RenderFlush(ctx_.sdl);
    return &out;
}

// Whether an item is a scaled copy made straight into the target: each pixel is the same
// whatever the clip, so it is clipped like a 1:1 copy.
bool Renderer2D::ScaledDirectly(const Item& it) const {
    if (!direct_ || !clipScaledCopies || !it.tex || !it.tex->tex || it.angle != 0 || it.flip || it.piecewise)
        return false;
    if (it.kind != Item::Sprite && it.kind != Item::Picture) return false;
    const int w = it.useSrc ? it.src.w : it.tex->w;
    if (static_cast<int>(it.dst.w) == w && static_cast<int>(it.dst.h) == it.tex->h) return false;
    int access = 0;
    return SDL_QueryTexture(it.tex->tex, nullptr, &access, nullptr, nullptr) == 0 &&
           access == SDL_TEXTUREACCESS_STREAMING;
}

// A scaled copy made straight into the target (see ScaledBlend), in the clip in force. False
// when SDL is to make it.
bool Renderer2D::CopyDirect(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst, Rgba mod) {
    if (!direct_ || !clipScaledCopies) return false;
    const int dx = static_cast<int>(dst.x), dy = static_cast<int>(dst.y);
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    if (dw == src.w && dh == src.h) return false;  // 1:1: SDL's blit is fast
    PixelView from;
    if (!TexturePixels(tex, from)) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    if (SDL_GetTextureBlendMode(tex, &mode) != 0 || mode != SDL_BLENDMODE_BLEND) return false;
    SDL_RenderFlush(ctx_.sdl);
    if (dx < 0 || dy < 0 || dx + dw > ctx_.screenW || dy + dh > ctx_.screenH) ++stats.cutCopies;
    ScaledBlend(from, src, target_, SDL_Rect{dx, dy, dw, dh}, clip_, TintKey(mod) >> 8, Byte(mod.a));
    return true;
}

void Renderer2D::FillRect(float x, float y, float w, float h, Rgba c) {
    if (c.a <= 0 || w <= 0 || h <= 0) return;
    if (direct_ && Byte(c.a) < 255) {
        // SDL blends a fill through a generic path pixel by pixel (a whole screen's dimming
        // costs a frame's budget); made straight into the target, as SDL places the rectangle.
        SDL_RenderFlush(ctx_.sdl);
        const SDL_Rect r{static_cast<int>(x), static_cast<int>(y), std::max(static_cast<int>(w), 1),
                         std::max(static_cast<int>(h), 1)};
        BlendFill(target_, r, clip_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
        return;
    }
    // Opaque fills come out the same unblended, and the software surface then just stores.
    SDL_SetRenderDrawBlendMode(ctx_.sdl, Byte(c.a) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(ctx_.sdl, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(ctx_.sdl, &r);
}

// Where a sprite renderer's picture goes on the screen this frame.
bool PlaceSprite(const Camera& cam, const Transform& tr, const Sprite* s, int screenH, SpriteDraw& d) {
    DrawEntry e;
    if (!PlaceOnScreen(cam, tr, s, screenH, e)) return false;
    d.sprite = s;
    d.x = e.x, d.y = e.y, d.scaleX = e.scaleX, d.scaleY = e.scaleY, d.angle = e.angle;
    return true;
}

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
        d.y = ctx_.screenH - sp.y;
        d.scaleX = d.scaleY = p.size * ppu / dot->width;
        float life = p.startLifetime > 0 ? Clamp01(p.remainingLifetime / p.startLifetime) : 1;
        d.color = p.color;
        d.color.a *= Clamp01(life * 2);
        if (d.color.a > 0 && d.scaleX > 0) DrawSprite(d);
    }
}

// The software surface blends tinted or faded copies through a generic path several times
// slower than plain ones; a tint that holds for a few frames is baked into its own texture.
SDL_Texture* Renderer2D::Tinted(const Item& it) { return textures_->Tinted(it.tex, it.sd.sprite, it.color); }

// Once a scene has drawn its first frames, the pictures it may show next are made on the
// workers at the sizes they lie at, so that showing one does not hold a frame up. The sprites'
// poses first, those an animation reaches soonest from where it is first: a level has dozens,
// and as many rasters held ahead would cost more memory than they are worth, so they go to the
// raster cache only (where there is one), and the frame that first shows a pose reads it back
// instead of drawing it. Then the interface pictures, shown or hidden (a tap's highlight, the
// panel of a won level), which join the scene's working set; then its texts.
void Renderer2D::MakeAhead(Engine& e) {
    Camera* cam = Camera::main();
    RenderService* rs = e.service<RenderService>();
    AnimationService* library = e.service<AnimationService>();
    std::vector<GameObject*> animated;
    e.ForEachObject([&](GameObject* go) {
        if (go->GetComponent<Animator>()) animated.push_back(go);
    });
    // (steps from the state it is in, frame within its state, renderer, sprite)
    std::vector<std::tuple<int, size_t, const SpriteRenderer*, const Sprite*>> poses;
    auto collect = [&](GameObject* go, const AnimatorController& c, const std::string& now) {
        auto* sr = go ? go->GetComponent<SpriteRenderer>() : nullptr;
        if (!sr) return;
        std::map<std::string, int> steps{{now.empty() ? c.defaultState : now, 0}};
        for (std::vector<std::string> ring{steps.begin()->first}; !ring.empty();) {
            std::vector<std::string> next;
            for (const std::string& from : ring)
                for (const AnimTransition& t : c.transitions)
                    if ((t.from.empty() || t.from == from) && steps.emplace(t.to, steps[from] + 1).second)
                        next.push_back(t.to);
            ring.swap(next);
        }
        for (const AnimState& st : c.states) {
            auto found = steps.find(st.name);
            const int far = found == steps.end() ? 1 << 20 : found->second;
            for (size_t i = 0; i < st.frames.size(); ++i)
                if (const Sprite* sp = st.frames[i].empty() ? nullptr : rs->sprites.Find(st.frames[i]))
                    poses.emplace_back(far, i, sr, sp);
        }
    };
    for (GameObject* go : animated)
        for (Animator* a : go->GetComponents<Animator>()) {
            if (!cam || !rs) break;
            // An animator on an object that was never active has not read its controller yet.
            const AnimatorController* c = a->controllerData();
            if (!c && library && !a->controller.empty()) c = library->Find(a->controller, nullptr);
            if (!c) continue;
            collect(go, *c, a->currentStateName());
            for (const AnimatorController& layer : c->layers)
                if (Transform* t = go->transform()->Find(layer.target)) collect(t->gameObject(), layer, std::string());
        }
    std::stable_sort(poses.begin(), poses.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (const auto& [far, frame, sr, sp] : poses) {
        DrawEntry d;
        if (PlaceOnScreen(*cam, *sr->transform(), sp, ctx_.screenH, d))
            PoseAhead(sp, sp->width * std::fabs(d.scaleX), sp->height * std::fabs(d.scaleY), sr->color);
    }
    e.ForEachObject([&](GameObject* go) {
        for (Image* img : go->GetComponents<Image>()) {
            float x = 0, y = 0, w = 0, h = 0;
            if (img->activeSprite() && ImageBox(*img, x, y, w, h))
                textures_->Ahead(img->activeSprite(), w, h, img->color * img->stateTint);
        }
    });
    RunRasterJobs();
    // Texts are laid out and rendered on this thread: a few at the end of each frame (see Draw).
    textsAhead_.clear();
    e.ForEachObject([&](GameObject* go) {
        for (Text* t : go->GetComponents<Text>()) textsAhead_.emplace_back(t);
    });
    std::reverse(textsAhead_.begin(), textsAhead_.end());
}

// A pose made ahead: into the raster cache on a worker, else (no cache) into the working set.
void Renderer2D::PoseAhead(const Sprite* s, float w, float h, Rgba tint) {
    if (!cache_.keeps()) {
        textures_->Ahead(s, w, h, tint);
        return;
    }
    int iw = 0, ih = 0;
    if (!textures_->AheadSize(s, w, h, iw, ih)) return;
    const std::string path = textures_->ArtPath(s);
    if (textures_->Has(path, iw, ih) || textures_->InBackground(path, iw, ih)) return;
    const int nw = s->width, nh = s->height;
    const bool pieces = ctx_.bakeTints;
    cache_.MakeAhead(cache_.FileFor(path, iw, ih, false, 0, 0),
                     [path, iw, ih, nw, nh, pieces] { return PrepareRaster(LoadArt(path, iw, ih, nw, nh), pieces); });
}

// ---- user interface -------------------------------------------------------------------------

// Where an image's picture lies on the screen, in SDL pixels, kept to its aspect if it asks;
// false when its rectangle is empty.
bool Renderer2D::ImageBox(const Image& img, float& x, float& y, float& w, float& h) const {
    RectTransform* rt = img.rectTransform();
    if (!rt) return false;
    Rect r = rt->screenRect();
    if (r.width <= 0 || r.height <= 0) return false;
    x = r.x, y = ctx_.screenH - (r.y + r.height), w = r.width, h = r.height;
    if (const Sprite* s = img.activeSprite(); s && img.preserveAspect) FitToAspect(*s, x, y, w, h);
    return true;
}

void FitToAspect(const Sprite& s, float& x, float& y, float& w, float& h) {
    if (s.width <= 0 || s.height <= 0 || w <= 0 || h <= 0) return;
    float aspect = static_cast<float>(s.width) / s.height;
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

void Renderer2D::PrepareImage(const Image& img, Item& it) {
    it.skip = true;
    Rgba c = img.color * img.stateTint;
    float fill = Clamp01(img.fillAmount);
    float x = 0, y = 0, w = 0, h = 0;
    if (c.a <= 0 || fill <= 0 || !ImageBox(img, x, y, w, h)) return;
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
    const int asked = batch_.asked();
    SpriteTex* t = textures_->TextureFor(s, w, h, c);
    if (!t) {
        if (batch_.asked() > asked) NotePending({x, y, w, h});
        return;
    }
    if (std::fabs(t->fullW - w) < 1 && std::fabs(t->fullH - h) < 1)
        w = static_cast<float>(t->fullW), h = static_cast<float>(t->fullH);
    it.kind = Item::Picture;
    it.tex = t;
    it.sd.sprite = s;
    // The texels shown, of the whole raster and then of the texture's part of it.
    const int shownW = std::max(1, static_cast<int>(std::lround(t->fullW * fill)));
    SDL_FRect part{x, y, w, h};
    if (t->trimmed()) PlacePart(*t, part, nullptr, false, false, ctx_.bakeTints);
    const int texW = std::min(t->w, shownW - t->ox);
    if (texW <= 0) return;  // filled only as far as its clear edge
    it.dst = {part.x, part.y, texW == t->w ? part.w : texW * (part.w / t->w), part.h};
    it.useSrc = texW < t->w;
    it.src = {0, 0, texW, t->h};
    it.bounds = it.dst;
    it.hasBounds = true;
    it.mapW = part.w;  // the spans map over the whole texture; the crop cuts them
    it.cropRight = x + w * fill;
    it.occludes = !t->spans.empty() && Byte(c.a) == 255;
    it.skip = false;
}

void Renderer2D::DrawText(const Text& t) { text_->Draw(t); }

// ---- the frame ---------------------------------------------------------------------------------

void Renderer2D::Draw(Engine& e) {
    if (!ctx_.sdl) return;
    const auto drawStart = std::chrono::steady_clock::now();
    ++ctx_.frame;
    stats = {};
    ctx_.screenW = e.screenWidth;
    ctx_.screenH = e.screenHeight;
    ctx_.settleFrames = settleFrames;
    ctx_.cullHidden = cullHidden;
    ctx_.tileLargePictures = tileLargePictures;
    ctx_.asyncTiles = asyncTiles;
    ctx_.trimEdges = trimEdges;
    textures_->packAhead = packMadeAhead;
    textures_->latestSizeOnly = latestSizeOnly;
    text_->ResolveFont(e.config().contentDir);
    // A new scene starts a new working set; the old one's pictures go once unused for a while.
    const Scene* scene = e.activeScene();
    if (scene != lastScene_ || (scene && scene->name() != lastSceneName_)) {
        ++ctx_.scene;
        lastScene_ = scene;
        lastSceneName_ = scene ? scene->name() : std::string();
        sceneFrames_ = 0;
    }
    // The newest frame drawn at least idleSeconds ago: pictures last used then or before are idle.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    clock_.emplace_back(ctx_.frame, now);
    while (clock_.size() > 1 && clock_[1].second <= now - idleSeconds) {
        idleFrame_ = clock_[1].first;
        clock_.pop_front();
    }
    if (clock_.front().second <= now - idleSeconds) idleFrame_ = std::max(idleFrame_, clock_.front().first);
    // Large pictures' stand-ins are idle sooner (see Trim).
    const double standInIdle = std::min(idleSeconds, kStandInIdleSeconds);
    for (auto c = clock_.rbegin(); c != clock_.rend(); ++c)
        if (c->second <= now - standInIdle) {
            standInIdleFrame_ = std::max(standInIdleFrame_, c->first);
            break;
        }
    SDL_RenderSetClipRect(ctx_.sdl, nullptr);
    clip_ = {0, 0, ctx_.screenW, ctx_.screenH};
    direct_ = FindTarget();
    cache_.SetFolder(!rasterCache || e.config().dataDir.empty() ? std::string() : e.config().dataDir + "/rasters");
    // Rasters the workers have made become textures for a few milliseconds a frame, all kinds
    // together: the rest wait for the next frames, their stand-ins showing meanwhile.
    // The last frame's drawing stands for this one's: after a whole-screen redraw, another follows.
    const auto adoptTime = std::clamp(kFrameWorkTime - lastDrawTime_, kMinAdoptTime, kAdoptTime);
    const auto adoptUntil = drawStart + adoptTime;
    tiles_->Collect(false, adoptUntil);
    ctx_.backgroundRasters = backgroundRasters;
    CollectBackground(false, adoptUntil);
    const auto drawingStart = std::chrono::steady_clock::now();
    // Handing memory back takes a few milliseconds: not in a frame that follows a long drawing
    // (the end of a zoom, when the whole screen is drawn again), unless it has waited long.
    if (giveBackAt_ && ctx_.frame >= giveBackAt_ &&
        (lastDrawTime_ < kGiveBackDrawTime || ctx_.frame >= giveBackAt_ + kGiveBackWaitFrames)) {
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
    // The pictures the frame lacks are made in rounds, front first: a tile of a backdrop that
    // the pictures being made in front of it may hide waits for them to show what they hide.
    // A level's first frame so makes only the tiles it shows.
    ctx_.collect = true;
    bool culled = false;
    for (int round = 0;; ++round) {
        deferTiles_ = round + 1 < kMaxRounds;
        if (round > 0) {  // the counts of the frame drawn, with what all rounds made
            RenderStats made = stats;
            stats = {};
            stats.loads = made.loads, stats.cacheHits = made.cacheHits, stats.rasterRounds = made.rasterRounds;
            stats.rasterWaits = made.rasterWaits, stats.backgroundRasters = made.backgroundRasters;
        }
        culled = Build(e, cam, zooming);
        if (batch_.empty() && !deferred_) break;
        // Only rasters handed to the workers: the frame has all it draws.
        if (!RunRasterJobs() && !deferred_) break;
        ++stats.rasterRounds;
    }
    ctx_.collect = false;
    deferTiles_ = false;
    DrawItems(cam, culled);
    lastDrawTime_ =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - drawingStart);
    if (backgroundRasters && ++sceneFrames_ == 2) MakeAhead(e);
    // Pictures first wanted while drawing (masked sprites) and those made ahead go to the workers.
    RunRasterJobs();
    // The scene's texts, hidden ones too (a won level's panel), made ahead while the frame has
    // time to spare: a font opened at each size the texts fit at, their lines rendered.
    while (!textsAhead_.empty() && std::chrono::steady_clock::now() - drawStart < kTextsAheadTime) {
        Text* t = textsAhead_.back().get();
        textsAhead_.pop_back();
        if (t && lastScene_ == e.activeScene()) text_->Warm(*t);
    }
}

// The frame's items in drawing order, culled; true when the occlusion pass ran.
bool Renderer2D::Build(Engine& e, Camera* cam, bool zooming) {
    // Only what changed is drawn again on a software target that keeps its pixels.
    partial_ = partialRedraw && ctx_.bakeTints && cullHidden && ctx_.screenW > 0 && ctx_.screenH > 0;
    std::vector<Item>& items = items_;
    std::vector<WorldItem>& world = world_;  // custom items point into it
    items.clear();
    world.clear();
    masks_.clear();
    clipRects_.clear();
    pendingArt_.clear();
    deferred_ = false;
    ctx_.zooming = zooming;
    if (cam) {
        // The engine's list of the frame, then what collectors add (particles), in one order.
        BuildDrawList(e, *cam, ctx_.screenW, ctx_.screenH, drawList_);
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
                if (!PlaceSprite(*cam, *sr->transform(), sr->sprite, ctx_.screenH, d)) continue;
                d.color = sr->color;
                d.flipX = sr->flipX;
                d.flipY = sr->flipY;
            }
            const MaskInteraction mask = de ? de->mask : sr->maskInteraction;
            if (mask == MaskInteraction::None && PlaceTiles(d, items)) continue;
            bool prepared = PrepareSprite(d, it);
            ctx_.standInOnly = false;
            if (!prepared) continue;
            if (mask != MaskInteraction::None) {
                it.kind = Item::Masked;
                it.renderer = sr;
                it.occludes = false;
            }
            items.push_back(std::move(it));
        }
    }
    ctx_.zooming = false;
    if (UiSystem* ui = e.service<UiSystem>()) {
        for (Graphic* g : ui->DrawList()) {
            Item it;
            if (auto* img = dynamic_cast<Image*>(g)) {
                PrepareImage(*img, it);
                if (!it.skip) items.push_back(std::move(it));
            } else if (auto* t = dynamic_cast<Text*>(g)) {
                it.kind = Item::Label;
                it.text = t;
                if (partial_) {
                    // Redrawn in part, a text is cut to what changed like any picture.
                    TextPainter::TextBox tb;
                    if (!text_->Measure(*t, tb)) continue;
                    it.bounds = tb.box;
                    it.hasBounds = true;
                    it.labelOneToOne = tb.oneToOne;
                    it.textSig = tb.signature;
                }
                items.push_back(std::move(it));
            }
        }
    }
    // A tint is baked once it has held for a few frames, and a baked copy blends its edges a
    // little apart from a tinted one. Counted here for every item, drawn or not, a picture left
    // as the last frame drew it bakes at the frame a whole frame's would, and its signature
    // tells the change.
    for (Item& it : items) {
        if (it.skip) continue;
        if ((it.kind == Item::Sprite || it.kind == Item::Picture) && it.tex)
            Tinted(it);
        else if (it.kind == Item::Label && it.text)
            it.textSig ^= text_->SettleTints(*it.text) * 0x9e3779b97f4a7c15ull;
    }
    if (partial_) KeepUnchanged(items, cam);
    bool culled = Cull(items);
    for (Item& it : items)
        if (it.pendingTile && !it.skip && !ResolveTile(it)) it.skip = true;
    return culled;
}

void Renderer2D::DrawItems(Camera* cam, bool culled) {
    std::vector<Item>& items = items_;
    // What this frame drew is what the next one is told apart from.
    if (partial_) {
        shown_.swap(current_);
        current_.clear();
        redrawAll_ = false;
    } else {
        shown_.clear();
        redrawAll_ = true;
        changedWhole_ = true;
        changed_.clear();
    }
    // The background; on the software surface only where nothing opaque will cover it.
    Rgba bg = cam ? cam->backgroundColor : Rgba{0, 0, 0, 1};
    SDL_SetRenderDrawBlendMode(ctx_.sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(ctx_.sdl, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
    if (culled && ctx_.bakeTints) {
        size_t at = clipRects_.size();
        occlusion_.Uncovered(0, 0, occlusion_.columns(), occlusion_.rows(), clipRects_);
        if (clipRects_.size() > at)
            SDL_RenderFillRects(ctx_.sdl, clipRects_.data() + at, static_cast<int>(clipRects_.size() - at));
    } else {
        SDL_RenderClear(ctx_.sdl);
    }

    clip_ = {0, 0, ctx_.screenW, ctx_.screenH};
    bool clipped = false;
    for (const Item& it : items) {
        if (it.skip) {
            ++stats.hidden;
            continue;
        }
        if (it.kind != Item::Label)
            ++(it.kind == Item::Sprite || it.kind == Item::Masked ? stats.sprites : stats.graphics);
        if (it.clipCount == 0 || it.piecewise) {
            if (clipped) SDL_RenderSetClipRect(ctx_.sdl, nullptr);
            clipped = false;
            clip_ = {0, 0, ctx_.screenW, ctx_.screenH};
            DrawItem(it);
            continue;
        }
        for (int i = it.clipAt; i < it.clipAt + it.clipCount; ++i) {
            SDL_RenderSetClipRect(ctx_.sdl, &clipRects_[i]);
            clip_ = clipRects_[i];
            DrawItem(it);
        }
        clipped = true;
    }
    if (clipped) SDL_RenderSetClipRect(ctx_.sdl, nullptr);
    clip_ = {0, 0, ctx_.screenW, ctx_.screenH};
    Trim();
    stats.textures = static_cast<int>(textures_->size());
    stats.textTextures = static_cast<int>(text_->size());
}

// ---- redrawing what changed ---------------------------------------------------------------------
//
// A software window keeps its pixels from frame to frame, and most frames of a puzzle change
// little of them: the alpaca walks, a block is carried. Each item gets a signature of what it
// draws and where (and of the item before it, so that a change of order counts); the screen
// is redrawn only over the boxes of items that are new, gone or changed, and of pictures that
// could not be cut exactly (scaled or turned) wherever they touch those. Everywhere else the
// occlusion grid keeps the pixels as they are.

namespace {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Mix(uint64_t v) { h = (h ^ v) * 1099511628211ull, h ^= h >> 29; }
    void Mix(float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        Mix(static_cast<uint64_t>(b));
    }
    void Mix(const void* p) { Mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    void Mix(const SDL_FRect& r) { Mix(r.x), Mix(r.y), Mix(r.w), Mix(r.h); }
};

}  // namespace

void Renderer2D::RedrawAll() {
    redrawAll_ = true;
    shown_.clear();
}

// The signature of what an item draws; 0 when it cannot be told (drawn again each frame).
uint64_t Renderer2D::Signature(const Item& it) {
    Hasher h;
    h.Mix(static_cast<uint64_t>(it.kind) + 1);
    switch (it.kind) {
        case Item::Masked:  // cut by masks that may move on their own
        case Item::Custom: return 0;
        case Item::Label: h.Mix(it.textSig); return h.h;
        case Item::Fill:
            h.Mix(it.dst);
            h.Mix(static_cast<uint64_t>(TintKey(it.color)));
            return h.h;
        case Item::Sprite:
        case Item::Picture: break;
    }
    h.Mix(it.dst);
    h.Mix(static_cast<uint64_t>(TintKey(it.color)));
    h.Mix(static_cast<float>(it.angle));
    h.Mix(static_cast<uint64_t>(it.flip));
    h.Mix(it.centre.x), h.Mix(it.centre.y);
    h.Mix(static_cast<uint64_t>(it.useSrc));
    h.Mix(static_cast<uint64_t>(it.src.x) << 32 | static_cast<uint32_t>(it.src.w));
    h.Mix(static_cast<uint64_t>(it.src.y) << 32 | static_cast<uint32_t>(it.src.h));
    h.Mix(it.cropRight);
    if (it.pendingTile || it.tilePath) {
        h.Mix(static_cast<uint64_t>(std::hash<std::string>()(*it.tilePath)));  // size_t is 32 bits in a browser
        h.Mix(static_cast<uint64_t>(it.fullW) << 32 | static_cast<uint32_t>(it.fullH));
        h.Mix(static_cast<uint64_t>(it.tileCol) << 32 | static_cast<uint32_t>(it.tileRow));
        h.Mix(tiles_->Existing(*it.tilePath, it.fullW, it.fullH, it.tileCol, it.tileRow));
    }
    if (it.tex) {
        h.Mix(it.tex);
        h.Mix(it.tex->tex);
        if (it.sd.sprite) h.Mix(TextureCache::BakedFor(it.tex, it.color));  // drawn baked or modulated
    }
    return h.h;
}

// Marks the cells of the frame's changes open and keeps all others (see Occlusion); notes the
// changed rectangles for presenting only them.
void Renderer2D::KeepUnchanged(std::vector<Item>& items, Camera* cam) {
    current_.clear();
    occlusion_.Reset(ctx_.screenW, ctx_.screenH);
    Rgba bg = cam ? cam->backgroundColor : Rgba{0, 0, 0, 1};
    const uint32_t bgKey = TintKey(bg);
    bool whole = redrawAll_ || ctx_.screenW != shownW_ || ctx_.screenH != shownH_ || bgKey != shownBackground_;
    shownW_ = ctx_.screenW, shownH_ = ctx_.screenH, shownBackground_ = bgKey;
    uint64_t before = 0;
    for (const Item& it : items) {
        uint64_t sig = Signature(it);
        if (sig == 0 && !it.hasBounds) whole = true;
        Shown sh;
        sh.signature = sig ? (sig ^ (before * 0x9e3779b97f4a7c15ull)) : 0;
        sh.box = it.hasBounds ? SDL_FRect{it.bounds.x - 1, it.bounds.y - 1, it.bounds.w + 2, it.bounds.h + 2}
                              : SDL_FRect{0, 0, static_cast<float>(ctx_.screenW), static_cast<float>(ctx_.screenH)};
        current_.push_back(sh);
        before = sig;
    }
    changed_.clear();
    changedWhole_ = whole;
    if (whole) return;  // every cell open, as in a full frame
    occlusion_.KeepAll();
    // Items in one frame and not in the other, by signature (0 never matches).
    std::vector<const Shown*> now, then;
    for (const Shown& s : current_) now.push_back(&s);
    for (const Shown& s : shown_) then.push_back(&s);
    auto bySig = [](const Shown* a, const Shown* b) { return a->signature < b->signature; };
    std::sort(now.begin(), now.end(), bySig);
    std::sort(then.begin(), then.end(), bySig);
    size_t i = 0, j = 0;
    while (i < now.size() || j < then.size()) {
        if (j == then.size() || (i < now.size() && now[i]->signature < then[j]->signature)) {
            occlusion_.Changed(now[i++]->box);
        } else if (i == now.size() || then[j]->signature < now[i]->signature) {
            occlusion_.Changed(then[j++]->box);
        } else if (now[i]->signature == 0) {
            occlusion_.Changed(now[i++]->box);
            occlusion_.Changed(then[j++]->box);
        } else {
            ++i, ++j;
        }
    }
    // A picture that cannot be cut exactly is drawn whole wherever it is drawn at all.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& it = items[k];
            if (!it.hasBounds || CutsExactly(it)) continue;
            const SDL_FRect& box = current_[k].box;
            if (occlusion_.PartlyChanged(box) && !occlusion_.WhollyChanged(box)) {
                occlusion_.Changed(box);
                grew = true;
            }
        }
    }
    // Most of the screen changed (a zoom, a new screen): drawn whole, which cuts nothing up.
    if (occlusion_.KeptCells() * 5 < static_cast<size_t>(occlusion_.columns()) * occlusion_.rows() * 2) {
        changedWhole_ = true;
        occlusion_.Reset(ctx_.screenW, ctx_.screenH);
        return;
    }
    occlusion_.Uncovered(0, 0, occlusion_.columns(), occlusion_.rows(), changed_);
    for (SDL_Rect& r : changed_) {
        r.w = std::min(r.w, ctx_.screenW - r.x);
        r.h = std::min(r.h, ctx_.screenH - r.y);
    }
}

// Whether an item drawn through clip rectangles shows exactly the pixels it shows whole.
bool Renderer2D::CutsExactly(const Item& it) const {
    switch (it.kind) {
        case Item::Fill:
        case Item::Masked: return true;
        case Item::Label: return it.labelOneToOne;
        case Item::Custom: return false;
        case Item::Sprite:
        case Item::Picture: break;
    }
    if (it.pendingTile) return true;  // tiles are rasterized at the size they are drawn
    if (ScaledDirectly(it)) return true;
    return it.tex && it.angle == 0 && !it.flip && std::fabs(it.dst.w - (it.useSrc ? it.src.w : it.tex->w)) < 0.01f &&
           std::fabs(it.dst.h - it.tex->h) < 0.01f;
}

// Front to back through the occlusion grid (see Occlusion). False when off, and nothing is
// known about what is covered.
bool Renderer2D::Cull(std::vector<Item>& items) {
    if (!cullHidden || ctx_.screenW <= 0 || ctx_.screenH <= 0) return false;
    if (!partial_) occlusion_.Reset(ctx_.screenW, ctx_.screenH);
    // Pictures in front of items[k] that are being made: what they will hide is not known yet.
    auto pending = pendingArt_.rbegin();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const size_t k = static_cast<size_t>(items.rend() - it) - 1;
        for (; pending != pendingArt_.rend() && pending->first > k; ++pending) occlusion_.MarkPending(pending->second);
        if (it->skip) continue;
        // A tile that nothing shows is never rasterized; one that the pictures being made in
        // front of it may hide waits for them (see Draw).
        if (it->pendingTile) {
            if (!occlusion_.Seen(it->bounds)) {
                it->skip = true;
                continue;
            }
            if (deferTiles_ && !occlusion_.SeenForSure(it->bounds)) {
                deferred_ = true;
                it->skip = true;
                occlusion_.MarkPending(it->dst);
                continue;
            }
            const int asked = batch_.asked();
            if (!ResolveTile(*it)) {
                if (batch_.asked() > asked) occlusion_.MarkPending(it->dst);
                it->skip = true;
                continue;
            }
        }
        // 1:1 copies on the software surface go by pieces, cut to the clips without
        // asking the renderer; so their clips may be many.
        it->piecewise = ctx_.bakeTints && (it->kind == Item::Sprite || it->kind == Item::Picture) && it->angle == 0 &&
                        !it->flip && !it->tex->pieces.empty() &&
                        it->dst.w == static_cast<float>(it->useSrc ? it->src.w : it->tex->w) &&
                        it->dst.h == static_cast<float>(it->tex->h);
        if (it->hasBounds) {
            // Clipping a scaled or turned copy would shift where its texels are sampled, so
            // only 1:1 copies are clipped; the others are drawn whole unless wholly hidden.
            bool oneToOne = it->kind == Item::Fill || it->kind == Item::Masked ||
                            (it->kind == Item::Label && it->labelOneToOne) ||
                            ((it->kind == Item::Sprite || it->kind == Item::Picture) && it->angle == 0 &&
                             std::fabs(it->dst.w - (it->useSrc ? it->src.w : it->tex->w)) < 0.01f &&
                             std::fabs(it->dst.h - it->tex->h) < 0.01f) ||
                            ScaledDirectly(*it);
            it->clipAt = static_cast<int>(clipRects_.size());
            // Masked items do their work per draw: one rectangle for them.
            if (!occlusion_.Clips(it->bounds, it->piecewise, oneToOne, it->kind == Item::Masked, clipRects_,
                                  it->clipCount)) {
                it->skip = true;
                continue;
            }
        }
        if (!it->occludes) continue;
        if (it->solid) {
            occlusion_.CoverRect(it->dst);
            continue;
        }
        // A backdrop's tiles are copied 1:1 at whole pixels: together they hide what lies
        // behind their seams too.
        if (it->tilePath && !it->flip && it->dst.w == static_cast<float>(it->tex->w) &&
            it->dst.h == static_cast<float>(it->tex->h) && it->dst.x == std::floor(it->dst.x) &&
            it->dst.y == std::floor(it->dst.y) && static_cast<int>(it->tex->spans.size()) == it->tex->h) {
            occlusion_.CoverRunsExactly(static_cast<int>(it->dst.x), static_cast<int>(it->dst.y), it->tex->spans);
            continue;
        }
        occlusion_.CoverRuns(it->dst, it->tex->spans, it->tex->w, it->mapW > 0 ? it->mapW : it->dst.w,
                             it->flip & SDL_FLIP_HORIZONTAL, it->flip & SDL_FLIP_VERTICAL, it->cropRight);
    }
    return true;
}

// Drops textures nobody drew for a while once the caches grow large.
void Renderer2D::Trim() {
    text_->Trim();
    textures_->TrimBookkeeping();
    const size_t held = textures_->size() + tiles_->size();
    tiles_->DropOtherSizes();
    // A picture unused for a few frames and for idleSeconds is idle; the working set (what the
    // scene has drawn at a size it rests at: poses, arrows, highlights, blocks, buttons) stays
    // for the scene's life, so that play never waits for the rasterizer.
    textures_->DropIdleOverCount(idleFrame_, kMaxSpriteTextures);
    // Past the budget, idle pictures outside the working set go, the longest unused first:
    // after a zoom the sizes it passed through, tiles scrolled away, screens left behind.
    size_t bytes = textures_->Bytes() + tiles_->Bytes();
    const size_t budget = textureBudget
                              ? textureBudget
                              : std::max<size_t>(12u << 20, static_cast<size_t>(ctx_.screenW) * ctx_.screenH * 4 * 2);
    if (bytes > budget) {
        std::vector<std::pair<uint64_t, SpriteTex*>> unused;
        // A large picture's stand-in is idle once unused for a moment: its tiles show instead,
        // and should it be needed again, they stand in while a worker makes it.
        textures_->Idle(
            idleFrame_,
            std::max(idleFrame_, std::min(standInIdleFrame_,
                                          ctx_.frame > kStandInIdleFrames ? ctx_.frame - kStandInIdleFrames : 0)),
            unused);
        tiles_->Idle(idleFrame_, unused);
        std::sort(unused.begin(), unused.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::unordered_set<const SpriteTex*> drop;
        for (auto& [used, t] : unused) {
            if (bytes <= budget) break;
            bytes -= t->bytes();
            drop.insert(t);
        }
        textures_->Drop(drop);
        tiles_->Drop(drop);
    }
    if (stats.loads > 0 || textures_->size() + tiles_->size() < held) giveBackAt_ = ctx_.frame + 3;
    stats.textureBytes = bytes;
    stats.tiles = static_cast<int>(tiles_->size());
}

}  // namespace engine
