// The component types of the support menu, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterSupportTypes(engine::TypeRegistry& r);
