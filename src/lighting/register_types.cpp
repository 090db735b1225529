#include "lighting/register_types.h"

#include "lighting/environment_controller.h"
#include "platform/reflect.h"

namespace lighting {

void RegisterTypes(engine::TypeRegistry& r) {
    r.Register<EnvironmentController>("EnvironmentController");
}

}  // namespace lighting
