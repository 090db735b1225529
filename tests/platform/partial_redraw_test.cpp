// A software window keeps its pixels, and the renderer draws again only what changed since
// the last frame. Played through moves, a carried block and a zoom out and in, every frame
// drawn so must be the frame drawn whole, pixel for pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/run_command.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/run_script.h"

namespace engine {
namespace {

struct PlayCase {
    const char* name;
    const char* board;  // in content/boards
    int level;
    const char* script;  // null: the level's shipped solution
    bool mostlyStill;    // most frames change little of the screen
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

const PlayCase kCases[] = {
    {"walks and climbs", "B6.board", 6, "wait 5\nquad 2\nwait 20\nquad 2\nwait 20\nquad 3\nwait 8\nquad 3\nwait 20\n",
     true},
    {"zooms out and in", "B6.board", 6, "wait 5\nquad 2\nwait 20\nclick Zoom Butt\nwait 60\nclick Zoom Butt\nwait 60\n",
     false},
    {"solves a level with blocks", "B3.board", 3, nullptr, true},  // its shipped solution
};

constexpr int kW = 540, kH = 960;

// The first pixel where two surfaces of the same size differ, -1 when none does.
long FirstDifference(SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y) {
        const Uint32* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const Uint32* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x)
            if ((ra[x] ^ rb[x]) & 0x00ffffffu) return static_cast<long>(y) * a->w + x;
    }
    return -1;
}

// The case's script, or its level's shipped solution.
std::vector<ScriptCommand> ScriptOf(const PlayCase& c, std::string& error) {
    std::string text = c.script ? c.script : "";
    if (!c.script) {
        std::ifstream f(app::DefaultContentDir() + "/solutions/B" + std::to_string(c.level) + ".script");
        std::ostringstream all;
        all << f.rdbuf();
        text = all.str();
    }
    std::vector<ScriptCommand> script;
    if (!ParseRunScript(text, c.name, script, error)) script.clear();
    return script;
}

// The case's level, played at the tests' screen size.
auto GameOf(const PlayCase& c, std::string& error) {
    app::GameOptions opt;
    opt.boardFile = app::DefaultContentDir() + "/boards/" + c.board;
    opt.level = c.level;
    opt.screenWidth = kW;
    opt.screenHeight = kH;
    return app::CreateGame(opt, error);
}

class PartialRedraw : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PartialRedraw, EveryFrameIsTheWholeFrame) {
    const PlayCase& c = GetParam();
    std::string error;
    auto game = GameOf(c, error);
    ASSERT_TRUE(game) << error;
    OffscreenSurface kept, whole;
    ASSERT_TRUE(kept.Create(kW, kH, &error)) << error;
    ASSERT_TRUE(whole.Create(kW, kH, &error)) << error;
    // Tiles made on workers would arrive at different frames for the two.
    Renderer2D partial, full;
    partial.partialRedraw = true;
    partial.asyncTiles = full.asyncTiles = false;
    ASSERT_TRUE(partial.Init(kept.renderer(), &error, kept.surface()));
    ASSERT_TRUE(full.Init(whole.renderer(), &error, whole.surface()));
    std::vector<ScriptCommand> script = ScriptOf(c, error);
    ASSERT_FALSE(script.empty()) << error;

    int frames = 0, redrawnInPart = 0, unchanged = 0, partialLoads = 0, fullLoads = 0;
    long drawnPixels = 0;
    app::ScriptPlayer player(*game);
    player.afterFrame = [&] {
        partial.Draw(*game);
        full.Draw(*game);
        kept.Flush();
        whole.Flush();
        ++frames;
        partialLoads += partial.stats.loads;
        fullLoads += full.stats.loads;
        if (!partial.changedWhole()) {
            ++redrawnInPart;
            unchanged += partial.changedRects().empty();
            for (const SDL_Rect& r : partial.changedRects()) {
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= kW && r.y + r.h <= kH) << "a rectangle off the screen";
                drawnPixels += static_cast<long>(r.w) * r.h;
            }
        }
        long at = FirstDifference(kept.surface(), whole.surface());
        ASSERT_EQ(at, -1) << "frame " << frames << " differs from the whole frame at " << at % kW << "," << at / kW;
    };
    for (const ScriptCommand& cmd : script) {
        ASSERT_TRUE(player.Run(cmd)) << "line " << cmd.line;
        if (HasFatalFailure()) return;
    }
    // Pictures left as they were drawn stay made: nothing is rasterized more often.
    EXPECT_LE(partialLoads, fullLoads);
    // It saved work: most frames were drawn in part, over a small share of the screen.
    if (c.mostlyStill) {
        EXPECT_GT(redrawnInPart, frames / 2);
        EXPECT_LT(drawnPixels, static_cast<long>(redrawnInPart) * kW * kH / 2);
    }
    partial.ReleaseTextures();
    full.ReleaseTextures();
}

