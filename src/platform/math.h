// Small value types shared by every layer: vectors, colours, rotations and
// the two rounding rules the game uses.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Equality compares the floats exactly, with no tolerance, so results of different calculations
// may differ in the last bit and compare unequal. Division does not check for zero.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vec2i {
    int32_t x = 0, y = 0;
    constexpr bool operator==(const Vec2i&) const = default;
    // Orders by x, then y, so (1, 9) comes before (2, 0). This is a strict order that agrees with
    // ==, as ordered containers need for their keys.
    constexpr bool operator<(const Vec2i& o) const { return x < o.x || (x == o.x && y < o.y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // A vector of length 1e-12 or less gives zero instead of a division by almost nothing, so the
    // result is not unit length in that case.
    Vec3 normalized() const {
        float m = magnitude();
        return m > 1e-12f ? *this / m : Vec3{};
    }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the arguments sets the sign: right() x up() is forward(), and up() x right() is its
// opposite.
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).magnitude(); }
// `t` is not clamped: 0 gives `a`, 1 gives `b` up to rounding, and values outside that range
// extrapolate.
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Expects lo <= hi. NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Moves `current` toward `target` by at most `maxDelta`, never overshooting.
inline Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float m = d.magnitude();
    // Returning `target` itself makes arrival exact, with no rounding left over. The zero test
    // also prevents a division by zero when `maxDelta` is negative.
    if (m <= maxDelta || m == 0) return target;
    return current + d / m * maxDelta;
}

// Defaults to opaque white, which leaves the other colour unchanged in a product. Channels are not
// clamped, so products and blends can leave 0..1.
struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Rgba&) const = default;
    constexpr Rgba operator*(Rgba o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Rgba white() { return {1, 1, 1, 1}; }
    static constexpr Rgba clear() { return {0, 0, 0, 0}; }
};
inline Rgba Lerp(Rgba a, Rgba b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Unit quaternion. Euler angles are degrees, applied z first, then x, then y,
// so a camera "turned 30 down and -45 about y" is Euler(30, -45, 0).
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
    static constexpr Quat identity() { return {}; }
    // The axis need not be unit length, but it must not be zero. Half the angle goes into the
    // parts: 90 degrees about y gives about (0, 0.7071, 0, 0.7071).
    static Quat AngleAxis(float degrees, Vec3 axis) {
        Vec3 a = axis.normalized();
        float h = degrees * 0.5f * 3.14159265358979f / 180.0f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    static Quat Euler(float ex, float ey, float ez) {
        // In a product the right-hand rotation acts first, which gives the order z, x, y.
        return AngleAxis(ey, Vec3::up()) * AngleAxis(ex, Vec3::right()) * AngleAxis(ez, Vec3::forward());
    }
    static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
    Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates without building a matrix; the quaternion must be unit length. For 90 degrees about
    // y and v = (0, 0, 1), t is (1.414, 0, 0), t * w adds (1, 0, 0) and the last cross product
    // adds (0, 0, -1), giving (1, 0, 0).
    Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = Cross(u, v) * 2.0f;
        return v + t * w + Cross(u, t);
    }
    // This is the conjugate, which equals the inverse only at unit length.
    Quat inverse() const { return {-x, -y, -z, w}; }
    // Euler angles in degrees (the inverse of Euler above), each in [0, 360).
    Vec3 eulerAngles() const;
};

// Nearest integer, an exact half going to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
inline float RoundHalfEven(float v) { return std::nearbyint(v); }
// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2. The value must
// fit in an int, or the conversion is undefined.
inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
// Conversion: the fraction is dropped toward zero.
inline int TruncToInt(float v) { return static_cast<int>(v); }

}  // namespace engine
