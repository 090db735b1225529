/*
 * Ties the puzzle's component classes to text names in the caller's type registry.
 */
#include "gridpuzzle/register_types.h"

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/play_assist.h"
#include "gridpuzzle/see_through.h"
#include "gridpuzzle/show_with_image.h"
#include "gridpuzzle/world_script.h"
#include "platform/reflect_fields.h"

void RegisterGridPuzzleTypes(engine::TypeRegistry& r) {
    // Changing a string here breaks lookups by the old name; renaming the C++ class alone does
    // not.
    r.Register<WorldScript>("WorldScript");
    r.Register<PlayAssist>("PlayAssist");
    r.Register<Alpaca>("Alpaca");
    r.Register<SeeThrough>("SeeThrough");
    r.Register<BlockButt>("BlockButt");
    r.Register<ArrowQuadrantsController>("ArrowQuadrantsController");
    r.Register<ShowWithImage>("ShowWithImage");
}
