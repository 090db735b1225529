// Rasters kept as files in the data folder: read back on the next run, and a damaged or
// foreign file is ignored and drawn again.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/game.h"
#include "platform/animation.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/worker_pool.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 540, kH = 960;

class RasterCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/alpaca-raster-cache-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        EngineConfig cfg;
        cfg.contentDir = app::DefaultContentDir();
        cfg.dataDir = dir_;
        cfg.screenWidth = kW;
        cfg.screenHeight = kH;
        engine_ = std::make_unique<Engine>(cfg);
        std::string err;
        ASSERT_TRUE(InstallServices(*engine_, &err)) << err;
        auto& sprites = engine_->service<RenderService>()->sprites;
        GameObject* cam = engine_->CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -10});
        cam->AddComponent<Camera>()->orthographicSize = 7.5f;
        // A backdrop larger than half the screen (drawn in tiles) and a button.
        GameObject* peaks = engine_->CreateObject("peaks");
        peaks->transform()->SetPosition({0, -2, 0});
        peaks->AddComponent<SpriteRenderer>()->sprite = sprites.Find("bg/peaks");
        GameObject* canvas = engine_->CreateObject("Canvas");
        canvas->AddComponent<Canvas>()->constantPixelSize = true;
        canvas->AddComponent<RectTransform>();
        GameObject* button = engine_->CreateObject("button", canvas->transform());
        auto* rt = button->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {40, 40};
        rt->sizeDelta = {300, 300};
        button->AddComponent<Image>()->sprite = sprites.Find("ui/arrows_all");
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One frame by a renderer of its own, as a new run of the game would draw it.
    std::vector<uint32_t> Run(Renderer2D::Stats& stats) {
        OffscreenSurface target;
        std::string err;
        EXPECT_TRUE(target.Create(kW, kH, &err)) << err;
        Renderer2D r;
        EXPECT_TRUE(r.Init(target.renderer(), &err, target.surface()));
        r.Draw(*engine_);
        target.Flush();
        r.FinishCacheWrites();
        stats = r.stats;
        SDL_Surface* s = target.surface();
        std::vector<uint32_t> px;
        for (int y = 0; y < s->h; ++y) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            px.insert(px.end(), row, row + s->w);
        }
        r.ReleaseTextures();
        return px;
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto& f : fs::directory_iterator(dir_ + "/rasters", ec))
            if (f.path().extension() == ".raster") out.push_back(f.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Put(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(RasterCacheTest, ALaterRunReadsTheRastersAndShowsTheSame) {
    Renderer2D::Stats first, second;
    auto drawn = Run(first);
    EXPECT_EQ(first.cacheHits, 0);
    EXPECT_GT(first.tiles, 1);
    auto files = Files();
    ASSERT_GE(files.size(), static_cast<size_t>(first.tiles));  // every tile and the button

    auto again = Run(second);
    EXPECT_EQ(second.cacheHits, static_cast<int>(files.size()));
    EXPECT_TRUE(again == drawn) << "the picture read back differs from the one drawn";
}

TEST_F(RasterCacheTest, ADamagedOrForeignFileIsIgnoredAndDrawnAgain) {
    Renderer2D::Stats first;
    auto drawn = Run(first);
    auto files = Files();
    // A raster of another size, whole and sound in itself.
    PreparedRaster other;
    other.argb = std::make_unique<ArgbSurface>(SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(other.surface());
    other.spans.assign(5, {0, 0});
    std::vector<uint8_t> foreign = RasterCache::Encode(other);
    ASSERT_FALSE(foreign.empty());
    struct Damage {
        const char* what;
        std::function<std::string(const std::string&)> make;
    };
    const std::vector<Damage> damages = {
        {"cut to a third", [](const std::string& b) { return b.substr(0, b.size() / 3); }},
        {"its last byte cut", [](const std::string& b) { return b.substr(0, b.size() - 1); }},
        {"a byte altered in the middle",
         [](const std::string& b) {
             std::string d = b;
             d[d.size() / 2] ^= 0x5a;
             return d;
         }},
        {"bytes after its end", [](const std::string& b) { return b + "tail"; }},
        {"its header altered",
         [](const std::string& b) {
             std::string d = b;
             d[2] ^= 1;
             return d;
         }},
        {"text", [](const std::string&) { return std::string("not a picture at all"); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"another size", [&](const std::string&) { return std::string(foreign.begin(), foreign.end()); }},
    };
    ASSERT_GE(files.size(), damages.size() + 1);
    for (size_t i = 0; i < damages.size(); ++i) Put(files[i], damages[i].make(Bytes(files[i])));
    Renderer2D::Stats second;
    auto again = Run(second);
    EXPECT_EQ(second.cacheHits, static_cast<int>(files.size() - damages.size()));
    EXPECT_TRUE(again == drawn) << "a damaged cache file changed the picture";
    // Written again whole, and read back on the next run.
    Renderer2D::Stats third;
    auto last = Run(third);
    EXPECT_EQ(third.cacheHits, static_cast<int>(files.size()));
    EXPECT_TRUE(last == drawn);
}

// Rasters of earlier versions were PNG files, which nothing reads any more: they go.
TEST_F(RasterCacheTest, OldPngRastersAreRemoved) {
    fs::create_directories(dir_ + "/rasters");
    const std::string old = dir_ + "/rasters/0123456789abcdef.png";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(s);
    ASSERT_EQ(IMG_SavePNG(s, old.c_str()), 0);
    SDL_FreeSurface(s);
    Renderer2D::Stats stats;
    Run(stats);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(Files().empty());
}

// After a level's first frames, its sprites' poses are made into the raster cache on the
// workers, not kept: the frame that first shows one reads it back instead of drawing it.
TEST_F(RasterCacheTest, PosesAreMadeAheadIntoTheCache) {
    auto& sprites = engine_->service<RenderService>()->sprites;
    GameObject* alpaca = engine_->CreateObject("Alpaca");
    auto* sr = alpaca->AddComponent<SpriteRenderer>();
    sr->sprite = sprites.Find("alpaca/se_idle");
    ASSERT_TRUE(sr->sprite);
    alpaca->AddComponent<Animator>()->controller = "alpaca";
    // The puff a layer of its animation plays over it, on a child.
    auto* puff = engine_->CreateObject("Poof", alpaca->transform())->AddComponent<SpriteRenderer>();
    OffscreenSurface target;
    std::string err;
    ASSERT_TRUE(target.Create(kW, kH, &err)) << err;
    Renderer2D r;
    ASSERT_TRUE(r.Init(target.renderer(), &err, target.surface()));
    r.backgroundRasters = true;
    for (int i = 0; i < 3; ++i) r.Draw(*engine_);
    const size_t held = r.stats.textureBytes;
    r.FinishCacheWrites();
    r.Draw(*engine_);
    EXPECT_EQ(r.stats.textureBytes, held) << "poses made ahead are not kept";
    // Every pose has its file, and showing one reads it back.
    std::set<std::string> poses;
    for (const char* name : {"alpaca/se_walk_0", "alpaca/nw_carry_idle", "alpaca/poof_2", "alpaca/sw_fall"}) {
        SCOPED_TRACE(name);
        const Sprite* pose = sprites.Find(name);
        ASSERT_TRUE(pose);
        poses.insert(pose->file);
        (std::string(name).find("poof") != std::string::npos ? puff : sr)->sprite = pose;
        r.Draw(*engine_);
        EXPECT_EQ(r.stats.cacheHits, 1);
        EXPECT_EQ(r.stats.standIns, 0) << "drawn as it is, at once";
    }
    EXPECT_GT(Files().size(), poses.size() + 20) << "the controller's other poses too";
    r.ReleaseTextures();
}

// A file made ahead is drawn on a worker once; a frame that wants it first takes the job back
// if no worker has begun it, or waits for the worker that has.
TEST_F(RasterCacheTest, AFileMadeAheadIsMadeOnceAndTakenBackOrWaitedFor) {
    RasterCache cache;
    cache.SetFolder(dir_ + "/rasters");
    ASSERT_TRUE(cache.keeps());
    std::atomic<int> made{0};
    auto raster = [&made] {
        ++made;
        PreparedRaster out;
        out.argb = std::make_unique<ArgbSurface>(SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(out.surface(), nullptr, 0xff336699u);
        out.spans.assign(4, {0, 6});
        return out;
    };
    const std::string file = dir_ + "/rasters/ahead.raster";
    cache.MakeAhead(file, raster);
    cache.Finish();
    EXPECT_EQ(made.load(), 1);
    PreparedRaster back;
    ASSERT_TRUE(RasterCache::Read(file, 6, 4, false, back));
    EXPECT_EQ(static_cast<const uint32_t*>(back.surface()->pixels)[0], 0xff336699u);
    cache.MakeAhead(file, raster);
    cache.Finish();
    EXPECT_EQ(made.load(), 1) << "the file was there";

    // Every worker held up: the job is still queued when the frame wants its file.
    WorkerPool& pool = WorkerPool::Shared();
    ASSERT_GE(pool.size(), 1);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> holding{0};
    std::vector<std::future<void>> held;
    for (int i = 0; i < pool.size(); ++i)
        held.push_back(pool.Submit([open, &holding] {
            ++holding;
            open.wait();
        }));
    while (holding.load() < pool.size()) std::this_thread::yield();
    const std::string queued = dir_ + "/rasters/queued.raster";
    cache.MakeAhead(queued, raster);
    EXPECT_EQ(cache.ahead(), 1u);
    cache.Await(queued);  // returns at once: nobody began it
    EXPECT_EQ(cache.ahead(), 0u);
    gate.set_value();
    for (auto& h : held) h.get();
    cache.Finish();
    EXPECT_EQ(made.load(), 1) << "taken back, it was not made on a worker";
    EXPECT_FALSE(fs::exists(queued));

    // Begun on a worker: the frame waits for the file rather than drawing it again.
    std::promise<void> begun, finish;
    std::shared_future<void> go = finish.get_future().share();
    const std::string slow = dir_ + "/rasters/slow.raster";
    cache.MakeAhead(slow, [&, go] {
        begun.set_value();
        go.wait();
        return raster();
    });
    begun.get_future().wait();
    std::thread later([&finish] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        finish.set_value();
    });
    cache.Await(slow);
    EXPECT_TRUE(fs::exists(slow)) << "written before the frame goes on";
    later.join();
    EXPECT_EQ(made.load(), 2);
}

// A raster as the file holds it comes back the same: pixels, opaque runs, pieces and whether
// it shows anything; the pieces are made on reading when the file has none.
TEST(RasterFileTest, ARasterComesBackAsItWasWritten) {
    struct Case {
        const char* what;
        int w, h;
        std::function<uint32_t(int, int)> pixel;
        bool withPieces;
    };
    const std::vector<Case> cases = {
        {"opaque with an edge", 37, 21, [](int x, int y) { return x < 30 ? 0xff102030u + y : 0x80ffffffu; }, true},
        {"see-through", 16, 9, [](int x, int y) { return static_cast<uint32_t>((x * 7 + y) & 0x7f) << 24; }, true},
        {"nothing shows", 8, 8, [](int, int) { return 0u; }, true},
        {"read without pieces", 12, 30, [](int x, int y) { return (x + y) % 3 ? 0xff00ff00u : 0u; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(s);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = c.pixel(x, y);
        PreparedRaster made = PrepareRaster(s, c.withPieces);
        std::vector<uint8_t> bytes = RasterCache::Encode(made);
        ASSERT_FALSE(bytes.empty());
        for (bool pieces : {true, false}) {
            PreparedRaster back;
            ASSERT_TRUE(RasterCache::Decode(bytes.data(), bytes.size(), c.w, c.h, pieces, back));
            ASSERT_TRUE(back.surface());
            EXPECT_EQ(back.transparent, made.transparent);
            EXPECT_EQ(back.spans, made.spans);
            // Pieces read or made match those made from the pixels.
            std::vector<Piece> want = pieces ? PiecesOf(made.surface(), made.spans) : made.pieces;
            ASSERT_EQ(back.pieces.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_TRUE(SDL_RectEquals(&back.pieces[i].src, &want[i].src));
                EXPECT_EQ(back.pieces[i].opaque, want[i].opaque);
            }
            const SDL_Surface* a = made.surface();
            const SDL_Surface* b = back.surface();
            for (int y = 0; y < c.h; ++y)
                ASSERT_EQ(std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                                      static_cast<const uint8_t*>(b->pixels) + y * b->pitch, c.w * 4),
                          0)
                    << "row " << y;
        }
        PreparedRaster wrong;
        EXPECT_FALSE(RasterCache::Decode(bytes.data(), bytes.size(), c.w + 1, c.h, true, wrong));
        EXPECT_FALSE(RasterCache::Decode(bytes.data(), bytes.size(), c.w, c.h - 1, true, wrong));
        EXPECT_FALSE(wrong.surface());
    }
}

}  // namespace
}  // namespace engine
