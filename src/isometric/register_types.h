// The component types of the isometric toolkit, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterIsometricTypes(engine::TypeRegistry& r);
