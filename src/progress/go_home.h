// Navigation between the menus and the levels.
#pragma once

#include "platform/engine.h"

class GoHome : public engine::Component {
public:
    static constexpr int32_t numLevels = 26;
};
