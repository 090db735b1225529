// The component types of the toolkit's utilities, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterUtilTypes(engine::TypeRegistry& r);
