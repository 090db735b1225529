// The component types of the direct-control movement engines, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterMovementTypes(engine::TypeRegistry& r);
