/*
 * Tests a physics world of boxes, spheres, capsules and triangle meshes: ray casts, overlap
 * queries, world bounds, layers, character movement and contact events. Small builder functions
 * make collider descriptions, which a test adds to a PhysicsWorld with a pose and then addresses
 * by the returned id. Queries answer straight from the current poses, whereas contact events come
 * out only when StepContacts is called and tell what changed since the call before. Many tests run
 * a table of cases, with SCOPED_TRACE naming the one that fails. Each test has its own world, but
 * layer names are static and outlive it.
 */
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

namespace engine {
namespace {

constexpr float kEps = 1e-4f;

PoseTRS At(Vec3 p, Quat q = Quat{}, Vec3 s = {1, 1, 1}) { return {p, q, s}; }

// Size is in full edge lengths, so the default box reaches 0.5 to each side of its pose.
ColliderDesc Box(Vec3 size = {1, 1, 1}) {
    ColliderDesc d;
    d.size = size;
    return d;
}
ColliderDesc Sphere(float r) {
    ColliderDesc d;
    d.shape = ShapeType::Sphere;
    d.radius = r;
    return d;
}
// h is the whole length with both round ends, and dir picks the axis (0 is x, 1 is y, 2 is z).
// Capsule(0.5f, 3, 2) ends at z = -1.5 and 1.5.
ColliderDesc Capsule(float r, float h, int dir) {
    ColliderDesc d;
    d.shape = ShapeType::Capsule;
    d.radius = r;
    d.height = h;
    d.direction = dir;
    return d;
}
// Closed triangle mesh of a unit cube centred on the local origin.
ColliderDesc CubeMesh() {
    ColliderDesc d;
    d.shape = ShapeType::Mesh;
    Vec3 v[8];
    // The bits of i choose the signs of x, y and z: corner 5 (binary 101) is (0.5, -0.5, 0.5). The
    // quads below name corners by these numbers.
    for (int i = 0; i < 8; ++i) v[i] = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f};
    int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto& q : quads) {
        // Splits each quad along the diagonal from its first to its third corner, giving 12
        // triangles as a flat list of 36 points.
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) d.triangles.push_back(v[k]);
    }
    return d;
}
ColliderDesc Trigger(ColliderDesc d) {
    d.isTrigger = true;
    return d;
}
ColliderDesc OnLayer(ColliderDesc d, int layer) {
    d.layer = layer;
    return d;
}

void ExpectVec(Vec3 got, Vec3 want, float tol = kEps) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// ---------------------------------------------------------------------------------------------
// Ray casts against a column of boxes, a trigger above it and a box on another layer higher up.

class PhysicsRayColumn : public ::testing::Test {
protected:
    // Stacks five unit boxes with shared faces from y = -0.5 to 4.5. A ray falling from y = 20
    // meets the layer 4 box at distance 11.5, the trigger at 13.5 and the top of the column at
    // 15.5.
    void SetUp() override {
        for (int y = 0; y < 5; ++y) column[y] = world.Add(Box(), At({0, float(y), 0}));
        trigger = world.Add(Trigger(Box()), At({0, 6, 0}));
        layer4 = world.Add(OnLayer(Box(), 4), At({0, 8, 0}));
    }
    PhysicsWorld world;
    ColliderId column[5]{};
    ColliderId trigger = 0, layer4 = 0;
};

