// Drawing cost on the software surface (what screenshots use, and the window falls back
// to): a level of 400 block sprites and a full user interface at 1080x1920.
// Target: under 8 ms a frame. Also the time to the splash screen's first frame (target:
// under 300 ms) and the memory a played level holds (target: under 150 MB resident).
//
//   build/alpaca_bench --benchmark_filter=Render
//   ALPACA_BENCH_SHOT=/tmp/level.png build/alpaca_bench --benchmark_filter=RenderLevel   (look at it)
//   build/alpaca_bench --benchmark_filter=PlayLevelMemory   (alone: the peak is the process's)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/game.h"
#include "camera/camera_controls.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"
#include "platform/memory_stats.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace {

using namespace engine;

// A level-sized scene from the shipped art: 10 x 10 columns of 4 blocks, an alpaca, and
// the buttons, panel and texts of a level screen.
std::unique_ptr<Engine> MakeLevel(int w, int h, bool withUi, std::string& error) {
    EngineConfig cfg;
    cfg.contentDir = app::DefaultContentDir();
    cfg.screenWidth = w;
    cfg.screenHeight = h;
    auto e = std::make_unique<Engine>(cfg);
    if (!InstallServices(*e, &error)) return nullptr;
    auto& sprites = e->service<RenderService>()->sprites;
    GameObject* camObj = e->CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform()->SetPosition({4.5f, 2, 4.5f});
    camObj->transform()->SetEulerAngles({30, -45, 0});
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 7.5f;
    Vec3 forward = camObj->transform()->forward();
    const char* kinds[] = {"blocks/grass", "blocks/wall_stone", "blocks/wall_tree", "blocks/magma", "blocks/movable"};
    auto put = [&](const std::string& sprite, Vec3 p) {
        GameObject* g = e->CreateObject(sprite);
        g->transform()->SetPosition(p);
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->sprite = sprites.Find(sprite);
        // Far blocks first, as the depth sorting would order them.
        sr->sortingOrder = static_cast<int>(std::lround(-Dot(p, forward) * 100));
        return sr;
    };
    for (int x = 0; x < 10; ++x)
        for (int z = 0; z < 10; ++z)
            for (int y = 0; y < 4; ++y)
                put(y == 3 ? kinds[(x * 7 + z * 3) % 5] : "blocks/grass", {float(x), float(y) - 3, float(z)});
    put("alpaca/se_idle", {4, 1, 4})->sortingOrder += 50;
    if (!withUi) return e;

    GameObject* canvas = e->CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    auto box = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
        GameObject* g = e->CreateObject(name, canvas->transform());
        auto* rt = g->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return g;
    };
    auto image = [&](const char* sprite, Vec2 anchor, Vec2 pos, Vec2 size) {
        auto* img = box(sprite, anchor, pos, size)->AddComponent<Image>();
        img->sprite = sprites.Find(sprite);
        return img;
    };
    auto text = [&](const char* s, Vec2 anchor, Vec2 pos, Vec2 size, int fontSize) {
        auto* t = box("text", anchor, pos, size)->AddComponent<Text>();
        t->text = s;
        t->fontSize = fontSize;
        t->outline = true;
        return t;
    };
    const char* top[] = {"ui/btn_home", "ui/btn_restart", "ui/btn_sound_full", "ui/btn_zoom_in", "ui/btn_pan_off"};
    for (int i = 0; i < 5; ++i) image(top[i], {0, 1}, {120.0f + i * 210, -120}, {180, 180});
    image("ui/pickup_bg", {1, 0}, {-170, 170}, {260, 260});
    image("ui/pickup_icon", {1, 0}, {-170, 170}, {200, 200});
    image("ui/arrows_all", {0, 0}, {220, 220}, {360, 360});
    image("ui/panel", {0.5f, 0.5f}, {0, 0}, {900, 1100})->color.a = 0.95f;
    image("ui/banner", {0.5f, 0.5f}, {0, 480}, {800, 200});
    for (int i = 0; i < 3; ++i) image("stars/star_full", {0.5f, 0.5f}, {-220.0f + i * 220, 200}, {180, 180});
    text("Level 5", {0.5f, 0.5f}, {0, 480}, {760, 160}, 90);
    text("14\n0:05:25", {0.5f, 0.5f}, {-200, -100}, {380, 260}, 72);
    text("| 14\n| 0:05:25", {0.5f, 0.5f}, {200, -100}, {380, 260}, 72);
    text("Moves: 14", {0.5f, 1}, {0, -300}, {700, 100}, 64);
    image("ui/btn_prev", {0.5f, 0.5f}, {-250, -400}, {200, 200});
    image("ui/btn_next", {0.5f, 0.5f}, {250, -400}, {200, 200});
    return e;
}

