// Depth sorting: the formula, the sorting component, tile-side colliders and sorting bases.
#include <climits>

#include "iso_fixture.h"

namespace isotest {
namespace {

using iso::IsometricSortingOrder;
using iso::IsometricSortingOrderUtility;
using Type = iso::Iso2DObject::Type;

// Moves its object by `step` each frame, at the default execution order.
class IsoTestMover : public engine::Component {
public:
    Vec3 step{};
    void Update() override { transform()->Translate(step); }
};

// Counts the calls it gets from a sorting component.
class IsoTestCallback : public engine::Component, public iso::IUpdateSortingOrder {
public:
    int calls = 0;
    void UpdateSortingOrder() override { ++calls; }
};

class SortingTest : public IsoFixture {
protected:
    void SetUp() override {
        IsoFixture::SetUp();
        RegisterOnce<IsoTestMover>("IsoTestMover");
        RegisterOnce<IsoTestCallback>("IsoTestCallback");
    }
};

// ---- the formula ------------------------------------------------------------------------------

struct FormulaCase {
    Vec3 position;
    Vec3 resolution;
    int expected;
};

class SortingFormula : public SortingTest, public ::testing::WithParamInterface<FormulaCase> {};

TEST_P(SortingFormula, RoundsHalvesToEven) {
    iso::IsoMap* map = MakeMap();
    map->fResolutionOfIsometric = GetParam().resolution;
    EXPECT_EQ(IsometricSortingOrderUtility::IsometricSortingOrder(GetParam().position), GetParam().expected);
}

const Vec3 kR{100, 100, 100};
INSTANTIATE_TEST_SUITE_P(Cases, SortingFormula,
                         ::testing::Values(FormulaCase{{2, 1, 3}, kR, 0},          // x and y raise, z lowers, equally
                                           FormulaCase{{3, 1, 3}, kR, 100},        // one unit along +x: 100 higher
                                           FormulaCase{{2, 1, 4}, kR, -100},       // one unit along +z: 100 lower
                                           FormulaCase{{0, 0.125f, 0}, kR, 12},    // 12.5 goes to the even 12
                                           FormulaCase{{0, 0.375f, 0}, kR, 38},    // 37.5 goes to the even 38
                                           FormulaCase{{0, -0.125f, 0}, kR, -12},  // -12.5 goes to -12, not -13
                                           FormulaCase{{0.625f, 0, 0}, kR, 62},    // 62.5 goes to 62
                                           FormulaCase{{1, 1, 1}, {100, 50, 10}, 140},   // each axis its own resolution
                                           FormulaCase{{0, 0, 0.125f}, {0, 0, 4}, 0}));  // -0.5 goes to 0

TEST_F(SortingTest, FormulaIsZeroWithoutSettingsOrWithSortingOff) {
    EXPECT_EQ(IsometricSortingOrderUtility::IsometricSortingOrder(Vec3{5, 2, -1}), 0);
    iso::IsoMap* map = MakeMap();
    EXPECT_EQ(IsometricSortingOrderUtility::IsometricSortingOrder(Vec3{5, 2, -1}), 800);
    map->bUseIsometricSorting = false;
    EXPECT_EQ(IsometricSortingOrderUtility::IsometricSortingOrder(Vec3{5, 2, -1}), 0);
}

// ---- the sorting component ---------------------------------------------------------------------

TEST_F(SortingTest, DependentSpritesFollowTheBaseOrderDepthFirst) {
    MakeMap();
    GameObject* ch = Make("Character", nullptr, {2, 1, 3});
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    GameObject* arm = Make("Arm", ch);  // no sprite of its own
    auto* hand = MakeSprite("Hand", arm);
    auto* tail = MakeSprite("Tail", ch);
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    so->iExternAdd(25);
    so->Update_SortingOrder(true);
    EXPECT_EQ(so->iLastSortingOrder, 25);
    // Depth first: the hand under the arm comes before the tail, a later child of the root.
    EXPECT_EQ(body->sortingOrder, 26);
    EXPECT_EQ(hand->sortingOrder, 27);
    EXPECT_EQ(tail->sortingOrder, 28);
}

TEST_F(SortingTest, SpritesUnderATileSideColliderAreOrderedByIt) {
    MakeMap();
    GameObject* ch = Make("Character");
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    GameObject* part = Make("Part", ch, {1, 0, 0});
    iso::Iso2DObject* hat = MakeIso2D("Hat", part, Type::Obstacle);
    part->AddComponent<engine::BoxCollider>();
    part->AddComponent<iso::RegularCollider>();
    auto* tail = MakeSprite("Tail", ch);
    auto* so = ch->AddComponent<IsometricSortingOrder>();

    const auto& deps = so->DependentList();
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].get(), body);
    EXPECT_EQ(deps[1].get(), tail);  // the hat is not counted, so the tail is the second
    EXPECT_EQ(body->sortingOrder, 1);
    EXPECT_EQ(tail->sortingOrder, 2);
    // The hat takes the order of its collider's box centre (1, 0, 0).
    EXPECT_EQ(hat->sprr()->sortingOrder, 100);
}

