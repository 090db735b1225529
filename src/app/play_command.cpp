// `alpaca play`: opens the window and runs the frame loop with real time.
#include "app/play_command.h"
#include "platform/engine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "app/frame_timing.h"
#include "app/game.h"
#include "app/options.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/audio.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/backend/sdl_audio.h"
#include "platform/backend/sdl_input.h"
#include "platform/backend/sdl_vibration.h"
#include "platform/file_io.h"
#include "platform/memory_stats.h"
#include "platform/run_script.h"
#include "platform/settings_store.h"

namespace app {

const char* kPlayUsage =
    "usage: alpaca [play] [--scene NAME | --board FILE [--level N]] [--size WxH] [--fullscreen]\n"
    "                     [--content DIR] [--data-dir DIR] [--state-file FILE] [--frames N] [--timing]\n"
    "                     [--timing-log FILE]\n"
    "                     [--screenshot FILE.png] [--store ok|decline|offline]\n"
    "                     [--mode tap|direct] [--script FILE] [--renderer software|accelerated]\n"
    "Opens the game window. F11 switches full screen; closing the window ends the game.\n"
    "  --scene NAME        scene to start in (default \"Splash Screen\")\n"
    "  --board FILE        build level B<N> from a board file (see --level, default 5)\n"
    "  --size WxH          window size (default 540x960)\n"
    "  --fullscreen        start in full screen\n"
    "  --content DIR       a content folder to use instead of the game's own\n"
    "  --data-dir DIR      folder of the stored settings (default ~/.local/share/alpaca)\n"
    "  --state-file FILE   keep the game state as JSON there: about ten times a second while\n"
    "                      the game runs, and when it ends\n"
    "  --frames N          close by itself after N frames\n"
    "  --screenshot FILE   when the game ends, write what the window shows as a PNG\n"
    "  --store MODE        how the local test store answers: ok, decline or offline (default ok)\n"
    "  --mode tap|direct   play levels by tapping or with the keys (default: the stored choice, else tap)\n"
    "  --script FILE       replay an input script (see alpaca run --help) at a fixed step\n"
    "                      of 1/60 s, then close; the window's own input is ignored\n"
    "  --renderer KIND     software or accelerated (default: accelerated, unless the only\n"
    "                      accelerated one is itself a software rasterizer)\n"
    "  --timing            at the end, print the time of each frame as the player sees it:\n"
    "                      the game's work (update and drawing), the present, and both\n"
    "                      (mean, p95, longest, frames over 16.7 and 33 ms), the renderer\n"
    "                      used and the peak resident memory\n"
    "  --timing-log FILE   write a line per frame there: its number, work, drawing and present (ms),\n"
    "                      whether it was drawn whole, the renderer's counters (pictures made, read\n"
    "                      from the raster cache, stand-ins, cut copies, drawn, hidden, rasters the\n"
    "                      frame waited for, rasters handed to the workers), the memory its\n"
    "                      pictures hold (KiB) and the process's resident memory (MiB)\n";

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }

