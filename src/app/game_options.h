// How a game is started: its content and data folders, first scene or board, screen and
// frame time, and the player's choices for this run; and where the content is found. Apart
// from app/game.h so that code that only fills these in (the option parser, the tests) is not
// rebuilt when the game changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/commerce.h"

namespace app {

struct GameOptions {
    std::string contentDir;  // default: the content/ folder next to the sources or the binary
    std::string dataDir;     // empty: in memory
    std::string scene = "Splash Screen";
    std::string boardFile;  // build "B<level>" from this board
    int level = 5;
    int screenWidth = 1080, screenHeight = 1920;
    float deltaTime = 1.0f / 60.0f;
    uint32_t seed = 1;
    bool logToStderr = false;
    bool levelExtras = true;                          // lessons and other overlays of the shipped levels
    engine::StoreMode store = engine::StoreMode::Ok;  // how the local test store answers
    // What opening a store link does on this front-end; none only logs the link.
    std::function<bool(const std::string&)> openLink;
    std::string mode;    // "tap" or "direct" for this run; empty: the stored choice
    bool lights = true;  // the player's lights setting at the start (previews draw the bare board)
};

std::string DefaultContentDir();
// True when dir looks like a content folder (it holds scenes/index.json); else a line why.
bool CheckContentDir(const std::string& dir, std::string& why);

}  // namespace app
