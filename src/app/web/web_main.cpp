// The game in a browser page: the same game and renderer as the window, driven by the page's
// animation frames instead of a loop of our own (a browser page must never block).
//
// The page (web/index.html) packs the content folder, mounts the browser's lasting storage
// (IndexedDB) at /data and reads it in before main() runs; after each write of the settings the
// files are copied back there. The canvas is sized by the page; its pixels follow the
// device's pixel ratio. A few functions let the page and its tests read the game's state.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/frame_timing.h"
#include "app/game.h"
#include "app/state_dump.h"
#include "app/web/scene_warmup.h"
#include "cutscenes/cutscene_controller.h"
#include "platform/audio.h"
#include "platform/backend/renderer.h"
#include "platform/backend/sdl_audio.h"
#include "platform/backend/sdl_input.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/worker_pool.h"
#include "progress/navigation.h"

// From web/library.js: pulls in the parts of emscripten's library that SDL uses unseen.
extern "C" void alpaca_web_deps();

namespace {

const char* kCanvas = "#canvas";
const char* kContentDir = "/content";
const char* kDataDir = "/data/alpaca";
constexpr double kWorkBudgetMs = 8;  // a frame's game work that leaves the browser room at 60 Hz
constexpr int kMostFramesWithoutJobs = 3;
// The studio's logo on a page, from the page's first paint (its loading screen shows the logo
// where the splash screen draws it) to the menu: the page has shown it for most of the splash
// screen's own hold while the game downloaded and started.
constexpr double kLogoSeconds = 1.2;
// Clips up to this long (effects, the logo's chime) are rendered when their scene loads.
constexpr double kRenderAtOnceSeconds = 4;

struct Page {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    std::unique_ptr<app::Game> game;
    std::unique_ptr<engine::Renderer2D> renderer;
    engine::SdlInput input;
    std::vector<SDL_Event> pending, later;
    int cssW = 0, cssH = 0, pixelW = 0, pixelH = 0;
    double started = 0, last = 0;
    unsigned long long savedWrites = 0;
    double firstFrameMs = -1;  // page time (performance.now()) when the first frame was shown
    double firstMenuMs = -1;   // and the menu's first
    app::FrameTimes times;
    bool measuring = false;
    int framesWithoutJobs = 0;  // long frames in a row that left the queued jobs waiting
    double splashLastMs = -1;   // page time when the splash screen's last frame was shown
    double drawMs = 0;          // of the frame under way: the renderer's share of the game's work
    // The measured frames whose work passed the budget, with what they drew, for finding why.
    struct Slow {
        long long frame;
        double work, draw, jobs;
        int loads, standIns;
    };
    std::vector<Slow> slow;
    std::string rendererName;
    // How the splash screen went: the page time of the logo's first paint, the hold left to
    // the splash, its frames, and whether its sparkle rang.
    double logoShownMs = -1;
    float splashHold = -1;
    int splashFrames = 0;
    bool sparkled = false;
    // The scene drawn last, and whether its hidden pictures are warm yet.
    const void* drawnScene = nullptr;
    bool warm = false;
    app::WarmCount warmed;
    double warmMs = 0;
    // The splash screen's chime, kept past the splash when the menu comes before its end.
    engine::Ref<engine::GameObject> chime;
};

Page* g_page = nullptr;
std::string g_text;  // what the exported functions hand back, valid until the next call

// Window and drawable sizes as SDL sees them now.
void Resized(Page& p) {
    SDL_GetWindowSize(p.win, &p.cssW, &p.cssH);
    SDL_GetRendererOutputSize(p.ren, &p.pixelW, &p.pixelH);
    p.input.SetWindowSize(p.cssW, p.cssH, p.pixelW, p.pixelH);
    if (p.game) {
        p.game->engine().screenWidth = p.pixelW;
        p.game->engine().screenHeight = p.pixelH;
    }
}

// The page lays the canvas out (portrait on a phone, letterboxed on a desktop): the window
// follows the size it shows the canvas at.
void FollowCanvas(Page& p) {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) return;
    int iw = std::max(1, static_cast<int>(w + 0.5)), ih = std::max(1, static_cast<int>(h + 0.5));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(p.win, &ww, &wh);
    if (iw != ww || ih != wh) SDL_SetWindowSize(p.win, iw, ih);
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(p.ren, &pw, &ph);
    if (iw != p.cssW || ih != p.cssH || pw != p.pixelW || ph != p.pixelH) Resized(p);
}