INSTANTIATE_TEST_SUITE_P(Plays, PartialRedraw, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Textures keep only the part of their art that shows: every frame of the play, drawn so,
// is the frame drawn from whole rasters, and the pictures hold less memory.
class TrimmedArt : public ::testing::TestWithParam<PlayCase> {};

TEST_P(TrimmedArt, EveryFrameIsTheFrameOfWholeRasters) {
    const PlayCase& c = GetParam();
    std::string error;
    auto game = GameOf(c, error);
    ASSERT_TRUE(game) << error;
    OffscreenSurface trimmedShot, wholeShot;
    ASSERT_TRUE(trimmedShot.Create(kW, kH, &error)) << error;
    ASSERT_TRUE(wholeShot.Create(kW, kH, &error)) << error;
    Renderer2D trimmed, whole;
    whole.trimEdges = false;
    trimmed.asyncTiles = whole.asyncTiles = false;
    ASSERT_TRUE(trimmed.Init(trimmedShot.renderer(), &error, trimmedShot.surface()));
    ASSERT_TRUE(whole.Init(wholeShot.renderer(), &error, wholeShot.surface()));
    std::vector<ScriptCommand> script = ScriptOf(c, error);
    ASSERT_FALSE(script.empty()) << error;
    int frames = 0;
    size_t trimmedBytes = 0, wholeBytes = 0;
    app::ScriptPlayer player(*game);
    player.afterFrame = [&] {
        trimmed.Draw(*game);
        whole.Draw(*game);
        trimmedShot.Flush();
        wholeShot.Flush();
        ++frames;
        trimmedBytes = std::max(trimmedBytes, trimmed.stats.textureBytes);
        wholeBytes = std::max(wholeBytes, whole.stats.textureBytes);
        long at = FirstDifference(trimmedShot.surface(), wholeShot.surface());
        ASSERT_EQ(at, -1) << "frame " << frames << " differs at " << at % kW << "," << at / kW;
    };
    for (const ScriptCommand& cmd : script) {
        ASSERT_TRUE(player.Run(cmd)) << "line " << cmd.line;
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(trimmedBytes, wholeBytes);
    trimmed.ReleaseTextures();
    whole.ReleaseTextures();
}

INSTANTIATE_TEST_SUITE_P(Plays, TrimmedArt, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A target that lost its pixels (shown anew, resized) is drawn whole at the next frame.
TEST(PartialRedrawReset, RedrawAllDrawsTheWholeFrame) {
    app::GameOptions opt;
    opt.boardFile = app::DefaultContentDir() + "/boards/B6.board";
    opt.level = 6;
    opt.screenWidth = kW;
    opt.screenHeight = kH;
    std::string error;
    auto game = app::CreateGame(opt, error);
    ASSERT_TRUE(game) << error;
    OffscreenSurface target;
    ASSERT_TRUE(target.Create(kW, kH, &error)) << error;
    Renderer2D r;
    r.partialRedraw = true;
    ASSERT_TRUE(r.Init(target.renderer(), &error, target.surface()));
    for (int i = 0; i < 10; ++i) {
        game->Step();
        r.Draw(*game);
    }
    EXPECT_FALSE(r.changedWhole());
    // The surface is wiped; drawn whole again, it shows the frame.
    target.Flush();
    SDL_Surface* before = SDL_DuplicateSurface(target.surface());
    ASSERT_TRUE(before);
    SDL_FillRect(target.surface(), nullptr, 0);
    r.RedrawAll();
    r.Draw(*game);
    target.Flush();
    EXPECT_TRUE(r.changedWhole());
    EXPECT_EQ(FirstDifference(before, target.surface()), -1);
    SDL_FreeSurface(before);
    r.ReleaseTextures();
}

}  // namespace
}  // namespace engine
