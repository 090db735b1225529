/*
 * Ties the utility components to the type names that scene files hold; changing a string here
 * would cut off files that use the old one.
 */
#include "util/register_types.h"

#include "platform/reflect_fields.h"
#include "util/move_to_target.h"
#include "util/particle_sorting_trick.h"
#include "util/touch_tiles.h"

void RegisterUtilTypes(engine::TypeRegistry& r) {
    r.Register<Zephra::Util::ParticleSortingTrick>("ParticleSortingTrick");
    r.Register<MoveToTarget>("MoveToTarget");
    r.Register<Zephra::Util::TouchManager>("TouchManager");
    r.Register<Zephra::Util::ColoredObject>("ColoredObject");
}
