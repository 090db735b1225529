// Large pictures in tiles. A backdrop drawn larger than the screen would cost several
// screens of memory if it were rasterized whole, most of it never seen. Once its size holds
// it is cut into tiles of kArtTile pixels; each tile is placed on its own, rasterized only
// when the occlusion pass finds some of it on screen and not hidden, and dropped when unused.
// While its size changes (a zoom) it is drawn from a smaller stand-in made on a worker,
// the tiles of the size it had showing until then.
#pragma once

#include <SDL_rect.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/backend/raster_cache.h"
#include "platform/backend/render_context.h"
#include "platform/backend/svg_part.h"
#include "platform/backend/texture_cache.h"

namespace engine {

struct SpriteDraw;

// One tile on screen: made already (tex), or to be made if it turns out to be seen.
struct TilePlace {
    SpriteTex* tex = nullptr;
    const std::string* path = nullptr;  // the picture's file
    int fullW = 0, fullH = 0, col = 0, row = 0;
    SDL_FRect dst{};  // whole pixels, so that tiles meet exactly
};

class TileStreamer {
public:
    TileStreamer(RenderContext& ctx, TextureCache& textures, RasterBatch& batch, RasterCache& cache)
        : ctx_(ctx), textures_(textures), batch_(batch), cache_(cache) {}
    ~TileStreamer();
    TileStreamer(const TileStreamer&) = delete;
    TileStreamer& operator=(const TileStreamer&) = delete;

    // The tiles of a large picture drawn as `d` (true), or false when it is drawn whole or
    // from a stand-in by the texture cache.
    bool Place(const SpriteDraw& d, std::vector<TilePlace>& out);
    // A pending tile's entry, made now (or queued in the frame's batch while collecting);
    // its texture is null when it shows nothing or is not there yet.
    SpriteTex* Tile(const std::string& path, int iw, int ih, int c, int r);
    // The tile's entry if it has been made (its texture null when it shows nothing), kept as
    // used this frame: it is on screen, though maybe left as it was drawn before.
    const SpriteTex* Existing(const std::string& path, int iw, int ih, int c, int r);
    // A tile rasterized in the frame's batch.
    void Adopt(RasterJob& job);
    // Rasters from the workers become textures, if their picture is still cut at that size;
    // `wait`: waits for all of them and drops them (before the pictures' texts go).
    // (`until`: when the frame stops taking rasters made, unless it waits for them all.)
    void Collect(bool wait, std::chrono::steady_clock::time_point until = {});

    // Dropping: the tiles of a picture at a size it was not drawn at this frame though it was
    // drawn (a zoom has begun); the idle ones; those chosen.
    void DropOtherSizes();
    void Idle(uint64_t idleFrame, std::vector<std::pair<uint64_t, SpriteTex*>>& out) const;
    void Drop(const std::unordered_set<const SpriteTex*>& which);
    size_t Bytes() const;
    size_t size() const { return tiles_.size(); }
    void Clear();

private:
    using TileKey = std::tuple<std::string, int, int, int, int>;  // file, whole size, column, row
    const SvgPicture* SvgFor(const std::string& path);
    template <class F> void ForVisibleTiles(const SpriteDraw& d, int iw, int ih, F&& f) const;
    void Emit(const SpriteDraw& d, const std::string& path, int iw, int ih, bool existing, std::vector<TilePlace>& out);
    SpriteTex* AdoptTile(const TileKey& key, PreparedRaster raster);

    RenderContext& ctx_;
    TextureCache& textures_;
    RasterBatch& batch_;
    RasterCache& cache_;
    std::map<TileKey, std::unique_ptr<SpriteTex>, std::less<>> tiles_;
    struct TileRaster {
        PreparedRaster raster;
        bool fromCache = false;
        std::string file;  // in the raster cache
    };
    std::map<TileKey, std::future<TileRaster>> tileJobs_;  // tiles being rasterized on workers
    std::map<std::tuple<std::string, int, int>, std::future<PreparedRaster>> standInJobs_;  // and stand-ins
    std::map<std::string, std::unique_ptr<SvgPicture>, std::less<>> svgs_;
};

}  // namespace engine
