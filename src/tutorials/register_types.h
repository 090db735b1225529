// The lessons' component types, registered by this module itself so that scene files may name them.
#pragma once

namespace engine {
class TypeRegistry;
}

namespace tutorials {

void RegisterTypes(engine::TypeRegistry& r);

}  // namespace tutorials
