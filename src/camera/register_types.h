// The component types of the camera controls, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterCameraTypes(engine::TypeRegistry& r);
