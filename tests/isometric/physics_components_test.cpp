// The physics layer as scene objects see it: queries through Physics, contact events
// delivered to components, and the character controller component.
#include <algorithm>
#include <string>
#include <vector>

#include "iso_fixture.h"
#include "platform/layers.h"

namespace isotest {
namespace {

using engine::Physics;
using engine::PhysicsHit;
using engine::QueryTriggers;
namespace CollisionFlag = engine::CollisionFlag;

// Records the events its object hears.
class IsoTestListener : public engine::Component {
public:
    // Plain counters that only grow, so a test can prove "exactly once" by waiting longer and
    // reading the same value again.
    int enters = 0, exits = 0, collisions = 0;
    // Overwritten by all three handlers below, enters and exits alike, so a test must read it
    // before the next event arrives.
    engine::Component* lastOther = nullptr;
    std::vector<std::string> hits;  // names of the objects a controller move touched
    void OnTriggerEnter(engine::Component* o) override {
        ++enters;
        lastOther = o;
    }
    void OnTriggerExit(engine::Component* o) override {
        ++exits;
        lastOther = o;
    }
    void OnCollisionEnter(engine::Component* o) override {
        ++collisions;
        lastOther = o;
    }
    // Keeps a copy of the name for every reported hit, so one long walk along a floor can list the
    // same name many times.
    void OnControllerColliderHit(engine::Component* h) override { hits.push_back(h->gameObject()->name()); }
};

// Used both as a layer index and, shifted, as a query mask: 1u << 9 selects this layer alone.
constexpr int kTestLayer = 9;

class PhysicsComponents : public IsoFixture {
protected:
    void SetUp() override {
        IsoFixture::SetUp();
        RegisterOnce<IsoTestListener>("IsoTestListener");
        engine::Layers::Define(kTestLayer, "IsoTestGround");
    }
    // The layer name is set through a static call and not held by the fixture, so the name given
    // in SetUp is replaced here before the base class tears down.
    void TearDown() override {
        engine::Layers::Define(kTestLayer, "");
        IsoFixture::TearDown();
    }
    // Enough frames for at least one fixed step (frames of 1/60 s, fixed steps of 0.02 s).
    void Settle() { Step(3); }
};

// ---- ray casts ---------------------------------------------------------------------------------

// A column of unit boxes at x = z = 0: y 0 on Default, y 1 on the test layer, y 2 a trigger,
// y 3 on "Ignore Raycast".
class RayColumn : public PhysicsComponents {
protected:
    // Unit boxes reach half a unit above their centres, so the tops lie at 0.5, 1.5, 2.5 and 3.5.
    // Each box differs from the others in layer or trigger state, which lets a query single it
    // out.
    void SetUp() override {
        PhysicsComponents::SetUp();
        MakeBox("Y0", {0, 0, 0});
        MakeBox("Y1", {0, 1, 0})->gameObject()->layer = kTestLayer;
        MakeBox("Y2", {0, 2, 0})->isTrigger = true;
        MakeBox("Y3", {0, 3, 0})->gameObject()->layer = engine::Layers::NameToLayer("Ignore Raycast");
    }
};

// An empty expected name stands for a miss, and the distance is then not looked at. The case name
// becomes part of the test's name, so it must be unique and made of characters gtest accepts.
struct RayCase {
    const char* name;
    uint32_t mask;
    QueryTriggers triggers;
    bool hitTriggersByDefault;
    const char* expected;
    float distance;
};

// Kept apart from RayColumn so that the plain TEST_F cases below can share the column without
// needing a parameter.
class RayColumnCases : public RayColumn, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayColumnCases, FirstHitFollowsMaskAndTriggerRules) {
    const RayCase& c = GetParam();
    // Matters only for cases that pass UseGlobal. Ignore and Collide win over it, which the table
    // checks by pairing each with the opposite default.
    Physics::queriesHitTriggers = c.hitTriggersByDefault;
    PhysicsHit hit;
    bool any = Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, c.mask, c.triggers);
    ASSERT_EQ(any, c.expected[0] != 0);
    // After a miss there is no collider to look at, so the remaining checks would have nothing
    // valid to read.
    if (!any) return;
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->gameObject()->name(), c.expected);
    EXPECT_FLOAT_EQ(hit.distance, c.distance);
    EXPECT_EQ(hit.transform(), hit.collider->transform());
}