void RenderLevel(benchmark::State& state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bool withUi = state.range(2) != 0, cull = state.range(3) != 0;
    std::string error;
    auto e = MakeLevel(w, h, withUi, error);
    if (!e) {
        state.SkipWithError(error.c_str());
        return;
    }
    OffscreenSurface target;
    if (!target.Create(w, h, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Renderer2D r;
    r.Init(target.renderer(), &error, target.surface());
    r.cullHidden = cull;
    r.Draw(*e);  // loads the textures once, as the first frame of a level does
    target.Flush();
    long loads = 0;
    for (auto _ : state) {
        r.Draw(*e);
        target.Flush();
        loads += r.stats.loads;
    }
    // The picture the timed frames drew.
    if (const char* shot = std::getenv("ALPACA_BENCH_SHOT")) target.SavePng(shot, nullptr);
    state.counters["sprites"] = r.stats.sprites;
    state.counters["graphics"] = r.stats.graphics + r.stats.texts;
    state.counters["hidden"] = r.stats.hidden;
    // Textures made in the timed frames: art is rasterized once per picture and size, and
    // a steady scene makes none.
    state.counters["loads"] = static_cast<double>(loads);
}
// Arguments: screen width, height, with the interface, with hidden pictures culled.
BENCHMARK(RenderLevel)
    ->ArgNames({"w", "h", "ui", "cull"})
    ->Args({1080, 1920, 1, 1})
    ->Args({1080, 1920, 0, 1})
    ->Args({1080, 1920, 1, 0})
    ->Args({540, 960, 1, 1})
    ->Unit(benchmark::kMillisecond);

// From nothing to the first drawn frame of the splash screen: engine, content, scene,
// one frame, and the first draw with all its texture loads.
void RenderSplashFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        app::GameOptions opt;
        opt.scene = "Splash Screen";
        std::string error;
        auto game = app::CreateGame(opt, error);
        if (!game) {
            state.SkipWithError(("the splash screen does not load yet: " + error).c_str());
            return;
        }
        game->Step();
        OffscreenSurface target;
        target.Create(game->screenWidth, game->screenHeight, &error);
        Renderer2D r;
        r.Init(target.renderer(), &error, target.surface());
        r.Draw(*game);
        target.Flush();
        r.ReleaseTextures();
    }
}
BENCHMARK(RenderSplashFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// A level's first frame with cold art: a new game loads the level (its act's backdrop and
// ground, its extras), steps once and draws at 1080x1920 with no picture rasterized before.
// Target: under 300 ms. Levels: 10 (the volcano opening), 19 (the largest snow level), 26
// (the last level and its ending's objects), 9 (the largest meadow level).
void RenderLevelFirstFrame(benchmark::State& state) {
    int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        app::GameOptions opt;
        opt.scene = "B" + std::to_string(level);
        std::string error;
        auto game = app::CreateGame(opt, error);
        if (!game) {
            state.SkipWithError(("the level does not load: " + error).c_str());
            return;
        }
        game->Step();
        OffscreenSurface target;
        target.Create(game->screenWidth, game->screenHeight, &error);
        Renderer2D r;
        r.Init(target.renderer(), &error, target.surface());
        r.Draw(*game);
        target.Flush();
        r.ReleaseTextures();
    }
}
BENCHMARK(RenderLevelFirstFrame)->Arg(9)->Arg(10)->Arg(19)->Arg(26)->Unit(benchmark::kMillisecond)->Iterations(3);

