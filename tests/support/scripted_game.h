// The real game in a fresh data folder of its own, played through the same script player
// as `alpaca run` and read back through the state JSON.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include "app/game.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/run_script.h"

namespace testing_support {

using State = nlohmann::ordered_json;

class ScriptedGame {
public:
    ScriptedGame() {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "alpaca-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
    }
    ~ScriptedGame() {
        game_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    bool ok() const { return game_ != nullptr; }
    engine::Engine& engine() { return *game_; }
    const std::string& dir() const { return dir_; }

    // Runs script text and returns the state after it; `afterFrame` runs after every frame.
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
    State state() { return app::DumpState(*game_); }
    std::function<void()> afterFrame;

protected:
    // Creates the game from the shipped content; the data folder defaults to this run's own.
    bool Start(app::GameOptions opt) {
        opt.contentDir = std::string(ALPACA_SOURCE_DIR) + "/content";
        if (opt.dataDir.empty()) opt.dataDir = dir_ + "/data";
        std::string err;
        game_ = app::CreateGame(opt, err);
        if (!game_) ADD_FAILURE() << err;
        return game_ != nullptr;
    }

    std::string dir_;
    std::unique_ptr<engine::Engine> game_;
};

}  // namespace testing_support
