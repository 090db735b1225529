// What a component's header needs: objects, components and handles, the reflection that
// reads a component's fields from content, and the facades over the current engine
// (Time, Input, Debug, ...). It does not bring in the Engine class (platform/engine.h),
// so a change there rebuilds only the code that uses the engine itself.
#pragma once

#include "platform/facades.h"
#include "platform/object.h"
#include "platform/reflect.h"
