// Builds a grid puzzle level: the shared level shell (camera, driver, alpaca, user
// interface) around the blocks of a board.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "gridpuzzle/board_file.h"
#include "platform/component.h"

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

// Another front-end may build the same levels instead (the direct-control mode): it is asked
// first and leaves `built` false when the level is to be a grid puzzle.
using LevelBuilderHook =
    std::function<bool(engine::Engine&, const Board&, const LevelInfo&, std::string& error, bool& built)>;
void SetLevelBuilderHook(LevelBuilderHook hook);

// Registers the shipped levels of content/levels.json as built scenes "B<n>", and a
// board given on the command line as "B<level>" over them.
// Without `withExtras` the shipped levels come without their overlays (lessons), as previews want.
bool RegisterLevels(engine::Engine& e, const std::string& boardFile, int boardLevel, std::string& error,
                    bool withExtras = true);

// The grid puzzle's part of the state dump: alpaca, moves, won, complete_screen, blocks, carried.
void DumpLevelState(engine::Engine& e, nlohmann::ordered_json& j);

}  // namespace gridpuzzle