const uint32_t kDefaultOnly = 1u << 0;
// The ray starts at y 10 and goes straight down, so the distance is 10 minus the top of the box
// hit: Y2 gives 10 - 2.5 = 7.5 and Y0 gives 10 - 0.5 = 9.5. The lambda at the end names each case
// from its own field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayColumnCases,
    ::testing::Values(
        // The default mask leaves out "Ignore Raycast"; the trigger counts by default.
        RayCase{"DefaultMask", Physics::DefaultRaycastLayers, QueryTriggers::UseGlobal, true, "Y2", 7.5f},
        RayCase{"TriggersOffByDefault", Physics::DefaultRaycastLayers, QueryTriggers::UseGlobal, false, "Y1", 8.5f},
        RayCase{"IgnoreTriggers", Physics::DefaultRaycastLayers, QueryTriggers::Ignore, true, "Y1", 8.5f},
        RayCase{"CollideOverridesDefault", Physics::DefaultRaycastLayers, QueryTriggers::Collide, false, "Y2", 7.5f},
        RayCase{"EveryLayer", Physics::AllLayers, QueryTriggers::Collide, true, "Y3", 6.5f},
        RayCase{"DefaultLayerOnly", kDefaultOnly, QueryTriggers::Ignore, true, "Y0", 9.5f},
        RayCase{"TestLayerOnly", 1u << kTestLayer, QueryTriggers::Ignore, true, "Y1", 8.5f},
        RayCase{"NoLayer", 0, QueryTriggers::Collide, true, "", 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(RayColumn, AllHitsComeNearestFirst) {
    // Both widest settings are needed to see the whole column: AllLayers brings in Y3 on "Ignore
    // Raycast", and Collide brings in the trigger Y2.
    std::vector<PhysicsHit> hits =
        Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 100, Physics::AllLayers, QueryTriggers::Collide);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.collider->gameObject()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Y3", "Y2", "Y1", "Y0"}));
    // Cut by the distance: the ray ends inside Y2.
    EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 7.6f, Physics::AllLayers, QueryTriggers::Collide).size(), 2u);
}

TEST_F(RayColumn, DisabledAndInactiveCollidersAreNotHit) {
    // With Y1 disabled the ray passes Y3 (left out by the mask), Y2 (a trigger) and Y1, and
    // reaches Y0.
    auto* y1 = eng().Find("Y1")->GetComponent<engine::BoxCollider>();
    y1->SetEnabled(false);
    PhysicsHit hit;
    ASSERT_TRUE(
        Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, Physics::DefaultRaycastLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Y0");
    y1->SetEnabled(true);
    eng().Find("Y0")->SetActive(false);
    // Only Y0 and the trigger Y2 are on the Default layer. Y0 is now inactive and triggers are
    // ignored, so nothing is left to hit.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, kDefaultOnly, QueryTriggers::Ignore) == false);
    // With the wider mask Y1 is found again, which also shows that enabling it a second time took
    // effect.
    ASSERT_TRUE(
        Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, Physics::DefaultRaycastLayers, QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Y1");
}

TEST_F(PhysicsComponents, QueriesSeeMovesAtOnceAndLeaveTheMovedFlagAlone) {
    auto* box = MakeBox("Box", {0, 0, 0});
    EXPECT_FALSE(Physics::Raycast({5, 10, 0}, {0, -1, 0}));
    // No frame runs between the move and the query, so the query itself has to bring the new pose
    // into physics.
    box->transform()->SetPosition({5, 0, 0});
    EXPECT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}));
    EXPECT_TRUE(box->transform()->hasChanged);  // the sorting components' to consume

    // Without the automatic sync a query sees the poses of the last sync.
    Physics::autoSyncTransforms = false;
    // The object is now at x -5 while physics still holds it at x 5, so the next ray hits the old
    // place until the explicit sync.
    box->transform()->SetPosition({-5, 0, 0});
    EXPECT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}));
    Physics::SyncTransforms();
    EXPECT_FALSE(Physics::Raycast({5, 10, 0}, {0, -1, 0}));
    EXPECT_TRUE(Physics::Raycast({-5, 10, 0}, {0, -1, 0}));
}

