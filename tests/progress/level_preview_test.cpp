// The level selects' previews: pictures drawn from the levels themselves on first use, kept
// in the data folder, and made without disturbing the engine that asked for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game.h"
#include "app/level_pictures.h"
#include "platform/component.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/flow_run.h"
#include "progress/level_info.h"
#include "progress/level_preview.h"
#include "progress/level_select.h"

namespace {

namespace fs = std::filesystem;
using flowtest::GameRun;
using flowtest::Progress;

struct Rgb {
    int r, g, b, a;
};
Rgb At(const std::vector<uint32_t>& px, size_t i) {
    uint32_t v = px[i];
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

// Opaque pixels within `tol` of a colour on every channel.
int CountNear(const std::vector<uint32_t>& px, Rgb c, int tol) {
    int n = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        Rgb p = At(px, i);
        if (p.a == 255 && std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol) ++n;
    }
    return n;
}

// The tops of the art's cubes (tools/art/blocks.py): grass, and the glowing band of magma's crust.
constexpr Rgb kGrassTop{0xbf, 0xe8, 0x96, 255};
constexpr Rgb kMagmaGlow{0xff, 0xb2, 0x5e, 255};
// The user interface over a level (tools/art/ui.py): the buttons' icons, the banner's ribbon.
constexpr Rgb kButtonIcon{0x6d, 0x5a, 0x94, 255};
constexpr Rgb kRibbon{0xe8, 0x84, 0xa6, 255};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempDir(const char* what) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("alpaca-") + what + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    return tmpl;
}

std::string ContentDir() { return std::string(ALPACA_SOURCE_DIR) + "/content"; }

// ---- the picture -----------------------------------------------------------------------------

TEST(LevelPreview, MapLevelSelectShowsAPictureOfTheLevelAndStaysAsItWas) {
    GameRun run("Level Select Menu Mobile", Progress(5));
    ASSERT_TRUE(run.ok());
    testsupport::EngineView asking = run.engine();
    run.Play("wait 2");
    auto* img = run.Get<engine::Image>("ImagePreview");
    ASSERT_NE(img, nullptr);
    // The record names no level, so the map opens on the first one.
    ASSERT_TRUE(img->enabled());
    ASSERT_NE(img->sprite, nullptr);
    EXPECT_EQ(img->sprite->name, "previews/B1");
    ASSERT_TRUE(img->sprite->pixels);
    ASSERT_EQ(img->sprite->width, progress::kPreviewWidth);
    ASSERT_EQ(img->sprite->height, progress::kPreviewHeight);
    ASSERT_EQ(img->sprite->pixels->size(), size_t(progress::kPreviewWidth) * progress::kPreviewHeight);
    const std::vector<uint32_t> first = *img->sprite->pixels;
    EXPECT_GT(CountNear(first, kGrassTop, 14), 2000) << "level 1 is a path of grass cubes";

    // The menu that asked is the engine in charge again, its scene and objects as they were.
    EXPECT_EQ(engine::CurrentEngine(), &asking.get());
    EXPECT_EQ(run.scene(), "Level Select Menu Mobile");
    auto* menu = run.Get<UpdateLevelSelectMenu>("LevelSelect");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ImagePreviewImage.get(), img);
    EXPECT_TRUE(menu->alpacaCursor.get() && UpdateLevelSelectMenu::alpacaPos.get());
    EXPECT_EQ(asking.Find("/Board"), nullptr) << "nothing of the drawn level is left in the menu";

    // The next level's picture comes the same way, and it is another picture.
    run.Play("click NextLevelArrow\nwait 1");
    ASSERT_EQ(UpdateLevelSelectMenu::currentLevel, 1);
    ASSERT_TRUE(img->enabled() && img->sprite && img->sprite->pixels);
    EXPECT_EQ(img->sprite->name, "previews/B2");
    EXPECT_NE(*img->sprite->pixels, first);
    EXPECT_EQ(engine::CurrentEngine(), &asking.get());
    run.Play("click PrevLevelArrow\nwait 1");
    EXPECT_EQ(img->sprite, progress::LevelPreview(1)) << "asked again, the level keeps its one sprite";
}

