// Picture textures: each sprite's art rasterized at the sizes it is drawn at, kept while it
// is used. SVG art is rasterized at exactly its drawn size once that size holds for a few
// frames (sharp, and a 1:1 copy, the software surface's fast path); while it changes, at a
// stand-in size. The scene's working set (what it drew at sizes it rests at) stays for the
// scene's life; the rest goes once idle and past the budget (see Renderer2D::Trim).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/backend/raster_cache.h"
#include "platform/backend/raster_ops.h"
#include "platform/backend/render_context.h"
#include "platform/component.h"

namespace engine {

class SvgPicture;

struct SpriteTex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;  // texture pixels
    // The raster it was made from, and where the texture lies in it: a picture's wholly
    // transparent edges are left out (a highlight in one corner of a screen-sized box).
    int fullW = 0, fullH = 0, ox = 0, oy = 0;
    bool trimmed() const { return ox != 0 || oy != 0 || w != fullW || h != fullH; }
    std::weak_ptr<std::vector<uint32_t>> pixels;  // generated sprites: the data it was made from
    SDL_Surface* surface = nullptr;               // ARGB8888 copy for the mask step, made on demand
    bool surfaceIsTexture = false;                // or the texture's own pixels (software renderer)
    uint64_t lastUsed = 0;
    // A raster at an in-between size (a zoom, an animated size) rather than one a picture
    // rests at; and the scene it was last drawn in at a resting size.
    bool standIn = false;
    uint64_t scene = 0;
    // A large picture's stand-in while its tiles are made (see TileStreamer).
    bool tilesStandIn = false;
    // What this picture hides of whatever lies behind it.
    OpaqueRuns spans;
    std::vector<Piece> pieces;             // the software surface: how 1:1 copies are cut up
    SDL_Texture* solid = nullptr;          // and the picture without alpha, for its opaque pieces
    std::map<uint32_t, BakedTint> tinted;  // baked copies by RGBA tint
    // Memory held for it: the texture, and its alpha-less copy, baked tints and surface.
    size_t bytes() const;
    SpriteTex() = default;
    SpriteTex(const SpriteTex&) = delete;
    SpriteTex& operator=(const SpriteTex&) = delete;
    ~SpriteTex();
};

// A picture the frame lacks, rasterized with the frame's others on every worker at once.
struct RasterJob {
    bool tile = false;
    std::string path, name, cacheFile;
    int w = 0, h = 0, nativeW = 0, nativeH = 0, col = 0, row = 0;
    const SvgPicture* pic = nullptr;
    Rgba tint = Rgba::white();
    bool standIn = false, fromCache = false;
    // Made on a worker while a raster of the picture at another size stands in (see
    // TextureCache::InBackground); the frame does not wait for it.
    bool background = false;
    // A hidden picture made ahead (TextureCache::Ahead), to be held packed (see Hold).
    bool packed = false;
    PreparedRaster out;
};

class RasterBatch {
public:
    void Queue(RasterJob job);  // once per picture, size and tile
    bool empty() const { return jobs_.empty(); }
    // How many times a raster was asked for since the batch was last run (the same one may
    // be asked for twice).
    int asked() const { return asked_; }
    // Reads each raster from the cache or rasterizes it and prepares it, on the workers and
    // this thread (`withPieces`: for the software surface), then hands it to `done` on this
    // thread. In groups of a few screens' worth of pixels, each handed over before the next is
    // made: a level's first frame would otherwise hold all its rasters and textures at once.
    void Run(RasterCache& cache, bool withPieces, long groupPixels, const std::function<void(RasterJob&)>& done);
    std::vector<RasterJob>& jobs() { return jobs_; }
    void Clear() {
        jobs_.clear();
        asked_ = 0;
    }

private:
    std::vector<RasterJob> jobs_;
    int asked_ = 0;
};

// Per SVG file, the last frame it was wanted at a size it had no texture of, and whether
// such frames come one after another (an animated size).
struct WantedSize {
    uint64_t lastMiss = 0;
    bool changing = false;
    uint64_t lastSeen = 0, seenBefore = 0;  // frames it was asked for: this or the last, and before
    int tiledW = 0, tiledH = 0;             // the size it was last cut into tiles at, seen or not
};

