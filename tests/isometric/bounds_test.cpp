// Bounds of tiles and box colliders, the ground probe and dropping a tile to the floor.
#include <string>

#include "iso_fixture.h"
#include "isometric/collider_helper.h"

namespace isotest {
namespace {

using engine::Bounds;
using engine::QueryTriggers;
using iso::ColliderHelper;
using Type = iso::Iso2DObject::Type;

void ExpectBox(const Bounds& b, Vec3 center, Vec3 size, float eps = 1e-5f) {
    EXPECT_NEAR(b.center.x, center.x, eps);
    EXPECT_NEAR(b.center.y, center.y, eps);
    EXPECT_NEAR(b.center.z, center.z, eps);
    EXPECT_NEAR(b.size().x, size.x, eps);
    EXPECT_NEAR(b.size().y, size.y, eps);
    EXPECT_NEAR(b.size().z, size.z, eps);
}

class BoundsTest : public IsoFixture {
protected:
    void SetUp() override {
        IsoFixture::SetUp();
        MakeMap();
    }
};

// ---- tile bounds -----------------------------------------------------------------------------------

TEST_F(BoundsTest, TileWithoutCollidersIsAPointAtTheTile) {
    GameObject* go = Make("Tile", nullptr, {3, 1, -2});
    MakeIso2D("Side", go, Type::Side_Union);
    auto* tile = go->AddComponent<iso::IsoTile>();
    ExpectBox(tile->GetBounds(), {3, 1, -2}, {0, 0, 0});
}

TEST_F(BoundsTest, TileBoundsCoverItsCollidersGrownByTheTolerance) {
    iso::IsoTile* tile = MakeCube("Tile", nullptr, {1, 0.5f, 2});
    ExpectBox(tile->GetBounds(), {1, 0.5f, 2}, {1.01f, 1.01f, 1.01f});
    // A disabled box still counts, with the same box.
    tile->GetComponent<engine::BoxCollider>()->SetEnabled(false);
    ExpectBox(tile->GetBounds(), {1, 0.5f, 2}, {1.01f, 1.01f, 1.01f});
    // A collider on an inactive child does not.
    GameObject* off = Make("Off", tile->gameObject(), {5, 0, 0});
    off->AddComponent<engine::BoxCollider>();
    off->SetActive(false);
    ExpectBox(tile->GetBounds(), {1, 0.5f, 2}, {1.01f, 1.01f, 1.01f});
    off->SetActive(true);
    ExpectBox(tile->GetBounds(), {3.5f, 0.5f, 2}, {6.01f, 1.01f, 1.01f});
}

TEST_F(BoundsTest, SideBoundsAlwaysReachTheTilePosition) {
    GameObject* go = Make("Tile", nullptr, {0, 0, 0});
    GameObject* side = Make("TopSide", go, {0, 2, 0});
    MakeIso2D("Top", side, Type::Side_Y);
    side->AddComponent<engine::BoxCollider>();
    side->AddComponent<iso::RegularCollider>();
    // An obstacle with its own collider is not a side and stays out.
    GameObject* part = Make("Part", go, {4, 0, 0});
    MakeIso2D("Rock", part, Type::Obstacle);
    part->AddComponent<engine::BoxCollider>();
    part->AddComponent<iso::RegularCollider>();
    auto* tile = go->AddComponent<iso::IsoTile>();
    // From the pivot (0, 0, 0) up to the side box's top at 2.5; no tolerance added.
    Bounds b = tile->GetBounds_SideOnly();
    EXPECT_EQ(b.min(), (Vec3{-0.5f, 0, -0.5f}));
    EXPECT_EQ(b.max(), (Vec3{0.5f, 2.5f, 0.5f}));
    // Asked for obstacles it is the rock's box and the pivot.
    EXPECT_EQ(tile->GetBounds({Type::Obstacle}).max(), (Vec3{4.5f, 0.5f, 0.5f}));
}

// ---- box colliders whether enabled or not ---------------------------------------------------------

TEST_F(BoundsTest, StatelessBoundsOfABox) {
    ExpectBox(ColliderHelper::GetStatelessBounds(nullptr), {0, 0, 0}, {0, 0, 0});

    GameObject* go = Make("Box", nullptr, {1, 0, 2});
    go->transform()->SetLocalScale({2, 2, 2});
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->center = {0, 0.5f, 0};
    ExpectBox(ColliderHelper::GetStatelessBounds(box), {1, 1, 2}, {2, 2, 2});
    box->SetEnabled(false);
    ExpectBox(ColliderHelper::GetStatelessBounds(box), {1, 1, 2}, {2, 2, 2});
    go->SetActive(false);
    ExpectBox(ColliderHelper::GetStatelessBounds(box), {1, 1, 2}, {2, 2, 2});
}

TEST_F(BoundsTest, DisabledTurnedBoxSpansOnlyItsTwoCorners) {
    GameObject* go = Make("Box");
    go->transform()->SetLocalEulerAngles({0, 45, 0});
    auto* box = go->AddComponent<engine::BoxCollider>();
    // Enabled: the physics world's box around the whole turned cube.
    ExpectBox(ColliderHelper::GetStatelessBounds(box), {0, 0, 0}, {1.414214f, 1, 1.414214f});
    // Disabled: the corners (-0.5, -0.5, -0.5) and (0.5, 0.5, 0.5) turn onto the x axis.
    box->SetEnabled(false);
    ExpectBox(ColliderHelper::GetStatelessBounds(box), {0, 0, 0}, {1.414214f, 1, 0});
}

// ---- the ground probe ------------------------------------------------------------------------------

struct ProbeCase {
    const char* name;
    const char* pass;  // object to look past, or ""
    float maxHeight;
    QueryTriggers triggers;
    float maxIn;
    const char* expected;  // collider's object, or "" for none
    float maxOut;
};

class GroundProbe : public BoundsTest, public ::testing::WithParamInterface<ProbeCase> {
protected:
    void SetUp() override {
        BoundsTest::SetUp();
        // Unit boxes stacked at y 0, 1 and 2, and a trigger box above them.
        for (int y = 0; y < 3; ++y) MakeBox("Box" + std::to_string(y), {0, static_cast<float>(y), 0});
        MakeBox("Trigger", {0, 3, 0})->isTrigger = true;
    }
};

TEST_P(GroundProbe, FindsTheNearestColliderBelow) {
    const ProbeCase& c = GetParam();
    GameObject* pass = c.pass[0] ? eng().Find(c.pass) : nullptr;
    float fMax = c.maxIn;
    engine::Collider* hit = ColliderHelper::fAboveGround(pass, {0, 5, 0}, fMax, c.maxHeight, c.triggers);
    EXPECT_EQ(hit ? hit->gameObject()->name() : std::string(), std::string(c.expected));
    EXPECT_FLOAT_EQ(fMax, c.maxOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroundProbe,
    ::testing::Values(ProbeCase{"Top", "", 10, QueryTriggers::Ignore, 0, "Box2", 2.5f},
                      ProbeCase{"PastTheTop", "Box2", 10, QueryTriggers::Ignore, 0, "Box1", 3.5f},
                      ProbeCase{"KeepsTheLargerMax", "", 10, QueryTriggers::Ignore, 7, "Box2", 7},
                      ProbeCase{"TooShort", "", 2, QueryTriggers::Ignore, 1, "", 1},
                      ProbeCase{"NoLength", "", 0, QueryTriggers::Ignore, 0, "", 0},
                      ProbeCase{"HitsTriggers", "", 10, QueryTriggers::Collide, 0, "Trigger", 1.5f},
                      ProbeCase{"PastTheTrigger", "Trigger", 10, QueryTriggers::Collide, 0, "Box2", 2.5f}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(BoundsTest, GroundProbeFromACollider) {
    auto* low = MakeBox("Low", {0, 0, 0});
    auto* high = MakeBox("High", {0, 1, 0});
    float fMax = 0;
    EXPECT_EQ(ColliderHelper::fAboveGround(high, {0, 3, 0}, fMax, 10, QueryTriggers::Ignore), low);
    EXPECT_FLOAT_EQ(fMax, 2.5f);
}

// ---- dropping to the floor -----------------------------------------------------------------------

struct DropCase {
    float startY;
    bool dontMove;
    float endY;
    float endCoordY;
};

class DropToFloor : public BoundsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropToFloor, LiftsByATenthThenSnapsToTheGrid) {
    const DropCase& c = GetParam();
    iso::IsoTile* tile = MakeCube("Tile", nullptr, {0, c.startY, 0});
    MakeBox("Floor", {0, -1, 0});
    EXPECT_FLOAT_EQ(ColliderHelper::DropToFloor(tile, 10, c.dontMove, QueryTriggers::Ignore), -0.1f);
    EXPECT_FLOAT_EQ(tile->transform()->position().y, c.endY);
    EXPECT_EQ(tile->coordinates()->_lastXYZ.y, c.endCoordY);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropToFloor,
                         ::testing::Values(DropCase{1.0f, false, 1.0f, 3},  // up to 1.1, back to 1.0
                                           DropCase{1.0f, true, 1.0f, 3},
                                           DropCase{1.1f, true, 1.0f, 3},                // 3.3 steps: down to 3
                                           DropCase{1.1f, false, 4 * 0.33333334f, 4}));  // 1.2: 3.6 steps

TEST_F(BoundsTest, DropToFloorOtherForms) {
    EXPECT_EQ(ColliderHelper::DropToFloor(static_cast<iso::IsoTile*>(nullptr), 10, false, QueryTriggers::Ignore), 0);
    EXPECT_EQ(
        ColliderHelper::DropToFloor(static_cast<engine::Collider*>(nullptr), nullptr, 10, false, QueryTriggers::Ignore),
        0);
    // Without an object given the collider's root moves, along its own up axis.
    GameObject* root = Make("Root");
    root->transform()->SetLocalEulerAngles({0, 0, 90});
    auto* box = MakeBox("Child", {0, 0, 0}, root);
    EXPECT_FLOAT_EQ(ColliderHelper::DropToFloor(box, nullptr, 10, false, QueryTriggers::Ignore), -0.1f);
    EXPECT_NEAR(root->transform()->position().x, -0.1f, 1e-6f);
    EXPECT_NEAR(root->transform()->position().y, 0, 1e-6f);
}

}  // namespace
}  // namespace isotest