TEST_F(PhysicsRayColumn, FirstHitFollowsDistanceMaskAndTriggerRules) {
    const uint32_t kDefault = 1u;
    // Used as an index into ids further down, so both lists must keep the same order.
    enum Target { None, Col0, Col1, Col3, Col4, Trig, L4 };
    struct Case {
        const char* name;
        Vec3 origin, dir;
        float maxDistance;
        uint32_t mask;
        QueryTriggers triggers;
        // Counts only when triggers is UseGlobal. The first Collide case sets it to false and the
        // Ignore cases set it to true, which proves that an explicit choice wins.
        bool globalTriggers;
        Target want;
        float distance;
        Vec3 normal;
    };
    const Vec3 top{0, 20, 0}, down{0, -1, 0};
    // A box that holds the origin is skipped: from y = 2 going up, the hit is the underside of
    // column[3] at 2.5, a distance of 0.5. A start exactly on a face is a hit at distance 0 when
    // heading in and a miss when heading out. The distance limit is inclusive, since 15.5 still
    // reaches the top and 15.49 does not.
    const Case cases[] = {
        {"nearest of all layers", top, down, INFINITY, ~0u, QueryTriggers::Ignore, true, L4, 11.5f, {0, 1, 0}},
        {"mask leaves the far layer out",
         top,
         down,
         INFINITY,
         kDefault,
         QueryTriggers::Ignore,
         true,
         Col4,
         15.5f,
         {0, 1, 0}},
        {"collide hits the trigger",
         top,
         down,
         INFINITY,
         kDefault,
         QueryTriggers::Collide,
         false,
         Trig,
         13.5f,
         {0, 1, 0}},
        {"global default on hits the trigger",
         top,
         down,
         INFINITY,
         kDefault,
         QueryTriggers::UseGlobal,
         true,
         Trig,
         13.5f,
         {0, 1, 0}},
        {"global default off skips it",
         top,
         down,
         INFINITY,
         kDefault,
         QueryTriggers::UseGlobal,
         false,
         Col4,
         15.5f,
         {0, 1, 0}},
        {"max distance short of the top", top, down, 15.49f, kDefault, QueryTriggers::Ignore, true, None, 0, {}},
        {"max distance exactly at the top",
         top,
         down,
         15.5f,
         kDefault,
         QueryTriggers::Ignore,
         true,
         Col4,
         15.5f,
         {0, 1, 0}},
        {"scaled direction keeps world distances",
         top,
         {0, -3, 0},
         INFINITY,
         kDefault,
         QueryTriggers::Ignore,
         true,
         Col4,
         15.5f,
         {0, 1, 0}},
        {"inside a box going up skips that box",
         {0, 2, 0},
         {0, 1, 0},
         INFINITY,
         ~0u,
         QueryTriggers::Ignore,
         true,
         Col3,
         0.5f,
         {0, -1, 0}},
        {"inside a box going down skips that box",
         {0, 2.2f, 0},
         down,
         INFINITY,
         ~0u,
         QueryTriggers::Ignore,
         true,
         Col1,
         0.7f,
         {0, 1, 0}},
        {"on the top face heading in",
         {0, 4.5f, 0},
         down,
         INFINITY,
         ~0u,
         QueryTriggers::Ignore,
         true,
         Col4,
         0,
         {0, 1, 0}},
        {"on the top face heading out",
         {0, 4.5f, 0},
         {0, 1, 0},
         1.0f,
         kDefault,
         QueryTriggers::Ignore,
         true,
         None,
         0,
         {}},
        {"from the side", {-5, 3, 0}, {1, 0, 0}, INFINITY, ~0u, QueryTriggers::Ignore, true, Col3, 4.5f, {-1, 0, 0}},
        {"grazing a face misses", {-5, 4.5f, 0}, {1, 0, 0}, INFINITY, ~0u, QueryTriggers::Ignore, true, None, 0, {}},
        {"below the column going down", {0, -0.6f, 0}, down, INFINITY, ~0u, QueryTriggers::Collide, true, None, 0, {}},
        {"zero direction", top, {0, 0, 0}, INFINITY, ~0u, QueryTriggers::Collide, true, None, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.queriesHitTriggers = c.globalTriggers;
        RaycastHit hit;
        bool got = world.Raycast(c.origin, c.dir, hit, c.maxDistance, c.mask, c.triggers);
        ColliderId ids[] = {0, column[0], column[1], column[3], column[4], trigger, layer4};
        ASSERT_EQ(got, c.want != None);
        if (!got) continue;
        EXPECT_EQ(hit.collider, ids[c.want]);
        EXPECT_NEAR(hit.distance, c.distance, kEps);
        ExpectVec(hit.normal, c.normal);
        // The direction is normalised because one case passes a length of 3 while distances stay
        // in world units: 20 - 15.5 gives y = 4.5.
        ExpectVec(hit.point, c.origin + c.dir.normalized() * c.distance);
    }
}

TEST_F(PhysicsRayColumn, AllHitsAreSortedOncePerColliderAndCut) {
    std::vector<RaycastHit> hits = world.RaycastAll({0, 20, 0}, {0, -1, 0}, INFINITY, ~0u, QueryTriggers::Collide);
    std::vector<ColliderId> want = {layer4, trigger, column[4], column[3], column[2], column[1], column[0]};
    ASSERT_EQ(hits.size(), want.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].collider, want[i]) << i;
        if (i > 0) {
            EXPECT_LT(hits[i - 1].distance, hits[i].distance);
        }
    }
    EXPECT_NEAR(hits[6].distance, 19.5f, kEps);

    // Cut by distance, by mask and by the trigger rule at once.
    hits = world.RaycastAll({0, 20, 0}, {0, -1, 0}, 17.0f, 1u, QueryTriggers::Ignore);
    // Of the column hits at 15.5, 16.5, 17.5 and beyond, the limit of 17 keeps two. The mask drops
    // layer4 at 11.5 and the trigger rule drops the trigger at 13.5.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, column[4]);
    EXPECT_EQ(hits[1].collider, column[3]);
}

TEST(PhysicsRaycast, MeshIsReportedOnceAtItsNearestFace) {
    PhysicsWorld world;
    ColliderId mesh = world.Add(CubeMesh(), At({0, 0, 0}, Quat{}, {2, 2, 2}));
    // The doubled cube spans -1 to 1, so the ray enters at distance 4 and leaves at 6. It stays
    // off the y = z diagonal where the two triangles of each crossed face meet.
    std::vector<RaycastHit> hits = world.RaycastAll({-5, 0.1f, 0.2f}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 1u);  // the ray crosses two faces of the same collider
    EXPECT_EQ(hits[0].collider, mesh);
    EXPECT_NEAR(hits[0].distance, 4.0f, kEps);
    ExpectVec(hits[0].normal, {-1, 0, 0});
}

