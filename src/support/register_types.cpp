/*
 * Ties the support menu, the between-levels button, the purchase manager and Donate to text names
 * equal to their class names.
 */
#include "support/register_types.h"

#include "platform/reflect_fields.h"
#include "support/iap_manager.h"
#include "support/support_us_between_levels.h"
#include "support/support_us_controller.h"

void RegisterSupportTypes(engine::TypeRegistry& r) {
    r.Register<SupportUsController>("SupportUsController");
    r.Register<SupportUsBetweenLevels>("SupportUsBetweenLevels");
    r.Register<IAPManager>("IAPManager");
    r.Register<Donate>("Donate");
}