TEST(LevelPreview, EachPictureShowsItsOwnBoardFramedWithRoundCorners) {
    GameRun run("Level Select Menu", Progress(8));
    ASSERT_TRUE(run.ok());
    // Level 5 has a river of five magma cubes between grass banks; level 1 has no magma (a few
    // pixels of that orange may come from the alpaca's blanket or the star).
    struct Case {
        int level;
        int minGrass, minMagma, maxMagma;
    } cases[] = {{1, 2000, 0, 50}, {5, 2000, 800, 1 << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        const engine::Sprite* s = progress::LevelPreview(c.level);
        ASSERT_TRUE(s && s->pixels);
        const std::vector<uint32_t>& px = *s->pixels;
        EXPECT_GE(CountNear(px, kGrassTop, 14), c.minGrass);
        int magma = CountNear(px, kMagmaGlow, 16);
        EXPECT_GE(magma, c.minMagma);
        EXPECT_LE(magma, c.maxMagma);
        // The level's buttons and its opening banner stay out of the picture (drawn, they
        // cover hundreds of pixels each).
        EXPECT_LT(CountNear(px, kButtonIcon, 14), 50);
        EXPECT_LT(CountNear(px, kRibbon, 14), 100);
        // Corners are cut round to sit in the frame; the middle is opaque.
        int w = s->width, h = s->height;
        for (size_t corner : {size_t(0), size_t(w - 1), size_t(h - 1) * w, size_t(h) * w - 1})
            EXPECT_EQ(At(px, corner).a, 0);
        EXPECT_EQ(At(px, size_t(h / 2) * w + w / 2).a, 255);
        EXPECT_EQ(At(px, size_t(h / 2) * w).a, 255) << "only the corners are cut";
    }
    EXPECT_NE(*progress::LevelPreview(1)->pixels, *progress::LevelPreview(5)->pixels);
}

TEST(LevelPreview, LevelsWithoutABoardHaveNone) {
    GameRun run("Level Select Menu Mobile", Progress(0));
    ASSERT_TRUE(run.ok());
    // Every level of the game has its board: one past the last stands for a level without one.
    ASSERT_EQ(progress::LevelBoardFile(ContentDir(), 27), "") << "level 27 has no board";
    EXPECT_EQ(progress::LevelPreview(27), nullptr);
    EXPECT_EQ(progress::LevelPreview(0), nullptr);
    EXPECT_EQ(engine::CurrentEngine(), &run.engine().get());
}

// The picture is drawn in this process, in an engine beside the asking one: drawn beside a
// running game it is the picture drawn alone, and the game is current again, untouched.
TEST(LevelPreview, DrawnBesideARunningGameItIsThePictureDrawnAlone) {
    progress::Picture alone, beside;
    std::string err;
    ASSERT_TRUE(app::RenderLevelPreview(ContentDir(), 3, 240, 180, alone, err)) << err;
    EXPECT_EQ(engine::CurrentEngine(), nullptr) << "the game made for the picture is gone";
    ASSERT_EQ(alone.width, 240);
    ASSERT_EQ(alone.height, 180);

    GameRun run("Level Select Menu Mobile", Progress(5));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    size_t objects = 0;
    run.engine().ForEachObject([&](engine::GameObject*) { ++objects; });
    ASSERT_TRUE(app::RenderLevelPreview(ContentDir(), 3, 240, 180, beside, err)) << err;
    EXPECT_EQ(beside.pixels, alone.pixels);
    EXPECT_EQ(engine::CurrentEngine(), &run.engine().get());
    EXPECT_EQ(run.scene(), "Level Select Menu Mobile");
    size_t after = 0;
    run.engine().ForEachObject([&](engine::GameObject*) { ++after; });
    EXPECT_EQ(after, objects) << "nothing of the drawn level is left in the game";
    EXPECT_EQ(run.engine().Find("/Board"), nullptr);
    // The game goes on as before.
    run.Play("click NextLevelArrow\nwait 1");
    EXPECT_EQ(UpdateLevelSelectMenu::currentLevel, 1);

    progress::Picture none;
    EXPECT_FALSE(app::RenderLevelPreview(ContentDir(), 27, 240, 180, none, err));
    EXPECT_NE(err.find("B27"), std::string::npos) << err;
    EXPECT_EQ(engine::CurrentEngine(), &run.engine().get());
}

// ---- the data folder -----------------------------------------------------------------------------

// A copy of the shipped content whose boards a test may edit, and a data folder.
class StoredPreview : public ::testing::Test {
protected:
    void SetUp() override {
        content_ = TempDir("content");
        data_ = TempDir("data");
        fs::copy(ContentDir(), content_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        game_.reset();
        std::error_code ec;
        fs::remove_all(content_, ec);
        fs::remove_all(data_, ec);
    }
    // A fresh start of the game on the button level select, as a later run would be.
    void Start() {
        game_.reset();
        app::GameOptions opt;
        opt.contentDir = content_;
        opt.dataDir = data_;
        opt.scene = "Level Select Menu";
        std::string err;
        game_ = app::Game::Create(opt, err);
        if (!game_) throw std::runtime_error(err);
    }
    std::string Board(int n) { return content_ + "/boards/B" + std::to_string(n) + ".board"; }
    std::string CacheFile(int n) {
        return progress::PreviewCacheFile(data_, n, ReadFile(Board(n)), progress::kPreviewWidth,
                                          progress::kPreviewHeight);
    }
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& f : fs::directory_iterator(data_ + "/previews", ec)) out.push_back(f.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string content_, data_;
    std::unique_ptr<app::Game> game_;
};

TEST_F(StoredPreview, LaterRunsReadThePictureUntilTheBoardChanges) {
    Start();
    const engine::Sprite* s = progress::LevelPreview(2);
    ASSERT_TRUE(s && s->pixels);
    ASSERT_TRUE(fs::exists(CacheFile(2)));
    progress::Picture stored;
    std::string err;
    ASSERT_TRUE(app::LoadPicturePng(CacheFile(2), stored, err)) << err;
    EXPECT_EQ(stored.pixels, *s->pixels) << "the file holds the picture shown";

    // Put a plain picture in its place: a later run must show the file, not draw again.
    progress::Picture plain{
        progress::kPreviewWidth, progress::kPreviewHeight,
        std::vector<uint32_t>(size_t(progress::kPreviewWidth) * progress::kPreviewHeight, 0xff00ffffu)};
    ASSERT_TRUE(app::SavePicturePng(plain, CacheFile(2), err)) << err;
    Start();
    s = progress::LevelPreview(2);
    ASSERT_TRUE(s && s->pixels);
    EXPECT_EQ(*s->pixels, plain.pixels);

    // An edited board is drawn again and replaces the stale file.
    std::string before = CacheFile(2);
    std::ofstream(Board(2), std::ios::app) << "grass 9 0 9\n";
    ASSERT_NE(CacheFile(2), before);
    Start();
    s = progress::LevelPreview(2);
    ASSERT_TRUE(s && s->pixels);
    EXPECT_NE(*s->pixels, plain.pixels);
    EXPECT_GT(CountNear(*s->pixels, kGrassTop, 14), 2000);
    EXPECT_EQ(Stored(), std::vector<std::string>{fs::path(CacheFile(2)).filename().string()});
}

TEST_F(StoredPreview, AnUnreadableFileIsDrawnAgain) {
    fs::create_directories(data_ + "/previews");
    std::ofstream(CacheFile(4)) << "not a picture";
    Start();
    const engine::Sprite* s = progress::LevelPreview(4);
    ASSERT_TRUE(s && s->pixels);
    EXPECT_GT(CountNear(*s->pixels, kGrassTop, 14), 2000);
    progress::Picture stored;
    std::string err;
    EXPECT_TRUE(app::LoadPicturePng(CacheFile(4), stored, err)) << "the damaged file is replaced: " << err;
}

TEST(PreviewCacheFile, KeyFollowsTheBoardTextAndTheSize) {
    std::string a = progress::PreviewCacheFile("/d", 3, "grass 0 0 0\n", 480, 360);
    EXPECT_EQ(a.rfind("/d/previews/B3-", 0), 0u) << a;
    EXPECT_EQ(fs::path(a).extension(), ".png");
    EXPECT_EQ(a, progress::PreviewCacheFile("/d", 3, "grass 0 0 0\n", 480, 360));
    for (std::string other : {progress::PreviewCacheFile("/d", 3, "grass 0 0 1\n", 480, 360),
                              progress::PreviewCacheFile("/d", 3, "grass 0 0 0\n", 640, 480),
                              progress::PreviewCacheFile("/d", 4, "grass 0 0 0\n", 480, 360)})
        EXPECT_NE(a, other);
}

}  // namespace
