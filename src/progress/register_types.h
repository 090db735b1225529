// The component types of the menus, the level flow and the player's progress, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterProgressTypes(engine::TypeRegistry& r);
