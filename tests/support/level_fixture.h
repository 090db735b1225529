// Plays a board through the same path as `alpaca run`: a game built from board text,
// driven by script text, read back through the state JSON.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/run_script.h"

namespace testing_support {

using State = nlohmann::ordered_json;

class LevelRun {
public:
    // `dataDir` empty: a fresh folder for this run.
    explicit LevelRun(const std::string& boardText, int level = 5, std::string dataDir = "") {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "alpaca-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        std::string board = dir_ + "/level.board";
        std::ofstream(board) << boardText;
        app::GameOptions opt;
        opt.contentDir = std::string(ALPACA_SOURCE_DIR) + "/content";
        opt.dataDir = dataDir.empty() ? dir_ + "/data" : dataDir;
        opt.boardFile = board;
        opt.level = level;
        std::string err;
        game_ = app::CreateGame(opt, err);
        if (!game_) ADD_FAILURE() << err;
    }
    ~LevelRun() {
        game_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return game_ != nullptr; }
    engine::Engine& engine() { return *game_; }

    // Runs script text; returns the state after it.
    State Play(const std::string& script) {
        std::vector<engine::ScriptCommand> cmds;
        std::string err;
        if (!engine::ParseRunScript(script, "test", cmds, err)) {
            ADD_FAILURE() << err;
            return {};
        }
        app::ScriptPlayer p(*game_);
        for (auto& c : cmds) p.Run(c);
        return app::DumpState(*game_);
    }
    State state() { return app::DumpState(*game_); }

private:
    std::string dir_;
    std::unique_ptr<engine::Engine> game_;
};

inline std::vector<int> Cell(const State& s) { return s["alpaca"]["cell"].get<std::vector<int>>(); }

}  // namespace testing_support
