// The progress and menu component types, registered by this module itself so that scene files may name them.
#pragma once

namespace engine {
class TypeRegistry;
}

namespace progress {

void RegisterTypes(engine::TypeRegistry& r);

}  // namespace progress
