#include "platform/backend/raster_cache.h"

#include <SDL_image.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/worker_pool.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the rasterizer draws the same art differently.
constexpr int kRasterVersion = 1;

uint64_t Fnv(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

RasterCache::~RasterCache() { Finish(); }

void RasterCache::SetFolder(const std::string& folder) {
    if (folder == folder_) return;
    Finish();
    folder_ = folder;
}

std::string RasterCache::FileFor(const std::string& path, int w, int h, bool tile, int col, int row) {
    if (folder_.empty()) return "";
    auto found = artHashes_.find(path);
    if (found == artHashes_.end()) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream text;
        if (!f || !(text << f.rdbuf())) return "";
        found = artHashes_.emplace(path, Fnv(text.str())).first;
    }
    std::string key = path + "|" + std::to_string(found->second) + "|" + std::to_string(w) + "x" + std::to_string(h) +
                      (tile ? "|" + std::to_string(col) + "," + std::to_string(row) : std::string()) + "|v" +
                      std::to_string(kRasterVersion);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(Fnv(key)));
    return folder_ + "/" + name;
}

SDL_Surface* RasterCache::Read(const std::string& file, int w, int h) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) return nullptr;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (s && (s->w != w || s->h != h || s->format->BytesPerPixel != 4)) {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    return s;
}

void RasterCache::Write(const std::string& file, const SDL_Surface* raster) {
    if (file.empty() || !raster) return;
    SDL_Surface* copy = SDL_DuplicateSurface(const_cast<SDL_Surface*>(raster));
    if (!copy) return;
    // Finished writes leave the list, so that it stays short over a long game.
    for (auto it = writes_.begin(); it != writes_.end();)
        it = it->wait_for(std::chrono::seconds(0)) == std::future_status::ready ? writes_.erase(it) : std::next(it);
    writes_.push_back(WorkerPool::Shared().Submit([file, copy] {
        static std::atomic<unsigned> serial{0};
        std::error_code ec;
        fs::create_directories(fs::path(file).parent_path(), ec);
        std::string tmp = file + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        if (IMG_SavePNG(copy, tmp.c_str()) == 0) fs::rename(tmp, file, ec);
        if (ec || fs::exists(tmp)) fs::remove(tmp, ec);
        SDL_FreeSurface(copy);
    }));
}

void RasterCache::Finish() {
    WorkerPool::Shared().RunQueued();  // a pool without threads: nobody else runs them
    for (auto& w : writes_) w.wait();
    writes_.clear();
}

}  // namespace engine
