// The isometric toolkit's component types, registered by this module itself so that scene files may name them.
#pragma once

namespace engine {
class TypeRegistry;
}

namespace Zephra::Isometric {

void RegisterTypes(engine::TypeRegistry& r);

}  // namespace Zephra::Isometric
