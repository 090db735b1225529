// The component types of the level lights, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterLightingTypes(engine::TypeRegistry& r);