void PollEvents(Page& p) {
    engine::Engine& e = p.game->engine();
    // Releases held back from the last frame go first, in their order.
    bool holding = false;
    auto feed = [&](const SDL_Event& ev) {
        if (holding || !p.input.Apply(ev, e.input)) {
            holding = true;
            p.later.push_back(ev);
        }
    };
    for (auto& ev : p.pending) feed(ev);
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resized(p);
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) p.input.ReleaseAll(e.input);
        feed(ev);
    }
    p.pending.swap(p.later);
    p.later.clear();
}

// Before the splash screen's first frame: it holds only what is left of the logo's time on the
// page, and its sparkle and chime come at the same share of that time as on the desktop. The
// chime rings on into the menu rather than stopping with the splash.
bool InSplash(engine::Engine& e) { return e.activeScene() && e.activeScene()->name() == "Splash Screen"; }

// Page time of the logo's first paint (-1: unknown), and how long it has been on the screen.
double LogoShownAt() {
    return EM_ASM_DOUBLE({ return window.alpacaPage && alpacaPage.logoShownAt ? alpacaPage.logoShownAt() : -1; });
}
double LogoSecondsShown() {
    const double at = LogoShownAt();
    return at >= 0 ? std::max(0.0, (emscripten_get_now() - at) / 1000.0) : 0.0;
}

void ShortenSplash(Page& p) {
    engine::Engine& e = p.game->engine();
    if (!InSplash(e)) return;
    const double shown = LogoSecondsShown();
    p.logoShownMs = LogoShownAt();
    for (GoToMenuScreenFromSplash* go : e.FindObjectsOfType<GoToMenuScreenFromSplash>()) {
        const float hold = go->delay;
        if (hold <= 0) continue;
        const float share = static_cast<float>(kLogoSeconds) / hold;
        go->delay = static_cast<float>(std::clamp(kLogoSeconds - shown, 0.0, static_cast<double>(hold)));
        p.splashHold = go->delay;
        for (DelayTamberSound* chime : e.FindObjectsOfType<DelayTamberSound>()) {
            chime->delayTime = static_cast<float>(std::max(0.0, chime->delayTime * share - shown));
            if (go->delay < hold) {
                e.DontDestroyOnLoad(chime->gameObject());
                p.chime = engine::Ref<engine::GameObject>(chime->gameObject());
            }
        }
    }
}

// The chime kept past the splash goes once it has rung.
void ReleaseChime(Page& p) {
    engine::GameObject* go = p.chime.get();
    if (!go) return;
    engine::Engine& e = p.game->engine();
    if (InSplash(e)) return;
    auto* source = go->GetComponent<engine::AudioSource>();
    auto* sparkle = go->GetComponent<DelayTamberSound>();
    if (source && source->isPlaying()) return;
    if (sparkle) sparkle->SetEnabled(false);  // one that has not rung yet comes too late now
    e.Destroy(go);
    p.chime = {};
}

