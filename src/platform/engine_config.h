// How an engine is made: what a test fixture or a command needs to name an engine's
// settings without the whole Engine class (platform/engine.h).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct EngineConfig {
    std::string contentDir;  // the content/ folder
    std::string dataDir;     // stored settings; empty = in memory
    int screenWidth = 1080, screenHeight = 1920;
    float deltaTime = 1.0f / 60.0f;
    uint32_t seed = 1;
    bool logToStderr = false;
};

}  // namespace engine