TEST(PhysicsRaycast, CurvedAndRotatedShapes) {
    PhysicsWorld world;
    ColliderId sphere = world.Add(Sphere(0.5f), At({0, 0, 0}, Quat{}, {2, 1, 1}));  // radius 1
    ColliderId capsule = world.Add(Capsule(0.5f, 3, 2), At({5, 0, 0}));             // along z
    ColliderId diamond = world.Add(Box(), At({10, 0, 0}, Quat::AngleAxis(45, Vec3::up())));
    struct Case {
        const char* name;
        Vec3 origin, dir;
        ColliderId want;
        float distance;
        Vec3 normal;
    };
    const float h = std::sqrt(0.5f);
    // The off-centre ray meets the sphere of radius 1 at x = 0.6, where the surface is at y = 0.8.
    // The ray at (10.6, 0.6) is inside the diamond's bounds, which reach 0.707 on x and z, yet 0.6
    // + 0.6 exceeds 0.707, so it passes the real shape; a test of the bounds alone would report a
    // hit.
    const Case cases[] = {
        {"sphere scaled by its largest axis", {0, 5, 0}, {0, -1, 0}, sphere, 4.0f, {0, 1, 0}},
        {"sphere off-centre", {0.6f, 5, 0}, {0, -1, 0}, sphere, 5 - 0.8f, {0.6f, 0.8f, 0}},
        {"capsule end cap", {5, 0, 9}, {0, 0, -1}, capsule, 9 - 1.5f, {0, 0, 1}},
        {"capsule side", {5, 4, 0.7f}, {0, -1, 0}, capsule, 3.5f, {0, 1, 0}},
        {"capsule tangent misses", {5.5f, 4, 0}, {0, -1, 0}, 0, 0, {}},
        {"rotated box edge first", {7, 0, 0}, {1, 0, 0}, diamond, 3 - h, {-h, 0, -h}},
        {"rotated box corner region of its bounds misses", {10.6f, 4, 0.6f}, {0, -1, 0}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        bool got = world.Raycast(c.origin, c.dir, hit);
        ASSERT_EQ(got, c.want != 0);
        if (!got) continue;
        EXPECT_EQ(hit.collider, c.want);
        EXPECT_NEAR(hit.distance, c.distance, kEps);
        // A ray at a rotated box's vertical edge may name either face there.
        if (c.want != diamond) ExpectVec(hit.normal, c.normal);
    }
}

// The grid must never change an answer: compare ray casts and box overlaps with a plain loop
// over axis-aligned boxes of odd sizes and offsets (many span several cells, some touch cell
// borders exactly), also after moving, reshaping and removing some.
TEST(PhysicsBroadPhase, AgreesWithBruteForce) {
    // A fixed seed repeats the same run. Boxes, rays and query boxes all draw from this one
    // generator, so adding or moving a draw changes everything after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-6, 6), size(0.1f, 2.6f), unit(-1, 1);
    PhysicsWorld world;
    struct Ref {
        ColliderId id;
        Vec3 mn, mx;
    };
    std::vector<Ref> boxes;
    // Draws a new box, records its bounds in r and returns the matching description and pose. The
    // caller must pass both to the world, or r no longer describes what is there. Centres in x and
    // y are rounded to half units, so 1.37 becomes 1.5.
    auto place = [&](Ref& r) {
        Vec3 c{std::round(pos(rng) * 2) / 2, std::round(pos(rng) * 2) / 2, pos(rng)};
        Vec3 s{size(rng), size(rng), 1.0f};
        r.mn = c - s * 0.5f;
        r.mx = c + s * 0.5f;
        return std::pair{Box(s), At(c)};
    };
    for (int i = 0; i < 300; ++i) {
        Ref r;
        auto [d, p] = place(r);
        r.id = world.Add(d, p);
        boxes.push_back(r);
    }
    // Nearest entry distance and every box entered within a hair of it.
    auto reference = [&](Vec3 o, Vec3 d) {
        // Slab method: on each axis the ray is between the two faces for one range of t, and it is
        // inside the box where the three ranges overlap, from the largest entry to the smallest
        // exit. Ranges 1 to 4 and 2 to 3 give 2 to 3. Returns nothing when no box is entered.
        std::vector<std::pair<float, ColliderId>> entries;
        for (const Ref& b : boxes) {
            float tIn = -INFINITY, tOut = INFINITY;
            bool miss = false;
            const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
            const float lo[3] = {b.mn.x, b.mn.y, b.mn.z}, hi[3] = {b.mx.x, b.mx.y, b.mx.z};
            for (int i = 0; i < 3; ++i) {
                if (ds[i] == 0) {
                    // Parallel to this pair of faces, so t cannot be solved for. The comparison is
                    // strict: a ray running in the plane of a face misses, as in the grazing case
                    // of the column tests.
                    miss |= !(os[i] > lo[i] && os[i] < hi[i]);
                    continue;
                }
                float t1 = (lo[i] - os[i]) / ds[i], t2 = (hi[i] - os[i]) / ds[i];
                tIn = std::max(tIn, std::min(t1, t2));
                tOut = std::min(tOut, std::max(t1, t2));
            }
            // A negative tIn means the box is behind the origin or around it, and both are left
            // out. Demanding tIn < tOut drops rays that only touch a corner or an edge.
            if (!miss && tIn < tOut && tIn >= 0) entries.push_back({tIn, b.id});
        }
        std::optional<std::pair<float, std::set<ColliderId>>> best;
        if (entries.empty()) return best;
        float t = std::min_element(entries.begin(), entries.end())->first;
        best.emplace(t, std::set<ColliderId>{});
        // Rounding can swap two boxes entered at almost the same distance, so each one within 1e-5
        // of the nearest is accepted as the answer.
        for (auto& [te, id] : entries)
            if (te <= t + 1e-5f) best->second.insert(id);
        return best;
    };
    int hitsSeen = 0;
    // An ASSERT that fails in here returns from the lambda only; the test body goes on.
    auto check = [&] {
        for (int i = 0; i < 400; ++i) {
            Vec3 o{pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng) * 1.5f};
            Vec3 d = Vec3{pos(rng), pos(rng), pos(rng)} - o;  // aimed into the crowd
            if (i % 4 == 0) d = {0, -1, 0};                   // axis-parallel rays walk a single column
            if (i % 4 == 1) d = {unit(rng), unit(rng), unit(rng)};
            d = d.normalized();
            auto want = reference(o, d);
            RaycastHit hit;
            bool got = world.Raycast(o, d, hit);
            ASSERT_EQ(got, want.has_value()) << i;
            if (!got) continue;
            ++hitsSeen;
            EXPECT_NEAR(hit.distance, want->first, 1e-4f) << i;
            EXPECT_TRUE(want->second.count(hit.collider)) << i;
        }
        // Closed box overlaps against the same plain loop.
        for (int i = 0; i < 200; ++i) {
            Vec3 c{pos(rng), pos(rng), pos(rng)}, h{size(rng) * 0.5f, size(rng) * 0.5f, size(rng) * 0.5f};
            // Every second query is a unit box snapped to the grid: x = 2.2 becomes 2.5, which
            // puts its faces exactly on 2 and 3.
            if (i % 2) c = {std::round(c.x) + 0.5f, std::round(c.y), std::round(c.z)}, h = {0.5f, 0.5f, 0.5f};
            std::vector<ColliderId> want;
            for (const Ref& b : boxes) {
                Vec3 qn = c - h, qx = c + h;
                // All comparisons include equality, so boxes that merely touch count, unlike in
                // the ray test above.
                if (qn.x <= b.mx.x && b.mn.x <= qx.x && qn.y <= b.mx.y && b.mn.y <= qx.y && qn.z <= b.mx.z &&
                    b.mn.z <= qx.z)
                    want.push_back(b.id);
            }
            std::vector<ColliderId> got = world.OverlapBox(c, h);
            // Only the set matters here, so both lists are sorted. A collider reported twice would
            // still show as a difference.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << i;
        }
    };
    check();
    // Changes the first 100 in place. Shape and pose are set by separate calls, so between them
    // the collider matches neither its old nor its new bounds.
    for (int i = 0; i < 100; ++i) {
        Ref& r = boxes[size_t(i)];
        auto [d, p] = place(r);
        world.Update(r.id, d);
        world.SetPose(r.id, p);
    }
    for (int i = 0; i < 60; ++i) {
        world.Remove(boxes.back().id);
        boxes.pop_back();
    }
    check();
    EXPECT_GT(hitsSeen, 500);  // the rays really test something
}

