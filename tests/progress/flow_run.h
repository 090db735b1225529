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

#include <nlohmann/json.hpp>
#include "platform/ui.h"
#include "progress/current_level_name.h"
#include "support/scripted_game.h"

namespace flowtest {

using State = testing_support::State;

class GameRun : public testing_support::ScriptedGame {
public:
    // `settings`: the JSON of settings.json, or empty for a fresh install.
    explicit GameRun(const std::string& scene, const std::string& settings = "") {
        if (!settings.empty()) std::ofstream(dir_ + "/settings.json") << settings;
        app::GameOptions opt;
        opt.dataDir = dir_;
        opt.scene = scene;
        if (Start(opt)) StandInForMissingLevels(std::string(ALPACA_SOURCE_DIR) + "/content");
    }

    std::string scene() { return engine().activeSceneName(); }

    engine::GameObject* Find(const std::string& name) { return engine().Find(name); }
    template <class T> T* Get(const std::string& name) {
        engine::GameObject* g = engine().Find(name);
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
        ASSERT_TRUE(engine().LoadSceneNow(sceneName, &err)) << err;
    }

private:
    // Levels whose boards are not shipped yet load as empty scenes of their name, so the
    // ways into them can be followed all the same (flow_run.cpp).
    void StandInForMissingLevels(const std::string& contentDir);
};

// settings.json text with "LevelPassed" and (when given) "lastLoadedScene".
inline std::string Progress(int levelPassed, const std::string& lastLoaded = "", const std::string& moreInts = "") {
    std::string s =
        "{\"ints\": {\"LevelPassed\": " + std::to_string(levelPassed) + moreInts + "}, \"floats\": {}, \"strings\": {";
    if (!lastLoaded.empty()) s += "\"lastLoadedScene\": \"" + lastLoaded + "\"";
    return s + "}}";
}

}  // namespace flowtest