TEST_F(SortingTest, ReSortsOnlyInFramesInWhichTheObjectMoved) {
    MakeMap();
    GameObject* ch = Make("Character");
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    ch->AddComponent<IsometricSortingOrder>();
    Step();
    EXPECT_FALSE(ch->transform()->hasChanged);  // consumed
    body->sortingOrder = 999;                   // a still object is not sorted again
    Step(3);
    EXPECT_EQ(body->sortingOrder, 999);
    ch->transform()->SetPosition({1, 0, 0});
    Step();
    EXPECT_EQ(body->sortingOrder, 101);
    EXPECT_FALSE(ch->transform()->hasChanged);
}

TEST_F(SortingTest, MovementOfTheFrameIsSortedInTheSameFrame) {
    MakeMap();
    GameObject* ch = Make("Character");
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    ch->AddComponent<IsoTestMover>()->step = {1, 0, 0};
    ch->AddComponent<IsometricSortingOrder>();
    Step();  // moves to x 1 before the sorting component runs
    EXPECT_EQ(body->sortingOrder, 101);
    Step();
    EXPECT_EQ(body->sortingOrder, 201);
}

TEST_F(SortingTest, SortingOffWritesNothingAndMarksTheOrderUnset) {
    iso::IsoMap* map = MakeMap();
    map->bUseIsometricSorting = false;
    GameObject* ch = Make("Character", nullptr, {3, 0, 0});
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    body->sortingOrder = 7;
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    so->Update_SortingOrder(true);
    EXPECT_EQ(body->sortingOrder, 7);
    EXPECT_EQ(so->iLastSortingOrder, INT_MIN);
    EXPECT_FALSE(so->Corrupted_LastSortingOrder());

    // A toolkit sprite chain hands the same order on instead of counting up.
    GameObject* a = Make("A");
    GameObject* b = Make("B", a);
    b->AddComponent<iso::Iso2DObject>();
    auto* top = a->AddComponent<iso::Iso2DObject>();
    EXPECT_EQ(top->Update_SortingOrder(40), 40);
}

TEST_F(SortingTest, WithoutSettingsObjectNothingIsSorted) {
    GameObject* ch = Make("Character", nullptr, {3, 0, 0});
    auto* body = ch->AddComponent<engine::SpriteRenderer>();
    body->sortingOrder = 7;
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    Step(2);
    EXPECT_EQ(body->sortingOrder, 7);
    EXPECT_EQ(so->iLastSortingOrder, 0);
}

