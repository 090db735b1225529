#include "isometric/iso_map.h"

#include <cmath>

namespace Zephra::Isometric {

float IsoMap::fCurrentOnGroundOffset() {
    IsoMap* m = instance();
    if (!m) return 0;
    return m->bUseGroundObjectOffset ? m->fOnGroundOffset : 0;
}

Vec3 IsoMap::DepthFudgeDirection(Vec2 a) {
    // Forward (0, 0, 1) tilted down by a.x about x, then turned by a.y about y.
    const float deg = 3.14159265358979f / 180.0f;
    float sx = std::sin(a.x * deg), cx = std::cos(a.x * deg);
    float sy = std::sin(a.y * deg), cy = std::cos(a.y * deg);
    Vec3 tilted{0, -sx, cx};
    return {tilted.z * sy, tilted.y, tilted.z * cy};
}

Vec3 IsoMap::vDepthFudge(float fFudge) {
    // Scenes that use this carry a settings object; without one the default camera applies.
    IsoMap* m = instance();
    return DepthFudgeDirection(m ? m->TileAngle : Vec2{30, -45}) * fFudge;
}

}  // namespace Zephra::Isometric