class TextureCache {
public:
    TextureCache(RenderContext& ctx, RasterBatch& batch) : ctx_(ctx), batch_(batch) {}
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a sprite drawn at drawW x drawH screen pixels (null: none yet, or it
    // cannot be made). On the software surface a tint other than white is baked with it.
    SpriteTex* TextureFor(const Sprite* s, float drawW, float drawH, Rgba tint = Rgba::white());
    // A raster made elsewhere (a worker) becomes the texture of `path` at w x h.
    SpriteTex* Adopt(const std::string& path, int w, int h, PreparedRaster raster, Rgba tint, bool standIn,
                     uint64_t scene, const std::string& name);
    bool Has(const std::string& path, int w, int h) const;
    // A hidden picture made ahead, held as its packed raster (RasterCache::Encode) rather than
    // as a texture: it becomes one, in a few milliseconds, when first drawn. For accelerated
    // renderers, where a texture takes its full size in memory besides the GPU's copy, or
    // instead of one without a GPU.
    void Hold(const std::string& path, int w, int h, std::vector<uint8_t> packed, uint64_t scene);
    bool packAhead = false;  // Ahead asks for rasters to be held so
    // A picture keeps only its latest resting size in the working set (see Renderer2D).
    bool latestSizeOnly = false;
    // A picture the scene is likely to draw at drawW x drawH (and tint) soon: queued in the
    // frame's batch to be made on the workers unless it is there already.
    void Ahead(const Sprite* s, float drawW, float drawH, Rgba tint);
    // The raster size of a picture drawn at drawW x drawH, when it is one to make ahead (SVG
    // art, not large: those go in tiles as they show).
    bool AheadSize(const Sprite* s, float drawW, float drawH, int& w, int& h) const;
    // A raster of `path` being made on a worker at w x h (Background), and its end (Adopt
    // first, when it was made).
    bool InBackground(const std::string& path, int w, int h) const { return background_.count({path, w, h}) > 0; }
    void Background(const std::string& path, int w, int h) { background_.insert({path, w, h}); }
    void BackgroundDone(const std::string& path, int w, int h) { background_.erase({path, w, h}); }
    // Whether some raster of the file was drawn this frame or the one before.
    bool DrawnRecently(const std::string& path) const;

    // Whether art wanted at iw x ih is to be rasterized at exactly that size this frame.
    bool Settled(const std::string& path, int iw, int ih, bool have, bool large);
    WantedSize* FindWanted(const std::string& path);
    WantedSize& Wanted(const std::string& path) { return wanted_[path]; }
    // Pictures drawn larger than this many pixels are large (tiled once their size holds).
    double LargeArea() const { return 0.5 * ctx_.screenW * ctx_.screenH; }
    // The raster size of SVG art drawn at drawW x drawH while that size changes.
    void StandInSize(const Sprite* s, float drawW, float drawH, int& tw, int& th) const;
    // Where a sprite's art file is.
    const std::string& ArtPath(const Sprite* s);
    // Fills an entry from rasterized pixels (which it frees); `trim`: leaving out the wholly
    // transparent edges. Only for art at a size it rests at, drawn 1:1: tiles must meet, and a
    // scaled copy of a part lands its texels a little apart from the whole's.
    void MakeTexture(SpriteTex& t, SDL_Surface* raster, Rgba tint, bool trim);
    void MakeTexture(SpriteTex& t, PreparedRaster raster, Rgba tint, bool trim);

    // The texture with its tint baked in, once the tint has held (software surface); null:
    // tint the plain one.
    SDL_Texture* Tinted(SpriteTex* t, const Sprite* s, Rgba c);
    // The baked copy of that tint if made already (no side effects).
    static SDL_Texture* BakedFor(const SpriteTex* t, Rgba c);
    // The texture's pixels on the CPU (ARGB8888), read back once from the same source.
    SDL_Surface* SurfaceOf(const Sprite* s, SpriteTex* t);

    // Dropping: bookkeeping of sizes no longer asked for; past a count, idle pictures outside
    // the working set; the idle ones outside it for the budget (large pictures' stand-ins by a
    // frame of their own), and those chosen.
    void TrimBookkeeping();
    void DropIdleOverCount(uint64_t idleFrame, size_t maxCount);
    void Idle(uint64_t idleFrame, uint64_t standInIdleFrame, std::vector<std::pair<uint64_t, SpriteTex*>>& out) const;
    void Drop(const std::unordered_set<const SpriteTex*>& which);
    size_t Bytes() const;
    size_t size() const { return sprites_.size(); }
    void Clear();

private:
    using Key = std::tuple<std::string, const void*, int, int>;
    bool IsIdle(const SpriteTex& t, uint64_t idleFrame) const {
        return t.lastUsed + 2 < ctx_.frame && t.lastUsed <= idleFrame;
    }
    bool Working(const SpriteTex& t) const { return !t.standIn && t.scene == ctx_.scene; }
    bool NewerSize(std::map<Key, std::unique_ptr<SpriteTex>, std::less<>>::const_iterator it) const;

    RenderContext& ctx_;
    RasterBatch& batch_;
    // Sprite textures by the sprite's source (file or generated pixels) and pixel size.
    std::map<Key, std::unique_ptr<SpriteTex>, std::less<>> sprites_;
    struct ArtFile {
        std::string file, dir, path;
        bool inDir = false;
    };
    std::unordered_map<const Sprite*, ArtFile> paths_;
    // How many frames in a row a sprite was wanted at a size it has no texture of.
    struct Settle {
        uint64_t frame = 0;
        int count = 0;
    };
    std::map<Key, Settle> settle_;
    std::map<std::string, WantedSize, std::less<>> wanted_;
    // A new size of a picture the frame already shows at another size: that one stands in
    // while a worker makes the new one (ctx_.backgroundRasters).
    SpriteTex* StandInWhileMade(const std::string& path, int w, int h, RasterJob& job);
    std::set<std::tuple<std::string, int, int>> background_;
    struct Held {
        std::vector<uint8_t> packed;
        uint64_t scene = 0;
    };
    std::map<std::tuple<std::string, int, int>, Held> held_;
    SpriteTex* Unpack(const std::string& path, int w, int h, Rgba tint);
};

}  // namespace engine
