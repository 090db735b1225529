// Writes what the window would show at this frame as a PNG.
#pragma once

#include <string>

#include "platform/engine.h"

namespace engine {

bool WriteScreenshot(Engine& e, const std::string& path, std::string* error);

}  // namespace engine