TEST_F(PhysicsComponents, OverlapsAnswerComponents) {
    // Box A covers x from -0.5 to 0.5. The first query sphere covers 1.2 to 1.6, in the gap
    // between A and B.
    auto* a = MakeBox("A", {0, 0, 0});
    auto* b = Make("B", nullptr, {3, 0, 0})->AddComponent<engine::SphereCollider>();
    EXPECT_EQ(Physics::OverlapSphere({1.4f, 0, 0}, 0.2f), (std::vector<engine::Collider*>{}));
    EXPECT_EQ(Physics::OverlapSphere({3, 0, 0}, 0.1f), (std::vector<engine::Collider*>{b}));
    // The second argument is half the size: the box reaches from 1.5 - 1.25 = 0.25 to 2.75, far
    // enough to touch both. Read as a full size it would touch neither. The comparison also fixes
    // the order of the answer.
    EXPECT_EQ(Physics::OverlapBox({1.5f, 0, 0}, {1.25f, 0.5f, 0.5f}), (std::vector<engine::Collider*>{a, b}));
    // Same box, but neither object is on the test layer, so the mask alone empties the result.
    EXPECT_EQ(Physics::OverlapBox({1.5f, 0, 0}, {1.25f, 0.5f, 0.5f}, {}, 1u << kTestLayer).size(), 0u);
}

// ---- contact events --------------------------------------------------------------------------------

TEST_F(PhysicsComponents, TriggerEnterAndExitReachBothObjectsOnceEach) {
    GameObject* zone = Make("Zone");
    auto* zoneBox = zone->AddComponent<engine::BoxCollider>();
    zoneBox->isTrigger = true;
    // One of the two sides needs a rigid body for trigger events to be raised. Kinematic keeps the
    // zone where it was put.
    zone->AddComponent<engine::Rigidbody>()->isKinematic = true;
    auto* zoneEars = zone->AddComponent<IsoTestListener>();
    GameObject* visitor = Make("Visitor", nullptr, {5, 0, 0});
    auto* visitorBox = visitor->AddComponent<engine::BoxCollider>();
    auto* visitorEars = visitor->AddComponent<IsoTestListener>();
    // A first pass while the objects are apart gives a clean starting count, so the later enter
    // can only come from the move.
    Settle();
    EXPECT_EQ(zoneEars->enters, 0);

    visitor->transform()->SetPosition({0.5f, 0, 0});
    Settle();
    Settle();  // staying inside raises nothing more
    EXPECT_EQ(zoneEars->enters, 1);
    EXPECT_EQ(visitorEars->enters, 1);
    // Each side is told the other's collider, not its rigid body or its listener.
    EXPECT_EQ(zoneEars->lastOther, visitorBox);
    EXPECT_EQ(visitorEars->lastOther, zoneBox);

    visitor->transform()->SetPosition({5, 0, 0});
    Settle();
    Settle();
    EXPECT_EQ(zoneEars->exits, 1);
    EXPECT_EQ(visitorEars->exits, 1);
    EXPECT_EQ(zoneEars->enters, 1);
    // Counters cannot go below zero, so a zero sum means that neither side heard a solid
    // collision.
    EXPECT_EQ(zoneEars->collisions + visitorEars->collisions, 0);
}

TEST_F(PhysicsComponents, TriggersNeedABodyAndTheBodyHearsItsChildColliders) {
    GameObject* zone = Make("Zone");
    zone->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* zoneEars = zone->AddComponent<IsoTestListener>();
    GameObject* plain = Make("Plain", nullptr, {0.5f, 0, 0});
    plain->AddComponent<engine::BoxCollider>();
    Settle();
    EXPECT_EQ(zoneEars->enters, 0);  // neither side has a rigid body

    GameObject* body = Make("Body", nullptr, {0, 5, 0});
    body->AddComponent<engine::Rigidbody>()->isKinematic = true;
    auto* bodyEars = body->AddComponent<IsoTestListener>();
    // The collider sits on the child and the rigid body on the parent, so the contact has two
    // objects to tell on this side.
    GameObject* foot = Make("Foot", body);
    foot->AddComponent<engine::BoxCollider>();
    auto* footEars = foot->AddComponent<IsoTestListener>();
    Settle();
    body->transform()->SetPosition({-0.5f, 0, 0});
    Settle();
    // Still one, not two: Plain goes on overlapping the zone, but only the foot belongs to a rigid
    // body.
    EXPECT_EQ(zoneEars->enters, 1);
    EXPECT_EQ(footEars->enters, 1);
    // Body has no collider of its own; it hears the event because it holds the rigid body that
    // Foot's collider belongs to.
    EXPECT_EQ(bodyEars->enters, 1);
}

