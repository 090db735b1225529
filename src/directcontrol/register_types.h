// The component types of the direct-control mode, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterDirectControlTypes(engine::TypeRegistry& r);