// ---------------------------------------------------------------------------------------------
// Overlaps

class PhysicsOverlaps : public ::testing::Test {
protected:
    // a and b share the face at x = 0.5, and a gap from 1.5 to 2.5 separates b from c. The other
    // shapes stand apart, so a small query reaches one at a time. Results are expected in the
    // order of these Add calls.
    void SetUp() override {
        a = world.Add(Box(), At({0, 0, 0}));
        b = world.Add(Box(), At({1, 0, 0}));
        c = world.Add(Box(), At({3, 0, 0}));
        ball = world.Add(Sphere(0.5f), At({0, 2, 0}));
        pill = world.Add(Capsule(0.5f, 2, 1), At({5, 0, 0}));
        diamond = world.Add(Box(), At({0, 0, 3}, Quat::AngleAxis(45, Vec3::up())));
        ghost = world.Add(Trigger(Box()), At({0, 0, -3}));
        mesh = world.Add(CubeMesh(), At({0, 0, 6}));
    }
    PhysicsWorld world;
    ColliderId a, b, c, ball, pill, diamond, ghost, mesh;
};

TEST_F(PhysicsOverlaps, BoxQueries) {
    struct Case {
        const char* name;
        Vec3 center, half;
        Quat rot;
        std::vector<ColliderId> want;
    };
    Quat quarter = Quat::AngleAxis(90, Vec3::up());
    Quat diagonal = Quat::AngleAxis(45, Vec3::forward());
    // For the pill's round end the nearest corner of the query decides. At (5.4, 0.9) that corner
    // is (5.35, 0.85), about 0.495 from the cap's centre at (5, 0.5) and so within the radius of
    // 0.5; at (5.45, 0.95) it is 0.566 away. Turned by 45 degrees, a half size of 0.1 reaches
    // 0.141 along x: from 5.62 it gets to 5.479, past the pill's side at 5.5, and from 5.66 only
    // to 5.519.
    const Case cases[] = {
        {"touching neighbours count", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {}, {a, b}},
        {"a hair smaller leaves them out", {0, 0, 0}, {0.49f, 0.49f, 0.49f}, {}, {a}},
        {"gap between blocks", {2, 0, 0}, {0.4f, 0.4f, 0.4f}, {}, {}},
        {"long box reaches both sides", {2, 0, 0}, {0.6f, 0.4f, 0.4f}, {}, {b, c}},
        {"turned a quarter it fits the gap", {2, 0, 0}, {0.6f, 0.4f, 0.4f}, quarter, {}},
        {"reaches the sphere from below", {0, 1.4f, 0}, {0.11f, 0.11f, 0.11f}, {}, {ball}},
        {"misses the sphere's rounding", {0.45f, 1.55f, 0}, {0.05f, 0.05f, 0.05f}, {}, {}},
        {"near the capsule's rounded end", {5.4f, 0.9f, 0}, {0.05f, 0.05f, 0.05f}, {}, {pill}},
        {"off the capsule's rounded end", {5.45f, 0.95f, 0}, {0.05f, 0.05f, 0.05f}, {}, {}},
        // A box on its corner beside the capsule: nearest to its middle, far from both ends.
        {"corner reaching the capsule's side", {5.62f, 0, 0}, {0.1f, 0.1f, 0.1f}, diagonal, {pill}},
        {"corner short of the capsule's side", {5.66f, 0, 0}, {0.1f, 0.1f, 0.1f}, diagonal, {}},
        {"trigger seen by default", {0, 0, -3}, {0.1f, 0.1f, 0.1f}, {}, {ghost}},
        {"mesh by its bounds", {0.55f, 0, 6}, {0.1f, 0.1f, 0.1f}, {}, {mesh}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(world.OverlapBox(k.center, k.half, k.rot), k.want);
    }
    EXPECT_TRUE(world.OverlapBox({0, 0, -3}, {0.1f, 0.1f, 0.1f}, Quat{}, ~0u, QueryTriggers::Ignore).empty());
}

TEST_F(PhysicsOverlaps, SphereQueries) {
    struct Case {
        const char* name;
        Vec3 center;
        float r;
        std::vector<ColliderId> want;
    };
    // The edge of b nearest to (1.8, 0.8) is at (1.5, 0.5), 0.424 away, which lies between the
    // radii 0.42 and 0.43. A mesh is tested by its faces, so a small sphere in the middle of the
    // closed cube touches nothing. In the last case a and b are 0.4 away and the ball 0.708, all
    // within 0.75.
    const Case cases[] = {
        {"reaching the sphere only", {0, 1.2f, 0}, 0.31f, {ball}},
        {"off a box corner edge, just short", {1.8f, 0.8f, 0}, 0.42f, {}},
        {"off a box corner edge, just reaching", {1.8f, 0.8f, 0}, 0.43f, {b}},
        {"above the capsule end, reaching", {5, 1.2f, 0}, 0.25f, {pill}},
        {"above the capsule end, short", {5, 1.2f, 0}, 0.15f, {}},
        {"inside the rotated box's bounds but outside it", {0.6f, 0, 3.6f}, 0.01f, {}},
        {"inside the rotated box", {0.65f, 0, 3}, 0.01f, {diamond}},
        {"inside a closed mesh does not touch its faces", {0, 0, 6}, 0.2f, {}},
        {"reaching a mesh face", {0, 0.6f, 6}, 0.15f, {mesh}},
        {"several, in order of addition", {0.5f, 0.9f, 0}, 0.75f, {a, b, ball}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(world.OverlapSphere(k.center, k.r), k.want);
    }
    EXPECT_EQ(world.OverlapSphere({0.5f, 0.9f, 0}, 0.75f, 1u << 3), std::vector<ColliderId>{});
}

// ---------------------------------------------------------------------------------------------
// World bounds, disabled colliders and ids

TEST(PhysicsWorldBounds, ShapesUnderScaleAndRotation) {
    struct Case {
        const char* name;
        ColliderDesc desc;
        PoseTRS pose;
        Vec3 center, size;
    };
    ColliderDesc offset = Box();
    offset.center = {0, 0.5f, 0};
    const float r2 = std::sqrt(2.0f);
    // A box takes the absolute scale of each axis, whereas a sphere takes the largest scale for
    // all of them: radius 0.5 with scale (1, 3, 2) gives a diameter of 3. The offset centre is
    // scaled too, from 0.5 to 1.
    const Case cases[] = {
        {"unit box", Box(), At({1, 0.5f, 2}), {1, 0.5f, 2}, {1, 1, 1}},
        {"scaled box", Box({1, 2, 1}), At({0, 0, 0}, Quat{}, {2, 1, 3}), {0, 0, 0}, {2, 2, 3}},
        {"negative scale", Box(), At({0, 0, 0}, Quat{}, {-2, 1, 1}), {0, 0, 0}, {2, 1, 1}},
        {"local centre scales too", offset, At({0, 0, 0}, Quat{}, {2, 2, 2}), {0, 1, 0}, {2, 2, 2}},
        {"quarter turn swaps axes exactly",
         Box({1, 1, 3}),
         At({0, 0, 0}, Quat::AngleAxis(90, Vec3::up())),
         {0, 0, 0},
         {3, 1, 1}},
        {"eighth turn", Box(), At({0, 0, 0}, Quat::AngleAxis(45, Vec3::up())), {0, 0, 0}, {r2, 1, r2}},
        {"sphere takes the largest scale", Sphere(0.5f), At({0, 1, 0}, Quat{}, {1, 3, 2}), {0, 1, 0}, {3, 3, 3}},
        {"capsule along x", Capsule(0.5f, 2, 0), At({0, 0, 0}), {0, 0, 0}, {2, 1, 1}},
        {"mesh vertices", CubeMesh(), At({1, 0, 0}, Quat{}, {1, 4, 1}), {1, 0, 0}, {1, 4, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PhysicsWorld world;
        Bounds bb = world.WorldBounds(world.Add(k.desc, k.pose));
        ExpectVec(bb.center, k.center);
        ExpectVec(bb.size(), k.size);
    }
}

TEST(PhysicsWorldBounds, DisabledBoxKeepsBoundsButQueriesSkipIt) {
    PhysicsWorld world;
    ColliderId lower = world.Add(Box(), At({0, 0, 0}));
    ColliderId upper = world.Add(Box(), At({0, 1, 0}, Quat{}, {2, 1, 2}));
    // A disabled collider keeps its id, pose and shape, so its bounds are still reported while
    // queries pass through to the box below.
    world.SetEnabled(upper, false);
    Bounds bb = world.WorldBounds(upper);
    ExpectVec(bb.center, {0, 1, 0});
    ExpectVec(bb.size(), {2, 1, 2});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, lower);
    EXPECT_EQ(world.OverlapSphere({0, 1, 0}, 0.1f), std::vector<ColliderId>{});
    world.SetEnabled(upper, true);
    ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, upper);
}

TEST(PhysicsWorldBounds, RemovedIdsStayInvalidWhenSlotsAreReused) {
    PhysicsWorld world;
    ColliderId first = world.Add(Box(), At({0, 0, 0}));
    world.Remove(first);
    // Adding straight after a removal may fill the freed slot. The id must differ even then, or a
    // holder of the old one would reach the wrong collider.
    ColliderId second = world.Add(Box(), At({4, 0, 0}));
    EXPECT_NE(first, second);
    EXPECT_FALSE(world.IsValid(first));
    EXPECT_EQ(world.Get(first), nullptr);
    EXPECT_EQ(world.WorldBounds(first), Bounds{});
    world.SetPose(first, At({0, 0, 0}));  // must not move the new collider
    ExpectVec(world.WorldBounds(second).center, {4, 0, 0});
    EXPECT_EQ(world.Count(), 1u);
    RaycastHit hit;
    EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, -1, 0}, hit));
}