bool WriteStateFile(engine::Engine& e, const std::string& path, std::ostream& err) {
    // Whole or not at all: someone may be waiting for the file to appear.
    std::string why;
    if (!engine::WriteOutputFile(path, DumpStateText(e) + "\n", why)) {
        err << "alpaca: " << why << "; the state was not written\n";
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
    std::string why;
    bool ok = shot && SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    if (!ok) why = engine::Printable(path) + ": cannot write the screenshot: " + SDL_GetError();
    ok = ok && engine::SavePngFile(shot, path, &why);
    if (!ok) err << "alpaca: " << why << "\n";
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

// The GL renderer behind the current context ("llvmpipe (LLVM 15.0.6, 256 bits)"), or "".
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    if (!SDL_GL_GetCurrentContext()) return "";
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Whether the machine shows a graphics device at all: without one, any GL is drawn on the CPU
// and loading it only costs memory.
bool HaveGpuDevice() {
    std::error_code ec;
    for (const char* node : {"/dev/nvidia0", "/dev/dri/renderD128", "/dev/dri/card0"})
        if (std::filesystem::exists(node, ec)) return true;
    return false;
}

}  // namespace

bool IsSoftwareRasterizer(const std::string& glRenderer) {
    std::string low;
    for (char c : glRenderer) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (low.find(name) != std::string::npos) return true;
    return false;
}

int PlayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    GameOptions opt;
    opt.logToStderr = true;
    opt.openLink = OpenInBrowser;
    int width = 540, height = 960;
    bool fullscreen = false, timing = false;
    std::string stateFile, screenshot, scriptPath, rendererName, timingLog;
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
    p.Text("--script", scriptPath);
    p.Text("--renderer", rendererName);
    p.Text("--timing-log", timingLog);
    if (int rc = p.Parse(args, out, err)) return rc == 1 ? 0 : rc;
    if (int rc = choice.Check(p, err)) return rc;
    enum class RendererChoice { Auto, Software, Accelerated } rendererChoice = RendererChoice::Auto;
    if (rendererName == "software")
        rendererChoice = RendererChoice::Software;
    else if (rendererName == "accelerated")
        rendererChoice = RendererChoice::Accelerated;
    else if (!rendererName.empty())
        return p.Fail(err, "--renderer takes software or accelerated, not '" + rendererName + "'");
    if (opt.dataDir.empty()) opt.dataDir = engine::DefaultDataDir();
    std::vector<engine::ScriptCommand> script;
    if (!scriptPath.empty()) {
        std::string text, perr;
        if (!engine::ReadTextFile(scriptPath, text)) return p.Fail(err, scriptPath + ": cannot read the script");
        if (!engine::ParseRunScript(text, scriptPath, script, perr)) return p.Fail(err, perr);
    }

    std::ofstream frameLog;
    if (!timingLog.empty()) {
        frameLog.open(timingLog, std::ios::trunc);
        if (!frameLog) return p.Fail(err, timingLog + ": cannot write the frame log");
        frameLog << "frame work_ms draw_ms present_ms drawn changed_px loads cache_hits stand_ins cut_copies sprites "
                    "hidden waited background texture_kib resident_mib\n";
    }
    const char* noWindow = "alpaca: no display to open the game window on; 'alpaca run' plays without one\n";
    if (!HaveDisplay()) {
        err << noWindow;
        return 2;
    }
    Window w;
    std::string rendererNote;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        err << noWindow;
        return 2;
    }
    // Game controllers are welcome but not needed: a machine without them plays all the same.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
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
    if (driver && SDL_strcasecmp(driver, "software") == 0) rendererChoice = RendererChoice::Software;
    // Without a graphics device an accelerated renderer is a CPU rasterizer behind GL, slower
    // than SDL's own software one and tens of megabytes bigger.
    if (rendererChoice == RendererChoice::Auto && !HaveGpuDevice() && !(driver && *driver))
        rendererChoice = RendererChoice::Software;
    if (rendererChoice == RendererChoice::Software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (rendererChoice != RendererChoice::Software) {
        w.ren = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        SDL_RendererInfo probe{};
        if (w.ren && rendererChoice == RendererChoice::Auto && SDL_GetRendererInfo(w.ren, &probe) == 0 &&
            !(probe.flags & SDL_RENDERER_SOFTWARE)) {
            std::string gl = GlRendererName();
            if (IsSoftwareRasterizer(gl)) {
                rendererNote = "the only accelerated renderer is " + gl + ": drawing with the software renderer";
                SDL_DestroyRenderer(w.ren);
                w.ren = nullptr;
            }
        }
    }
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
#if defined(__GLIBC__)
    // SDL's software drawing takes a scratch picture as large as the copy for each scaled,
    // blended one, and frees it: served from fresh mappings, every frame would pay for
    // megabytes of page faults. Blocks that size stay in the heap for the next frame instead.
    if (info.flags & SDL_RENDERER_SOFTWARE) {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    }
#endif
    // SDL's software renderer claims vertical sync but shows its surface at once.
    w.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);

    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w.win, &ww, &wh);
    SDL_GetRendererOutputSize(w.ren, &pw, &ph);
    opt.screenWidth = pw;
    opt.screenHeight = ph;
    std::string error;
    auto game = Game::Create(opt, error);
    if (!game) {
        err << "alpaca: " << engine::Printable(error, 1000) << "\n";
        return 2;
    }
    engine::Engine& e = game->engine();
    if (!rendererNote.empty()) e.Log(rendererNote);
    engine::OpenSoundFor(e);
    if (auto vib = engine::SdlVibration::Open()) e.AddService<engine::VibrationService>(std::move(vib));
    engine::Renderer2D renderer;
    renderer.Init(w.ren, &error);
    // The window's surface keeps its pixels: only what changed is drawn and shown again.
    renderer.partialRedraw = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Frames keep time: a picture's new size is made beside them while the old one stands in.
    renderer.backgroundRasters = true;
    // An accelerated renderer's textures take their whole size in memory (all of it where the
    // GPU is a CPU rasterizer): pictures made ahead wait packed until they show.
    renderer.packMadeAhead = !(info.flags & SDL_RENDERER_SOFTWARE);
    renderer.latestSizeOnly = !(info.flags & SDL_RENDERER_SOFTWARE);
    double drawMs = 0;  // of the frame's work, the renderer's part
    game->draw = [&renderer, &drawMs](engine::Engine& eng) {
        const auto t0 = std::chrono::steady_clock::now();
        renderer.Draw(eng);
        drawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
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
        renderer.RedrawAll();
    };

    std::vector<SDL_Event> pending, later;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    Uint64 last = start;
    bool running = true;
    const bool scripted = !scriptPath.empty();
    long long frames = 0;
    FrameTimes times;
    double firstFrameMs = 0;
    Clock::time_point lastStateWrite{};
    bool stateFileFailing = false;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // The window's events; the input ones go to the game unless a script plays it.
    auto pollEvents = [&] {
        // Releases held back from the last frame go first, in their order.
        bool holding = false;
        auto feed = [&](const SDL_Event& ev) {
            if (scripted) return;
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
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) renderer.RedrawAll();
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
    };
    // Shows the frame the game has just stepped and drawn, then keeps to about 60 frames a
    // second where no vertical sync waits.
    auto showFrame = [&](Clock::time_point workStart, Clock::time_point drawn, Uint64 now) {
        // Whoever watches the game (a test, a tool) reads how far it got without stopping it.
        if (!stateFile.empty() && Clock::now() - lastStateWrite >= std::chrono::milliseconds(100)) {
            // A failing write is said once, not ten times a second; the last write says it again.
            std::ostringstream quiet;
            stateFileFailing = !WriteStateFile(e, stateFile, stateFileFailing ? quiet : err);
            lastStateWrite = Clock::now();
        }
        Clock::time_point presenting = Clock::now();
        if (renderer.partialRedraw && !renderer.changedWhole()) {
            SDL_RenderFlush(w.ren);
            const std::vector<SDL_Rect>& rects = renderer.changedRects();
            if (!rects.empty()) SDL_UpdateWindowSurfaceRects(w.win, rects.data(), static_cast<int>(rects.size()));
        } else {
            SDL_RenderPresent(w.ren);
        }
        Clock::time_point shown = Clock::now();
        if (frameLog.is_open()) {
            long long px = 0;
            if (renderer.changedWhole())
                px = static_cast<long long>(e.screenWidth) * e.screenHeight;
            else
                for (const SDL_Rect& r : renderer.changedRects()) px += static_cast<long long>(r.w) * r.h;
            const engine::RenderStats& st = renderer.stats;
            char line[256];
            std::snprintf(line, sizeof line, "%lld %.2f %.2f %.2f %s %lld %d %d %d %d %d %d %d %d %zu %.1f\n", frames,
                          ms(workStart, drawn), drawMs, ms(presenting, shown),
                          renderer.changedWhole() ? "whole" : "part", px, st.loads, st.cacheHits, st.standIns,
                          st.cutCopies, st.sprites, st.hidden, st.rasterWaits, st.backgroundRasters,
                          st.textureBytes >> 10, engine::ReadResidentMemory().currentMiB);
            frameLog << line;
        }
        if (timing) {
            times.Add(ms(workStart, drawn), ms(presenting, shown));
            if (times.frames() == 1) firstFrameMs = ms(started, shown);
        }
        ++frames;
        if (maxFrames >= 0 && frames >= maxFrames) running = false;
        if (!w.vsync) {
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
            if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
        }
    };
    if (scripted) {
        // A fixed step, so that a replay does the same from run to run; each of the script's
        // frames goes through the game's frame function, and the window shows it.
        ScriptPlayer player(*game);
        Clock::time_point workStart = Clock::now();
        Uint64 now = SDL_GetPerformanceCounter();
        auto prepare = [&] {
            workStart = Clock::now();
            now = SDL_GetPerformanceCounter();
            e.time.realtimeSinceStartup = static_cast<double>(frames) * opt.deltaTime;
        };
        player.afterFrame = [&] {
            if (running && !g_stop) {
                showFrame(workStart, Clock::now(), now);
                pollEvents();
            }
            prepare();
        };
        pollEvents();
        prepare();
        for (auto& c : script) {
            if (!running || g_stop) break;
            player.Run(c);
        }
    }
    while (!scripted && running && !g_stop) {
        pollEvents();
        if (!running) break;
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = static_cast<double>(now - last) / freq;
        last = now;
        e.time.realtimeSinceStartup = static_cast<double>(now - start) / freq;
        Clock::time_point workStart = Clock::now();
        game->Frame(static_cast<float>(std::clamp(dt, 1.0 / 240, 1.0 / 20)));
        showFrame(workStart, Clock::now(), now);
    }
    if (timing && times.frames() > 0) {
        char line[320];
        std::snprintf(line, sizeof line,
                      "renderer %s%s at %dx%d, first frame shown %.0f ms after start, resident memory peak %.1f MiB\n",
                      info.name ? info.name : "?", w.vsync ? " (vertical sync)" : "", e.screenWidth, e.screenHeight,
                      firstFrameMs, engine::ReadResidentMemory().peakMiB);
        out << times.Report() << line << std::flush;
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
