// Small vector helpers shared by the grid movement and the navigation agent.
#pragma once

#include "platform/math.h"

namespace Zephra::Isometric {

// Each axis rounded to the nearest whole cell (halves to even).
inline engine::Vec3 RoundVec(engine::Vec3 v) {
    return {engine::RoundHalfEven(v.x), engine::RoundHalfEven(v.y), engine::RoundHalfEven(v.z)};
}

// Unit length, or zero for a vector too short to have a direction.
inline engine::Vec3 Normalised(engine::Vec3 v) {
    float m = v.magnitude();
    return m > 1e-6f ? v / m : engine::Vec3{0, 0, 0};
}

}  // namespace Zephra::Isometric
