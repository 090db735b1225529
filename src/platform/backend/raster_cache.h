// Rasterized art kept as PNG files in the data folder, so that a picture drawn once at a size
// is read back on later runs instead of being rasterized again. Each file is named by the
// picture's path, the text of its art, its size (and tile) and the rasterizer's version, so a
// changed picture never finds an old raster. A file that cannot be read whole, or holds
// another size, is ignored; its picture is drawn and written again.
#pragma once

#include <SDL_surface.h>

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class RasterCache {
public:
    ~RasterCache();
    // Where the files go; empty: no cache (the game without a data folder, tests in memory).
    void SetFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // The file for art at `path` rasterized whole at w x h, or its tile (col, row) when `tile`;
    // empty without a folder or when the art cannot be read.
    std::string FileFor(const std::string& path, int w, int h, bool tile, int col, int row);
    // The raster in `file` if it is there whole at w x h (any thread); null otherwise.
    static SDL_Surface* Read(const std::string& file, int w, int h);
    // Writes a copy of the raster on a worker; the file appears whole or not at all.
    void Write(const std::string& file, const SDL_Surface* raster);
    // Waits for the writes under way.
    void Finish();

private:
    std::string folder_;
    std::map<std::string, uint64_t> artHashes_;  // art path -> hash of its text
    std::vector<std::future<void>> writes_;
};

}  // namespace engine
