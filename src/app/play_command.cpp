// `alpaca play`: opens the window and runs the frame loop with real time.
#include "app/play_command.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include "app/game.h"
#include "app/options.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/audio.h"
#include "platform/backend/renderer.h"
#include "platform/backend/sdl_audio.h"
#include "platform/backend/sdl_input.h"
#include "platform/memory_stats.h"
#include "platform/settings_store.h"

namespace app {

const char* kPlayUsage =
    "usage: alpaca [play] [--scene NAME | --board FILE [--level N]] [--size WxH] [--fullscreen]\n"
    "                     [--data-dir DIR] [--state-file FILE] [--frames N] [--timing]\n"
    "                     [--screenshot FILE.png] [--store ok|decline|offline]\n"
    "Opens the game window. F11 switches full screen; closing the window ends the game.\n"
    "  --scene NAME        scene to start in (default \"Splash Screen\")\n"
    "  --board FILE        build level B<N> from a board file (see --level, default 5)\n"
    "  --size WxH          window size (default 540x960)\n"
    "  --fullscreen        start in full screen\n"
    "  --data-dir DIR      folder of the stored settings (default ~/.local/share/alpaca)\n"
    "  --state-file FILE   keep the game state as JSON there: about ten times a second while\n"
    "                      the game runs, and when it ends\n"
    "  --frames N          close by itself after N frames\n"
    "  --screenshot FILE   when the game ends, write what the window shows as a PNG\n"
    "  --store MODE        how the local test store answers: ok, decline or offline (default ok)\n"
    "  --timing            at the end, print the game's own work per frame (update and\n"
    "                      drawing, without the wait for the screen), the renderer used\n"
    "                      and the peak resident memory\n";

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }

bool WriteStateFile(engine::Engine& e, const std::string& path, std::ostream& err) {
    // Whole or not at all: someone may be waiting for the file to appear.
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f || !(f << DumpState(e).dump() << "\n")) {
            err << "alpaca: " << path << ": cannot write the state\n";
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        err << "alpaca: " << path << ": cannot write the state\n";
        return false;
    }
    return true;
}