// Layer names are shared by the whole process. Layer 8 is therefore cleared with an empty name at
// the end; otherwise Ground would still resolve in tests that run later.
TEST(PhysicsLayers, NamesAndMasks) {
    EXPECT_EQ(PhysicsWorld::NameToLayer("Default"), 0);
    EXPECT_EQ(PhysicsWorld::NameToLayer("Ground"), -1);
    PhysicsWorld::DefineLayer(8, "Ground");
    EXPECT_EQ(PhysicsWorld::NameToLayer("Ground"), 8);
    // Unknown names add no bit: Default gives 1, Ground gives 256 and Nope nothing, which makes
    // 257.
    EXPECT_EQ(PhysicsWorld::GetMask({"Default", "Ground", "Nope"}), (1u << 0) | (1u << 8));
    PhysicsWorld::DefineLayer(8, "");
    EXPECT_EQ(PhysicsWorld::NameToLayer("Ground"), -1);
    EXPECT_EQ(PhysicsWorld::GetMask({"Ground"}), 0u);
}

// ---------------------------------------------------------------------------------------------
// Character controller on a floor of unit blocks (tops at y = 0.5).

class CharacterWalker : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;
    void SetUp() override {
        cc.center = {0, 1, 0};  // feet at the position
        cc.position = {0, rest, 0};
        cc.isGrounded = true;
    }
    // Lays rows five blocks deep and appends their ids to floor with z running fastest, so a block
    // is at index (x - x0) * 5 + (z + 2) within its call. A second call appends after the first.
    void Floor(int x0, int x1, float y = 0) {
        for (int x = x0; x <= x1; ++x)
            for (int z = -2; z <= 2; ++z) floor.push_back(world.Add(Box(), At({float(x), y, float(z)})));
    }
    // One frame the way the movement engine drives it: fall only while airborne.
    uint32_t Frame(Vec3 walk) {
        // The fall per airborne frame is fixed and does not build up. Grounded frames get no
        // downward part, so MoveCharacter itself must notice the floor and keep isGrounded up to
        // date.
        Vec3 v = cc.isGrounded ? Vec3{} : world.gravity * kDt;
        return MoveCharacter(world, cc, walk + v, &hits);
    }
    // Looks only at the last move, since MoveCharacter fills hits afresh on each call.
    bool Touched(ColliderId id) const {
        return std::any_of(hits.begin(), hits.end(), [&](const ControllerHit& h) { return h.collider == id; });
    }
    PhysicsWorld world;
    CharacterController cc;
    std::vector<ColliderId> floor;
    std::vector<ControllerHit> hits;
    const float rest = 0.5f + 0.08f;  // resting on a block top, skin width above it
};

