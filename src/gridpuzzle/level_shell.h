// Builds a grid puzzle level: the shared level shell (camera, driver, alpaca, user
// interface) around the blocks of a board.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gridpuzzle/board_file.h"
#include "platform/engine.h"

namespace gridpuzzle {

struct LevelInfo {
    int level = 0;
    std::string title;
    std::vector<std::string> extras;  // object templates added to the level
    std::string act;                  // "meadow" (also when empty), "volcano" or "snow"
};

// The template that draws a block of this name ("grass", "wall_tree", ...).
std::string BlockTemplateFor(const std::string& name);

// The act's own version of a template: "blocks/grass" in the volcano act is
// "blocks/volcano/grass" when that template exists, else the template itself. The meadow
// act uses the templates as they are.
std::string ActTemplate(const engine::Engine& e, const std::string& tmpl, const std::string& act);

bool BuildLevel(engine::Engine& e, const Board& board, const LevelInfo& info, std::string& error);

// Registers the shipped levels of content/levels.json as built scenes "B<n>", and a
// board given on the command line as "B<level>" over them.
bool RegisterLevels(engine::Engine& e, const std::string& boardFile, int boardLevel, std::string& error);

// The grid puzzle's part of the state dump: alpaca, moves, won, complete_screen, blocks, carried.
void DumpLevelState(engine::Engine& e, nlohmann::ordered_json& j);

}  // namespace gridpuzzle
