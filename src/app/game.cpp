/*
 * Finds the content folder, builds an engine with its first scene loaded, and steps it frame by
 * frame. CreateGame works in a fixed order: services, build index, lasting objects, level
 * registration, then the start scene. A step that reports failure returns null, and the half-built
 * engine goes with its unique_ptr. Game then owns the finished engine, and Frame drives it.
 */
#include "app/game.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "app/level_pictures.h"
#include "app/registry.h"
#include "directcontrol/direct_level.h"
#include "gridpuzzle/level_shell.h"
#include "platform/engine.h"
#include "platform/file_io.h"
#include "platform/services.h"
#include "progress/player_settings.h"

namespace app {

namespace fs = std::filesystem;

std::string DefaultContentDir() {
    // Next to the binary first (an installed or copied game), then the source tree.
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so a byte is kept free for it; on failure the search
    // moves on to the source tree.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
        buf[n] = 0;
        fs::path exe(buf);
        // For /opt/bin/alpaca this tries /opt/bin/content, then /opt/share/alpaca/content.
        for (fs::path p : {exe.parent_path() / "content", exe.parent_path() / "../share/alpaca/content"})
            if (fs::exists(p / "scenes/index.json")) return fs::weakly_canonical(p).string();
    }
#ifdef ALPACA_SOURCE_DIR
    if (fs::exists(fs::path(ALPACA_SOURCE_DIR) / "content/scenes/index.json"))
        return (fs::path(ALPACA_SOURCE_DIR) / "content").string();
#endif
    // The last resort is relative to the working directory and returned unchecked.
    return "content";
}

bool CheckContentDir(const std::string& dir, std::string& why) {
    std::error_code ec;
    // With an error_code, a path that cannot be examined gives a message instead of an exception.
    if (!fs::is_directory(dir, ec)) {
        why = "--content: '" + engine::Printable(dir) + "' is not a folder";
        return false;
    }
    if (!fs::exists(fs::path(dir) / "scenes/index.json", ec)) {
        why = "--content: '" + engine::Printable(dir) + "' holds no scenes/index.json, not a content folder";
        return false;
    }
    return true;
}

std::unique_ptr<engine::Engine> CreateGame(const GameOptions& opt, std::string& error) {
    RegisterComponentTypes();
    engine::EngineConfig cfg;
    cfg.contentDir = opt.contentDir.empty() ? DefaultContentDir() : opt.contentDir;
    cfg.dataDir = opt.dataDir;
    cfg.screenWidth = opt.screenWidth;
    cfg.screenHeight = opt.screenHeight;
    cfg.deltaTime = opt.deltaTime;
    cfg.seed = opt.seed;
    cfg.logToStderr = opt.logToStderr;
    auto e = std::make_unique<engine::Engine>(cfg);
    // The player settings live with this engine: full sound, arrows and lights unless told.
    PlayerSettingsController::useLights = opt.lights;
    if (!engine::InstallServices(*e, &error)) return nullptr;
    engine::InstallCommerce(*e, opt.store, opt.openLink);
    InstallLevelPictures(*e);
    if (!e->LoadBuildIndex(&error)) return nullptr;

    // Objects that live from start to end exist before the first scene.
    if (fs::exists(e->ContentPath("templates/PersistentObjects.json"))) {
        engine::GameObject* p = e->Instantiate("PersistentObjects", nullptr, &error);
        if (!p) return nullptr;
        p->SetName("PersistentObjects(DontDestroy)");
        e->DontDestroyOnLoad(p);
    }

    std::string start = opt.scene;
    directcontrol::InstallLevelBuilder();
    directcontrol::SetRunPlayMode(*e, opt.mode);
    directcontrol::RegisterCharacterLab(*e);
    if (!gridpuzzle::RegisterLevels(*e, opt.boardFile, opt.level, error, opt.levelExtras)) return nullptr;
    // A board file overrides opt.scene: level 5 starts in "B5".
    if (!opt.boardFile.empty()) start = "B" + std::to_string(opt.level);
    if (!e->CanLoadScene(start)) {
        error = "unknown scene '" + start + "'";
        return nullptr;
    }
    if (!e->LoadSceneNow(start, &error)) return nullptr;
    return e;
}

Game::Game(std::unique_ptr<engine::Engine> e) : engine_(std::move(e)) {}
// Defined here because unique_ptr needs the complete Engine type to delete it.
Game::~Game() = default;

std::unique_ptr<Game> Game::Create(const GameOptions& opt, std::string& error) {
    auto e = CreateGame(opt, error);
    return e ? std::make_unique<Game>(std::move(e)) : nullptr;
}

void Game::Frame(float dt) {
    // The new value stays: a later call with 0 runs on the last dt given, as nothing here restores
    // the configured one.
    if (dt > 0) engine_->time.deltaTime = dt;
    engine_->Step();
    if (draw) {
        // Several engines can live in one process, so this one is made current while the drawer
        // runs.
        engine::Engine::Scope scope(*engine_);
        draw(*engine_);
    }
    ++frames_;
}

}  // namespace app
