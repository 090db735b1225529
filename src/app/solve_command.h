// `alpaca solve` and `alpaca levels`. `args` are the words after the command name;
// `contentDir` is the folder that holds levels.json and boards/.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "levels/level_catalogue.h"
#include "gridpuzzle/solver.h"

namespace app {

// alpaca solve (--board FILE [--level N] | --level N) [--max-states N]
// Prints "moves: K" and a winning script; exit 0 solved, 1 "unsolvable", 3 "gave up after N
// states", 2 bad arguments or an unreadable board (one line on err).
int RunSolveCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                    std::ostream& err);

// alpaca levels [--check] [--max-states N]
// One line per shipped level: par, recorded solution length, proven shortest. With --check,
// exit 1 when a recorded solution does not win or needs more moves than the par.
int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                     std::ostream& err);

using gridpuzzle::kDefaultMaxStates;
using levels::LevelPar;

}  // namespace app
