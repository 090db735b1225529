/*
 * Grows and tests boxes stored as centre and half size by working on their min and max corners.
 */
#include "platform/bounds.h"

#include <algorithm>

namespace engine {

void Bounds::Encapsulate(Vec3 p) {
    Vec3 mn = min(), mx = max();
    SetMinMax({std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)},
              {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)});
}

// Two opposite corners are enough, since each axis grows on its own.
void Bounds::Encapsulate(const Bounds& b) {
    Encapsulate(b.min());
    Encapsulate(b.max());
}

bool Bounds::Contains(Vec3 p) const {
    Vec3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& b) const {
    Vec3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
    // Touching counts: spans 0..1 and 1..2 meet, as 1 <= 1.
    return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

}  // namespace engine