TEST_F(CharacterWalker, SettlesOnTheFloorAndStaysGroundedWhileWalking) {
    Floor(-2, 8);
    cc.position = {0, 1.5f, 0};
    cc.isGrounded = false;
    // The drop is 1.5 - 0.58 = 0.92. The limit of 30 frames turns a walker that does not land into
    // a failed assertion, not an endless loop.
    for (int i = 0; i < 30 && !cc.isGrounded; ++i) Frame({});
    ASSERT_TRUE(cc.isGrounded);
    EXPECT_EQ(cc.collisionFlags, CollisionFlag::Below);
    EXPECT_NEAR(cc.position.y, rest, 1e-3f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, floor[2 * 5 + 2]);  // the block at (0, 0, 0)
    ExpectVec(hits[0].normal, {0, 1, 0});

    // Walking over block seams without gravity applied (the engine's grounded frames).
    for (int i = 0; i < 50; ++i) {
        // Below has to be set on each frame although the walk has no downward part, and a seam
        // between blocks must not show up as Sides.
        ASSERT_EQ(Frame({0.1f, 0, 0}), CollisionFlag::Below) << i;
        ASSERT_TRUE(cc.isGrounded);
    }
    EXPECT_NEAR(cc.position.x, 5.0f, 1e-3f);
    EXPECT_NEAR(cc.position.y, rest, 1e-3f);
}

// One obstacle. The name also becomes the suffix of the test's name, so it may hold only letters,
// digits and underscores and must be unique.
struct WallCase {
    const char* name;
    ColliderDesc desc;
    PoseTRS pose;
};

class CharacterWalkerWall : public CharacterWalker, public ::testing::WithParamInterface<WallCase> {};

// Every shape kind with its near side at x = 2.5 in front of the walker.
TEST_P(CharacterWalkerWall, StopsAtTheNearSideWithSidesFlag) {
    Floor(-2, 6);
    ColliderId wall = world.Add(GetParam().desc, GetParam().pose);
    uint32_t flags = 0;
    bool touched = false;
    // Forty frames ask for 4 units, more than the way to the wall, so the last ones press against
    // it.
    for (int i = 0; i < 40; ++i) {
        flags = Frame({0.1f, 0, 0});
        touched |= Touched(wall);
        // Checked on every frame, because a walker that enters the wall and is pushed out again
        // would pass a check at the end.
        ASSERT_LE(cc.position.x + cc.radius + cc.skinWidth, 2.5f + 1e-3f) << i;
    }
    EXPECT_EQ(flags, CollisionFlag::Sides | CollisionFlag::Below);
    EXPECT_TRUE(touched);
    EXPECT_NEAR(cc.position.x, 2.5f - cc.radius - cc.skinWidth, 2e-3f);
    EXPECT_NEAR(cc.position.y, rest, 1e-3f);
    // No sideways drift: the eighth-turned block meets the walker with a vertical edge at z = 0
    // and must stop it, not steer it to one side.
    EXPECT_NEAR(cc.position.z, 0, 1e-3f);
}

// A flat wall without thickness, made of two triangles that share the diagonal from a to c. Its
// points already hold world positions, so it is added at the origin.
ColliderDesc QuadWall() {
    ColliderDesc d;
    d.shape = ShapeType::Mesh;
    Vec3 a{2.5f, 0.5f, -2}, b{2.5f, 0.5f, 2}, c{2.5f, 3, 2}, e{2.5f, 3, -2};
    d.triangles = {a, b, c, a, c, e};
    return d;
}