TEST_F(SortingTest, CallbacksRunOnceEachOnThePerFrameReSortOnly) {
    MakeMap();
    GameObject* ch = Make("Character");
    ch->AddComponent<engine::SpriteRenderer>();
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    auto* cb = Make("Mask")->AddComponent<IsoTestCallback>();
    so->AddUpdateCallBack(cb);
    so->AddUpdateCallBack(cb);
    Step();  // the first frame sorts the new object
    int afterFirst = cb->calls;
    EXPECT_EQ(afterFirst, 1);
    so->Update_SortingOrder(true);  // forced re-sorts do not call back
    Step();                         // nothing moved
    EXPECT_EQ(cb->calls, 1);
    ch->transform()->SetPosition({0, 0, 1});
    Step();
    EXPECT_EQ(cb->calls, 2);
    so->RemoveUpdateCallBack(cb);
    ch->transform()->SetPosition({0, 0, 2});
    Step();
    EXPECT_EQ(cb->calls, 2);
}

TEST_F(SortingTest, ParticleRenderersAreOrderedOnlyWhenTheyMoved) {
    MakeMap();
    GameObject* ch = Make("Character");
    GameObject* far = Make("Sparks", ch, {1, 0, 0});
    far->AddComponent<engine::ParticleSystem>();
    auto* farR = far->AddComponent<engine::ParticleSystemRenderer>();
    GameObject* origin = Make("Dust", ch);
    origin->AddComponent<engine::ParticleSystem>();
    auto* originR = origin->AddComponent<engine::ParticleSystemRenderer>();
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    EXPECT_EQ(farR->sortingOrder, 100);  // forced on enable
    EXPECT_EQ(originR->sortingOrder, 0);

    so->iExternAdd(3);
    so->iParticleSortingAdd = 5;
    so->Corrupt_Child(true);  // the next pass rebuilds the lists with zero last positions
    farR->sortingOrder = originR->sortingOrder = 77;
    Step();
    EXPECT_EQ(farR->sortingOrder, 108);    // 3 + 5 + 100: it is not where the zero entry says
    EXPECT_EQ(originR->sortingOrder, 77);  // at the origin it looks unmoved
    farR->sortingOrder = 55;
    Step();
    EXPECT_EQ(farR->sortingOrder, 55);
    origin->transform()->SetLocalPosition({0, 0, 1});
    Step();
    EXPECT_EQ(originR->sortingOrder, -92);  // 3 + 5 - 100
}

// ---- tile-side colliders --------------------------------------------------------------------------

TEST_F(SortingTest, SideSpritesTakeConsecutiveOrdersFromTheBoxCentre) {
    MakeMap();
    GameObject* tile = Make("Tile", nullptr, {2, 0.5f, 3});
    iso::Iso2DObject* first = MakeIso2D("First", tile, Type::Side_X);
    iso::Iso2DObject* inner = MakeIso2D("Inner", first->gameObject(), Type::Overlay);
    iso::Iso2DObject* second = MakeIso2D("Second", tile, Type::Side_Z);
    tile->AddComponent<engine::BoxCollider>();
    tile->AddComponent<iso::IsoTile>();
    EXPECT_EQ(first->sprr()->sortingOrder, -50);
    EXPECT_EQ(inner->sprr()->sortingOrder, -49);
    EXPECT_EQ(second->sprr()->sortingOrder, -48);
}

TEST_F(SortingTest, AMovedTileIsReSortedByItsColliderWhichTakesTheFlag) {
    MakeMap();
    iso::IsoTile* tile = MakeCube("Tile", nullptr, {0, 0, 0});
    auto* side = SideOf(tile);
    Step();
    EXPECT_EQ(side->sortingOrder, 0);
    tile->transform()->SetPosition({1, 1, 0});
    Step();
    EXPECT_EQ(side->sortingOrder, 200);
    EXPECT_FALSE(tile->transform()->hasChanged);
}

// ---- sorting bases ----------------------------------------------------------------------------------

