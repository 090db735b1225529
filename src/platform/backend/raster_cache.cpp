/*
 * Turns finished rasters into compressed files and reads them back, checking them against the size
 * asked for. The order of calls is FileFor for a name, Await in case a worker is making that file,
 * Read, and Write once a picture had to be drawn after all; MakeAhead fills files before they are
 * needed. Compressing for these files runs on the shared worker pool, and the futures in writes_
 * and ahead_ let Finish wait for it. Those lists have no lock, so one thread should own a cache,
 * while the static methods touch no members.
 */
#include "platform/backend/raster_cache.h"

#include <unistd.h>
// The browser build has no zstd, and keeps no rasters either (the page's one thread would pay
// for writing them): there the cache reads and writes nothing.
#if __has_include(<zstd.h>)
#include <zstd.h>
#define ALPACA_RASTER_FILES 1
#endif

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/worker_pool.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the rasterizer draws the same art differently, or the files change form.
constexpr int kRasterVersion = 2;
constexpr char kMagic[8] = {'a', 'l', 'p', 'r', 'a', 's', 't', '2'};
constexpr char kExtension[] = ".raster";
// Fast enough to write beside the frames; these pictures shrink about fifty times even so.
[[maybe_unused]] constexpr int kLevel = 1;
constexpr uint32_t kTransparent = 1, kHasPieces = 2;
constexpr size_t kHeader = 5 * 4, kPieceBytes = 5 * 4;

// The unsigned char keeps bytes above 127 from being sign-extended into the hash. File names come
// from this value, so changing either constant would leave existing files unfound.
uint64_t Fnv(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

[[maybe_unused]] uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// What a raster of w x h can take at most: pieces come at most three to a band of rows.
size_t MostBytes(int w, int h) {
    // For 100 x 50 this is 20 + 50 * (4 + 60) + 100 * 50 * 4 = 23220 bytes. Decode and Read derive
    // their limits from it before allocating, so a field added to Payload must be counted here
    // too.
    return kHeader + static_cast<size_t>(h) * (4 + 3 * kPieceBytes) + static_cast<size_t>(w) * h * 4;
}

// The raster uncompressed: size, flags, counts; opaque runs; pieces; the pixels row by row.
std::vector<uint8_t> Payload(const PreparedRaster& raster) {
    std::vector<uint8_t> out;
    const SDL_Surface* s = raster.surface();
    if (!s) return out;
    out.reserve(kHeader + raster.spans.size() * 4 + raster.pieces.size() * kPieceBytes +
                static_cast<size_t>(s->w) * s->h * 4);
    Put32(out, static_cast<uint32_t>(s->w));
    Put32(out, static_cast<uint32_t>(s->h));
    Put32(out, (raster.transparent ? kTransparent : 0) | (raster.pieces.empty() ? 0 : kHasPieces));
    Put32(out, static_cast<uint32_t>(raster.spans.size()));
    Put32(out, static_cast<uint32_t>(raster.pieces.size()));
    // Run starts go in the low 16 bits and ends in the high ones: 3 to 10 is stored as 655363.
    // This is why Decode takes no side over 65535.
    for (auto& [a, b] : raster.spans) Put32(out, a | (static_cast<uint32_t>(b) << 16));
    for (const Piece& p : raster.pieces) {
        for (int v : {p.src.x, p.src.y, p.src.w, p.src.h}) Put32(out, static_cast<uint32_t>(v));
        Put32(out, p.opaque ? 1 : 0);
    }
    // Row by row, since pitch may be longer than w * 4 and the padding must stay out of the file.
    for (int y = 0; y < s->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        out.insert(out.end(), row, row + static_cast<size_t>(s->w) * 4);
    }
    return out;
}

// An empty result means there is nothing to store: no surface, a zstd failure or a build without
// it. The jobs that call this then write no file.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
#if !defined(ALPACA_RASTER_FILES)
    (void)payload;
#else
    if (payload.empty()) return out;
    // Each thread keeps one context and reuses it for later rasters, so the reset is needed to
    // start from known parameters.
    thread_local std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!cctx) return out;
    ZSTD_CCtx_reset(cctx.get(), ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);  // a damaged file is told by it
    out.resize(sizeof kMagic + ZSTD_compressBound(payload.size()));
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    size_t n = ZSTD_compress2(cctx.get(), out.data() + sizeof kMagic, out.size() - sizeof kMagic, payload.data(),
                              payload.size());
    if (ZSTD_isError(n)) return {};
    out.resize(sizeof kMagic + n);
#endif
    return out;
}

bool WriteWhole(const std::string& file, const std::vector<uint8_t>& bytes) {
    static std::atomic<unsigned> serial{0};
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    // The process id and the serial give each write its own temporary file, so two writers of the
    // same raster do not mix their bytes. It sits beside the target because rename works within
    // one file system.
    std::string tmp = file + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    bool ok = false;
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the expression so that it runs even after a short write; it also
        // reports errors from the last buffered bytes.
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) fs::rename(tmp, file, ec);
    if (!ok || ec || fs::exists(tmp)) fs::remove(tmp, ec);
    return ok && !ec;
}

}  // namespace

