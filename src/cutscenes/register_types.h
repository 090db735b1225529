// The component types of the cut scenes and the ending, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterCutscenesTypes(engine::TypeRegistry& r);
