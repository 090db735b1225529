// The list of every component type the scene files may name.
#pragma once

namespace app {

// Safe to call more than once.
void RegisterComponentTypes();

}  // namespace app
