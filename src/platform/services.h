// Puts the engine's standard services in place: sprites, sounds, animations, the
// user-interface event system, sorting layers and object layers from content/.
#pragma once

#include <string>

#include "platform/component.h"

namespace engine {

bool InstallServices(Engine& e, std::string* error);

}  // namespace engine
