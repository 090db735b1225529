#include "gridpuzzle/register_types.h"

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/show_with_image.h"
#include "gridpuzzle/world_script.h"
#include "platform/reflect.h"

namespace gridpuzzle {

void RegisterTypes(engine::TypeRegistry& r) {
    r.Register<WorldScript>("WorldScript");
    r.Register<Alpaca>("Alpaca");
    r.Register<BlockButt>("BlockButt");
    r.Register<ArrowQuadrantsController>("ArrowQuadrantsController");
    r.Register<ShowWithImage>("ShowWithImage");
}

}  // namespace gridpuzzle
