/*
 * Hands the one shared type registry to each module's register function in turn, on the first call
 * only.
 */
#include "app/registry.h"

#include "camera/register_types.h"
#include "cutscenes/register_types.h"
#include "directcontrol/register_types.h"
#include "gridpuzzle/register_types.h"
#include "isometric/register_types.h"
#include "lighting/register_types.h"
#include "movement/register_types.h"
#include "platform/reflect.h"
#include "platform/register_types.h"
#include "progress/register_types.h"
#include "support/register_types.h"
#include "tutorials/register_types.h"
#include "util/register_types.h"

namespace app {

void RegisterComponentTypes() {
    // The flag goes up before any module registers, so a repeated or nested call returns at once
    // and no type is registered twice by this function.
    static bool done = false;
    if (done) return;
    done = true;
    // Each module registers its own types.
    auto& r = engine::TypeRegistry::Get();
    RegisterPlatformTypes(r);
    RegisterIsometricTypes(r);
    RegisterUtilTypes(r);
    RegisterGridPuzzleTypes(r);
    RegisterProgressTypes(r);
    RegisterLightingTypes(r);
    RegisterCameraTypes(r);
    RegisterCutscenesTypes(r);
    RegisterSupportTypes(r);
    RegisterTutorialsTypes(r);
    RegisterMovementTypes(r);
    RegisterDirectControlTypes(r);
}

}  // namespace app