void OneFrame(void* arg) {
    Page& p = *static_cast<Page*>(arg);
    FollowCanvas(p);
    PollEvents(p);
    engine::Engine& e = p.game->engine();
    if (p.game->frames() == 0) {
        // The sound device converts the clips playing for the mixer: before the splash's
        // sparkle may ring, in the time the logo is on the page anyway. Browsers keep it
        // silent until the first tap.
        engine::OpenSoundFor(e);
        ShortenSplash(p);
    }
    ReleaseChime(p);
    // The frame after a scene's first: its first picture is on the screen now.
    if (!p.warm && p.drawnScene && p.drawnScene == e.activeScene()) {
        const double t = emscripten_get_now();
        p.warmed = app::WarmScene(e, *p.renderer);
        p.warmMs = emscripten_get_now() - t;
        p.warm = true;
    }
    const double now = emscripten_get_now();
    const double dt = (now - p.last) / 1000.0;
    p.last = now;
    e.time.realtimeSinceStartup = (now - p.started) / 1000.0;
    const double workStart = emscripten_get_now();
    // A long frame counts as a short one, so that nothing in play jumps; the splash screen's
    // clock follows the page's, so that it holds the logo for the time it says.
    p.game->Frame(static_cast<float>(std::clamp(dt, 1.0 / 240, InSplash(e) ? 0.5 : 1.0 / 20)));
    // What a desktop's workers would do beside the frame (tiles and stand-ins being
    // rasterized) runs here in the time the frame left, one job at least; a frame that used
    // its time up runs none, unless the jobs have waited a few frames already.
    const double stepped = emscripten_get_now();
    const double spare = kWorkBudgetMs - (stepped - workStart);
    engine::WorkerPool& pool = engine::WorkerPool::Shared();
    if (spare > 0 || p.framesWithoutJobs >= kMostFramesWithoutJobs) {
        p.framesWithoutJobs = 0;
        pool.RunFor(std::max(0.0, spare));
    } else if (pool.queued() > 0) {
        ++p.framesWithoutJobs;
    }
    const double drawn = emscripten_get_now();
    SDL_RenderPresent(p.ren);
    const double shown = emscripten_get_now();
    if (p.measuring) {
        p.times.Add(drawn - workStart, shown - drawn);
        if (drawn - workStart > kWorkBudgetMs && p.slow.size() < 40)
            p.slow.push_back({p.game->frames(), drawn - workStart, p.drawMs, drawn - stepped, p.renderer->stats.loads,
                              p.renderer->stats.standIns});
    }
    if (p.firstFrameMs < 0) p.firstFrameMs = shown;
    if (p.drawnScene != e.activeScene()) p.drawnScene = e.activeScene(), p.warm = false;
    if (InSplash(e)) {
        p.splashLastMs = shown;
        ++p.splashFrames;
        for (DelayTamberSound* chime : e.FindObjectsOfType<DelayTamberSound>()) p.sparkled |= chime->soundPlayed;
    }
    if (p.firstMenuMs < 0 && e.activeScene() && e.activeScene()->name() == "B0 - Menu") p.firstMenuMs = shown;
    // The settings file was written: copy it to the browser's storage before anything else.
    if (e.settings.writes() != p.savedWrites) {
        p.savedWrites = e.settings.writes();
        EM_ASM({
            if (Module.alpacaSaved) Module.alpacaSaved();
        });
    }
}

nlohmann::json Summary(const app::TimeSummary& s) {
    return {{"frames", s.count}, {"mean", s.mean}, {"p95", s.p95}, {"longest", s.longest}};
}

}  // namespace

extern "C" {

// The state JSON of `alpaca run`, one line.
EMSCRIPTEN_KEEPALIVE const char* alpaca_state() {
    if (!g_page || !g_page->game) return "null";
    engine::Engine& e = g_page->game->engine();
    engine::Engine::Scope scope(e);
    g_text = app::DumpStateText(e);
    return g_text.c_str();
}

// Where a user-interface element is on the page: {"x", "y", "w", "h"} in CSS pixels from the
// canvas's top-left corner, and whether it is active; null when there is no such element.
EMSCRIPTEN_KEEPALIVE const char* alpaca_element(const char* path) {
    if (!g_page || !g_page->game || !path) return "null";
    Page& p = *g_page;
    engine::Engine& e = p.game->engine();
    engine::Engine::Scope scope(e);
    engine::GameObject* go = e.Find(path);
    engine::RectTransform* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return "null";
    engine::Rect r = rt->screenRect();
    const double sx = static_cast<double>(p.cssW) / std::max(1, p.pixelW),
                 sy = static_cast<double>(p.cssH) / std::max(1, p.pixelH);
    nlohmann::json j = {{"x", r.x * sx},
                        {"y", (p.pixelH - r.y - r.height) * sy},
                        {"w", r.width * sx},
                        {"h", r.height * sy},
                        {"active", go->activeInHierarchy()}};
    g_text = j.dump();
    return g_text.c_str();
}

// What the page measures and shows: sizes, the sound's volume, when the first frame and the
// menu's first were drawn, and the frame times since alpaca_measure(1).
EMSCRIPTEN_KEEPALIVE const char* alpaca_info() {
    if (!g_page || !g_page->game) return "null";
    Page& p = *g_page;
    engine::Engine::Scope scope(p.game->engine());
    nlohmann::json j = {{"css", {p.cssW, p.cssH}},
                        {"pixels", {p.pixelW, p.pixelH}},
                        {"volume", engine::AudioListener::volume()},
                        {"channels_playing", SDL_WasInit(SDL_INIT_AUDIO) ? Mix_Playing(-1) : 0},
                        {"first_frame_ms", p.firstFrameMs},
                        {"first_menu_ms", p.firstMenuMs},
                        {"splash_last_ms", p.splashLastMs},
                        {"splash",
                         {{"logo_shown_ms", p.logoShownMs},
                          {"logo_seconds", kLogoSeconds},
                          {"hold", p.splashHold},
                          {"frames", p.splashFrames},
                          {"sparkled", p.sparkled}}},
                        {"warm", {{"pictures", p.warmed.pictures}, {"seen", p.warmed.seen}, {"ms", p.warmMs}}},
                        {"frames", p.game->frames()},
                        {"settings_writes", p.game->engine().settings.writes()},
                        {"renderer", p.rendererName},
                        {"work", Summary(p.times.Work())},
                        {"present", Summary(p.times.Present())},
                        {"whole", Summary(p.times.Whole())},
                        {"slow", nlohmann::json::array()}};
    for (const Page::Slow& f : p.slow)
        j["slow"].push_back({{"frame", f.frame},
                             {"work", f.work},
                             {"draw", f.draw},
                             {"jobs", f.jobs},
                             {"loads", f.loads},
                             {"stand_ins", f.standIns}});
    g_text = j.dump();
    return g_text.c_str();
}

// Starts (1) or stops (0) recording frame times; starting forgets the earlier ones.
EMSCRIPTEN_KEEPALIVE void alpaca_measure(int on) {
    if (!g_page) return;
    if (on) g_page->times = app::FrameTimes(), g_page->slow.clear();
    g_page->measuring = on != 0;
}

}  // extern "C"

