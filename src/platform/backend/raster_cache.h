// Rasterized art kept as files in the data folder, so that a picture drawn once at a size is
// read back on later runs instead of being rasterized again. Each file is named by the
// picture's path, the text of its art, its size (and tile) and the rasterizer's version, so a
// changed picture never finds an old raster. A file holds the raster ready for its texture:
// its pixels in the texture's order, what it hides of what lies behind it and how the software
// surface cuts it, compressed with zstd and checked by the frame's checksum, since reading it
// must cost far less than drawing it (a PNG's decoding costs about as much as rasterizing a
// simple picture). A file that cannot be read whole, fails its checksum, or holds another size
// is ignored; its picture is drawn and written again.
#pragma once

#include <SDL_surface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/raster_ops.h"

namespace engine {

class RasterCache {
public:
    ~RasterCache();
    // Where the files go; empty: no cache (the game without a data folder, tests in memory).
    void SetFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // Whether rasters are kept in files at all (a folder, and a build that writes them).
    bool keeps() const;
    // The file for art at `path` rasterized whole at w x h, or its tile (col, row) when `tile`;
    // empty without a folder or when the art cannot be read.
    std::string FileFor(const std::string& path, int w, int h, bool tile, int col, int row);
    // The raster in `file` if it is there whole at w x h (any thread), with its pieces when
    // `withPieces` (made here if the file has none); false otherwise.
    static bool Read(const std::string& file, int w, int h, bool withPieces, PreparedRaster& out);
    // Whether `file` is there (it may still fail to read).
    static bool Exists(const std::string& file);
    // Writes a copy of the raster on a worker; the file appears whole or not at all.
    void Write(const std::string& file, const PreparedRaster& raster);
    // Waits for the writes under way and the files being made ahead; `dropAhead`: those no
    // worker has begun are let go instead.
    void Finish(bool dropAhead = false);

    // Makes a raster into `file` on a worker, ahead of the frame that first shows it, unless
    // the file is there already; the raster itself is not kept. `make` runs on the worker.
    void MakeAhead(const std::string& file, std::function<PreparedRaster()> make);
    // Before `file` is read for a frame: waits for a worker making it ahead, or takes the job
    // back when no worker has begun it (the frame then makes it itself).
    void Await(const std::string& file);
    // Files being made ahead, begun or not.
    size_t ahead() const { return ahead_.size(); }

    // A raster as the file holds it, and back (false: not a whole raster of w x h).
    static std::vector<uint8_t> Encode(const PreparedRaster& raster);
    static bool Decode(const uint8_t* data, size_t size, int w, int h, bool withPieces, PreparedRaster& out);

private:
    std::string folder_;
    std::map<std::string, uint64_t> artHashes_;  // art path -> hash of its text
    std::vector<std::future<void>> writes_;
    // A file made ahead: queued, being made, or let go before a worker began it.
    struct Ahead {
        enum { kQueued, kMaking, kLetGo };
        std::shared_ptr<std::atomic<int>> state;  // the worker's job holds it too
        std::future<void> done;
    };
    std::map<std::string, std::shared_ptr<Ahead>> ahead_;
    void Prune();
};

}  // namespace engine
