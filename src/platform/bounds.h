// An axis-aligned box in world space, shared by drawing and physics.
#pragma once

#include "platform/math.h"

namespace engine {

// Axis-aligned world box given by centre and half size.
struct Bounds {
    Vec3 center{0, 0, 0};
    Vec3 extents{0, 0, 0};

    Bounds() = default;
    Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(Vec3 mn, Vec3 mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vec3 size() const { return extents * 2.0f; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    void SetMinMax(Vec3 mn, Vec3 mx) { *this = FromMinMax(mn, mx); }
    // Grows to the smallest box holding both.
    void Encapsulate(Vec3 p);
    void Encapsulate(const Bounds& b);
    // Grows the size by `amount` on every axis (extents by half of it).
    void Expand(float amount) { extents += Vec3(amount, amount, amount) * 0.5f; }
    bool Contains(Vec3 p) const;             // closed box
    bool Intersects(const Bounds& b) const;  // closed boxes
    bool operator==(const Bounds&) const = default;
};

}  // namespace engine