// Each pose puts the nearest point at x = 2.5. The quarter turn leaves a width of 1 along x, so 3
// - 0.5. The eighth-turned block needs its centre half a diagonal, 0.707, further on. The tilt is
// about the x axis and so does not move the near side.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CharacterWalkerWall,
    ::testing::Values(WallCase{"block", Box(), At({3, 1, 0})},
                      WallCase{"quarter_turned_block", Box({2, 1, 1}), At({3, 1, 0}, Quat::AngleAxis(90, Vec3::up()))},
                      WallCase{"eighth_turned_block", Box(),
                               At({2.5f + std::sqrt(0.5f), 1, 0}, Quat::AngleAxis(45, Vec3::up()))},
                      WallCase{"tilted_block", Box({1, 2, 3}), At({3, 1.5f, 0}, Quat::AngleAxis(30, Vec3::right()))},
                      WallCase{"sphere", Sphere(0.5f), At({3, 1.5f, 0})},
                      WallCase{"lying_capsule", Capsule(0.5f, 3, 2), At({3, 1.5f, 0})},
                      WallCase{"mesh", QuadWall(), At({0, 0, 0})}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

TEST_F(CharacterWalker, ClimbsLowStepsButNotBlocks) {
    Floor(-2, 6);
    ColliderId step = world.Add(Box({3, 0.2f, 5}), At({4, 0.6f, 0}));  // x 2.5..5.5, top at 0.7
    for (int i = 0; i < 40; ++i) Frame({0.1f, 0, 0});
    // The step begins at x = 2.5, so standing beyond 3.5 means the walker got on top of its 0.2
    // rise and was not stopped as by a wall.
    EXPECT_GT(cc.position.x, 3.5f);
    EXPECT_NEAR(cc.position.y, 0.7f + 0.08f, 1e-3f);
    EXPECT_TRUE(cc.isGrounded);
    EXPECT_TRUE(Touched(step));
}

TEST_F(CharacterWalker, StepsOffALedgeAndLandsBelow) {
    Floor(-2, 3);     // upper level, tops at 0.5, edge at x = 3.5
    Floor(4, 9, -2);  // lower level, tops at -1.5
    bool airborne = false;
    float lastY = cc.position.y;
    // Walk one cell past the edge, as a grid step does, then let gravity work.
    for (int i = 0; i < 200; ++i) {
        Frame(cc.position.x < 4.0f ? Vec3{0.1f, 0, 0} : Vec3{});
        if (!cc.isGrounded) {
            airborne = true;
            ASSERT_LE(cc.position.y, lastY + 1e-4f) << i;  // never pushed up in the air
        } else if (cc.position.y < 0) {
            break;  // down on the lower level
        }
        lastY = cc.position.y;
    }
    // Without this, a controller that snapped straight down to the lower level and stayed grounded
    // all the way would pass.
    ASSERT_TRUE(airborne);
    ASSERT_TRUE(cc.isGrounded);
    EXPECT_EQ(cc.collisionFlags & CollisionFlag::Below, CollisionFlag::Below);
    EXPECT_NEAR(cc.position.y, -1.5f + 0.08f, 1e-3f);
    // Half a cell past the edge the round bottom still touched it; it slid clear, not perched.
    EXPECT_GE(cc.position.x, 4.0f);
    EXPECT_LT(cc.position.x, 4.2f);
}

TEST_F(CharacterWalker, DoesNotPerchOnAnEdgeItCannotStandOn) {
    Floor(-2, 3);                   // edge at x = 3.5
    Floor(4, 9, -2);                // lower level, tops at -1.5
    cc.position = {4.0f, rest, 0};  // falling past the edge, which its round bottom will graze
    cc.isGrounded = false;
    // Being grounded on the upper level does not end the loop, so a walker that stays perched
    // there uses up the frames and fails on the height.
    for (int i = 0; i < 100 && !(cc.isGrounded && cc.position.y < 0); ++i) Frame({});
    EXPECT_TRUE(cc.isGrounded);
    EXPECT_NEAR(cc.position.y, -1.5f + 0.08f, 1e-3f);
}

TEST_F(CharacterWalker, HitsTheCeiling) {
    Floor(-2, 2);
    ColliderId ceiling = world.Add(Box({5, 1, 5}), At({0, 3.5f, 0}));  // underside at 3
    uint32_t flags = MoveCharacter(world, cc, {0, 1, 0}, &hits);
    // Above alone: a move that leaves the floor must drop Below and clear isGrounded.
    EXPECT_EQ(flags, CollisionFlag::Above);
    EXPECT_FALSE(cc.isGrounded);
    EXPECT_NEAR(cc.position.y + cc.height + cc.skinWidth, 3.0f, 1e-3f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, ceiling);
    ExpectVec(hits[0].normal, {0, -1, 0});
    // moveLength is how far the walker got before contact, not the 1 asked for: the room between
    // the top of the capsule with its skin and the underside at 3.
    EXPECT_NEAR(hits[0].moveLength, 3.0f - (rest + cc.height + cc.skinWidth), 1e-3f);
}

TEST_F(CharacterWalker, ReportsEachTouchedColliderOnce) {
    Floor(-2, 2);
    // An inside corner: walls in front (+x) and to the left (+z).
    ColliderId front = world.Add(Box({1, 2, 5}), At({2, 1.5f, 0}));
    ColliderId left = world.Add(Box({5, 2, 1}), At({0, 1.5f, 2}));
    cc.position = {0.5f, rest, 0.5f};
    // One long diagonal move with a slight downward part has to slide along both walls and the
    // floor. Even if sliding meets a wall more than once, it must be listed once.
    MoveCharacter(world, cc, {3, -0.1f, 3}, &hits);
    std::set<ColliderId> seen;
    for (const ControllerHit& h : hits) EXPECT_TRUE(seen.insert(h.collider).second) << "duplicate " << h.collider;
    EXPECT_TRUE(seen.count(front));
    EXPECT_TRUE(seen.count(left));
    EXPECT_EQ(cc.collisionFlags, CollisionFlag::Sides | CollisionFlag::Below);
    const float gap = cc.radius + cc.skinWidth;
    EXPECT_NEAR(cc.position.x, 1.5f - gap, 2e-3f);
    EXPECT_NEAR(cc.position.z, 1.5f - gap, 2e-3f);

    // Landing on a seam touches both blocks under it: two hits, not one.
    cc.position = {0.5f, 2, 0};  // over the seam of the blocks at x = 0 and x = 1
    // Set by hand along with the position, because the move before left the walker grounded.
    cc.isGrounded = false;
    MoveCharacter(world, cc, {0, -3, 0}, &hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NE(hits[0].collider, hits[1].collider);
}

TEST_F(CharacterWalker, IgnoresTriggersMaskedLayersAndTinyMoves) {
    Floor(-2, 6);
    ColliderId ghost = world.Add(Trigger(Box({1, 3, 5})), At({2, 1.5f, 0}));
    ColliderId masked = world.Add(OnLayer(Box({1, 3, 5}), 5), At({4, 1.5f, 0}));
    // All layers but 5. The trigger spans x = 1.5 to 2.5 and the masked box 3.5 to 4.5, both right
    // across the path from 0 to 5, so either would stop the walker if it counted.
    cc.layerMask = ~(1u << 5);
    for (int i = 0; i < 50; ++i) {
        Frame({0.1f, 0, 0});
        EXPECT_FALSE(Touched(ghost) || Touched(masked)) << i;
    }
    EXPECT_NEAR(cc.position.x, 5.0f, 1e-3f);

    Vec3 before = cc.position;
    uint32_t flagsBefore = cc.collisionFlags;
    // A move this short is dropped whole: the old flags come back, the position stays exactly
    // equal, and hits is still emptied, so no contacts from an earlier move remain.
    EXPECT_EQ(MoveCharacter(world, cc, {0.0005f, 0, 0}, &hits), flagsBefore);
    EXPECT_EQ(cc.position, before);
    EXPECT_TRUE(hits.empty());
}

// ---------------------------------------------------------------------------------------------
// Contact events

using Kind = PhysicsWorld::ContactEvent::Kind;

TEST(PhysicsContacts, TriggerEntersAndExitsOnceWhileABodyCrossesIt) {
    PhysicsWorld world;
    // Only the addresses matter: they serve as two distinct owner marks that the events must carry
    // back.
    int triggerOwner = 0, bodyOwner = 0;
    ColliderDesc zone = Trigger(Box({2, 2, 2}));
    zone.owner = &triggerOwner;
    ColliderId trigger = world.Add(zone, At({0, 0, 0}));
    ColliderDesc ball = Sphere(0.5f);
    ball.hasRigidbody = true;
    ball.kinematic = true;
    ball.owner = &bodyOwner;
    ColliderId body = world.Add(ball, At({-4, 0, 0}));
    std::vector<PhysicsWorld::ContactEvent> all;
    // 0.25 is exact in binary, so x takes 33 exact values. The zone reaches 1 and the ball 0.5, so
    // they touch from -1.5 to 1.5, and the steps in between must stay silent.
    for (float x = -4; x <= 4; x += 0.25f) {
        world.SetPose(body, At({x, 0, 0}));
        for (auto& e : world.StepContacts()) all.push_back(e);
    }
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, Kind::TriggerEnter);
    EXPECT_EQ(all[1].kind, Kind::TriggerExit);
    for (auto& e : all) {
        EXPECT_EQ(e.a, trigger);  // the trigger side first
        EXPECT_EQ(e.b, body);
        EXPECT_EQ(e.ownerA, &triggerOwner);
        EXPECT_EQ(e.ownerB, &bodyOwner);
    }
}

TEST(PhysicsContacts, ExitWhenRemovedOrDisabled) {
    PhysicsWorld world;
    int owner = 0;
    ColliderId trigger = world.Add(Trigger(Box()), At({0, 0, 0}));
    ColliderDesc d = Box();
    d.hasRigidbody = true;
    d.owner = &owner;
    ColliderId body = world.Add(d, At({0.5f, 0, 0}));
    ASSERT_EQ(world.StepContacts().size(), 1u);
    EXPECT_TRUE(world.StepContacts().empty());

    // Switches off each side in turn, since the exit must not depend on which collider goes away.
    // Each round ends with both enabled and touching again, which the next steps need.
    for (ColliderId side : {trigger, body}) {
        world.SetEnabled(side, false);
        auto ev = world.StepContacts();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, Kind::TriggerExit);
        world.SetEnabled(side, true);
        ev = world.StepContacts();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, Kind::TriggerEnter);
    }

    world.Remove(body);
    // The removed collider can no longer be looked up, so the world must have kept its id and
    // owner with the pair until the exit is reported.
    auto ev = world.StepContacts();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, Kind::TriggerExit);
    EXPECT_EQ(ev[0].b, body);
    EXPECT_EQ(ev[0].ownerB, &owner);  // still known after the removal
    EXPECT_TRUE(world.StepContacts().empty());
}

