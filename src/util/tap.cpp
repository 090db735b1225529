/*
 * Asks the left mouse button first, then each touch, so a second finger landing counts too.
 */
#include "util/tap.h"

#include "platform/component.h"

bool TapBeganThisFrame() {
    if (engine::Input::GetMouseButtonDown(0)) return true;
    for (int i = 0; i < engine::Input::touchCount(); ++i)
        if (engine::Input::GetTouch(i).phase == engine::Touch::Began) return true;
    return false;
}
