#include "tutorials/register_types.h"

#include "tutorials/tutorials.h"
#include "platform/reflect.h"

namespace tutorials {

void RegisterTypes(engine::TypeRegistry& r) {
    r.Register<Lvl1Tutorial>("Lvl1Tutorial");
    r.Register<LvlBlockTutorial>("LvlBlockTutorial");
    r.Register<LvlBlockTutorial_2>("LvlBlockTutorial_2");
}

}  // namespace tutorials