TEST(PhysicsContacts, EventsNeedARigidbodyAsCommonEnginesDo) {
    struct Side {
        bool trigger, body, kinematic;
    };
    const Side stat{false, false, false}, kin{false, true, true}, dyn{false, true, false};
    const Side trig{true, false, false}, trigKin{true, true, true};
    struct Case {
        const char* name;
        Side a, b;
        std::optional<Kind> want;
    };
    // A pair with a trigger needs a rigidbody on at least one side, and a kinematic one will do. A
    // solid pair needs at least one body that is not kinematic.
    const Case cases[] = {
        {"static trigger, static solid", trig, stat, std::nullopt},
        {"static trigger, kinematic solid", trig, kin, Kind::TriggerEnter},
        {"kinematic trigger, static solid", trigKin, stat, Kind::TriggerEnter},
        {"static trigger, dynamic trigger", trig, {true, true, false}, Kind::TriggerEnter},
        {"static, static", stat, stat, std::nullopt},
        {"kinematic, static", kin, stat, std::nullopt},
        {"kinematic, kinematic", kin, kin, std::nullopt},
        {"dynamic, static", dyn, stat, Kind::CollisionEnter},
        {"kinematic, dynamic", kin, dyn, Kind::CollisionEnter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        auto add = [&](Side s, Vec3 p) {
            ColliderDesc d = Box();
            d.isTrigger = s.trigger;
            d.hasRigidbody = s.body;
            d.kinematic = s.kinematic;
            return world.Add(d, At(p));
        };
        ColliderId a = add(c.a, {0, 0, 0});
        // At 0.9 apart the unit boxes overlap by 0.1, so a missing event can only come from the
        // rules under test.
        ColliderId b = add(c.b, {0.9f, 0, 0});
        auto ev = world.StepContacts();
        if (!c.want) {
            EXPECT_TRUE(ev.empty());
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, *c.want);
        // When the first collider is a trigger it must be side a. For solid pairs the order is
        // left open, so the ids are compared as smaller and larger.
        if (c.a.trigger) {
            EXPECT_EQ(ev[0].a, a);
        }
        EXPECT_EQ(std::min(ev[0].a, ev[0].b), std::min(a, b));
        EXPECT_EQ(std::max(ev[0].a, ev[0].b), std::max(a, b));
    }
}

TEST(PhysicsContacts, CollisionExitsOnSeparationAndTriggerFlagSwapsThePairKind) {
    PhysicsWorld world;
    ColliderId floor = world.Add(Box(), At({0, 0, 0}));
    ColliderDesc d = Sphere(0.5f);
    d.hasRigidbody = true;
    ColliderId ball = world.Add(d, At({0, 1, 0}));  // resting on top: touching counts
    auto ev = world.StepContacts();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, Kind::CollisionEnter);

    // Changes the flag on a live collider that stays in place. The solid contact ends and a
    // trigger contact begins in the same step, with the exit listed first.
    d.isTrigger = true;
    world.Update(ball, d);
    ev = world.StepContacts();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, Kind::CollisionExit);
    EXPECT_EQ(ev[1].kind, Kind::TriggerEnter);
    // The ball now comes first as the trigger, though it was added after the floor.
    EXPECT_EQ(ev[1].a, ball);
    EXPECT_EQ(ev[1].b, floor);

    // Lifts the ball's lowest point to 0.7, clear of the floor's top at 0.5.
    world.SetPose(ball, At({0, 1.2f, 0}));
    ev = world.StepContacts();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, Kind::TriggerExit);
}

}  // namespace
}  // namespace engine
