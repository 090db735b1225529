#include "app/registry.h"

#include "camera/register_types.h"
#include "cutscenes/register_types.h"
#include "gridpuzzle/register_types.h"
#include "isometric/register_types.h"
#include "lighting/register_types.h"
#include "platform/reflect.h"
#include "platform/register_types.h"
#include "progress/register_types.h"
#include "support/register_types.h"
#include "tutorials/register_types.h"

namespace app {

using engine::TypeRegistry;

void RegisterComponentTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = TypeRegistry::Get();
    // Each module names its own types; the game is every module together.
    engine::RegisterTypes(r);
    Zephra::Isometric::RegisterTypes(r);
    gridpuzzle::RegisterTypes(r);
    lighting::RegisterTypes(r);
    camera::RegisterTypes(r);
    progress::RegisterTypes(r);
    cutscenes::RegisterTypes(r);
    support::RegisterTypes(r);
    tutorials::RegisterTypes(r);
}

}  // namespace app
