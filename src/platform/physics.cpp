/*
 * Stores colliders as world-space shapes and answers rays, overlaps, contact changes and character
 * moves against them. Build turns a stored description and pose into a Shape, and List files that
 * shape under the grid cells it meets or in a short list of large ones. Queries gather candidates
 * from the grid, filter them, then run the exact test for the kind of shape; ties and result order
 * follow the order in which colliders were added. StepContacts compares the overlapping pairs with
 * those of its previous call, so its events depend on being called once per step. MoveCharacter
 * sweeps a vertical capsule up, sideways and down through the same candidates and writes the
 * result back into the controller.
 */
#include "platform/physics.h"

#include "platform/layers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Small vector helpers

constexpr float kInf = std::numeric_limits<float>::infinity();

// An index other than 0 or 1 reads z, so callers keep i within 0..2.
inline float At(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline void SetAt(Vec3& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }
inline Vec3 VMin(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
inline Vec3 VMax(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
inline Vec3 VAbs(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
// Clamping each axis on its own gives the point of the box nearest to p, which the box distance
// functions build on. A point inside comes back unchanged.
inline Vec3 VClamp(Vec3 p, Vec3 mn, Vec3 mx) {
    return {Clamp(p.x, mn.x, mx.x), Clamp(p.y, mn.y, mx.y), Clamp(p.z, mn.z, mx.z)};
}
// Public queries use this to turn away NaN and infinite input before it reaches the cell
// arithmetic.
inline bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Closed test: [0, 1] and [1, 2] touch at 1 and count. A NaN bound makes a comparison false, so
// the answer is then no.
inline bool AabbTouch(Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1) {
    return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

Quat Normalized(Quat q) {
    float m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a NaN length also takes this exit, as does a
    // quaternion of zeros; both would otherwise spread NaN into the axes.
    if (!(m > 1e-12f)) return Quat{};
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

// ---------------------------------------------------------------------------------------------
// Closest points and distances (squared)

Vec3 ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab = b - a;
    float l2 = Dot(ab, ab);
    // A segment with no usable length is treated as the point a, which avoids dividing by zero
    // below.
    if (l2 <= 1e-20f) return a;
    // The ratio is the position of p's projection along the segment, 0 at a and 1 at b; clamping
    // it keeps the answer between the ends.
    return a + ab * Clamp01(Dot(p - a, ab) / l2);
}

// Closest points of segments p1-q1 and p2-q2.
float SegSegDistSq(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2, Vec3& c1, Vec3& c2) {
    const float eps = 1e-20f;
    // Minimises over s on the first line, derives t from it, and if t leaves 0..1 clamps t and
    // solves s again. For (0,0,0)-(2,0,0) against (3,1,0)-(3,5,0): s is 1.5, clamped to 1, t is
    // -0.25, clamped to 0, s stays 1, and the squared distance between (2,0,0) and (3,1,0) is 2.
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    float s, t;
    // Segments shrunk to a point are split off first, because a and e are divisors in the branches
    // below.
    if (a <= eps && e <= eps) {
        s = t = 0;
    } else if (a <= eps) {
        s = 0;
        t = Clamp01(f / e);
    } else {
        float c = Dot(d1, r);
        if (e <= eps) {
            t = 0;
            s = Clamp01(-c / a);
        } else {
            float b = Dot(d1, d2);
            float denom = a * e - b * b;
            s = denom > 0 ? Clamp01((b * f - c * e) / denom) : 0;  // parallel: any s, take 0
            // The best t for the chosen s, still unclamped; the two branches below handle an
            // answer past either end of the second segment.
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).sqrMagnitude();
}

// Closest point of triangle abc to p (Voronoi regions of the vertices, edges and face).
Vec3 ClosestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    // d1 to d6 are the projections of p, seen from each corner, onto the two edges leaving a. The
    // signs decide the region, and corners are tried before the edges next to them.
    float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vec3 bp = p - b;
    float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals the squared length of ab, so the ratio is how far along the edge the
    // projection of p falls. The ac and bc cases below work the same way.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vec3 cp = p - c;
    float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float sum = va + vb + vc;
    if (!(std::fabs(sum) > 1e-30f)) {  // degenerate triangle: nearest of its edges
        Vec3 q1 = ClosestOnSegment(p, a, b), q2 = ClosestOnSegment(p, b, c), q3 = ClosestOnSegment(p, c, a);
        float e1 = (p - q1).sqrMagnitude(), e2 = (p - q2).sqrMagnitude(), e3 = (p - q3).sqrMagnitude();
        return e1 <= e2 && e1 <= e3 ? q1 : (e2 <= e3 ? q2 : q3);
    }
    // va, vb and vc are unscaled weights of the corners; dividing by their sum makes them add up
    // to 1, so a carries the remaining 1 - v - w.
    float v = vb / sum, w = vc / sum;
    return a + ab * v + ac * w;
}

// Segment a-b against triangle: intersection parameter in [0, 1] (two-sided), or false.
bool SegmentCrossesTriangle(Vec3 a, Vec3 b, Vec3 v0, Vec3 v1, Vec3 v2, float& t) {
    // Solves a + d*t = v0 + u*e1 + v*e2. Since d is the whole segment and not a unit vector, t is
    // a fraction of it and not a distance.
    Vec3 d = b - a, e1 = v1 - v0, e2 = v2 - v0;
    Vec3 p = Cross(d, e2);
    float det = Dot(e1, p);
    // A segment parallel to the plane counts as not crossing, even when it lies in the plane;
    // SegTriDistSq still finds zero distance there through the triangle's edges or the segment's
    // ends.
    if (std::fabs(det) < 1e-20f) return false;
    float inv = 1.0f / det;
    Vec3 s = a - v0;
    float u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    Vec3 q = Cross(s, e1);
    float v = Dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    t = Dot(e2, q) * inv;
    return t >= 0 && t <= 1;
}

// Squared distance between a segment and a triangle, with the nearest points in cs (segment) and
// ct (triangle). The crossing test must come first: a segment piercing the middle of the face has
// ends and edges that are all some way off.
float SegTriDistSq(Vec3 a, Vec3 b, const Vec3* tri, Vec3& cs, Vec3& ct) {
    float t;
    if (SegmentCrossesTriangle(a, b, tri[0], tri[1], tri[2], t)) {
        cs = ct = a + (b - a) * t;
        return 0;
    }
    // Otherwise the nearest pair involves a segment end or a triangle edge.
    ct = ClosestOnTriangle(a, tri[0], tri[1], tri[2]);
    cs = a;
    float best = (a - ct).sqrMagnitude();
    Vec3 q = ClosestOnTriangle(b, tri[0], tri[1], tri[2]);
    float d = (b - q).sqrMagnitude();
    // Strictly smaller, so among equal distances the pair found first is kept.
    if (d < best) best = d, cs = b, ct = q;
    for (int i = 0; i < 3; ++i) {
        Vec3 c1, c2;
        d = SegSegDistSq(a, b, tri[i], tri[(i + 1) % 3], c1, c2);
        if (d < best) best = d, cs = c1, ct = c2;
    }
    return best;
}

// Segment a-b against the box [-h, h]. The squared distance is piecewise quadratic in the
// segment parameter, with pieces split where the segment crosses a slab plane; the minimum of
// each piece is found in closed form, so the answer is exact up to rounding.
float SegBoxDistSq(Vec3 a, Vec3 b, Vec3 h, Vec3& cs, Vec3& cb) {
    // Take a = (-3,0,0), b = (3,0,0), h = (1,1,1). The x planes are crossed at 1/3 and 2/3, giving
    // pieces 0..1/3, 1/3..2/3 and 2/3..1. In the first, A is 36 and B is -24, so the minimum lies
    // at 24/72 = 1/3, where the distance is 0.
    Vec3 d = b - a;
    // Room for both ends plus two crossings on each of three axes, which is the most that can be
    // added.
    float br[8];
    int n = 0;
    br[n++] = 0;
    br[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        float di = At(d, i);
        // With no movement along this axis the segment stays on one side of both planes, so it
        // adds no split and must not be divided by.
        if (di == 0) continue;
        float ai = At(a, i), hi = At(h, i);
        float s1 = (-hi - ai) / di, s2 = (hi - ai) / di;
        if (s1 > 0 && s1 < 1) br[n++] = s1;
        if (s2 > 0 && s2 < 1) br[n++] = s2;
    }
    for (int i = 1; i < n; ++i)  // at most 8 values
        for (int j = i; j > 0 && br[j] < br[j - 1]; --j) std::swap(br[j], br[j - 1]);
    auto eval = [&](float s, Vec3& p, Vec3& q) {
        p = a + d * s;
        q = VClamp(p, -h, h);
        return (p - q).sqrMagnitude();
    };
    float best = kInf;
    auto consider = [&](float s) {
        Vec3 p, q;
        float v = eval(s, p, q);
        if (v < best) best = v, cs = p, cb = q;
    };
    consider(0);
    for (int k = 0; k + 1 < n; ++k) {
        float s0 = br[k], s1 = br[k + 1];
        // Equal split values, as when two planes are crossed at once, leave an empty piece.
        if (s1 <= s0) continue;
        // No plane is crossed inside a piece, so its midpoint tells on which side of each slab the
        // whole piece lies.
        float sm = 0.5f * (s0 + s1);
        float A = 0, B = 0;
        for (int i = 0; i < 3; ++i) {
            float ai = At(a, i), di = At(d, i), hi = At(h, i);
            float x = ai + di * sm;
            // Beyond a face the excess on this axis is off + di*s. Its square adds di*di to A and
            // 2*di*off to B; the constant term is left out because it does not move the minimum.
            float off = x > hi ? ai - hi : (x < -hi ? ai + hi : 0);
            if (x > hi || x < -hi) {
                A += di * di;
                B += 2 * di * off;
            }
        }
        // A is 0 when the distance does not change over the piece, so its start serves as well as
        // any other point.
        float s = A > 0 ? Clamp(-B / (2 * A), s0, s1) : s0;
        consider(s);
        consider(s1);
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Ray primitives. Each answers the entry distance t in [0, tMax] of a ray (unit direction)
// that passes through the shape's interior, or a negative value.

struct Ray {
    // inv holds 0 where d is 0, not infinity, so readers must test d for zero first, as RaySlab
    // does.
    Vec3 o, d, inv;  // inv: 1 / d per axis (unused where d is 0)
    Ray(Vec3 o_, Vec3 d_) : o(o_), d(d_) {
        inv = {d.x != 0 ? 1.0f / d.x : 0, d.y != 0 ? 1.0f / d.y : 0, d.z != 0 ? 1.0f / d.z : 0};
    }
};

// Intersects the spans in which the ray is between each pair of planes: the latest entry is the
// hit, unless an exit comes sooner. Along +x from x = -2 to a box over [0, 1], entry is 2 and exit
// 3. `axis` is the axis entered last, from which callers make the normal. With `strict`, a ray
// that only runs along a face or clips an edge misses.
float RaySlab(const Ray& r, Vec3 mn, Vec3 mx, float tMax, int& axis, bool strict) {
    float tIn = -kInf, tOut = kInf;
    axis = -1;
    for (int i = 0; i < 3; ++i) {
        float oi = At(r.o, i), di = At(r.d, i), lo = At(mn, i), hi = At(mx, i);
        if (di == 0) {
            // A ray parallel to this slab is either between its planes for its whole length or
            // misses the box.
            if (strict ? !(oi > lo && oi < hi) : !(oi >= lo && oi <= hi)) return -1;
            continue;
        }
        float inv = At(r.inv, i);
        float t1 = (lo - oi) * inv, t2 = (hi - oi) * inv;
        if (t1 > t2) std::swap(t1, t2);
        // Strictly greater, so when two axes are entered at the same distance the lower one gives
        // the normal.
        if (t1 > tIn) tIn = t1, axis = i;
        if (t2 < tOut) tOut = t2;
    }
    if (strict ? !(tIn < tOut) : !(tIn <= tOut)) return -1;
    if (tIn < 0 || tIn > tMax) return -1;  // starts inside (or behind), or too far
    return tIn;
}

// Distance to the near side of a sphere. d must be a unit vector, since the leading factor of the
// quadratic is taken as 1. From 5 units away towards the centre of a sphere of radius 1: b is -5,
// cc is 24, disc is 1, and t is 4.
float RaySphere(Vec3 o, Vec3 d, Vec3 c, float r, float tMax) {
    Vec3 oc = o - c;
    float b = Dot(oc, d), cc = Dot(oc, oc) - r * r;
    float disc = b * b - cc;
    // A tangent ray has disc 0 and misses; the negated form rejects NaN too.
    if (!(disc > 0)) return -1;
    float t = -b - std::sqrt(disc);
    // Only the near root is tried, so a ray starting inside the sphere has a negative t and
    // reports no hit.
    if (t < 0 || t > tMax) return -1;
    return t;
}

// Ray against capsule a-b of radius r, the origin known to lie outside.
float RayCapsuleOutside(Vec3 o, Vec3 d, Vec3 a, Vec3 b, float r, float tMax) {
    float best = -1;
    auto take = [&](float t) {
        if (t >= 0 && t <= tMax && (best < 0 || t < best)) best = t;
    };
    // The capsule is the union of a side wall and two end spheres, and the smallest valid entry
    // wins. A sphere entry hidden behind the wall lies further along the ray, so it cannot
    // displace the true one.
    Vec3 ab = b - a;
    float len = ab.magnitude();
    if (len > 1e-12f) {
        Vec3 u = ab / len;
        Vec3 oc = o - a;
        // Removing the parts along the axis leaves a plain ray-against-circle problem in the plane
        // across it.
        Vec3 dd = d - u * Dot(d, u), ee = oc - u * Dot(oc, u);
        float A = Dot(dd, dd), B = Dot(dd, ee), C = Dot(ee, ee) - r * r;
        // A ray parallel to the axis cannot enter through the side wall, so the end spheres decide
        // alone.
        if (A > 1e-12f) {
            float disc = B * B - A * C;
            if (disc > 0) {
                float t = (-B - std::sqrt(disc)) / A;
                float ax = Dot(oc + d * t, u);
                // The quadratic describes an endless cylinder; an entry beyond either end of the
                // segment is left to the spheres.
                if (ax >= 0 && ax <= len) take(t);
            }
        }
    }
    take(RaySphere(o, d, a, r, tMax));
    take(RaySphere(o, d, b, r, tMax));
    return best;
}

// Uses the same equations as SegmentCrossesTriangle, but with a unit direction, so t is a
// distance. The normal is written on a hit only.
float RayTriangle(Vec3 o, Vec3 d, const Vec3* v, float tMax, Vec3& n) {
    Vec3 e1 = v[1] - v[0], e2 = v[2] - v[0];
    Vec3 p = Cross(d, e2);
    float det = Dot(e1, p);
    if (std::fabs(det) < 1e-20f) return -1;  // parallel to the plane
    float inv = 1.0f / det;
    Vec3 s = o - v[0];
    float u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return -1;
    Vec3 q = Cross(s, e1);
    float w = Dot(d, q) * inv;
    if (w < 0 || u + w > 1) return -1;
    float t = Dot(e2, q) * inv;
    if (t < 0 || t > tMax) return -1;
    n = Cross(e1, e2).normalized();
    // Both faces can be hit, so the normal is flipped where needed to point back against the ray.
    if (Dot(n, d) > 0) n = -n;
    return t;
}

// ---------------------------------------------------------------------------------------------
// Broad phase: hashed grid of unit cells centred on whole numbers. A collider is listed in the
// cells its interior meets (a unit block at an integer position is in one cell); closed queries
// look at the cells their closure meets; rays walk the cells they pass.

constexpr int kCellRange = (1 << 20) - 1;  // cell coordinates beyond this go to the large list
// A floor of 16 x 16 x 1 cells is exactly 256 and stays in the grid; 16 x 17 x 1 makes 272 and
// goes to the large list.
constexpr int64_t kLargeCells = 256;       // colliders spanning more cells are tested always

// Both ends are inclusive, so 0..1 on an axis means two cells. The default values, hi one below
// lo, describe an empty range.
struct CellRange {
    int lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
    bool empty() const { return hi[0] < lo[0] || hi[1] < lo[1] || hi[2] < lo[2]; }
    int64_t count() const {
        if (empty()) return 0;
        // The first factor is widened so the whole product is computed in 64 bits; three wide
        // spans would overflow an int.
        return int64_t(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
    }
    bool operator==(const CellRange& o) const { return std::equal(lo, lo + 3, o.lo) && std::equal(hi, hi + 3, o.hi); }
};

// Cells meeting the interior of [mn, mx]; a flat side takes the cell holding it.
bool InteriorCells(Vec3 mn, Vec3 mx, CellRange& r) {
    // Adding 0.5 moves cell borders onto whole numbers. A unit block at 3 covers [2.5, 3.5], so a
    // is 3 and b is 4, and both lo and hi come out as 3: one cell. Doubles keep the half exact for
    // large coordinates.
    for (int i = 0; i < 3; ++i) {
        double a = double(At(mn, i)) + 0.5, b = double(At(mx, i)) + 0.5;
        // Boxes out of range fail here, and the negated test catches NaN as well; the caller then
        // puts the collider in the large list.
        if (!(a >= -kCellRange && b <= kCellRange)) return false;
        int lo = int(std::floor(a)), hi = int(std::ceil(b)) - 1;
        // A flat side on a cell border, say at 2.5, gives lo 3 and hi 2; raising hi keeps the
        // collider in one cell instead of none.
        if (hi < lo) hi = lo;
        r.lo[i] = lo;
        r.hi[i] = hi;
    }
    return true;
}

// Cells whose closed square meets the closed box [mn, mx].
CellRange ClosedCells(Vec3 mn, Vec3 mx) {
    // Wider than InteriorCells on purpose: the same block over [2.5, 3.5] gives cells 2 to 4, so
    // neighbours that merely share a face with it are found.
    CellRange r;
    for (int i = 0; i < 3; ++i) {
        double a = std::ceil(double(At(mn, i)) - 0.5), b = std::floor(double(At(mx, i)) + 0.5);
        // Colliders outside this range sit in the large list, which is visited anyway, so cutting
        // the range here loses none of them.
        a = std::max(a, double(-kCellRange));
        b = std::min(b, double(kCellRange));
        r.lo[i] = int(a);
        r.hi[i] = int(b);
        if (!(a <= b)) r.hi[i] = r.lo[i] - 1;
    }
    return r;
}

// Packs three coordinates into 21 bits each. Adding 2^20 makes negative ones positive, so -1 is
// stored as 1048575. Keys are unique only for coordinates within kCellRange.
inline uint64_t CellKey(int x, int y, int z) {
    auto part = [](int v) { return uint64_t(uint32_t(v + (1 << 20)) & 0x1FFFFFu); };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

// Open-addressing hash map from cell key to the list of collider slots in that cell.
class CellMap {
public:
    // Probes from the home position until the key or an empty entry turns up. Get keeps the table
    // at most a quarter full, so an empty entry exists and the loop ends. A cell whose list has
    // been emptied is still found.
    const std::vector<uint32_t>* Find(uint64_t key) const {
        if (keys_.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            uint64_t k = keys_[i];
            if (k == key) return &lists_[vals_[i]];
            if (k == kEmpty) return nullptr;
        }
    }
    // Finds the list of a cell or creates it. The reference holds only until another cell is
    // created, because lists_ may then move its contents.
    std::vector<uint32_t>& Get(uint64_t key) {
        if ((used_ + 1) * 4 > keys_.size()) Grow();  // a sparse table keeps misses short
        size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (keys_[i] == key) return lists_[vals_[i]];
            if (keys_[i] == kEmpty) break;
        }
        keys_[i] = key;
        vals_[i] = uint32_t(lists_.size());
        ++used_;
        lists_.emplace_back();
        return lists_.back();
    }
    void Clear() { *this = CellMap(); }

private:
    static constexpr uint64_t kEmpty = ~0ull;  // keys use 63 bits, so never equal
    size_t Home(uint64_t key) const {
        key ^= key >> 29;  // fold the x and y fields into the low bits before multiplying
        // Takes the top bits of the product: with 1024 entries shift_ is 54, leaving 10 bits,
        // which is 0..1023. The shift is not valid for an empty table, so Find returns early and
        // Get grows first.
        return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Grow() {
        // The capacity starts as a power of two and doubles, which is what lets mask_ stand in for
        // a modulo.
        size_t cap = keys_.empty() ? 1024 : keys_.size() * 2;
        std::vector<uint64_t> oldKeys = std::move(keys_);
        std::vector<uint32_t> oldVals = std::move(vals_);
        keys_.assign(cap, kEmpty);
        vals_.assign(cap, 0);
        mask_ = cap - 1;
        shift_ = 64;
        // Ends with 64 minus the base-2 logarithm of cap, to match the shift in Home.
        for (size_t c = cap; c > 1; c >>= 1) --shift_;
        for (size_t j = 0; j < oldKeys.size(); ++j) {
            if (oldKeys[j] == kEmpty) continue;
            // Entries must be placed anew because Home depends on the capacity. Only the index in
            // vals_ moves; the lists themselves stay where they are.
            size_t i = Home(oldKeys[j]);
            while (keys_[i] != kEmpty) i = (i + 1) & mask_;
            keys_[i] = oldKeys[j];
            vals_[i] = oldVals[j];
        }
    }
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> vals_;
    // One list per cell ever used, reached through vals_; entries are not removed when a cell
    // empties.
    std::vector<std::vector<uint32_t>> lists_;
    size_t used_ = 0, mask_ = 0;
    int shift_ = 64;
};

// ---------------------------------------------------------------------------------------------
// World shapes

enum Kind : uint8_t { kAabb, kObb, kSphere, kCapsule, kMesh };

// Derived world-space data the queries read.
struct Shape {
    // Read by the first rejection test in overlaps and moves and by the grid, so Build has to
    // refresh it whenever the pose or description changes.
    Vec3 bmin, bmax;  // world box
    Vec3 c;           // box or sphere centre; capsule end a
    Vec3 e;           // box half extents (world axes for kAabb, box axes for kObb); capsule end b
    float r = 0;      // sphere / capsule radius
    Vec3 ax[3];       // box axes (kObb)
    Kind kind = kAabb;
    // alive marks a slot in use; body means it has a rigid body, and dynamic that the body is not
    // kinematic.
    bool alive = false, enabled = false, trigger = false, body = false, dynamic = false;
    bool solid = true;  // false for a mesh without triangles: nothing can touch it
    uint8_t layer = 0;
    // Raised on removal, so ids handed out for the slot's earlier collider stop matching.
    uint32_t gen = 0;
    uint32_t serial = 0;  // order of addition, for ties
    void* owner = nullptr;
    // The cells the slot was actually filed under. Unlist needs these, since the bounds may have
    // changed by the time it runs.
    CellRange cells;
    // large tells which of the two places holds the slot, and listed whether it is in either at
    // present.
    bool large = false, listed = false;
};

// A box turned by its three world axes: tested as oriented, bounded by the box around it.
void SetOrientedBox(Shape& s, Vec3 c, Vec3 h, const Vec3 ax[3]) {
    s.kind = kObb;
    s.e = h;
    s.ax[0] = ax[0], s.ax[1] = ax[1], s.ax[2] = ax[2];
    // Each box axis adds its own reach to every world axis. A box with half extents of 1 turned 45
    // degrees about y reaches 0.707 + 0.707 = 1.414 along x and z, and still 1 along y.
    Vec3 ext = VAbs(ax[0]) * h.x + VAbs(ax[1]) * h.y + VAbs(ax[2]) * h.z;
    s.bmin = c - ext;
    s.bmax = c + ext;
}

// The source data of a collider, at the same index as its Shape. Build reads desc and pose from
// here and refills tris.
struct Cold {
    ColliderDesc desc;
    PoseTRS pose;
    std::vector<Vec3> tris;  // world triangles of a mesh
};

// A box in a form shared by colliders and queries.
struct BoxView {
    Vec3 c, h;
    Vec3 ax[3];
    bool aligned;
};

// Meaningful for the two box kinds only. The extents of kAabb are already in world order, so the
// world axes go with them.
BoxView ViewBox(const Shape& s) {
    BoxView b;
    b.c = s.c;
    b.h = s.e;
    b.aligned = s.kind == kAabb;
    if (b.aligned) {
        b.ax[0] = Vec3::right(), b.ax[1] = Vec3::up(), b.ax[2] = Vec3::forward();
    } else {
        b.ax[0] = s.ax[0], b.ax[1] = s.ax[1], b.ax[2] = s.ax[2];
    }
    return b;
}

// Dot products with unit axes at right angles to each other turn the point without stretching it,
// so distances measured in box space hold in the world.
Vec3 ToLocal(const BoxView& b, Vec3 p) {
    Vec3 d = p - b.c;
    return {Dot(d, b.ax[0]), Dot(d, b.ax[1]), Dot(d, b.ax[2])};
}
Vec3 FromLocal(const BoxView& b, Vec3 l) { return b.c + b.ax[0] * l.x + b.ax[1] * l.y + b.ax[2] * l.z; }

// Zero for a point inside the box or on its surface.
float PointBoxDistSq(const BoxView& b, Vec3 p) {
    Vec3 l = ToLocal(b, p);
    return (l - VClamp(l, -b.h, b.h)).sqrMagnitude();
}

// Solves the problem in box space and turns both nearest points back; the distance needs no
// conversion.
float SegBoxViewDistSq(const BoxView& b, Vec3 p, Vec3 q, Vec3& cs, Vec3& cb) {
    Vec3 ls, lb;
    float d = SegBoxDistSq(ToLocal(b, p), ToLocal(b, q), b.h, ls, lb);
    cs = FromLocal(b, ls);
    cb = FromLocal(b, lb);
    return d;
}

// Separating-axis test of two boxes; touching counts as overlapping.
bool BoxesOverlap(const BoxView& A, const BoxView& B) {
    // Two aligned boxes need only their three shared axes. Otherwise 15 directions are tried,
    // three from each box and nine cross products, and one that shows a gap proves the boxes
    // apart.
    if (A.aligned && B.aligned) {
        return AabbTouch(A.c - A.h, A.c + A.h, B.c - B.h, B.c + B.h);
    }
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(A.ax[i], B.ax[j]);
            AR[i][j] = std::fabs(R[i][j]) + 1e-6f;  // keeps near-parallel edge axes honest
        }
    Vec3 tw = B.c - A.c;
    // The offset between centres in A's axes, so the later tests can work with R alone.
    float t[3] = {Dot(tw, A.ax[0]), Dot(tw, A.ax[1]), Dot(tw, A.ax[2])};
    float a[3] = {A.h.x, A.h.y, A.h.z}, b[3] = {B.h.x, B.h.y, B.h.z};
    for (int i = 0; i < 3; ++i) {
        // On an axis of A, rb is B's reach along it. With half extents of 0.5 and B turned 45
        // degrees about y, ra is 0.5 and rb 0.707, so centres 1.3 apart along x are separated and
        // 1.2 are not, as far as this axis goes.
        float ra = a[i], rb = b[0] * AR[i][0] + b[1] * AR[i][1] + b[2] * AR[i][2];
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = a[0] * AR[0][j] + a[1] * AR[1][j] + a[2] * AR[2][j], rb = b[j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The direction is A's axis i crossed with B's axis j. It is at right angles to both,
            // so neither box's extent along its own one of these axes counts, and each radius has
            // two terms.
            float ra = a[i1] * AR[i2][j] + a[i2] * AR[i1][j];
            float rb = b[j1] * AR[i][j2] + b[j2] * AR[i][j1];
            float proj = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::fabs(proj) > ra + rb) return false;
        }
    }
    return true;
}

// A contact found while sweeping the character controller.
struct SweepHit {
    // t is the distance along the sweep direction, n points from the obstacle towards the mover,
    // and point lies on the obstacle.
    float t = 0;
    Vec3 n, point;
    uint32_t slot = 0;
    uint32_t serial = 0;
};

// A collider (or one triangle of a mesh) the controller's move may reach.
struct MoveCand {
    uint32_t slot;
    int tri;  // first vertex of the mesh triangle, or -1
};

// Tolerances of the character controller, in world units.
constexpr float kContactOffset = 1e-4f;  // extra gap kept so rounding never reaches the skin
constexpr float kTouch = 1e-5f;          // distances within this of contact count as touching
// Sliding along a surface gives a product close to zero. Without this margin the surface just slid
// on would stop the next sweep at once.
constexpr float kApproach = 1e-6f;       // direction·normal below -this counts as moving in

}  // namespace

// ---------------------------------------------------------------------------------------------
// World

struct PhysicsWorld::Impl {
    // shapes and cold grow together and share their index, the slot; freeSlots holds slots given
    // up by Remove for reuse.
    std::vector<Shape> shapes;
    std::vector<Cold> cold;
    std::vector<uint32_t> freeSlots;
    // Serials are not reused with the slot, so order of addition survives removals.
    uint32_t nextSerial = 1;
    size_t count = 0;

    CellMap cells;
    std::vector<uint32_t> large;   // slots tested by every query
    std::vector<uint32_t> bodies;  // slots with a rigid body, sorted, for StepContacts
    // Not shrinking it after a removal costs only some empty cells on a walk, whereas a box too
    // small would make rays miss colliders.
    CellRange gridBox;             // grows only; bounds ray walks
    // A slot whose mark equals the current one has been visited by the running query. Const
    // queries write here, so they must not run at the same time on one world, nor start inside
    // another query's callback.
    mutable std::vector<uint32_t> marks;
    mutable uint32_t mark = 0;

    struct Pair {
        uint64_t key;  // lower id, higher id
        bool trigger;
        ColliderId a, b;
        // Owners are copied into the pair so that an exit event can still name them after the
        // collider is gone.
        void* ownerA;
        void* ownerB;
    };
    std::vector<Pair> pairs;  // contacts at the last StepContacts, sorted

    // Scratch of MoveCharacter, kept to spare allocations every frame.
    std::vector<MoveCand> moveCands;
    // moveTies holds the colliders met at the latest first contact; moveKeep is working space for
    // sorting them.
    std::vector<SweepHit> moveTies, moveKeep;
    std::vector<uint32_t> moveTouched;

    // An id holds slot + 1 in the low 20 bits and the generation in the top 12, so 0 is free to
    // mean no collider. Slot 4 at generation 2 becomes 2 * 1048576 + 5 = 2097157.
    static uint32_t SlotOf(ColliderId id) { return (id & 0xFFFFFu) - 1; }
    static ColliderId IdOf(uint32_t slot, uint32_t gen) { return ((gen & 0xFFFu) << 20) | (slot + 1); }
    ColliderId IdOfSlot(uint32_t slot) const { return IdOf(slot, shapes[slot].gen); }

    int Find(ColliderId id) const {
        if (id == 0) return -1;
        uint32_t s = SlotOf(id);
        // An id with zero low bits wraps round to a huge slot number and fails the size test, so
        // malformed ids end here as well as stale ones.
        if (s >= shapes.size() || !shapes[s].alive || (shapes[s].gen & 0xFFFu) != (id >> 20)) return -1;
        return int(s);
    }

    // Starts a new visit by changing one number instead of clearing the array.
    uint32_t NewMark() const {
        if (marks.size() < shapes.size()) marks.resize(shapes.size(), 0);
        // When the counter wraps to 0, old marks could equal new ones, so they are cleared; 0
        // stays reserved for not visited.
        if (++mark == 0) {
            std::fill(marks.begin(), marks.end(), 0);
            mark = 1;
        }
        return mark;
    }

    // Derives the Shape and world triangles from desc and pose. It leaves the grid alone, so List
    // or Relist has to follow.
    void Build(uint32_t slot);
    // Keeps bodies sorted and free of duplicates by binary search. Call it after alive or body
    // changes, and after Build, which sets body.
    void TrackBody(uint32_t slot) {
        auto it = std::lower_bound(bodies.begin(), bodies.end(), slot);
        bool listed = it != bodies.end() && *it == slot;
        bool want = shapes[slot].alive && shapes[slot].body;
        if (want && !listed) bodies.insert(it, slot);
        if (!want && listed) bodies.erase(it);
    }
    void Unlist(uint32_t slot);
    void List(uint32_t slot);
    void Relist(uint32_t slot) {
        Shape& s = shapes[slot];
        CellRange r;
        bool large = !InteriorCells(s.bmin, s.bmax, r) || r.count() > kLargeCells;
        // Small moves often keep the same cells: a box with half extents of 0.25 going from 3 to
        // 3.2 on an axis stays in cell 3, and no list is touched.
        if (s.listed && large == s.large && (large || r == s.cells)) return;
        Unlist(slot);
        List(slot);
    }

    // Calls f(slot) once for each listed collider whose cells meet the closed box.
    template <class F> void ForEachNear(Vec3 mn, Vec3 mx, F&& f) const {
        // Hands out candidates, not hits: large colliders arrive without a bounds test, and
        // disabled ones are included, so f must do its own checks.
        uint32_t m = NewMark();
        for (uint32_t s : large) {
            marks[s] = m;
            f(s);
        }
        CellRange r = ClosedCells(mn, mx);
        // Cutting to the box of used cells avoids looking up cells that cannot hold anything. With
        // no collider in the grid, gridBox is empty and so is the result.
        for (int i = 0; i < 3; ++i) {
            r.lo[i] = std::max(r.lo[i], gridBox.lo[i]);
            r.hi[i] = std::min(r.hi[i], gridBox.hi[i]);
        }
        if (r.empty()) return;
        // With 100 slots the limit is 464 cells; past that, looking at each slot takes less work
        // than the cell lookups.
        if (r.count() > int64_t(shapes.size()) * 4 + 64) {  // huge query: walking slots is cheaper
            for (uint32_t s = 0; s < shapes.size(); ++s) {
                const Shape& sh = shapes[s];
                // Large colliders were already handed out above, so they are skipped here.
                if (!sh.listed || sh.large || marks[s] == m) continue;
                if (!AabbTouch(sh.bmin, sh.bmax, mn, mx)) continue;
                marks[s] = m;
                f(s);
            }
            return;
        }
        for (int x = r.lo[0]; x <= r.hi[0]; ++x)
            for (int y = r.lo[1]; y <= r.hi[1]; ++y)
                for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                    const std::vector<uint32_t>* list = cells.Find(CellKey(x, y, z));
                    if (!list) continue;
                    for (uint32_t s : *list) {
                        // A collider spanning several cells appears in each of their lists; the
                        // mark lets it through once.
                        if (marks[s] == m) continue;
                        marks[s] = m;
                        f(s);
                    }
                }
    }

    // The filter shared by rays, overlaps and moves. The shift is valid because Build keeps layer
    // in 0..31; layer 3 needs the bit of value 8.
    bool Sees(const Shape& s, uint32_t mask, bool hitTriggers) const {
        return s.alive && s.enabled && s.solid && ((mask >> s.layer) & 1u) && (hitTriggers || !s.trigger);
    }

    float RayShape(uint32_t slot, const Ray& ray, float tMax, Vec3& n) const;
    template <class F> void WalkRay(Vec3 o, Vec3 d, float tMax, const float* stopAt, F&& visit) const;
    // Every shape the ray meets once, within `*reach` (which `onHit` may shorten to stop the walk
    // early): onHit(slot, t, normal).
    template <class F> void CastRay(const Ray& ray, const float* reach, bool stopAtReach, uint32_t mask,
                                    bool hitTriggers, F&& onHit) const {
        uint32_t m = NewMark();
        auto test = [&](uint32_t s) {
            // Marked before the filter, so a rejected collider is not examined again in the next
            // cell.
            if (marks[s] == m) return;
            marks[s] = m;
            if (!Sees(shapes[s], mask, hitTriggers)) return;
            Vec3 n;
            // Passing the current reach lets a shape further than the best hit so far be turned
            // down during its own test.
            float t = RayShape(s, ray, *reach, n);
            if (t >= 0) onHit(s, t, n);
        };
        // Large colliders go first, so in first-hit mode a hit on one of them already shortens the
        // walk through the grid.
        for (uint32_t s : large) test(s);
        WalkRay(ray.o, ray.d, *reach, stopAtReach ? reach : nullptr, test);
    }
    bool ShapesOverlap(const Shape& a, const Cold* ca, const Shape& b, const Cold* cb) const;
    std::vector<ColliderId> Overlap(const Shape& q, uint32_t mask, bool hitTriggers) const;
};

void PhysicsWorld::Impl::Build(uint32_t slot) {
    Shape& s = shapes[slot];
    Cold& k = cold[slot];
    const ColliderDesc& d = k.desc;
    Quat q = Normalized(k.pose.rotation);
    Vec3 sc = k.pose.scale;
    Vec3 ax[3] = {q * Vec3::right(), q * Vec3::up(), q * Vec3::forward()};
    // The local centre is scaled, then turned, then moved. With scale 2, centre (0,1,0), no
    // rotation and position (5,0,0) it ends at (5,2,0).
    Vec3 c = k.pose.position + q * Scale(sc, d.center);
    s.enabled = d.enabled;
    s.trigger = d.isTrigger;
    s.body = d.hasRigidbody;
    s.dynamic = d.hasRigidbody && !d.kinematic;
    // Keeps the layer within the 32 bits of a mask, as the shift in Sees requires.
    s.layer = uint8_t(d.layer & 31);
    s.owner = d.owner;
    k.tris.clear();
    s.solid = true;
    switch (d.shape) {
        case ShapeType::Box: {
            // Mirrored scales and negative sizes become positive extents here; the tests rely on
            // half extents not being negative.
            Vec3 h = VAbs(Scale(sc, d.size)) * 0.5f;
            s.c = c;
            // Rotations by quarter turns keep the box axis-aligned: permute the extents.
            int perm[3] = {-1, -1, -1};
            bool aligned = true;
            for (int i = 0; i < 3 && aligned; ++i) {
                Vec3 a = VAbs(ax[i]);
                // Finds the world axis this box axis lies along, in either direction, or -1 when
                // it is tilted.
                int j = a.x > 0.999999f ? 0 : (a.y > 0.999999f ? 1 : (a.z > 0.999999f ? 2 : -1));
                if (j < 0)
                    aligned = false;
                else
                    perm[i] = j;
            }
            // The three axes must map to three different world axes, or an extent would be left
            // unset when they are permuted.
            if (aligned && perm[0] != perm[1] && perm[1] != perm[2] && perm[0] != perm[2]) {
                s.kind = kAabb;
                Vec3 he;
                // A quarter turn about y puts the box's x along z, so half extents (1, 2, 3)
                // become (3, 2, 1).
                for (int i = 0; i < 3; ++i) SetAt(he, perm[i], At(h, i));
                s.e = he;
                s.bmin = c - he;
                s.bmax = c + he;
            } else {
                SetOrientedBox(s, c, h, ax);
            }
            break;
        }
        case ShapeType::Sphere: {
            Vec3 a = VAbs(sc);
            s.kind = kSphere;
            s.c = c;
            // A sphere stays round under uneven scale by taking the largest factor: radius 0.5
            // with scale (1, 3, 2) gives 1.5.
            s.r = std::fabs(d.radius) * std::max(a.x, std::max(a.y, a.z));
            s.bmin = c - Vec3(s.r, s.r, s.r);
            s.bmax = c + Vec3(s.r, s.r, s.r);
            break;
        }
        case ShapeType::Capsule: {
            int dir = std::clamp(d.direction, 0, 2);
            Vec3 a = VAbs(sc);
            // The height follows the scale along the capsule's axis, and the radius the larger of
            // the other two.
            float sa = At(a, dir), sr = std::max(At(a, (dir + 1) % 3), At(a, (dir + 2) % 3));
            s.kind = kCapsule;
            s.r = std::fabs(d.radius) * sr;
            // The height includes both round ends: height 2 with radius 0.5 leaves a half segment
            // of 0.5. A height below the diameter gives 0, and the capsule acts as a sphere.
            float half = std::max(0.0f, std::fabs(d.height) * sa * 0.5f - s.r);
            s.c = c - ax[dir] * half;
            s.e = c + ax[dir] * half;
            Vec3 rr(s.r, s.r, s.r);
            s.bmin = VMin(s.c, s.e) - rr;
            s.bmax = VMax(s.c, s.e) + rr;
            break;
        }
        case ShapeType::Mesh: {
            s.kind = kMesh;
            // Leftover vertices that do not fill a triangle are dropped, so 7 become 6.
            size_t n = d.triangles.size() / 3 * 3;
            k.tris.reserve(n);
            // Vertices are stored in world space, which keeps queries simple but means that a new
            // pose transforms the whole mesh again.
            for (size_t i = 0; i < n; ++i) k.tris.push_back(k.pose.position + q * Scale(sc, d.triangles[i]));
            if (n == 0) {
                // An empty mesh keeps its id and pose and gets a point as its box, so it can be
                // listed like the rest while Sees filters it out.
                s.solid = false;
                s.bmin = s.bmax = k.pose.position;
            } else {
                s.bmin = s.bmax = k.tris[0];
                for (const Vec3& v : k.tris) s.bmin = VMin(s.bmin, v), s.bmax = VMax(s.bmax, v);
            }
            break;
        }
    }
}

// Works from the large flag and cells recorded by List, not from the present bounds, because Build
// has often replaced those already.
void PhysicsWorld::Impl::Unlist(uint32_t slot) {
    Shape& s = shapes[slot];
    if (!s.listed) return;
    s.listed = false;
    if (s.large) {
        large.erase(std::find(large.begin(), large.end(), slot));
        return;
    }
    const CellRange& r = s.cells;
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                std::vector<uint32_t>& list = cells.Get(CellKey(x, y, z));
                auto it = std::find(list.begin(), list.end(), slot);
                if (it != list.end()) {
                    *it = list.back();
                    // Moving the last entry into the gap makes removal cheap but changes the order
                    // in a cell, so results must not depend on that order.
                    list.pop_back();
                }
            }
}

void PhysicsWorld::Impl::List(uint32_t slot) {
    Shape& s = shapes[slot];
    CellRange r;
    // This test has to match the one in Relist, which uses it to decide whether the listing can
    // stay as it is.
    s.large = !InteriorCells(s.bmin, s.bmax, r) || r.count() > kLargeCells;
    s.listed = true;
    if (s.large) {
        large.push_back(slot);
        return;
    }
    s.cells = r;
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) cells.Get(CellKey(x, y, z)).push_back(slot);
    if (gridBox.empty()) {
        gridBox = r;
    } else {
        for (int i = 0; i < 3; ++i) {
            gridBox.lo[i] = std::min(gridBox.lo[i], r.lo[i]);
            gridBox.hi[i] = std::max(gridBox.hi[i], r.hi[i]);
        }
    }
}

// Entry distance of the ray into one collider, or a negative value. n is written on a hit only. A
// ray that starts inside a box, sphere or capsule does not hit it.
float PhysicsWorld::Impl::RayShape(uint32_t slot, const Ray& ray, float tMax, Vec3& n) const {
    const Shape& s = shapes[slot];
    const Vec3 o = ray.o, d = ray.d;
    switch (s.kind) {
        case kAabb: {
            int axis;
            float t = RaySlab(ray, s.bmin, s.bmax, tMax, axis, true);
            if (t >= 0) {
                n = Vec3{};
                // The entered face looks back at the ray, so the normal's sign is opposite to the
                // direction on that axis.
                SetAt(n, axis, At(d, axis) > 0 ? -1.0f : 1.0f);
            }
            return t;
        }
        case kObb: {
            BoxView b = ViewBox(s);
            // The direction turned into box space keeps its unit length, so t is a world distance
            // without conversion.
            Vec3 lo = ToLocal(b, o), ld{Dot(d, b.ax[0]), Dot(d, b.ax[1]), Dot(d, b.ax[2])};
            int axis;
            float t = RaySlab(Ray(lo, ld), -b.h, b.h, tMax, axis, true);
            if (t >= 0) n = b.ax[axis] * (At(ld, axis) > 0 ? -1.0f : 1.0f);
            return t;
        }
        case kSphere: {
            float t = RaySphere(o, d, s.c, s.r, tMax);
            if (t >= 0) n = (o + d * t - s.c).normalized();
            return t;
        }
        case kCapsule: {
            // RayCapsuleOutside needs an origin outside the capsule, so an inside start is settled
            // here as a miss.
            if ((o - ClosestOnSegment(o, s.c, s.e)).sqrMagnitude() < s.r * s.r) return -1;
            float t = RayCapsuleOutside(o, d, s.c, s.e, s.r, tMax);
            if (t >= 0) {
                Vec3 p = o + d * t;
                n = (p - ClosestOnSegment(p, s.c, s.e)).normalized();
            }
            return t;
        }
        case kMesh: {
            int axis;
            // Not strict, because a flat mesh has a box with no thickness. RaySlab also answers
            // negative for an origin inside the box, and the second test keeps such rays going.
            if (RaySlab(ray, s.bmin, s.bmax, kInf, axis, false) < 0 && !AabbTouch(o, o, s.bmin, s.bmax)) return -1;
            const std::vector<Vec3>& tris = cold[slot].tris;
            float best = -1;
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                Vec3 tn;
                // The best distance so far becomes the limit for the remaining triangles; on equal
                // distances the earlier triangle keeps its normal.
                float t = RayTriangle(o, d, &tris[i], best >= 0 ? best : tMax, tn);
                if (t >= 0 && (best < 0 || t < best)) best = t, n = tn;
            }
            return best;
        }
    }
    return -1;
}

// Walks the grid cells along the ray from t = 0 to tMax, calling visit(slot) once per listed
// collider met. With stopAt, the walk ends once a cell starts beyond *stopAt (first-hit mode).
template <class F> void PhysicsWorld::Impl::WalkRay(Vec3 o, Vec3 d, float tMax, const float* stopAt, F&& visit) const {
    if (gridBox.empty()) return;
    // Cell borders are worked out in doubles, so rounding does not make a long ray skip a cell.
    double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    double inv[3] = {dd[0] != 0 ? 1 / dd[0] : 0, dd[1] != 0 ? 1 / dd[1] : 0, dd[2] != 0 ? 1 / dd[2] : 0};
    double t0 = 0, t1 = tMax;
    for (int i = 0; i < 3; ++i) {
        double lo = gridBox.lo[i] - 0.5, hi = gridBox.hi[i] + 0.5;
        if (dd[i] == 0) {
            if (od[i] < lo || od[i] >= hi) return;
            continue;
        }
        // Cuts the walk to the part of the ray inside the used cells, so a far origin does not
        // step through empty space.
        double ta = (lo - od[i]) / dd[i], tb = (hi - od[i]) / dd[i];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return;
    // Cell holding the ray at t0; cells are half-open [k - 0.5, k + 0.5).
    int k[3], step[3];
    double next[3];
    // The ray distances at which cell number `cell` is left and entered on axis i. They hold only
    // for axes with a nonzero step.
    auto exitT = [&](int i, int cell) { return ((step[i] > 0 ? cell + 0.5 : cell - 0.5) - od[i]) * inv[i]; };
    auto entryT = [&](int i, int cell) { return ((step[i] > 0 ? cell - 0.5 : cell + 0.5) - od[i]) * inv[i]; };
    for (int i = 0; i < 3; ++i) {
        step[i] = dd[i] > 0 ? 1 : (dd[i] < 0 ? -1 : 0);
        // Rounding can put the start one cell off at a border. The loops below shift it until t0
        // lies between the cell's entry and exit, with a border going to the cell the half-open
        // rule names.
        int c = int(std::floor(od[i] + t0 * dd[i] + 0.5));
        c = std::clamp(c, gridBox.lo[i], gridBox.hi[i]);
        if (step[i] > 0) {
            while (c < gridBox.hi[i] && exitT(i, c) <= t0) ++c;
            while (c > gridBox.lo[i] && entryT(i, c) > t0) --c;
        } else if (step[i] < 0) {
            while (c > gridBox.lo[i] && exitT(i, c) < t0) --c;
            while (c < gridBox.hi[i] && entryT(i, c) >= t0) ++c;
        }
        k[i] = c;
        // An axis without movement gets infinity, so it is not picked for the next step.
        next[i] = step[i] ? exitT(i, c) : INFINITY;
    }
    double t = t0;
    for (;;) {
        // A collider found only in cells from here on is entered no sooner than t. An equal
        // distance keeps the walk going, so a tie can still be settled by serial.
        if (stopAt && t > *stopAt) return;
        if (const std::vector<uint32_t>* list = cells.Find(CellKey(k[0], k[1], k[2]))) {
            for (uint32_t s : *list) visit(s);
        }
        // Steps across the nearest border. From x = 0 along +x the walk leaves cell 0 at 0.5, then
        // cell 1 at 1.5. At a corner, where two borders are equal, the lower axis goes first and
        // the other follows at the same t.
        int a = next[0] <= next[1] ? (next[0] <= next[2] ? 0 : 2) : (next[1] <= next[2] ? 1 : 2);
        if (next[a] > t1) return;
        t = next[a];
        k[a] += step[a];
        // Outside the box of used cells no list exists, so the walk can end.
        if (k[a] < gridBox.lo[a] || k[a] > gridBox.hi[a]) return;
        next[a] = exitT(a, k[a]);
    }
}

// Exact closed overlap test, with touching included. The cold data is read only for a mesh met by
// a sphere or capsule.
bool PhysicsWorld::Impl::ShapesOverlap(const Shape& a, const Cold* ca, const Shape& b, const Cold* cb) const {
    if (!AabbTouch(a.bmin, a.bmax, b.bmin, b.bmax)) return false;
    const Shape* p = &a;
    const Shape* q = &b;
    const Cold* cq = cb;
    // Sorting by kind halves the cases below and relies on the order of the Kind values. cq has to
    // follow the swap so that it belongs to the later kind, the only one whose triangles are read.
    if (p->kind > q->kind) std::swap(p, q), cq = ca;  // order: box, sphere, capsule, mesh
    const Shape& A = *p;
    const Shape& B = *q;
    bool aBox = A.kind == kAabb || A.kind == kObb;
    switch (B.kind) {
        case kAabb:
        // A's kind does not exceed B's, so when B is a box A is one too.
        case kObb: return BoxesOverlap(ViewBox(A), ViewBox(B));
        case kSphere:
            if (aBox) return PointBoxDistSq(ViewBox(A), B.c) <= B.r * B.r;
            return (A.c - B.c).sqrMagnitude() <= (A.r + B.r) * (A.r + B.r);
        case kCapsule: {
            float rr = (A.r + B.r) * (A.r + B.r);
            Vec3 c1, c2;
            // A box has no radius, so only the capsule's counts here, not the combined rr.
            if (aBox) return SegBoxViewDistSq(ViewBox(A), B.c, B.e, c1, c2) <= B.r * B.r;
            if (A.kind == kSphere) return (A.c - ClosestOnSegment(A.c, B.c, B.e)).sqrMagnitude() <= rr;
            return SegSegDistSq(A.c, A.e, B.c, B.e, c1, c2) <= rr;
        }
        case kMesh: {
            // Meshes meet boxes and other meshes by their world box.
            if (A.kind == kMesh) return true;  // world boxes touch (checked above)
            if (aBox) {
                Shape mb;
                mb.kind = kAabb;
                mb.c = (B.bmin + B.bmax) * 0.5f;
                mb.e = (B.bmax - B.bmin) * 0.5f;
                return BoxesOverlap(ViewBox(A), ViewBox(mb));
            }
            // Compares with the surface triangles, so a sphere floating inside a closed mesh
            // without reaching a triangle does not overlap it.
            const std::vector<Vec3>& tris = cq->tris;
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                const Vec3* t = &tris[i];
                Vec3 c1, c2;
                if (A.kind == kSphere) {
                    if ((A.c - ClosestOnTriangle(A.c, t[0], t[1], t[2])).sqrMagnitude() <= A.r * A.r) return true;
                } else if (SegTriDistSq(A.c, A.e, t, c1, c2) <= A.r * A.r) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

// Shared end of the overlap queries. q is a temporary shape with no cold data, which works because
// the callers build only boxes and spheres.
std::vector<ColliderId> PhysicsWorld::Impl::Overlap(const Shape& q, uint32_t mask, bool hitTriggers) const {
    std::vector<uint32_t> found;
    ForEachNear(q.bmin, q.bmax, [&](uint32_t s) {
        const Shape& sh = shapes[s];
        if (!Sees(sh, mask, hitTriggers)) return;
        if (ShapesOverlap(q, nullptr, sh, &cold[s])) found.push_back(s);
    });
    // Candidates come in grid order, which depends on past moves; sorting by serial makes the
    // result follow the order of addition.
    std::sort(found.begin(), found.end(), [&](uint32_t x, uint32_t y) { return shapes[x].serial < shapes[y].serial; });
    std::vector<ColliderId> ids;
    ids.reserve(found.size());
    for (uint32_t s : found) ids.push_back(IdOfSlot(s));
    return ids;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because destroying a unique_ptr needs that.
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

// Stores the description, reuses a freed slot if there is one, and returns the new id.
ColliderId PhysicsWorld::Add(const ColliderDesc& desc, const PoseTRS& pose) {
    Impl& w = *impl_;
    uint32_t slot;
    if (!w.freeSlots.empty()) {
        slot = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        // The slot number plus one must fit in 20 bits of the id; once the slots run out, 0 is
        // returned and nothing is added.
        if (w.shapes.size() >= 0xFFFFFu - 1) return 0;
        slot = uint32_t(w.shapes.size());
        w.shapes.emplace_back();
        w.cold.emplace_back();
    }
    Shape& s = w.shapes[slot];
    s.alive = true;
    s.serial = w.nextSerial++;
    s.listed = false;
    w.cold[slot].desc = desc;
    w.cold[slot].pose = pose;
    // The order matters: List files by the bounds, and TrackBody reads the body flag, that Build
    // has just set.
    w.Build(slot);
    w.List(slot);
    w.TrackBody(slot);
    ++w.count;
    return w.IdOfSlot(slot);
}

// An id that no longer matches is ignored. Pairs kept from the last StepContacts are left in
// place, so the next call still reports their exits.
void PhysicsWorld::Remove(ColliderId id) {
    Impl& w = *impl_;
    int s = w.Find(id);
    if (s < 0) return;
    w.Unlist(uint32_t(s));
    Shape& sh = w.shapes[s];
    sh.alive = false;
    // Kept to the 12 bits the id has room for; from here on Find rejects the old id.
    sh.gen = (sh.gen + 1) & 0xFFFu;
    // Frees the triangles and the description now, not when the slot is next used.
    w.cold[s] = Cold{};
    // Must come after alive is cleared, since that is what takes the slot out of bodies.
    w.TrackBody(uint32_t(s));
    w.freeSlots.push_back(uint32_t(s));
    --w.count;
}

void PhysicsWorld::SetPose(ColliderId id, const PoseTRS& pose) {
    Impl& w = *impl_;
    int s = w.Find(id);
    if (s < 0) return;
    w.cold[s].pose = pose;
    // The body flag comes from the description, which is unchanged, so TrackBody is not needed
    // here.
    w.Build(uint32_t(s));
    w.Relist(uint32_t(s));
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    Impl& w = *impl_;
    int s = w.Find(id);
    if (s < 0) return;
    // Written in both places: queries read the Shape, and a later Build copies the flag from the
    // description. The collider stays in the grid and is filtered out instead.
    w.cold[s].desc.enabled = enabled;
    w.shapes[s].enabled = enabled;
}

// Replaces the description but keeps the id, pose and serial, so the collider's place in result
// order does not change.
void PhysicsWorld::Update(ColliderId id, const ColliderDesc& desc) {
    Impl& w = *impl_;
    int s = w.Find(id);
    if (s < 0) return;
    w.cold[s].desc = desc;
    w.Build(uint32_t(s));
    w.Relist(uint32_t(s));
    // The new description may add or drop the rigid body.
    w.TrackBody(uint32_t(s));
}

const ColliderDesc* PhysicsWorld::Get(ColliderId id) const {
    int s = impl_->Find(id);
    // Points into storage that a later Add may move and Remove resets, so callers should not hold
    // on to it. GetPose works the same way.
    return s < 0 ? nullptr : &impl_->cold[s].desc;
}

const PoseTRS* PhysicsWorld::GetPose(ColliderId id) const {
    int s = impl_->Find(id);
    return s < 0 ? nullptr : &impl_->cold[s].pose;
}

bool PhysicsWorld::IsValid(ColliderId id) const { return impl_->Find(id) >= 0; }
size_t PhysicsWorld::Count() const { return impl_->count; }

Bounds PhysicsWorld::WorldBounds(ColliderId id) const {
    int s = impl_->Find(id);
    if (s < 0) return Bounds{};
    return Bounds::FromMinMax(impl_->shapes[s].bmin, impl_->shapes[s].bmax);
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 dir, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                           QueryTriggers triggers) const {
    const Impl& w = *impl_;
    float len = dir.magnitude();
    // The negated comparisons also refuse NaN. An infinite maxDistance is accepted.
    if (!(len > 0) || !Finite(origin) || !Finite(dir) || !(maxDistance >= 0)) return false;
    Vec3 d = dir / len;
    const Ray ray(origin, d);
    bool hitTriggers =
        triggers == QueryTriggers::Collide || (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
    float best = maxDistance;
    int bestSlot = -1;
    Vec3 bestN;
    // best serves as both the result and the reach of the cast, so each closer hit shortens the
    // rest of the search.
    w.CastRay(ray, &best, true, layerMask, hitTriggers, [&](uint32_t s, float t, Vec3 n) {
        // The first clause accepts a hit at exactly maxDistance, and the last lets the collider
        // added first win an exact tie.
        if (bestSlot < 0 || t < best || (t == best && w.shapes[s].serial < w.shapes[bestSlot].serial)) {
            best = t;
            bestSlot = int(s);
            bestN = n;
        }
    });
    // On a miss the caller's hit is left as it was.
    if (bestSlot < 0) return false;
    hit.collider = w.IdOfSlot(uint32_t(bestSlot));
    hit.distance = best;
    hit.point = origin + d * best;
    hit.normal = bestN;
    hit.owner = w.shapes[bestSlot].owner;
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask,
                                                 QueryTriggers triggers) const {
    const Impl& w = *impl_;
    float len = dir.magnitude();
    if (!(len > 0) || !Finite(origin) || !Finite(dir) || !(maxDistance >= 0)) return {};
    Vec3 d = dir / len;
    const Ray ray(origin, d);
    bool hitTriggers =
        triggers == QueryTriggers::Collide || (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
    std::vector<std::pair<uint32_t, RaycastHit>> found;  // (serial, hit)
    found.reserve(32);
    // The reach is not shortened and the walk does not stop early, so each collider along the ray
    // gives one entry; a mesh gives its nearest triangle.
    w.CastRay(ray, &maxDistance, false, layerMask, hitTriggers, [&](uint32_t s, float t, Vec3 n) {
        const Shape& sh = w.shapes[s];
        found.push_back({sh.serial, RaycastHit{w.IdOfSlot(s), origin + d * t, n, t, sh.owner}});
    });
    // Hits arrive nearly in order along the walk; an insertion sort on small keys is cheapest.
    struct Key {
        float t;
        uint32_t serial, index;
        // Equal distances fall back to order of addition, which makes the result repeatable.
        bool operator<(const Key& o) const { return t != o.t ? t < o.t : serial < o.serial; }
    };
    std::vector<Key> keys(found.size());
    // Small keys with an index are sorted instead of the hits, which are then copied once in final
    // order.
    for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = {found[i].second.distance, found[i].first, i};
    for (size_t i = 1; i < keys.size(); ++i)
        for (size_t j = i; j > 0 && keys[j] < keys[j - 1]; --j) std::swap(keys[j], keys[j - 1]);
    std::vector<RaycastHit> out;
    out.reserve(found.size());
    for (const Key& k : keys) out.push_back(found[k.index].second);
    return out;
}

std::vector<ColliderId> PhysicsWorld::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, uint32_t layerMask,
                                                 QueryTriggers triggers) const {
    if (!Finite(center) || !Finite(halfExtents)) return {};
    bool hitTriggers =
        triggers == QueryTriggers::Collide || (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
    Quat q = Normalized(orientation);
    Shape s;
    s.c = center;
    Vec3 h = VAbs(halfExtents);
    Vec3 ax[3] = {q * Vec3::right(), q * Vec3::up(), q * Vec3::forward()};
    // Accepts axes that keep or reverse their own direction. Quarter turns that swap axes take the
    // oriented path, which gives the same answer with more work.
    bool aligned = std::fabs(ax[0].x) > 0.999999f && std::fabs(ax[1].y) > 0.999999f && std::fabs(ax[2].z) > 0.999999f;
    if (aligned) {
        s.kind = kAabb;
        s.e = h;
        s.bmin = center - h;
        s.bmax = center + h;
    } else {
        SetOrientedBox(s, center, h, ax);
    }
    return impl_->Overlap(s, layerMask, hitTriggers);
}

std::vector<ColliderId> PhysicsWorld::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                                    QueryTriggers triggers) const {
    // A radius of 0 is allowed and asks what holds or touches the point.
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) return {};
    bool hitTriggers =
        triggers == QueryTriggers::Collide || (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
    Shape s;
    s.kind = kSphere;
    s.c = center;
    s.r = radius;
    s.bmin = center - Vec3(radius, radius, radius);
    s.bmax = center + Vec3(radius, radius, radius);
    return impl_->Overlap(s, layerMask, hitTriggers);
}

// One layer table for the whole engine.
int PhysicsWorld::NameToLayer(const std::string& name) { return Layers::NameToLayer(name); }
std::string PhysicsWorld::LayerToName(int index) { return Layers::LayerToName(index); }
void PhysicsWorld::DefineLayer(int index, const std::string& name) { Layers::Define(index, name); }
uint32_t PhysicsWorld::GetMask(std::initializer_list<std::string> names) { return Layers::GetMask(names); }

// Finds the touching pairs of now and compares them with those stored by the previous call. A pair
// present in both gives no event. Removing or disabling a collider shows up as an exit on the next
// call.
std::vector<PhysicsWorld::ContactEvent> PhysicsWorld::StepContacts() {
    Impl& w = *impl_;
    std::vector<Impl::Pair> now;
    for (uint32_t s : w.bodies) {
        const Shape& a = w.shapes[s];
        if (!a.alive || !a.enabled || !a.solid || !a.body) continue;
        w.ForEachNear(a.bmin, a.bmax, [&](uint32_t o) {
            if (o == s) return;
            const Shape& b = w.shapes[o];
            if (!b.alive || !b.enabled || !b.solid) return;
            if (b.body && o < s) return;  // found from the other side
            bool trigger = a.trigger || b.trigger;
            // Without a trigger, at least one side must be able to be pushed: kinematic against
            // static, or two kinematic bodies, report nothing.
            if (!trigger && !a.dynamic && !b.dynamic) return;
            if (!w.ShapesOverlap(a, &w.cold[s], b, &w.cold[o])) return;
            ColliderId ia = w.IdOfSlot(s), ib = w.IdOfSlot(o);
            void* oa = a.owner;
            void* ob = b.owner;
            ColliderId lo = std::min(ia, ib), hi = std::max(ia, ib);
            Impl::Pair p;
            // Built from the sorted ids, so a pair has the same key whichever side found it.
            p.key = (uint64_t(lo) << 32) | hi;
            p.trigger = trigger;
            // The trigger side comes first; otherwise the lower id.
            bool swap = trigger ? (a.trigger == b.trigger ? ia > ib : !a.trigger) : ia > ib;
            p.a = swap ? ib : ia;
            p.b = swap ? ia : ib;
            p.ownerA = swap ? ob : oa;
            p.ownerB = swap ? oa : ob;
            now.push_back(p);
        });
    }
    auto less = [](const Impl::Pair& x, const Impl::Pair& y) {
        // The trigger flag is part of the order, so a pair that turns from collision to trigger
        // counts as two different pairs and gives a CollisionExit and a TriggerEnter.
        return x.key != y.key ? x.key < y.key : x.trigger > y.trigger;
    };
    std::sort(now.begin(), now.end(), less);
    std::vector<ContactEvent> exits, enters;
    size_t i = 0, j = 0;
    const std::vector<Impl::Pair>& old = w.pairs;
    // Walks both sorted lists together: an entry found only in the old one has ended, and one
    // found only in the new one has begun.
    while (i < old.size() || j < now.size()) {
        if (j == now.size() || (i < old.size() && less(old[i], now[j]))) {
            const Impl::Pair& p = old[i++];
            exits.push_back(
                {p.trigger ? ContactEvent::TriggerExit : ContactEvent::CollisionExit, p.a, p.b, p.ownerA, p.ownerB});
        } else if (i == old.size() || less(now[j], old[i])) {
            const Impl::Pair& p = now[j++];
            enters.push_back(
                {p.trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, p.a, p.b, p.ownerA, p.ownerB});
        } else {
            ++i, ++j;
        }
    }
    // Replaced only after the merge, because `old` refers to this same vector.
    w.pairs = std::move(now);
    // Exits go out before enters, so a listener sees the old contact end first.
    exits.insert(exits.end(), enters.begin(), enters.end());
    return exits;
}

// ---------------------------------------------------------------------------------------------
// Character controller

namespace {

// A vertical capsule core (centre c, half segment hs) grown to radius R moving along unit dir.
struct Mover {
    Vec3 c;
    // R already includes the skin and contact offset when MoveCharacter fills it in.
    float hs, R;
};

// Exact time of impact of the mover against an axis-aligned box: the capsule meets the box
// when its centre meets the box stretched by hs in y and rounded by R (faces, edges, corners).
bool SweepAabb(const Mover& m, Vec3 dir, float L, Vec3 mn, Vec3 mx, SweepHit& h) {
    // The capsule is upright, so stretching the box in y alone lets the centre be swept as a
    // single point.
    Vec3 bmn = mn - Vec3(0, m.hs, 0), bmx = mx + Vec3(0, m.hs, 0);
    Vec3 q = VClamp(m.c, bmn, bmx);
    Vec3 v = m.c - q;
    float d2 = v.sqrMagnitude();
    float touch = m.R + kTouch;
    // Already in contact: the answer is a hit at distance 0 or no hit, decided by whether the move
    // goes into the surface.
    if (d2 <= touch * touch) {
        Vec3 n;
        if (d2 > 1e-14f) {
            n = v / std::sqrt(d2);
        } else {  // centre inside the stretched box: push out through the nearest face
            float best = kInf;
            for (int i = 0; i < 3; ++i) {
                float lo = At(m.c, i) - At(bmn, i), hi = At(bmx, i) - At(m.c, i);
                if (lo < best) best = lo, n = Vec3{}, SetAt(n, i, -1);
                if (hi < best) best = hi, n = Vec3{}, SetAt(n, i, 1);
            }
        }
        // Moving away from or along the surface is free, so a capsule that starts in contact can
        // leave.
        if (Dot(dir, n) >= -kApproach) return false;
        h.t = 0;
        h.n = n;
        // q may lie on the stretched part, so y is clamped again to put the point on the real box.
        h.point = {q.x, Clamp(m.c.y, mn.y, mx.y), q.z};
        return true;
    }
    Vec3 rr(m.R, m.R, m.R);
    int axis;
    // First meets the box grown by R with square corners. It encloses the rounded shape, so a miss
    // here is a miss of both, and only edges and corners need a closer look.
    float tIn = RaySlab(Ray(m.c, dir), bmn - rr, bmx + rr, L, axis, true);
    if (tIn < 0) {
        // Starting inside the grown box but outside the rounded one: a corner or edge region.
        Vec3 en = bmn - rr, ex = bmx + rr;
        bool inside = m.c.x > en.x && m.c.x < ex.x && m.c.y > en.y && m.c.y < ex.y && m.c.z > en.z && m.c.z < ex.z;
        if (!inside) return false;
        tIn = 0;
    }
    Vec3 p = m.c + dir * tIn;
    // u and w collect the axes on which the entry point lies below the minimum or above the
    // maximum. Past the maximum in x and below the minimum in z gives w = 1, u = 4 and mm = 5.
    int u = 0, w = 0;
    for (int i = 0; i < 3; ++i) {
        if (At(p, i) < At(bmn, i)) u |= 1 << i;
        if (At(p, i) > At(bmx, i)) w |= 1 << i;
    }
    int mm = u | w;
    float t;
    // True when at most one bit is set, meaning the point is outside on one axis or none.
    if ((mm & (mm - 1)) == 0) {
        t = tIn;  // face region (or already on the box): the grown box is exact here
    } else {
        // Each bit picks the maximum side of its axis, so corner(0) is the minimum corner and
        // corner(7) the maximum one.
        auto corner = [&](int bits) {
            return Vec3{(bits & 1) ? bmx.x : bmn.x, (bits & 2) ? bmx.y : bmn.y, (bits & 4) ? bmx.z : bmn.z};
        };
        t = -1;
        auto edge = [&](int b0, int b1) {
            float te = RayCapsuleOutside(m.c, dir, corner(b0), corner(b1), m.R, L);
            if (te >= 0 && (t < 0 || te < t)) t = te;
        };
        // Outside on three axes: the nearest corner is w, and the three edges that meet there are
        // tried, their round ends covering the corner itself.
        if (mm == 7) {
            edge(w, w ^ 1);
            edge(w, w ^ 2);
            edge(w, w ^ 4);
        } else {
            // Outside on two axes: the edge runs along the third. With u = 4 and w = 1, its ends
            // are corners 3 and 1, which differ in y only.
            edge(u ^ 7, w);
        }
        // The path goes through the square corner of the grown box but passes by the rounded one.
        if (t < 0) return false;
    }
    Vec3 pc = m.c + dir * t;
    Vec3 qb = VClamp(pc, bmn, bmx);
    Vec3 n = (pc - qb).normalized();
    if (Dot(dir, n) >= -kApproach) return false;
    h.t = t;
    h.n = n;
    h.point = {qb.x, Clamp(pc.y, mn.y, mx.y), qb.z};
    return true;
}

// Moving capsule against a sphere: the sphere's centre against the capsule of radius R + r.
bool SweepSphere(const Mover& m, Vec3 dir, float L, Vec3 sc, float sr, SweepHit& h) {
    // Moves the capsule's extent onto the sphere, so the problem becomes a ray from the mover's
    // centre against an upright capsule.
    Vec3 a = sc - Vec3(0, m.hs, 0), b = sc + Vec3(0, m.hs, 0);
    float R = m.R + sr;
    Vec3 q = ClosestOnSegment(m.c, a, b);
    Vec3 v = m.c - q;
    float d2 = v.sqrMagnitude();
    float t;
    if (d2 <= (R + kTouch) * (R + kTouch)) {
        // With the centre on the axis there is no direction to push in, so the sphere does not
        // block the move.
        if (d2 < 1e-14f) return false;
        t = 0;
    } else {
        t = RayCapsuleOutside(m.c, dir, a, b, R, L);
        if (t < 0) return false;
    }
    Vec3 pc = m.c + dir * t;
    Vec3 n = (pc - ClosestOnSegment(pc, a, b)).normalized();
    if (Dot(dir, n) >= -kApproach) return false;
    h.t = t;
    h.n = n;
    // The point on the mover's axis nearest to the sphere; the contact lies on the sphere's
    // surface towards it.
    Vec3 core = ClosestOnSegment(sc, pc - Vec3(0, m.hs, 0), pc + Vec3(0, m.hs, 0));
    h.point = sc + (core - sc).normalized() * sr;
    return true;
}

// Conservative advancement for any convex obstacle given by a distance function: the distance
// along the move is convex, so Newton steps from the start never pass the first contact.
template <class DistF> bool SweepConvex(const Mover& m, Vec3 dir, float L, float extra, DistF dist, SweepHit& h) {
    float t = 0;
    // `extra` is the radius of an obstacle measured from its axis, as capsules are; it is 0 for
    // boxes and triangles.
    float R = m.R + extra;
    for (int it = 0; it < 64; ++it) {
        Vec3 c = m.c + dir * t;
        Vec3 ps, po;
        // dist answers a squared distance and fills in the nearest points of the mover's axis (ps)
        // and the obstacle (po).
        float d = std::sqrt(dist(c - Vec3(0, m.hs, 0), c + Vec3(0, m.hs, 0), ps, po));
        if (d < 1e-7f) return false;  // core already inside: let it get out
        Vec3 n = (ps - po) / d;
        float f = d - R;
        // How fast the distance changes per unit moved, negative while closing in.
        float slope = Dot(dir, n);
        if (f <= kTouch) {
            if (slope >= -kApproach) return false;
            h.t = t;
            h.n = n;
            h.point = po + n * extra;
            return true;
        }
        if (slope >= -kApproach) return false;  // not closing in: never touches
        // Advances by the gap divided by the closing speed: a gap of 2 at slope -0.5 moves 4. The
        // distance curves upward from its tangent, so the step does not overshoot.
        t += f / -slope;
        if (t > L) return false;
    }
    return false;
}

}  // namespace

// Makes the controller visible to StepContacts, which starts from bodies. Being kinematic, it
// meets triggers and dynamic bodies but gives no collision events with static colliders. Direction
// 1 is the y axis.
ColliderDesc ControllerColliderDesc(const CharacterController& cc) {
    ColliderDesc d;
    d.shape = ShapeType::Capsule;
    d.center = cc.center;
    d.radius = cc.radius;
    d.height = cc.height;
    d.direction = 1;
    d.hasRigidbody = true;
    d.kinematic = true;
    return d;
}

uint32_t MoveCharacter(PhysicsWorld& world, CharacterController& cc, Vec3 motion, std::vector<ControllerHit>* hits) {
    if (hits) hits->clear();
    // Moves that are not finite, are zero or fall below the minimum leave the position and
    // grounded state alone and return the previous flags; the hit list is already empty by then.
    if (!Finite(motion) || motion.magnitude() < cc.minMoveDistance || motion == Vec3{}) return cc.collisionFlags;
    PhysicsWorld::Impl& w = *world.impl_;

    Mover mv;
    mv.c = cc.position + cc.center;
    // Obstacles are kept outside the radius plus the skin and a small offset. With height 2,
    // radius 0.5 and skin 0.08, R is 0.5801 and hs is 0.5, so the skin adds the same gap all
    // round.
    mv.R = std::max(0.0f, cc.radius) + std::max(0.0f, cc.skinWidth) + kContactOffset;
    mv.hs = std::max(0.0f, cc.height * 0.5f - std::max(0.0f, cc.radius));
    // A surface is walkable when its normal's y reaches this cosine. At a limit of 45 degrees it
    // is 0.707, so a 30-degree slope, at 0.866, can be walked on.
    float cosSlope = std::cos(Clamp(cc.slopeLimit, 0, 90) * 3.14159265358979f / 180.0f);

    Vec3 side{motion.x, 0, motion.z};
    float rise = std::max(0.0f, motion.y), fall = std::max(0.0f, -motion.y);
    // Stepping needs ground from the previous move and some sideways motion; a character in the
    // air gets no lift.
    float lift = (cc.isGrounded && side.sqrMagnitude() > 0) ? std::max(0.0f, cc.stepOffset) : 0.0f;

    // Everything the move can reach, gathered once.
    std::vector<MoveCand>& cands = w.moveCands;
    cands.clear();
    {
        // The lift counts twice, once going up and once coming back down.
        float reach = motion.magnitude() + 2 * lift + 0.01f;
        Vec3 ext(mv.R + reach, mv.hs + mv.R + reach, mv.R + reach);
        Vec3 mn = mv.c - ext, mx = mv.c + ext;
        int selfSlot = w.Find(cc.self);
        w.ForEachNear(mn, mx, [&](uint32_t s) {
            const Shape& sh = w.shapes[s];
            // Skips the controller's own collider, which it would otherwise start inside. Triggers
            // are filtered out because they do not block movement.
            if (int(s) == selfSlot || !w.Sees(sh, cc.layerMask, false)) return;
            if (!AabbTouch(sh.bmin, sh.bmax, mn, mx)) return;
            if (sh.kind != kMesh) {
                cands.push_back({s, -1});
                return;
            }
            const std::vector<Vec3>& tris = w.cold[s].tris;
            // Each triangle becomes its own candidate, because the sweep works on convex obstacles
            // and a mesh as a whole need not be one.
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                Vec3 tmn = VMin(tris[i], VMin(tris[i + 1], tris[i + 2]));
                Vec3 tmx = VMax(tris[i], VMax(tris[i + 1], tris[i + 2]));
                if (AabbTouch(tmn, tmx, mn, mx)) cands.push_back({s, int(i)});
            }
        });
    }

    // First contact along dir within L; every collider touched at that same moment goes to ties.
    std::vector<SweepHit>& ties = w.moveTies;
    std::vector<SweepHit>& keep = w.moveKeep;
    // Sweeps from the mover's current position. It leaves the colliders met in ties, which report
    // reads, so the two must be called in that order.
    auto sweep = [&](Vec3 dir, float L, SweepHit& first) {
        ties.clear();
        for (const MoveCand& cd : cands) {
            const Shape& sh = w.shapes[cd.slot];
            SweepHit h;
            bool hit = false;
            switch (sh.kind) {
                case kAabb: hit = SweepAabb(mv, dir, L, sh.bmin, sh.bmax, h); break;
                case kSphere: hit = SweepSphere(mv, dir, L, sh.c, sh.r, h); break;
                case kObb: {
                    BoxView b = ViewBox(sh);
                    hit = SweepConvex(
                        mv, dir, L, 0,
                        [&](Vec3 a, Vec3 c, Vec3& ps, Vec3& po) { return SegBoxViewDistSq(b, a, c, ps, po); }, h);
                    break;
                }
                case kCapsule:
                    hit = SweepConvex(
                        mv, dir, L, sh.r,
                        [&](Vec3 a, Vec3 c, Vec3& ps, Vec3& po) { return SegSegDistSq(a, c, sh.c, sh.e, ps, po); }, h);
                    break;
                case kMesh: {
                    const Vec3* tri = &w.cold[cd.slot].tris[size_t(cd.tri)];
                    hit = SweepConvex(
                        mv, dir, L, 0,
                        [&](Vec3 a, Vec3 c, Vec3& ps, Vec3& po) { return SegTriDistSq(a, c, tri, ps, po); }, h);
                    break;
                }
            }
            if (!hit || h.t > L) continue;
            h.slot = cd.slot;
            h.serial = sh.serial;
            ties.push_back(h);
        }
        if (ties.empty()) return false;
        float tmin = kInf;
        for (const SweepHit& h : ties) tmin = std::min(tmin, h.t);
        keep.clear();
        for (const SweepHit& h : ties)
            if (h.t <= tmin + kTouch) keep.push_back(h);
        // Order of addition first, then distance, puts triangles of one mesh side by side with the
        // earliest in front, which the merge below depends on.
        std::sort(keep.begin(), keep.end(), [](const SweepHit& a, const SweepHit& b) {
            return a.serial != b.serial ? a.serial < b.serial : a.t < b.t;
        });
        // One entry per collider (mesh triangles share one), primary = earliest of the first.
        ties.clear();
        for (const SweepHit& h : keep)
            if (ties.empty() || ties.back().slot != h.slot) ties.push_back(h);
        // The earliest contact steers the move; since only a strictly smaller t replaces it, equal
        // ones go to the collider added first.
        first = ties[0];
        for (const SweepHit& h : ties)
            if (h.t < first.t) first = h;
        first.t = std::clamp(first.t, 0.0f, L);
        return true;
    };

    uint32_t flags = CollisionFlag::None;
    float travelled = 0;
    std::vector<uint32_t>& touched = w.moveTouched;
    touched.clear();
    // Adds the flag each time, but lists a collider only at its first contact in this move, so
    // sliding along one wall gives one entry.
    auto report = [&](Vec3 dir, uint32_t flag) {
        flags |= flag;
        for (const SweepHit& h : ties) {
            if (std::find(touched.begin(), touched.end(), h.slot) != touched.end()) continue;
            touched.push_back(h.slot);
            if (hits) {
                hits->push_back({w.IdOfSlot(h.slot), h.point, h.n, dir, travelled + h.t, w.shapes[h.slot].owner});
            }
        }
    };
    auto classifySide = [&](Vec3 n) {
        // With a limit of 45 degrees, n.y of 0.8 is ground, -0.8 a ceiling and 0.3 a side. The
        // extra 1e-3 matters at a limit of 90, where the cosine is about 0 and upright walls would
        // pass as ground.
        if (n.y >= cosSlope && n.y > 1e-3f) return CollisionFlag::Below;
        if (n.y <= -cosSlope && n.y < -1e-3f) return CollisionFlag::Above;
        return CollisionFlag::Sides;
    };

    // Up: the rise plus the step lift, cut short by a ceiling.
    float upTaken = 0;
    if (rise + lift > 0) {
        SweepHit h;
        float L = rise + lift;
        upTaken = L;
        if (sweep(Vec3::up(), L, h)) {
            upTaken = h.t;
            // Above is raised only when the ceiling cuts the requested rise. If it cuts just the
            // step lift, the contact is listed without a flag.
            report(Vec3::up(), h.t < rise ? CollisionFlag::Above : CollisionFlag::None);
        }
        mv.c.y += upTaken;
        travelled += upTaken;
    }
    // The part of the climb to be given back in the down phase. With rise 0.2, lift 0.3 and a
    // ceiling at 0.4, it is 0.2.
    float liftTaken = std::max(0.0f, upTaken - rise);

    // Sideways and down: collide and slide, remembering the planes met so corners stop cleanly.
    auto slide = [&](Vec3 motionLeft, bool down) {
        Vec3 planes[3];
        int nPlanes = 0;
        // Bounds the number of slides in one phase; motion left over after the last is dropped.
        for (int iter = 0; iter < 6; ++iter) {
            float L = motionLeft.magnitude();
            if (L < 1e-7f) return;
            Vec3 dir = motionLeft / L;
            SweepHit h;
            // Nothing in the way: the rest of the motion is made in one go.
            if (!sweep(dir, L, h)) {
                mv.c += motionLeft;
                travelled += L;
                return;
            }
            mv.c += dir * h.t;
            travelled += h.t;
            Vec3 n = h.n;
            bool walkable = n.y >= cosSlope && n.y > 1e-3f;
            if (down) {
                // Only ground it can stand on grounds it; on a block edge or a steep slope it
                // slides off instead of perching there.
                report(dir, walkable ? CollisionFlag::Below : CollisionFlag::Sides);
                // The leftover fall is dropped on walkable ground, so a standing character does
                // not creep downhill.
                if (walkable) return;  // landed
            } else {
                uint32_t f = classifySide(n);
                report(dir, f);
                if (f == CollisionFlag::Sides) {  // steep: a wall, whatever its tilt
                    Vec3 hn{n.x, 0, n.z};
                    // Flattening the normal makes a steep slope act as an upright wall, so walking
                    // into it cannot push the character up. A normal with almost no sideways part
                    // is kept as it is.
                    if (hn.sqrMagnitude() > 1e-12f) n = hn.normalized();
                }
            }
            motionLeft = dir * (L - h.t);
            float into = Dot(motionLeft, n);
            // Removes only the part heading into the surface. A remaining (3, 0, -4) against
            // normal (-1, 0, 0) has into = -3 and becomes (0, 0, -4).
            if (into < 0) motionLeft -= n * into;
            bool blocked = false;
            for (int p = 0; p < nPlanes; ++p) {
                // Sliding off the new plane may lead back into an earlier one, which would make
                // the capsule jitter in a corner.
                if (Dot(motionLeft, planes[p]) < -1e-6f) {
                    // Between two planes: go along their crease, or stop if there is none.
                    Vec3 crease = Cross(planes[p], n);
                    // Planes that face the same or opposite ways share no line to follow, so the
                    // phase ends here.
                    if (crease.sqrMagnitude() < 1e-12f) {
                        blocked = true;
                        break;
                    }
                    crease = crease.normalized();
                    motionLeft = crease * Dot(motionLeft, crease);
                }
            }
            if (blocked) return;
            if (nPlanes == 3) return;
            // Stores the normal as used for sliding, which for a steep contact is the flattened
            // one.
            planes[nPlanes++] = n;
        }
    };
    // The sideways phase runs while the capsule is lifted, so a ledge lower than the lift passes
    // beneath it. The down phase then sets it on the ledge or back on the floor.
    if (side.sqrMagnitude() > 0) slide(side, false);
    // Runs even without a requested fall when a lift was taken; otherwise each step on flat ground
    // would leave the character higher.
    if (fall + liftTaken > 0) slide(Vec3::down() * (fall + liftTaken), true);

    cc.position = mv.c - cc.center;
    cc.collisionFlags = flags;
    // The next call reads this to decide on the step lift, so the state carries over between
    // moves.
    cc.isGrounded = (flags & CollisionFlag::Below) != 0;
    return flags;
}

}  // namespace engine