bool HaveDisplay() {
    // An explicit driver choice is trusted; otherwise a desktop session names its display.
    for (const char* v : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

// Everything SDL that the window needs, torn down in the right order.
struct Window {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    bool vsync = false;
    ~Window() {
        if (ren) SDL_DestroyRenderer(ren);
        if (win) SDL_DestroyWindow(win);
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

// The window's picture of the current frame, drawn once more and read back from the renderer.
bool SaveWindow(SDL_Renderer* ren, engine::Renderer2D& renderer, engine::Engine& e, const std::string& path,
                std::ostream& err) {
    renderer.Draw(e);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, e.screenWidth, e.screenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = shot && SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0 &&
              IMG_SavePNG(shot, path.c_str()) == 0;
    if (!ok) err << "alpaca: " << path << ": cannot write the screenshot: " << SDL_GetError() << "\n";
    if (shot) SDL_FreeSurface(shot);
    return ok;
}

// A phone's store link has no handler on a desktop: its details page opens in the browser.
bool OpenInBrowser(const std::string& link) {
    const std::string scheme = "market://details?id=";
    std::string url = link;
    if (link.rfind(scheme, 0) == 0) url = "https://play.google.com/store/apps/details?id=" + link.substr(scheme.size());
    return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace

int PlayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    GameOptions opt;
    opt.logToStderr = true;
    opt.openLink = OpenInBrowser;
    int width = 540, height = 960;
    bool fullscreen = false, timing = false;
    std::string stateFile, screenshot;
    long long maxFrames = -1;
    OptionParser p("alpaca play", kPlayUsage);
    GameChoice choice(opt);
    choice.AddTo(p);
    p.Size("--size", "540x960", width, height);
    p.Flag("--fullscreen", fullscreen);
    p.Flag("--timing", timing);
    p.Text("--state-file", stateFile);
    p.Text("--screenshot", screenshot);
    p.Int("--frames", 0, std::numeric_limits<long long>::max(), "a whole number", maxFrames);
    if (int rc = p.Parse(args, out, err)) return rc == 1 ? 0 : rc;
    if (int rc = choice.Check(p, err)) return rc;
    if (opt.dataDir.empty()) opt.dataDir = engine::DefaultDataDir();

    const char* noWindow = "alpaca: no display to open the game window on; 'alpaca run' plays without one\n";
    if (!HaveDisplay()) {
        err << noWindow;
        return 2;
    }
    Window w;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        err << noWindow;
        return 2;
    }
    // Flat pictures need no depth buffer; SDL asks for one by default (a window's worth of memory).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w.win = SDL_CreateWindow("Alpaca", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w.win) {
        err << "alpaca: cannot open the window: " << SDL_GetError() << "\n";
        return 2;
    }
    // A software window is shown straight from its surface: else SDL copies it through a GL
    // texture, loading a whole GL stack (tens of megabytes) to show one picture.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // SDL stops batching draw calls when a driver is named; ours are made for batching.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (driver && SDL_strcasecmp(driver, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w.ren = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!w.ren) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        w.ren = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!w.ren) {
        err << "alpaca: cannot draw in the window: " << SDL_GetError() << "\n";
        return 2;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.ren, &info);
    w.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w.win, &ww, &wh);
    SDL_GetRendererOutputSize(w.ren, &pw, &ph);
    opt.screenWidth = pw;
    opt.screenHeight = ph;
    std::string error;
    auto game = Game::Create(opt, error);
    if (!game) {
        err << "alpaca: " << error << "\n";
        return 2;
    }
    engine::Engine& e = game->engine();
    if (auto* as = e.service<engine::AudioService>()) {
        std::string aerr;
        if (auto dev = engine::SdlAudioDevice::Open(&aerr)) {
            engine::SdlAudioDevice* raw = dev.get();
            as->device = std::move(dev);
            raw->Adopt(e);
        } else {
            e.Log(aerr);
        }
    }
    engine::Renderer2D renderer;
    renderer.Init(w.ren, &error);
    game->draw = [&renderer](engine::Engine& eng) { renderer.Draw(eng); };
    engine::SdlInput input;
    input.SetWindowSize(ww, wh, pw, ph);

    g_stop = 0;
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);

    auto resized = [&] {
        SDL_GetWindowSize(w.win, &ww, &wh);
        SDL_GetRendererOutputSize(w.ren, &pw, &ph);
        input.SetWindowSize(ww, wh, pw, ph);
        e.screenWidth = pw;
        e.screenHeight = ph;
    };

    std::vector<SDL_Event> pending, later;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    bool running = true;
    long long frames = 0;
    std::vector<double> work;  // ms per frame, with --timing
    double firstFrameMs = 0;
    Clock::time_point lastStateWrite{};
    while (running && !g_stop) {
        // Releases held back from the last frame go first, in their order.
        bool holding = false;
        auto feed = [&](const SDL_Event& ev) {
            if (holding || !input.Apply(ev, e.input)) {
                holding = true;
                later.push_back(ev);
            }
        };
        for (auto& ev : pending) feed(ev);
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) running = false;
            if (ev.type == SDL_WINDOWEVENT) {
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized();
            }
            if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F11 && !ev.key.repeat) {
                bool full = SDL_GetWindowFlags(w.win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(w.win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                resized();
            }
            feed(ev);
        }
        pending.swap(later);
        later.clear();
        if (!running) break;

        Uint64 now = SDL_GetPerformanceCounter();
        double dt = static_cast<double>(now - last) / freq;
        last = now;
        e.time.realtimeSinceStartup = static_cast<double>(now - start) / freq;
        Clock::time_point workStart = Clock::now();
        game->Frame(static_cast<float>(std::clamp(dt, 1.0 / 240, 1.0 / 20)));
        if (timing) work.push_back(std::chrono::duration<double, std::milli>(Clock::now() - workStart).count());
        // Whoever watches the game (a test, a tool) reads how far it got without stopping it.
        if (!stateFile.empty() && Clock::now() - lastStateWrite >= std::chrono::milliseconds(100)) {
            WriteStateFile(e, stateFile, err);
            lastStateWrite = Clock::now();
        }
        SDL_RenderPresent(w.ren);
        if (timing && work.size() == 1)
            firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (maxFrames >= 0 && ++frames >= maxFrames) break;
        if (!w.vsync) {
            // No vertical sync to wait on: keep to about 60 frames a second.
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
            if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
        }
    }
    if (timing && !work.empty()) {
        // The first frame loads the level's pictures; it counts in the start-up figure instead.
        std::vector<double> steady(work.size() > 1 ? work.begin() + 1 : work.begin(), work.end());
        double mean = 0;
        for (double v : steady) mean += v;
        mean /= steady.size();
        std::sort(steady.begin(), steady.end());
        double p95 = steady[std::min(steady.size() - 1, static_cast<size_t>(steady.size() * 0.95))];
        char line[320];
        std::snprintf(line, sizeof line,
                      "frames %zu, game work per frame: mean %.2f ms, p95 %.2f ms, max %.1f ms, renderer %s, first frame shown "
                      "%.0f ms after start, resident memory peak %.1f MiB\n",
                      work.size(), mean, p95, steady.back(), info.name ? info.name : "?", firstFrameMs,
                      engine::ReadResidentMemory().peakMiB);
        out << line << std::flush;
    }
    int rc = 0;
    if (!stateFile.empty() && !WriteStateFile(e, stateFile, err)) rc = 2;
    if (!screenshot.empty() && !SaveWindow(w.ren, renderer, e, screenshot, err)) rc = 2;
    renderer.ReleaseTextures();
    game.reset();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    return rc;
}

}  // namespace app
