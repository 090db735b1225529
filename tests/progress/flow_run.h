// Plays the real game from a chosen scene, with stored settings preset as a player's data
// folder would hold them, through the same script player as `alpaca run`.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/game.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/engine.h"
#include "platform/run_script.h"
#include "platform/ui.h"
#include "progress/current_level_name.h"

namespace flowtest {

using State = nlohmann::ordered_json;

class GameRun {
public:
    // `settings`: the JSON of settings.json, or empty for a fresh install.
    explicit GameRun(const std::string& scene, const std::string& settings = "") {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "alpaca-flow-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        if (!settings.empty()) std::ofstream(dir_ + "/settings.json") << settings;
        app::GameOptions opt;
        opt.contentDir = std::string(ALPACA_SOURCE_DIR) + "/content";
        opt.dataDir = dir_;
        opt.scene = scene;
        std::string err;
        game_ = app::CreateGame(opt, err);
        if (!game_) {
            ADD_FAILURE() << err;
            return;
        }
        StandInForMissingLevels(opt.contentDir);
    }
    ~GameRun() {
        game_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    bool ok() const { return game_ != nullptr; }
    engine::Engine& engine() { return *game_; }

    // Runs script text; `afterFrame` (if set) is called after every frame.
    State Play(const std::string& script) {
        std::vector<engine::ScriptCommand> cmds;
        std::string err;
        if (!engine::ParseRunScript(script, "test", cmds, err)) {
            ADD_FAILURE() << err;
            return {};
        }
        app::ScriptPlayer p(*game_);
        p.afterFrame = afterFrame;
        for (auto& c : cmds) p.Run(c);
        return app::DumpState(*game_);
    }
    std::string scene() const { return game_->activeScene() ? game_->activeScene()->name() : ""; }

    engine::GameObject* Find(const std::string& name) { return game_->Find(name); }
    template <class T> T* Get(const std::string& name) {
        engine::GameObject* g = game_->Find(name);
        return g ? g->GetComponent<T>() : nullptr;
    }
    // The record of the scene to go back to from the level select.
    void SetRecord(const std::string& sceneName) {
        auto* rec = Get<currentLevelName>("PersistentObjects(DontDestroy)");
        ASSERT_NE(rec, nullptr);
        rec->currentLevelNameString = sceneName;
    }
    void LoadNow(const std::string& sceneName) {
        std::string err;
        ASSERT_TRUE(game_->LoadSceneNow(sceneName, &err)) << err;
    }

    std::function<void()> afterFrame;

private:
    // Levels whose boards are not shipped yet load as empty scenes of their name, so the
    // ways into them can be followed all the same.
    void StandInForMissingLevels(const std::string& contentDir) {
        std::ifstream f(contentDir + "/levels.json");
        auto j = nlohmann::json::parse(f, nullptr, false);
        std::set<int> built;
        if (j.is_object())
            for (auto& l : j.value("levels", nlohmann::json::array()))
                if (l.contains("board") && l.contains("level")) built.insert(l["level"].get<int>());
        for (int n = 1; n <= 26; ++n)
            if (!built.count(n))
                game_->RegisterBuiltScene("B" + std::to_string(n), [](engine::Engine&, engine::Scene&, std::string&) { return true; });
    }

    std::string dir_;
    std::unique_ptr<engine::Engine> game_;
};

// settings.json text with "LevelPassed" and (when given) "lastLoadedScene".
inline std::string Progress(int levelPassed, const std::string& lastLoaded = "", const std::string& moreInts = "") {
    std::string s = "{\"ints\": {\"LevelPassed\": " + std::to_string(levelPassed) + moreInts + "}, \"floats\": {}, \"strings\": {";
    if (!lastLoaded.empty()) s += "\"lastLoadedScene\": \"" + lastLoaded + "\"";
    return s + "}}";
}

}  // namespace flowtest
