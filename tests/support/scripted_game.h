// The real game in a fresh data folder of its own, played through the same script player
// as `alpaca run` and read back through the state JSON.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include "app/game_options.h"
#include "support/engine_view.h"

namespace testing_support {

using State = nlohmann::ordered_json;

// (Defined in scripted_game.cpp, so that a test of the game needs no platform/engine.h.)
class ScriptedGame {
public:
    ScriptedGame();
    ~ScriptedGame();
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    bool ok() const { return game_ != nullptr; }
    testsupport::EngineView engine() { return *game_; }
    const std::string& dir() const { return dir_; }

    // Runs script text and returns the state after it; `afterFrame` runs after every frame.
    State Play(const std::string& script);
    State state();
    std::function<void()> afterFrame;

protected:
    // Creates the game from the shipped content; the data folder defaults to this run's own.
    bool Start(app::GameOptions opt);

    std::string dir_;
    std::unique_ptr<engine::Engine> game_;
};

}  // namespace testing_support
