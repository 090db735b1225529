// The component types of the engine's own component types, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterPlatformTypes(engine::TypeRegistry& r);
