// A key script for the direct-control mode, made from a level's tap solution.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/game.h"

namespace app {

// Plays `tapScript` in the tap mode, then steers the direct-control player along the same
// cells; `keys` is the script of what was pressed. `base` names the level (scene or board).
bool RecordKeyScript(const GameOptions& base, const std::string& tapScript, std::string& keys, std::string& error);
int KeysCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
