/*
 * Destroys a component and then its object; engine and object are fetched first, so `c` is not
 * touched after its destruction.
 */
#include "util/singleton.h"

#include "platform/engine.h"

namespace Zephra::Util {

void RemoveSingletonCopy(engine::Component* c) {
    engine::Engine& e = c->engine();
    engine::GameObject* go = c->gameObject();
    e.DestroyComponent(c, false);
    e.Destroy(go);
}

}  // namespace Zephra::Util
