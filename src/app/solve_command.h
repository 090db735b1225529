// `alpaca solve` and `alpaca levels`. `args` are the words after the command name;
// `contentDir` is the folder that holds levels.json and boards/.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "gridpuzzle/solver.h"
#include "levels/level_table.h"

namespace app {

// alpaca solve (--board FILE [--level N] | --level N) [--max-states N] [--max-memory BYTES] [--stats]
// Prints "moves: K" and a winning script; exit 0 solved, 1 "unsolvable", 3 "gave up after N
// states" (or "gave up: WHY" when the board cannot be searched at all), 2 bad arguments or an
// unreadable board (one line on err). --stats adds one line on err: states, time, memory and
// the number of different first moves of shortest solutions.
int RunSolveCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                    std::ostream& err);

// alpaca levels [--check] [--max-states N]
// One line per shipped level: par, recorded solution length, proven shortest, and how many
// different first moves start a shortest solution (1: the level forces its opening). With
// --check, exit 1 when a recorded solution does not win or needs more moves than the par, or a
// level is not proven solvable within its par.
int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                     std::ostream& err);

using gridpuzzle::kDefaultMaxStates;
using levels::LevelPar;

constexpr size_t kDefaultMaxMemory = size_t{1536} << 20;

}  // namespace app
