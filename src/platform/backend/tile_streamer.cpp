#include "platform/backend/tile_streamer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/backend/renderer.h"
#include "platform/backend/svg_part.h"
#include "platform/worker_pool.h"

namespace engine {

namespace {
constexpr size_t kMaxTileJobs = 96;  // tiles queued for the workers at once
}  // namespace

TileStreamer::~TileStreamer() { Collect(true); }

const SvgPicture* TileStreamer::SvgFor(const std::string& path) {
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

// The stand-in's raster size comes from the texture cache, which draws the picture from it.
bool TileStreamer::Place(const SpriteDraw& d, std::vector<TilePlace>& out) {
    const Sprite* s = d.sprite;
    if (!ctx_.tileLargePictures || !s || s->pixels || d.angle != 0 || d.color.a <= 0 || !EndsWith(s->file, ".svg"))
        return false;
    if (d.flipX || d.flipY || d.scaleX <= 0 || d.scaleY <= 0 || (s->smooth && !ctx_.bakeTints)) return false;
    float w = s->width * d.scaleX, h = s->height * d.scaleY;
    if (static_cast<double>(w) * h <= textures_.LargeArea()) return false;
    int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
    if (iw < 1 || ih < 1 || iw > 32768 || ih > 32768) return false;
    const std::string& path = textures_.ArtPath(s);
    const SvgPicture* pic = SvgFor(path);
    if (!pic) return false;
    WantedSize* known = textures_.FindWanted(path);
    bool have = known && known->tiledW == iw && known->tiledH == ih;
    if (!textures_.Settled(path, iw, ih, have, true)) {
        // Its size changes (a zoom): it is drawn from a smaller stand-in. Until a worker thread
        // has rasterized that, the tiles of the size it had stand in, so the zoom starts at once.
        if (!ctx_.asyncTiles || !known || known->tiledW <= 0) return false;
        int sw = 0, sh = 0;
        textures_.StandInSize(s, w, h, sw, sh);
        if (textures_.Has(path, sw, sh)) return false;
        const int ow = known->tiledW, oh = known->tiledH;
        size_t before = out.size();
        Emit(d, path, ow, oh, true, out);
        if (out.size() == before) return false;  // nothing to show meanwhile
        auto job = std::make_tuple(path, sw, sh);
        if (!standInJobs_.count(job)) {
            std::string file = path;
            int nw = s->width, nh = s->height;
            const bool pieces = ctx_.bakeTints;
            standInJobs_.emplace(std::move(job), WorkerPool::Shared().Submit([file, sw, sh, nw, nh, pieces] {
                return PrepareRaster(LoadArt(file, sw, sh, nw, nh), pieces);
            }));
        }
        ++ctx_.stats->standIns;
        return true;
    }
    WantedSize& wn = textures_.Wanted(path);
    wn.tiledW = iw, wn.tiledH = ih;
    // Drawn a frame ago from a stand-in (a zoom has just ended): the tiles are rasterized on
    // worker threads while the stand-in stays, rather than in one long frame that stalls.
    bool fromStandIn = textures_.DrawnRecently(path);
    if (ctx_.asyncTiles && fromStandIn) {
        bool ready = true;
        ForVisibleTiles(d, iw, ih, [&](int c, int r, float, float) {
            auto key = std::make_tuple(path, iw, ih, c, r);
            auto t = tiles_.find(key);
            if (t != tiles_.end()) {
                t->second->lastUsed = ctx_.frame;
                return;
            }
            ready = false;
            if (tileJobs_.count(key) || tileJobs_.size() >= kMaxTileJobs) return;
            std::string file = cache_.FileFor(path, iw, ih, true, c, r);
            const bool pieces = ctx_.bakeTints;
            tileJobs_.emplace(std::move(key), WorkerPool::Shared().Submit([pic, iw, ih, c, r, file, pieces] {
                TileRaster out;
                out.file = file;
                out.fromCache = RasterCache::Read(file, std::min(kArtTile, iw - c * kArtTile),
                                                  std::min(kArtTile, ih - r * kArtTile), pieces, out.raster);
                if (!out.fromCache) out.raster = PrepareRaster(RasterizeTile(*pic, iw, ih, c, r), pieces);
                return out;
            }));
        });
        if (!ready) {
            ctx_.standInOnly = true;  // drawn by the texture cache from the stand-in, not whole
            ++ctx_.stats->standIns;
            return false;
        }
    }
    Emit(d, path, iw, ih, false, out);
    return true;
}

// Calls f(column, row, x, y) for each tile of the picture cut at iw x ih that lies on the
// screen, x and y where its corner goes (whole pixels, so that tiles meet exactly).
template <class F> void TileStreamer::ForVisibleTiles(const SpriteDraw& d, int iw, int ih, F&& f) const {
    const Sprite* s = d.sprite;
    float ox = std::round(d.x - s->pivot.x * iw / s->width), oy = std::round(d.y - s->pivot.y * ih / s->height);
    int cols = (iw + kArtTile - 1) / kArtTile, rows = (ih + kArtTile - 1) / kArtTile;
    int c0 = std::max(0, static_cast<int>(std::floor(-ox / kArtTile)));
    int c1 = std::min(cols - 1, static_cast<int>(std::floor((ctx_.screenW - 1 - ox) / kArtTile)));
    int r0 = std::max(0, static_cast<int>(std::floor(-oy / kArtTile)));
    int r1 = std::min(rows - 1, static_cast<int>(std::floor((ctx_.screenH - 1 - oy) / kArtTile)));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) f(c, r, ox + c * kArtTile, oy + r * kArtTile);
}

// The picture's tiles at iw x ih; `existing`: only those already made, drawn as they are
// (a stand-in at another size), else all, made when found to be seen.
void TileStreamer::Emit(const SpriteDraw& d, const std::string& path, int iw, int ih, bool existing,
                        std::vector<TilePlace>& out) {
    ForVisibleTiles(d, iw, ih, [&](int c, int r, float x, float y) {
        TilePlace p;
        if (existing) {
            auto t = tiles_.find(std::make_tuple(path, iw, ih, c, r));
            if (t == tiles_.end() || !t->second->tex) return;
            t->second->lastUsed = ctx_.frame;
            p.tex = t->second.get();
        }
        p.path = &path;
        p.fullW = iw, p.fullH = ih, p.col = c, p.row = r;
        float tw = static_cast<float>(std::min(kArtTile, iw - c * kArtTile));
        float th = static_cast<float>(std::min(kArtTile, ih - r * kArtTile));
        p.dst = {x, y, tw, th};
        out.push_back(p);
    });
}

// A tile's entry from its rasterized pixels (null: it could not be made).
SpriteTex* TileStreamer::AdoptTile(const TileKey& key, PreparedRaster raster) {
    auto t = std::make_unique<SpriteTex>();
    // A tile of sky above the mountains has nothing to show: it is remembered as such.
    if (raster.surface() && !raster.transparent) textures_.MakeTexture(*t, std::move(raster), Rgba::white());
    ++ctx_.stats->loads;
    t->lastUsed = ctx_.frame;
    SpriteTex* raw = t.get();
    tiles_[key] = std::move(t);
    return raw;
}

// The tile at column c and row r of a picture rasterized whole at iw x ih, made if need be.
SpriteTex* TileStreamer::Tile(const std::string& path, int iw, int ih, int c, int r) {
    auto key = std::make_tuple(path, iw, ih, c, r);
    auto found = tiles_.find(key);
    if (found != tiles_.end()) {
        found->second->lastUsed = ctx_.frame;
        return found->second.get();
    }
    const SvgPicture* pic = SvgFor(path);
    if (ctx_.collect && pic) {
        static SpriteTex pending;  // no texture yet: skipped this pass
        RasterJob job;
        job.tile = true;
        job.path = path;
        job.w = iw, job.h = ih, job.col = c, job.row = r;
        job.pic = pic;
        batch_.Queue(std::move(job));
        return &pending;
    }
    ++ctx_.stats->rasterWaits;
    return AdoptTile(key, PrepareRaster(pic ? RasterizeTile(*pic, iw, ih, c, r) : nullptr, ctx_.bakeTints));
}

const SpriteTex* TileStreamer::Existing(const std::string& path, int iw, int ih, int c, int r) {
    auto t = tiles_.find(std::make_tuple(path, iw, ih, c, r));
    if (t == tiles_.end()) return nullptr;
    t->second->lastUsed = ctx_.frame;
    return t->second.get();
}

void TileStreamer::Adopt(RasterJob& job) {
    AdoptTile(std::make_tuple(job.path, job.w, job.h, job.col, job.row), std::move(job.out));
}

void TileStreamer::Collect(bool wait, std::chrono::steady_clock::time_point until) {
    if (wait) WorkerPool::Shared().RunQueued();  // a pool without threads: nobody else runs them
    // A zoom's end brings dozens of tiles at once; making their textures takes this thread a
    // while, so a frame takes them for a few milliseconds at most (the stand-in shows until
    // every tile a picture shows is there).
    if (until == std::chrono::steady_clock::time_point{})
        until = std::chrono::steady_clock::now() + std::chrono::microseconds(2500);
    for (auto it = tileJobs_.begin(); it != tileJobs_.end();) {
        if (!wait && (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::timeout ||
                      std::chrono::steady_clock::now() > until)) {
            ++it;
            continue;
        }
        TileRaster tr = it->second.get();
        WantedSize* wn = textures_.FindWanted(std::get<0>(it->first));
        if (tr.raster.surface() && !tr.fromCache) cache_.Write(tr.file, tr.raster);
        ctx_.stats->cacheHits += tr.fromCache;
        if (!wait && wn && wn->tiledW == std::get<1>(it->first) && wn->tiledH == std::get<2>(it->first))
            AdoptTile(it->first, std::move(tr.raster));
        it = tileJobs_.erase(it);
    }
    for (auto it = standInJobs_.begin(); it != standInJobs_.end();) {
        if (!wait && (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::timeout ||
                      std::chrono::steady_clock::now() > until)) {
            ++it;
            continue;
        }
        PreparedRaster s = it->second.get();
        if (!wait && s.surface())
            textures_.Adopt(std::get<0>(it->first), std::get<1>(it->first), std::get<2>(it->first), std::move(s),
                            Rgba::white(), true, 0, std::string());
        it = standInJobs_.erase(it);
    }
}

void TileStreamer::DropOtherSizes() {
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        const auto& [path, w, h, c, r] = it->first;
        auto group = it;
        bool used = false;
        while (it != tiles_.end() && std::get<0>(it->first) == path && std::get<1>(it->first) == w &&
               std::get<2>(it->first) == h)
            used |= it->second->lastUsed == ctx_.frame, ++it;
        const WantedSize* wn = textures_.FindWanted(path);
        if (!used && wn && wn->lastSeen == ctx_.frame) it = tiles_.erase(group, it);
    }
}

void TileStreamer::Idle(uint64_t idleFrame, std::vector<std::pair<uint64_t, SpriteTex*>>& out) const {
    for (auto& [k, t] : tiles_)
        if (t->lastUsed + 2 < ctx_.frame && t->lastUsed <= idleFrame) out.emplace_back(t->lastUsed, t.get());
}

void TileStreamer::Drop(const std::unordered_set<const SpriteTex*>& which) {
    for (auto it = tiles_.begin(); it != tiles_.end();)
        it = which.count(it->second.get()) ? tiles_.erase(it) : std::next(it);
}

size_t TileStreamer::Bytes() const {
    size_t bytes = 0;
    for (auto& [k, t] : tiles_) bytes += t->bytes();
    return bytes;
}

void TileStreamer::Clear() {
    Collect(true);
    tiles_.clear();
    svgs_.clear();
}

}  // namespace engine