int main() {
    alpaca_web_deps();
    auto* p = new Page();  // lives as long as the page
    // The page has one thread: the workers' jobs wait for the frames' spare time.
    engine::WorkerPool::Shared().RunInFrames(true);
    p->started = p->last = emscripten_get_now();
    // Fingers come as touches; the mouse as the mouse. Neither is made up from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keys go to the game only while the page has the focus; the page keeps its own shortcuts.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "alpaca: cannot start: %s\n", SDL_GetError());
        return 1;
    }
    double w = 540, h = 960;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    p->win = SDL_CreateWindow("Alpaca", 0, 0, std::max(1, static_cast<int>(w + 0.5)),
                              std::max(1, static_cast<int>(h + 0.5)), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (p->win) p->ren = SDL_CreateRenderer(p->win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (p->win && !p->ren) p->ren = SDL_CreateRenderer(p->win, -1, SDL_RENDERER_SOFTWARE);
    if (!p->ren) {
        std::fprintf(stderr, "alpaca: cannot draw on the page: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(p->ren, &info);
    p->rendererName = info.name ? info.name : "?";
    Resized(*p);

    app::GameOptions opt;
    opt.contentDir = kContentDir;
    opt.dataDir = kDataDir;
    opt.logToStderr = true;
    opt.screenWidth = p->pixelW;
    opt.screenHeight = p->pixelH;
    // A store link opens in a new tab.
    opt.openLink = [](const std::string& link) {
        const std::string scheme = "market://details?id=";
        std::string url = link;
        if (link.rfind(scheme, 0) == 0)
            url = "https://play.google.com/store/apps/details?id=" + link.substr(scheme.size());
        return EM_ASM_INT({ return window.open(UTF8ToString($0), '_blank') ? 1 : 0; }, url.c_str()) != 0;
    };
    std::string error;
    p->game = app::Game::Create(opt, error);
    if (!p->game) {
        std::fprintf(stderr, "alpaca: %s\n", error.c_str());
        return 1;
    }
    engine::Engine& e = p->game->engine();
    // The music is rendered in the frames' spare time, after the screen that plays it is up.
    if (auto* as = e.service<engine::AudioService>()) as->deferLongClips = kRenderAtOnceSeconds;
    p->savedWrites = e.settings.writes();
    e.Log("drawing with " + p->rendererName + " at " + std::to_string(p->pixelW) + "x" + std::to_string(p->pixelH));
    p->renderer = std::make_unique<engine::Renderer2D>();
    p->renderer->Init(p->ren, &error);
    // Encoding rasters as PNG files would cost the one thread the page has more than drawing
    // them again, and they would fill the browser's storage.
    p->renderer->rasterCache = false;
    engine::Renderer2D* r = p->renderer.get();
    p->game->draw = [r, p](engine::Engine& eng) {
        const double t = emscripten_get_now();
        r->Draw(eng);
        p->drawMs = emscripten_get_now() - t;
    };
    g_page = p;
    EM_ASM({
        if (Module.alpacaStarted) Module.alpacaStarted();
    });
    emscripten_set_main_loop_arg(OneFrame, p, 0, 0);
    return 0;
}
