// The component types of the lessons of the first levels, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterTutorialsTypes(engine::TypeRegistry& r);