TEST_F(SortingTest, BasisOnTheGroundIsLiftedTwice) {
    MakeMap();
    GameObject* cube = Make("Cube", nullptr, {2, 0.5f, 3});
    auto* sprite = cube->AddComponent<engine::SpriteRenderer>();
    cube->AddComponent<engine::BoxCollider>();
    auto* basis = cube->AddComponent<iso::ISOBasis>();
    auto* so = cube->AddComponent<IsometricSortingOrder>();
    so->SetUp(basis);
    // Bottom centre (2, 0, 3), plus 0.5 in the point and 0.5 in the offset: (2, 1, 3).
    EXPECT_EQ(so->iLastSortingOrder, 0);
    EXPECT_EQ(sprite->sortingOrder, 1);
    basis->isOnGroundObject = false;
    so->Update_SortingOrder(true);
    EXPECT_EQ(so->iLastSortingOrder, -100);  // the bottom centre itself
}

TEST_F(SortingTest, ChildBasisTakesTheLiftFromItsParentOnly) {
    MakeMap();
    GameObject* base = Make("Base", nullptr, {0, 0.5f, 0});
    base->AddComponent<engine::BoxCollider>();
    base->AddComponent<iso::ISOBasis>();
    base->AddComponent<IsometricSortingOrder>();
    GameObject* top = Make("Top", base, {1, 0, 0});
    top->AddComponent<engine::BoxCollider>();
    auto* basis = top->AddComponent<iso::ISOBasis>();
    top->AddComponent<IsometricSortingOrder>();
    // Own point, the bottom centre (1, 0, 0), unlifted; the parent's offset adds its lift of
    // 0.5 once: (1, 0.5, 0). Without the parent it would be lifted twice, to (1, 1, 0).
    EXPECT_EQ(basis->CalcSortingOrder(), 150);
}

TEST_F(SortingTest, InactiveBasisIsIgnoredAndTheExtraOrderApplies) {
    MakeMap();
    GameObject* ch = Make("Character", nullptr, {2, 1, 3});
    ch->AddComponent<engine::BoxCollider>();
    auto* basis = ch->AddComponent<iso::ISOBasis>();
    auto* so = ch->AddComponent<IsometricSortingOrder>();
    so->iExternAdd(25);
    so->SetUp(basis);
    // (2, 1, 3) box centre: bottom (2, 0.5, 3) lifted twice to (2, 1.5, 3); the extra order
    // belongs to the plain position only.
    EXPECT_EQ(so->iLastSortingOrder, 50);
    basis->bActivated = false;
    so->Update_SortingOrder(true);
    EXPECT_EQ(so->iLastSortingOrder, 25);
}

TEST_F(SortingTest, BasisBoundsComeFromSolidCollidersThenTargetsThenItsPosition) {
    MakeMap();
    // No collider but a trigger: the sorting component's renderer box (a sprite without a
    // picture is a point at the object) is used, and the trigger far away is not.
    GameObject* a = Make("A", nullptr, {1, 0, 0});
    a->AddComponent<engine::SpriteRenderer>();
    auto* trigger = a->AddComponent<engine::BoxCollider>();
    trigger->isTrigger = true;
    trigger->center = {5, 0, 0};
    auto* ba = a->AddComponent<iso::ISOBasis>();
    a->AddComponent<IsometricSortingOrder>();
    EXPECT_EQ(ba->GetBounds().center, (Vec3{1, 0, 0}));
    EXPECT_EQ(ba->CalcSortingOrder(), 200);  // (1, 1, 0)

    // No target at all: a zero box at the object.
    GameObject* b = Make("B", nullptr, {0, 0, 2});
    auto* bb = b->AddComponent<iso::ISOBasis>();
    EXPECT_EQ(bb->GetBounds().center, (Vec3{0, 0, 2}));
    EXPECT_EQ(bb->GetBounds().size(), (Vec3{0, 0, 0}));

    // A tile-side collider target gives its box, whatever else the object has.
    GameObject* c = Make("C", nullptr, {0, 0, 0});
    auto* box = c->AddComponent<engine::BoxCollider>();
    box->center = {0, 1, 0};
    c->AddComponent<iso::RegularCollider>();
    auto* bc = c->AddComponent<iso::ISOBasis>();
    EXPECT_EQ(bc->GetBounds().center, (Vec3{0, 1, 0}));
}

}  // namespace
}  // namespace isotest
