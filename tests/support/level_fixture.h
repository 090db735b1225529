// A level built from board text, played through scripts.
#pragma once

#include <fstream>

#include "support/scripted_game.h"

namespace testing_support {

class LevelRun : public ScriptedGame {
public:
    // `dataDir` empty: a fresh folder for this run.
    explicit LevelRun(const std::string& boardText, int level = 5, std::string dataDir = "", int screenWidth = 1080,
                      int screenHeight = 1920) {
        std::string board = dir_ + "/level.board";
        std::ofstream(board) << boardText;
        app::GameOptions opt;
        opt.screenWidth = screenWidth;
        opt.screenHeight = screenHeight;
        opt.dataDir = dataDir;
        opt.boardFile = board;
        opt.level = level;
        Start(opt);
    }
};

inline std::vector<int> Cell(const State& s) { return s["alpaca"]["cell"].get<std::vector<int>>(); }

}  // namespace testing_support
