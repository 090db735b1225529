// Rasters kept as PNG files in the data folder: read back on the next run, and a damaged or
// foreign file is ignored and drawn again.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/ui.h"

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
            if (f.path().extension() == ".png") out.push_back(f.path());
        return out;
    }
    static bool ReadsWhole(const fs::path& file) {
        SDL_Surface* s = IMG_Load(file.c_str());
        bool ok = s && s->w > 0 && s->h > 0;
        if (s) SDL_FreeSurface(s);
        return ok;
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
    for (auto& f : files) EXPECT_TRUE(ReadsWhole(f)) << f;

    auto again = Run(second);
    EXPECT_EQ(second.cacheHits, static_cast<int>(files.size()));
    EXPECT_TRUE(again == drawn) << "the picture read back differs from the one drawn";
}

TEST_F(RasterCacheTest, ADamagedOrForeignFileIsIgnoredAndDrawnAgain) {
    Renderer2D::Stats first;
    auto drawn = Run(first);
    auto files = Files();
    ASSERT_GE(files.size(), 3u);
    // Cut short, overwritten with text, and a whole picture of another size.
    {
        std::ifstream in(files[0], std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        std::ofstream cut(files[0], std::ios::binary | std::ios::trunc);
        cut << std::string(bytes.begin(), bytes.begin() + bytes.size() / 3);
    }
    std::ofstream(files[1], std::ios::binary | std::ios::trunc) << "not a picture at all";
    {
        SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_TRUE(other);
        ASSERT_EQ(IMG_SavePNG(other, files[2].c_str()), 0);
        SDL_FreeSurface(other);
    }
    Renderer2D::Stats second;
    auto again = Run(second);
    EXPECT_EQ(second.cacheHits, static_cast<int>(files.size()) - 3);
    EXPECT_TRUE(again == drawn) << "a damaged cache file changed the picture";
    // Written again whole, and read back on the next run.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadsWhole(files[i])) << files[i];
    Renderer2D::Stats third;
    auto last = Run(third);
    EXPECT_EQ(third.cacheHits, static_cast<int>(files.size()));
    EXPECT_TRUE(last == drawn);
}

}  // namespace
}  // namespace engine