RasterCache::~RasterCache() { Finish(true); }

void RasterCache::SetFolder(const std::string& folder) {
    if (folder == folder_) return;
    // Work for the old folder is finished before the name changes, which also empties ahead_.
    // artHashes_ stays, as it depends on the art and not on the folder.
    Finish(true);
    folder_ = folder;
    if (folder_.empty()) return;
    // Rasters of earlier versions of the game were PNG files: nothing reads them any more.
    writes_.push_back(WorkerPool::Shared().Submit([dir = folder_] {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".png") fs::remove(it->path(), ec);
    }));
}

bool RasterCache::keeps() const {
#if defined(ALPACA_RASTER_FILES)
    return !folder_.empty();
#else
    return false;
#endif
}

std::string RasterCache::FileFor(const std::string& path, int w, int h, bool tile, int col, int row) {
    if (folder_.empty()) return "";
    auto found = artHashes_.find(path);
    if (found == artHashes_.end()) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream text;
        // Inserting an empty stream buffer sets failbit, so an empty file gives no name, like one
        // that cannot be opened.
        if (!f || !(text << f.rdbuf())) return "";
        found = artHashes_.emplace(path, Fnv(text.str())).first;
    }
    // A tile's key looks like path|hash|64x32|2,1|v2, a whole picture's like path|hash|64x32|v2.
    // Bumping kRasterVersion thus changes the names, and old files are no longer found.
    std::string key = path + "|" + std::to_string(found->second) + "|" + std::to_string(w) + "x" + std::to_string(h) +
                      (tile ? "|" + std::to_string(col) + "," + std::to_string(row) : std::string()) + "|v" +
                      std::to_string(kRasterVersion);
    char name[40];
    std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(Fnv(key)), kExtension);
    return folder_ + "/" + name;
}

std::vector<uint8_t> RasterCache::Encode(const PreparedRaster& raster) { return Compress(Payload(raster)); }

// Checks run from cheap to dear: the magic, the declared size, the checksum, then the counts. On
// false, out may already hold some runs or pieces but no surface, so the result must be tested
// before out is used.
bool RasterCache::Decode(const uint8_t* data, size_t size, int w, int h, bool withPieces, PreparedRaster& out) {
    out = PreparedRaster{};
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || size < sizeof kMagic ||
        std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
#if !defined(ALPACA_RASTER_FILES)
    (void)withPieces;
    return false;
#else
    data += sizeof kMagic, size -= sizeof kMagic;
    const unsigned long long content = ZSTD_getFrameContentSize(data, size);
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR || content < kHeader ||
        content > MostBytes(w, h))
        return false;
    thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!dctx) return false;
    std::vector<uint8_t> p(static_cast<size_t>(content));
    // Fails on a cut or altered frame (the checksum) and on anything after it.
    size_t n = ZSTD_decompressDCtx(dctx.get(), p.data(), p.size(), data, size);
    if (ZSTD_isError(n) || n != p.size() || ZSTD_findFrameCompressedSize(data, size) != size) return false;
    const uint32_t fw = Get32(&p[0]), fh = Get32(&p[4]), flags = Get32(&p[8]), spans = Get32(&p[12]),
                   pieces = Get32(&p[16]);
    if (fw != static_cast<uint32_t>(w) || fh != static_cast<uint32_t>(h) || (spans != 0 && spans != fh) ||
        pieces > 3 * fh || ((flags & kHasPieces) != 0) != (pieces != 0))
        return false;
    // A 2 x 2 raster with 2 runs and 1 piece has pixelsAt = 20 + 8 + 20 = 48 and 64 bytes in all.
    // Demanding the exact size keeps the reads below inside p.
    const size_t pixelsAt = kHeader + spans * 4 + static_cast<size_t>(pieces) * kPieceBytes;
    if (p.size() != pixelsAt + static_cast<size_t>(w) * h * 4) return false;
    const uint8_t* at = p.data() + kHeader;
    out.spans.reserve(spans);
    for (uint32_t i = 0; i < spans; ++i, at += 4) {
        uint32_t v = Get32(at);
        uint16_t a = v & 0xffffu, b = v >> 16;
        if (a > b || b > w) return false;
        out.spans.emplace_back(a, b);
    }
    out.pieces.reserve(pieces);
    for (uint32_t i = 0; i < pieces; ++i, at += kPieceBytes) {
        Piece pc{{static_cast<int>(Get32(at)), static_cast<int>(Get32(at + 4)), static_cast<int>(Get32(at + 8)),
                  static_cast<int>(Get32(at + 12))},
                 Get32(at + 16) != 0};
        if (pc.src.x < 0 || pc.src.y < 0 || pc.src.w < 1 || pc.src.h < 1 || pc.src.x + pc.src.w > w ||
            pc.src.y + pc.src.h > h)
            return false;
        out.pieces.push_back(pc);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    at + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
    out.transparent = (flags & kTransparent) != 0;
    out.argb = std::make_unique<ArgbSurface>(s);
    // PiecesOf takes the spans, so these must be filled first. The shown box is not in the file
    // and is worked out on each read.
    if (out.spans.empty()) out.spans = OpaqueSpans(s);
    if (withPieces && out.pieces.empty()) out.pieces = PiecesOf(s, out.spans);
    out.shown = ShownBox(s);
    return true;
#endif
}

