// Plain base of components whose methods the editor offers as buttons; it adds nothing
// while the game runs.
#pragma once

#include "platform/component.h"

namespace Zephra::Util {

class MethodBTN_Behaviour : public engine::Component {};

}  // namespace Zephra::Util