TEST_F(PhysicsComponents, MovingBodyCollidesWithAStaticBox) {
    MakeBox("Ground", {0, 0, 0});
    auto* groundEars = eng().Find("Ground")->AddComponent<IsoTestListener>();
    GameObject* crate = Make("Crate", nullptr, {0, 3, 0});
    crate->AddComponent<engine::BoxCollider>();
    crate->AddComponent<engine::Rigidbody>();
    auto* crateEars = crate->AddComponent<IsoTestListener>();
    Settle();
    // The crate's underside is now at 0.4 and the ground's top at 0.5, an overlap of 0.1 that the
    // next fixed step must report.
    crate->transform()->SetPosition({0, 0.9f, 0});
    Settle();
    Settle();
    // Counted after two waits, so a contact that lasts must not be reported as a new one.
    EXPECT_EQ(groundEars->collisions, 1);
    EXPECT_EQ(crateEars->collisions, 1);
    EXPECT_EQ(groundEars->enters + crateEars->enters, 0);
}

// ---- the character controller ------------------------------------------------------------------------

class Controller : public PhysicsComponents {
protected:
    static constexpr float kDt = 1.0f / 60;
    // Comes to 0.58. The 0.08 is written out, here and in the ledge test, and must match the
    // controller's default skin width.
    const float rest = 0.5f + 0.08f;  // on a block top, the skin width above it

    // Both ends are included and the strip is three blocks deep: Floor(-2, 5) makes 8 columns of
    // 3, 24 boxes in all.
    void Floor(int x0, int x1, float y = 0) {
        for (int x = x0; x <= x1; ++x)
            for (int z = -1; z <= 1; ++z) MakeBox("Floor", {static_cast<float>(x), y, static_cast<float>(z)});
    }
    engine::CharacterControllerComponent* MakeCharacter(Vec3 at) {
        GameObject* go = Make("Character", nullptr, at);
        ears = go->AddComponent<IsoTestListener>();
        auto* cc = go->AddComponent<engine::CharacterControllerComponent>();
        cc->center = {0, 1, 0};  // feet at the position
        return cc;
    }
    // One frame as a movement engine drives it: gravity only while airborne.
    uint32_t Frame(engine::CharacterControllerComponent* cc, Vec3 walk) {
        // Reads the grounded state left by the previous Move, so it has to be worked out before
        // the Move below changes it.
        Vec3 fall = cc->isGrounded ? Vec3{} : Physics::gravity.value() * kDt;
        return cc->Move(walk + fall);
    }
    // Null until MakeCharacter runs, then the listener of the character made last.
    IsoTestListener* ears = nullptr;
};

TEST_F(Controller, WalksUntilStoppedAtASide) {
    Floor(-2, 5);
    MakeBox("Wall", {3, 1, 0});  // near side at x = 2.5
    auto* cc = MakeCharacter({0, 1, 0});
    // The frame limit makes a character that never lands fail the check below instead of looping
    // for ever.
    for (int i = 0; i < 30 && !cc->isGrounded; ++i) Frame(cc, {});
    ASSERT_TRUE(cc->isGrounded);
    EXPECT_NEAR(cc->transform()->position().y, rest, 1e-3f);

    uint32_t flags = 0;
    // 40 frames of 0.1 would cover 4 units, more than the way to the wall, so the last frames
    // still push against it and the final flags describe a blocked move.
    for (int i = 0; i < 40; ++i) flags = Frame(cc, {0.1f, 0, 0});
    EXPECT_EQ(flags, CollisionFlag::Sides | CollisionFlag::Below);
    EXPECT_EQ(cc->collisionFlags, flags);
    EXPECT_NEAR(cc->transform()->position().x, 2.5f - cc->radius - cc->skinWidth, 2e-3f);
    ASSERT_FALSE(ears->hits.empty());
    EXPECT_NE(std::find(ears->hits.begin(), ears->hits.end(), "Wall"), ears->hits.end());
    // The floor may be among the hits too, so any entry naming the wall is enough.
    bool wallInLastMove = false;
    for (auto& h : cc->lastHits()) wallInLastMove |= h.collider->gameObject()->name() == "Wall";
    EXPECT_TRUE(wallInLastMove);
}

