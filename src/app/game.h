// Making a game: the engine with its services, the component types, the scenes and
// the objects that live from start to end.
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"

namespace app {

struct GameOptions {
    std::string contentDir;  // default: the content/ folder next to the sources or the binary
    std::string dataDir;     // empty: in memory
    std::string scene = "Splash Screen";
    std::string boardFile;   // build "B<level>" from this board
    int level = 5;
    int screenWidth = 1080, screenHeight = 1920;
    float deltaTime = 1.0f / 60.0f;
    uint32_t seed = 1;
    bool logToStderr = false;
};

std::string DefaultContentDir();
// True when dir looks like a content folder (it holds scenes/index.json); else a line why.
bool CheckContentDir(const std::string& dir, std::string& why);

// Creates the engine and loads the first scene; null with a one-line message on failure.
std::unique_ptr<engine::Engine> CreateGame(const GameOptions& opt, std::string& error);

}  // namespace app