bool RasterCache::Read(const std::string& file, int w, int h, bool withPieces, PreparedRaster& out) {
    out = PreparedRaster{};
    if (file.empty()) return false;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    // Never more than the largest frame such a raster could make (zstd's bound: see its
    // ZSTD_compressBound).
    const size_t most = sizeof kMagic + MostBytes(w, h) + (MostBytes(w, h) >> 8) + (128 << 10);
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && static_cast<size_t>(size) <= most && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok && Decode(bytes.data(), bytes.size(), w, h, withPieces, out);
}

bool RasterCache::Exists(const std::string& file) {
    std::error_code ec;
    return !file.empty() && fs::exists(file, ec);
}

void RasterCache::Write(const std::string& file, const PreparedRaster& raster) {
    if (file.empty() || !raster.surface()) return;
    // The pixels are copied here, since the texture takes them; squeezing them is the worker's.
    auto payload = std::make_shared<std::vector<uint8_t>>(Payload(raster));
    // Finished writes leave the list, so that it stays short over a long game.
    for (auto it = writes_.begin(); it != writes_.end();)
        it = it->wait_for(std::chrono::seconds(0)) == std::future_status::ready ? writes_.erase(it) : std::next(it);
    // Only later runs read it: after whatever a frame is waiting for.
    writes_.push_back(WorkerPool::Shared().Submit(
        [file, payload] {
            std::vector<uint8_t> bytes = Compress(*payload);
            if (!bytes.empty()) WriteWhole(file, bytes);
        },
        WorkerPool::Priority::Low));
}

void RasterCache::WritePacked(const std::string& file, const std::vector<uint8_t>& packed) {
    if (file.empty() || packed.empty()) return;
    for (auto it = writes_.begin(); it != writes_.end();)
        it = it->wait_for(std::chrono::seconds(0)) == std::future_status::ready ? writes_.erase(it) : std::next(it);
    writes_.push_back(
        WorkerPool::Shared().Submit([file, packed] { WriteWhole(file, packed); }, WorkerPool::Priority::Low));
}

// Letting go is a race with the workers, settled by compare_exchange_strong: a job still queued
// turns to kLetGo and returns at once when it is run, while one already in kMaking is left to end.
// Its future is waited for either way.
void RasterCache::Finish(bool dropAhead) {
    for (auto& [file, a] : ahead_) {
        int queued = Ahead::kQueued;
        if (dropAhead) a->state->compare_exchange_strong(queued, Ahead::kLetGo);
    }
    WorkerPool::Shared().RunQueued();  // a pool without threads: nobody else runs them
    for (auto& w : writes_) w.wait();
    writes_.clear();
    for (auto& [file, a] : ahead_) a->done.wait();
    ahead_.clear();
}

// Drops jobs that have ended, so that ahead_ does not grow with each file. Asking for such a file
// again queues a job that stops if it finds the file on disk.
void RasterCache::Prune() {
    for (auto it = ahead_.begin(); it != ahead_.end();)
        it = it->second->done.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? ahead_.erase(it)
                                                                                             : std::next(it);
}

void RasterCache::MakeAhead(const std::string& file, std::function<PreparedRaster()> make) {
    if (file.empty() || !keeps() || ahead_.count(file)) return;
    Prune();
    auto a = std::make_shared<Ahead>();
    // The job shares the state but not the Ahead, so Await may erase the entry while the job is
    // still queued.
    a->state = std::make_shared<std::atomic<int>>(Ahead::kQueued);
    a->done = WorkerPool::Shared().Submit([state = a->state, file, make = std::move(make)] {
        int queued = Ahead::kQueued;
        if (!state->compare_exchange_strong(queued, Ahead::kMaking)) return;
        std::error_code ec;
        if (fs::exists(file, ec)) return;
        PreparedRaster raster = make();
        if (!raster.surface()) return;
        std::vector<uint8_t> bytes = Compress(Payload(raster));
        if (!bytes.empty()) WriteWhole(file, bytes);
    });
    ahead_.emplace(file, std::move(a));
}

void RasterCache::Await(const std::string& file) {
    if (ahead_.empty() || file.empty()) return;
    auto it = ahead_.find(file);
    if (it == ahead_.end()) return;
    int queued = Ahead::kQueued;
    // If the exchange succeeds, no worker has begun and the caller goes on without waiting. If it
    // fails, the job is running or done, so its future is waited for; the file may still be
    // missing if make gave no surface.
    if (!it->second->state->compare_exchange_strong(queued, Ahead::kLetGo)) it->second->done.wait();
    ahead_.erase(it);
}

}  // namespace engine