TEST_F(Controller, StepsOffALedgeAndLandsBelow) {
    Floor(-2, 3);     // tops at 0.5, edge at x = 3.5
    Floor(4, 8, -2);  // tops at -1.5
    auto* cc = MakeCharacter({0, rest, 0});
    // Standing at rest height is not enough: the grounded state comes from a Move, so a small
    // downward one is made first.
    Frame(cc, {0, -0.01f, 0});
    ASSERT_TRUE(cc->isGrounded);
    bool airborne = false;
    for (int i = 0; i < 200; ++i) {
        // Walks until x 4, past the edge at 3.5, then stops pushing and only falls.
        Frame(cc, cc->transform()->position().x < 4.0f ? Vec3{0.1f, 0, 0} : Vec3{});
        airborne |= !cc->isGrounded;
        // The height check keeps the loop from ending on the upper floor, where the character is
        // grounded at y 0.58.
        if (cc->isGrounded && cc->transform()->position().y < 0) break;
    }
    EXPECT_TRUE(airborne);
    EXPECT_TRUE(cc->isGrounded);
    EXPECT_NEAR(cc->transform()->position().y, -1.5f + 0.08f, 1e-3f);
}

TEST_F(Controller, TooShortAMoveLeavesTheTransformUntouched) {
    Floor(-1, 1);
    auto* cc = MakeCharacter({0, rest, 0});
    uint32_t before = Frame(cc, {0, -0.01f, 0});
    // Earlier moves have set the flag, so it is cleared by hand to show that the tiny move does
    // not set it again.
    cc->transform()->hasChanged = false;
    // A move this short is dropped, and the flags of the last real move are returned in its place.
    EXPECT_EQ(cc->Move({0.0001f, 0, 0}), before);
    EXPECT_FALSE(cc->transform()->hasChanged);
    cc->SetEnabled(false);
    Vec3 p = cc->transform()->position();
    cc->Move({1, 0, 0});
    EXPECT_EQ(cc->transform()->position(), p);  // a disabled controller does not move
}

// The controller counts as a kinematic body, so a plain trigger box notices it.
class IsoTestWalker : public engine::Component {
public:
    engine::Ref<engine::CharacterControllerComponent> cc;
    void Update() override {
        // Sideways only, with no gravity, so the test below can do without a floor.
        if (auto* c = cc.get()) c->Move({0.05f, 0, 0});
    }
};

TEST_F(Controller, WalkingIntoATriggerRaisesItsEvents) {
    RegisterOnce<IsoTestWalker>("IsoTestWalker");
    // The zone covers x from 1.5 to 2.5 and is centred at y 1, level with the middle of the
    // character.
    GameObject* zone = Make("Zone", nullptr, {2, 1, 0});
    zone->AddComponent<engine::BoxCollider>()->isTrigger = true;
    auto* zoneEars = zone->AddComponent<IsoTestListener>();
    auto* cc = MakeCharacter({0, 0, 0});
    cc->gameObject()->AddComponent<IsoTestWalker>()->cc = cc;
    Step(30);  // 1.5 units: well inside the zone
    EXPECT_EQ(zoneEars->enters, 1);
    EXPECT_EQ(ears->enters, 1);
    // The controller takes the place of a collider as the other side. This is read before the walk
    // out, as the exit event writes the same field.
    EXPECT_EQ(zoneEars->lastOther, cc);
    Step(60);  // and out again on the far side
    EXPECT_EQ(zoneEars->exits, 1);
    EXPECT_EQ(ears->exits, 1);
}

}  // namespace
}  // namespace isotest
