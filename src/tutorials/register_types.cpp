/*
 * Ties the tutorial components and the corner button highlights to text names equal to their class
 * names, for lookup by name.
 */
#include "tutorials/register_types.h"

#include "gridpuzzle/alpaca.h"
#include "platform/reflect_fields.h"
#include "tutorials/corner_button_highlights.h"
#include "tutorials/tutorials.h"

void RegisterTutorialsTypes(engine::TypeRegistry& r) {
    r.Register<Lvl1Tutorial>("Lvl1Tutorial");
    r.Register<LvlBlockTutorial>("LvlBlockTutorial");
    r.Register<LvlBlockTutorial_2>("LvlBlockTutorial_2");
    r.Register<CornerButtonHighlights>("CornerButtonHighlights");
}