// Memory of a played level: the game from its start with level 6 of board B6, stepped and
// drawn off-screen at 1080x1920 for 900 frames (fifteen seconds of play), as the window
// would, zooming out at 3 s and back in at 8 s. Counters in MiB: VmHWM, the peak resident
// memory (since this case began, where the kernel lets the peak be reset; else since the
// program began), and VmRSS at the end. Target: under 150 MB. The real window adds its
// graphics stack: `alpaca play --board content/boards/B6.board --level 6 --size 1080x1920
// --frames 900 --timing` prints its peak.
void PlayLevelMemory(benchmark::State& state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current resident size
    const int frames = 900;
    double rss = 0, frameMs = 0;
    for (auto _ : state) {
        app::GameOptions opt;
        opt.boardFile = app::DefaultContentDir() + "/boards/B6.board";
        opt.level = 6;
        std::string error;
        auto game = app::CreateGame(opt, error);
        if (!game) {
            state.SkipWithError(("the level does not load: " + error).c_str());
            return;
        }
        OffscreenSurface target;
        if (!target.Create(game->screenWidth, game->screenHeight, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Renderer2D r;
        r.Init(target.renderer(), &error, target.surface());
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            if (i == 180 || i == 480)
                for (auto* z : game->FindObjectsOfType<Zoomer>()) z->toggleZoom();
            game->Step();
            r.Draw(*game);
            target.Flush();
        }
        frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
        rss = ReadResidentMemory().currentMiB;
        r.ReleaseTextures();
    }
    state.counters["VmHWM_MiB"] = ReadResidentMemory().peakMiB;
    state.counters["VmRSS_MiB"] = rss;
    state.counters["frame_ms"] = frameMs;  // stepped and drawn, the first frame's loading included
}
BENCHMARK(PlayLevelMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Level 6 of board B6 replayed in the real window as a player would play it, with two zoom
// cycles (bench/b6_zoom.script), at a fixed step: the whole frame as the player sees it,
// the game's work and the present together. Targets on 2 cores (`taskset -c 0,1
// build/alpaca_bench --benchmark_filter=PlayReplay`), software at 1080x1920: p95 under
// 16.7 ms, longest under 33 ms; at 540x960 every frame under 16.7 ms; the level's first
// frame under 100 ms from a warm raster cache and under 300 ms cold; peak resident memory
// under 120 MB (software) and 150 MB (accelerated). Under Xvfb when no display is set.
void PlayReplay(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool accelerated = state.range(2) != 0, warm = state.range(3) != 0;
    const char* display = std::getenv("DISPLAY");
    std::string wrap;
    if (!display || !*display) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
            state.SkipWithError("no display, and no xvfb-run to make one");
            return;
        }
        wrap = "xvfb-run -a -s '-screen 0 1920x2000x24' ";
    }
    char tmpl[] = "/tmp/alpaca-replay-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("cannot make a data folder");
        return;
    }
    const std::string dataDir = tmpl, src = ALPACA_SOURCE_DIR;
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", w, h);
    const std::string cmd = "SDL_AUDIODRIVER=dummy " + wrap + ALPACA_BINARY + " play --board " + src +
                            "/content/boards/B6.board --level 6 --size " + size + " --renderer " +
                            (accelerated ? "accelerated" : "software") + " --data-dir " + dataDir + " --script " + src +
                            "/bench/b6_zoom.script --timing 2>/dev/null";
    auto run = [&](std::string& out) {
        out.clear();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return false;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        return pclose(p) == 0;
    };
    std::string out;
    if (warm && !run(out)) {  // fills the raster cache
        state.SkipWithError("the replay did not run");
        return;
    }
    bool ok = true;
    for (auto _ : state) ok = run(out);
    std::filesystem::remove_all(dataDir);
    if (!ok) {
        state.SkipWithError("the replay did not run");
        return;
    }
    auto number = [&](const std::string& line, const char* after) {
        size_t at = out.find(line);
        if (at == std::string::npos) return -1.0;
        size_t k = out.find(after, at);
        return k == std::string::npos ? -1.0 : std::atof(out.c_str() + k + std::strlen(after));
    };
    state.counters["frame_mean_ms"] = number("  frame ", "mean");
    state.counters["frame_p95_ms"] = number("  frame ", "p95");
    state.counters["frame_longest_ms"] = number("  frame ", "longest");
    state.counters["frames_over_16.7"] = number("  frame ", "over 16.7 ms");
    state.counters["frames_over_33"] = number("  frame ", "over 33 ms");
    state.counters["work_mean_ms"] = number("  work ", "mean");
    state.counters["present_mean_ms"] = number("  present ", "mean");
    state.counters["first_frame_ms"] = number("frames ", "first on its own:");
    state.counters["peak_MiB"] = number("renderer ", "resident memory peak");
    if (const char* keep = std::getenv("ALPACA_BENCH_REPLAY_LOG"))
        std::ofstream(keep, std::ios::app) << cmd << "\n" << out;
}
// Arguments: width, height, accelerated renderer, warm raster cache.
BENCHMARK(PlayReplay)
    ->ArgNames({"w", "h", "accel", "warm"})
    ->Args({540, 960, 0, 1})
    ->Args({1080, 1920, 0, 0})
    ->Args({1080, 1920, 0, 1})
    ->Args({1080, 1920, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
