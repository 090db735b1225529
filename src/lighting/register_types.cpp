/*
 * Makes EnvironmentController known to the type registry under its class name.
 */
#include "lighting/register_types.h"

#include "lighting/environment_controller.h"
#include "platform/reflect_fields.h"

void RegisterLightingTypes(engine::TypeRegistry& r) { r.Register<EnvironmentController>("EnvironmentController"); }
