// Lights and receivers on small fixtures built in code: how each apply type combines,
// the order of priorities, range and weights, what recomputes when, and links kept on
// both sides.
#include <gtest/gtest.h>

#include <cmath>

#include "isometric/iso_2d.h"
#include "isometric/iso_light.h"
#include "support/engine_fixture.h"

using engine::Rgba;
using engine::Vec3;
using Zephra::Isometric::IsoLight;
using Zephra::Isometric::IsoLightReciver;

namespace {

// With a single key in each list the gradient yields c at every position, so a test using it does
// not depend on distance, range or curve.
engine::Gradient Solid(Rgba c) {
    engine::Gradient g;
    g.colorKeys = {{c, 0}};
    g.alphaKeys = {{c.a, 0}};
    return g;
}

// From `near` at the light to `far` at the end of its range.
engine::Gradient Fade(Rgba nearC, Rgba farC) {
    // Only colour keys are set, at the two ends of the 0 to 1 span, so a position of 0.5 gives the
    // average of the two colours. The alpha of nearC and farC is not copied into alpha keys.
    engine::Gradient g;
    g.colorKeys = {{nearC, 0}, {farC, 1}};
    return g;
}

// Compares channel by channel, alpha included, because several rules differ only in what they do
// to alpha. The tolerance of 1e-4 absorbs float rounding in the blends, and `what` tells apart the
// many calls within one test.
void ExpectColor(Rgba got, Rgba want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-4f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-4f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-4f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-4f) << what;
}

// Builders for lights, receivers and the link between them. A light and a receiver know nothing of
// each other until they are linked, but Calc can be called on an unlinked pair, which lets a test
// check one light's arithmetic without the receiver's folding.
class Lights : public testsupport::EngineFixture {
protected:
    // The object is placed before the component is added, while the gradient and priority are set
    // after it. Set the priority before linking, because the receiver orders its list by it.
    IsoLight* MakeLight(const std::string& name, Vec3 at, engine::Gradient g, int priority = 0) {
        engine::GameObject* go = Make(name);
        go->transform()->SetPosition(at);
        auto* l = go->AddComponent<IsoLight>();
        l->color = std::move(g);
        l->UniquePriority = priority;
        return l;
    }
    // A sprite with a receiver, at `at`, its own colour `own`.
    IsoLightReciver* MakeReceiver(const std::string& name, Vec3 at, Rgba own = Rgba::white()) {
        // The sprite gets its own colour before the receiver is added and initialised, because
        // that colour is what the lights multiply into and what must come back when the last light
        // goes.
        engine::GameObject* go = Make(name);
        go->transform()->SetPosition(at);
        auto* sr = go->AddComponent<engine::SpriteRenderer>();
        sr->color = own;
        auto* r = go->AddComponent<IsoLightReciver>();
        r->Init();
        return r;
    }
    // Both halves of the link, as a light's targeting makes them.
    static void Link(IsoLightReciver* r, IsoLight* l) {
        // The inner call runs first: it makes sure the object has a receiver that lists the light,
        // and its result is then handed to the light for its target list. Doing only one half
        // would leave the two lists disagreeing.
        l->AddTarget(Zephra::Isometric::IsoLightReciverUtility::SetIsoLightReciver(r->gameObject(), l));
    }
};

// ---- colours ------------------------------------------------------------------------------

struct ApplyCase {
    // One row of the table: `base` is the running colour passed to Calc, `light` the colour the
    // gradient gives, `want` the result. `what` is the failure message, since the generated test
    // names carry only an index.
    const char* what;
    IsoLight::ApplyType type;
    Rgba base, light, want;
};

class ApplyTypes : public Lights, public ::testing::WithParamInterface<ApplyCase> {};

// Calls Calc directly with a chosen running colour, so no list, static colour or sprite colour
// takes part in the result. The receiver stands one unit away, which does not matter with a solid
// gradient.
TEST_P(ApplyTypes, CombineTheRunningColourAsTheirRuleSays) {
    const ApplyCase& c = GetParam();
    IsoLight* l = MakeLight("L", {0, 0, 0}, Solid(c.light));
    l->type = c.type;
    IsoLightReciver* r = MakeReceiver("R", {1, 0, 0});
    ExpectColor(l->Calc(c.base, r), c.want, c.what);
}

// Each row expects alpha 1 whatever the two input alphas are; the light's alpha acts only as a
// weight, in the positive, negative and overlay rows. Positive: 0.5 + 0.4 * 0.5 = 0.7, and 0.9 +
// 0.2 = 1.1 clamps to 1. Negative: 0.5 - 0.2 = 0.3, and 0.1 - 0.2 clamps to 0. Overlay: red goes
// from 1 a quarter of the way to 0, giving 0.75. The value 9 matches no listed type and must give
// the multiply result.
INSTANTIATE_TEST_SUITE_P(Table, ApplyTypes,
                         ::testing::Values(ApplyCase{"multiply keeps no alpha of its own",
                                                     IsoLight::ApplyType::Multiply,
                                                     {0.5f, 0.8f, 1, 0.3f},
                                                     {0.5f, 0.5f, 0.25f, 0.6f},
                                                     {0.25f, 0.4f, 0.25f, 1}},
                                           ApplyCase{"multiply by opaque white only sets alpha",
                                                     IsoLight::ApplyType::Multiply,
                                                     {0.2f, 0.4f, 0.6f, 0.5f},
                                                     {1, 1, 1, 1},
                                                     {0.2f, 0.4f, 0.6f, 1}},
                                           ApplyCase{"positive adds alpha-weighted and clamps",
                                                     IsoLight::ApplyType::Positive,
                                                     {0.5f, 0.9f, 0.1f, 0.5f},
                                                     {0.4f, 0.4f, 0.4f, 0.5f},
                                                     {0.7f, 1, 0.3f, 1}},
                                           ApplyCase{"negative takes away and clamps at 0",
                                                     IsoLight::ApplyType::Negative,
                                                     {0.5f, 0.1f, 1, 0.2f},
                                                     {0.4f, 0.4f, 0.4f, 0.5f},
                                                     {0.3f, 0, 0.8f, 1}},
                                           ApplyCase{"overlay blends by the light's alpha",
                                                     IsoLight::ApplyType::Overlay,
                                                     {1, 0, 0.5f, 0.4f},
                                                     {0, 1, 0.5f, 0.25f},
                                                     {0.75f, 0.25f, 0.5f, 1}},
                                           ApplyCase{"override replaces",
                                                     IsoLight::ApplyType::Override,
                                                     {0.1f, 0.2f, 0.3f, 0.2f},
                                                     {0.9f, 0.8f, 0.7f, 0.1f},
                                                     {0.9f, 0.8f, 0.7f, 1}},
                                           ApplyCase{"an unknown type multiplies",
                                                     static_cast<IsoLight::ApplyType>(9),
                                                     {0.5f, 0.5f, 0.5f, 1},
                                                     {0.5f, 1, 0, 1},
                                                     {0.25f, 0.5f, 0, 1}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The distance is normalised over the range and clamped to 0 and 1, then goes through the curve
// into the gradient.
TEST_F(Lights, RangeCurveAndWeightsPickTheGradientPosition) {
    // Linear curve so the gradient position is the normalised distance itself.
    IsoLight* l = MakeLight("L", {0, 0, 0}, Fade({1, 0, 0, 1}, {0, 0, 1, 1}));
    l->colorCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // With this range a receiver at distance 3 sits at (3 - 1) / (5 - 1) = 0.5, and one at 0.5
    // falls below the inner distance and clamps to 0.
    l->colorCurveRange = {1, 5};
    IsoLightReciver* mid = MakeReceiver("mid", {3, 0, 0});
    ExpectColor(l->Calc(Rgba::white(), mid), {0.5f, 0, 0.5f, 1}, "halfway through the range");
    IsoLightReciver* inside = MakeReceiver("inside", {0.5f, 0, 0});
    ExpectColor(l->Calc(Rgba::white(), inside), {1, 0, 0, 1}, "within the inner distance");
    IsoLightReciver* high = MakeReceiver("high", {3, 40, 0});
    ExpectColor(l->Calc(Rgba::white(), high), {0, 0, 1, 1}, "far above: the end of the range");
    // The receiver at (3, 40, 0) is about 40.1 away while height counts. With y weighted 0 its
    // distance is 3 again, so it must match the halfway result above.
    l->AxisWeightForDistance = {1, 0, 1};
    ExpectColor(l->Calc(Rgba::white(), high), {0.5f, 0, 0.5f, 1}, "height does not count with weight 0");
}

TEST_F(Lights, BeyondTheRangeOnlyWhenAffectingOverRange) {
    IsoLight* l = MakeLight("L", {0, 0, 0}, Fade({1, 0, 0, 1}, {0, 1, 0, 1}));
    // The receiver at 2.01 lies just past the outer distance of 2, so the result depends on the
    // over-range switch alone.
    l->colorCurveRange = {0, 2};
    IsoLightReciver* r = MakeReceiver("R", {2.01f, 0, 0});
    Rgba base{0.3f, 0.4f, 0.5f, 0.25f};
    // The default type multiplies, so the end colour (0, 1, 0) keeps only the base's green of 0.4.
    ExpectColor(l->Calc(base, r), {0, 0.4f, 0, 1}, "over range: the gradient's end, alpha 1");
    l->bAffectOverRange = false;
    ExpectColor(l->Calc(base, r), base, "over range and not affected: unchanged, alpha included");
    l->bOnOff = false;
    // R2 stands right at the light, well inside the range, so only the off switch can explain the
    // unchanged base.
    ExpectColor(l->Calc(base, MakeReceiver("R2", {0, 0, 0})), base, "a light that is off");
}

// Both lights override, so the sprite shows whichever was applied last. The priority 4 light is
// linked first: if the order of linking counted, the sprite would end red instead of green.
TEST_F(Lights, PrioritiesApplyInAscendingOrderWhateverTheOrderOfAdding) {
    IsoLightReciver* r = MakeReceiver("R", {0, 0, 0}, {1, 1, 1, 1});
    IsoLight* later = MakeLight("P4", {0, 0, 0}, Solid({0, 1, 0, 1}), 4);
    later->type = IsoLight::ApplyType::Override;
    IsoLight* first = MakeLight("P3", {0, 0, 0}, Solid({1, 0, 0, 1}), 3);
    first->type = IsoLight::ApplyType::Override;
    Step();
    Link(r, later);
    Link(r, first);
    // ASSERT rather than EXPECT, because the two lines below index into the list.
    ASSERT_EQ(r->IsoDynamicLightList.size(), 2u);
    EXPECT_EQ(r->IsoDynamicLightList[0].get(), first);
    EXPECT_EQ(r->IsoDynamicLightList[1].get(), later);
    ExpectColor(r->Sprr()->color, {0, 1, 0, 1}, "the priority 4 light is applied last");
    // Both sides hold the link.
    EXPECT_EQ(later->targetList.size(), 1u);
    EXPECT_EQ(first->targetList.size(), 1u);
}

// Covers a blocked light, a second light folded after it, and the removal of the obstacle.
TEST_F(Lights, AShadowedReceiverTakesTheShadowColourAndLaterLightsStillApply) {
    IsoLightReciver* r = MakeReceiver("R", {0, 0, 0}, {1, 1, 1, 1});
    IsoLight* shade = MakeLight("Shade", {0, 5, 0}, Solid({1, 1, 1, 1}), 1);
    shade->bSimpleShadow = true;
    shade->ShadowColor = {0.2f, 0.2f, 0.2f, 0.5f};
    engine::GameObject* wall = Make("Wall");
    // The unit box spans y 1.5 to 2.5, across the straight line from the light at y 5 down to the
    // receiver at the origin.
    wall->transform()->SetPosition({0, 2, 0});
    wall->AddComponent<engine::BoxCollider>();
    Step();
    // Only the receiver's half of the link is made here; that is enough for its colour to be
    // folded.
    Zephra::Isometric::IsoLightReciverUtility::SetIsoLightReciver(r->gameObject(), shade);
    ExpectColor(r->DynamicLightColor, {0.2f, 0.2f, 0.2f, 0.5f}, "blocked: exactly the shadow colour");
    ExpectColor(r->Sprr()->color, {0.2f, 0.2f, 0.2f, 0.5f}, "the sprite's alpha is halved");
    // Priority 2 puts this light after the shadow. Multiplying by white leaves 0.2 in each colour
    // channel, so the alpha going from 0.5 to 1 is the only visible change.
    IsoLight* after = MakeLight("After", {0, 0, 0}, Solid({1, 1, 1, 1}), 2);
    Step();
    Zephra::Isometric::IsoLightReciverUtility::SetIsoLightReciver(r->gameObject(), after);
    ExpectColor(r->DynamicLightColor, {0.2f, 0.2f, 0.2f, 1}, "a later lit result sets alpha back to 1");
    engine::Objects::DestroyImmediate(wall);
    // The wall is neither a light nor a receiver, so the test asks for the fold itself.
    // DestroyImmediate has already taken the box away by then.
    r->UpdateLightColor();
    ExpectColor(r->DynamicLightColor, {1, 1, 1, 1}, "nothing in the way: lit");
}

// ---- what recomputes ------------------------------------------------------------------------

TEST_F(Lights, StaticLightsAreFoldedOnceBeforeTheFirstFrameAndAStillSceneRecomputesNothing) {
    // No channel of the static light's result may change later, so its distinct blue of 1 against
    // 0.5 shows that the whole colour was folded, not just a default white.
    IsoLight* sun = MakeLight("Sun", {0, 0, 0}, Solid({0.5f, 0.5f, 1, 1}));
    sun->bStaticLight = true;
    IsoLight* lamp = MakeLight("Lamp", {3, 0, 0}, Fade({1, 0.5f, 0.5f, 1}, {1, 1, 1, 1}));
    lamp->colorCurveRange = {0, 4};
    // The receivers list the static light as a scene would; their link repair tells the light.
    std::vector<IsoLightReciver*> rs;
    // The receivers stand at x 0 to 3 and the lamp at x 3 with an outer distance of 4, so all of
    // them are within its range.
    for (int i = 0; i < 4; ++i) {
        IsoLightReciver* r = MakeReceiver("R" + std::to_string(i), {float(i), 0, 0}, {1, 1, 1, 1});
        r->IsoStaticLightList.emplace_back(sun);
        r->PreventlinkMissing();
        Link(r, lamp);
        rs.push_back(r);
    }
    // The first frame must find the static colour already folded, hence a count of exactly 1
    // afterwards.
    Step();
    EXPECT_EQ(sun->targetList.size(), 4u);
    for (IsoLightReciver* r : rs) {
        EXPECT_EQ(r->counters.staticFolds, 1) << "folded when the scene was built";
        EXPECT_NEAR(r->StaticLightColor.b, 1, 1e-5f);
        EXPECT_NEAR(r->StaticLightColor.r, 0.5f, 1e-5f);
        // The lamp's red is 1 at both ends of its gradient, so the expected sprite red is 0.5 for
        // each receiver.
        EXPECT_NEAR(r->Sprr()->color.r, 0.5f * r->DynamicLightColor.r, 1e-5f) << "static x dynamic on the sprite";
    }
    // totalFolds is static and shared by all receivers, also those of earlier tests, so only
    // differences from this value mean anything.
    long long before = IsoLightReciver::totalFolds;
    std::vector<int> writes;
    // Writes are counted apart from folds, so a sprite rewritten with the same colour without a
    // fold would show up too.
    for (auto* r : rs) writes.push_back(r->counters.writes);
    Step(30);
    EXPECT_EQ(IsoLightReciver::totalFolds, before) << "nothing moved, nothing folded";
    for (size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(rs[i]->counters.writes, writes[i]);
    // A receiver that moves folds once in the frame of the move, then rests again.
    rs[1]->transform()->SetPosition({1, 0, 2});
    // The move takes the receiver from 2 to about 2.83 units from the lamp, still in range. One
    // moved receiver with one dynamic light must cost one fold, and none for the three that rest.
    Step();
    EXPECT_EQ(IsoLightReciver::totalFolds, before + 1);
    EXPECT_EQ(rs[1]->counters.staticFolds, 1) << "static colours are never folded while running";
    Step(10);
    EXPECT_EQ(IsoLightReciver::totalFolds, before + 1);
    // Adding a static light while running lists it but changes no colour.
    IsoLight* late = MakeLight("Late", {0, 0, 0}, Solid({0, 0, 0, 1}));
    late->bStaticLight = true;
    Rgba was = rs[0]->Sprr()->color;
    // The late light is black and multiplies, so any static fold at this point would turn the
    // sprite black.
    rs[0]->AddLight(late);
    EXPECT_EQ(rs[0]->IsoStaticLightList.size(), 2u);
    ExpectColor(rs[0]->Sprr()->color, was, "no static fold at run time");
}

// The light starts 10 units from the near receiver with a range of 2, passes over it and ends 10
// units beyond, while the far receiver is never closer than 50.
TEST_F(Lights, AMovingLightReachesReceiversEnteringItsRangeAndLetsGoOfThoseLeavingIt) {
    IsoLight* l = MakeLight("Cloud", {-10, 0, 0}, Fade({0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}));
    l->colorCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    l->colorCurveRange = {0, 2};
    IsoLightReciver* here = MakeReceiver("Here", {0, 0, 0});
    IsoLightReciver* far = MakeReceiver("Far", {60, 0, 0});
    Step();
    for (auto* r : {here, far}) Link(r, l);
    // Out of range the gradient's end colour applies. It is white, so being linked to a distant
    // light looks the same as being unlit.
    ExpectColor(here->Sprr()->color, {1, 1, 1, 1}, "out of range");
    // Read after linking, because the link itself may fold; only folds caused by the moving light
    // should count.
    int farFolds = far->counters.dynamicFolds;
    // Walk the light over the near receiver and on.
    std::vector<float> seen;
    // Steps of 0.5 are exact in binary, so the loop hits x 0 and x 10 exactly and takes 41
    // samples. Sample i belongs to x = -10 + 0.5 * i.
    for (float x = -10; x <= 10; x += 0.5f) {
        l->transform()->SetPosition({x, 0, 0});
        Step();
        seen.push_back(here->Sprr()->color.r);
    }
    float darkest = *std::min_element(seen.begin(), seen.end());
    EXPECT_NEAR(darkest, 0.5f, 1e-4f) << "right under the light";
    EXPECT_NEAR(seen.front(), 1, 1e-4f);
    EXPECT_NEAR(seen.back(), 1, 1e-4f) << "left behind: back to its own colour";
    // Index 22 is x = 1. Distance 1 of 2 gives position 0.5, halfway between 0.5 and 1, which is
    // 0.75.
    EXPECT_NEAR(seen[10 * 2 + 2], 0.75f, 1e-4f) << "one unit away: halfway";
    EXPECT_EQ(far->counters.dynamicFolds, farFolds) << "a receiver far from the light's path is never folded";
}

// An own colour with three different channels shows that the original is brought back, not plain
// white: lit, 0.8, 0.6 and 0.4 are halved to 0.4, 0.3 and 0.2.
TEST_F(Lights, RemovingTheOnlyDynamicLightRestoresTheBackedUpColour) {
    IsoLightReciver* r = MakeReceiver("R", {0, 0, 0}, {0.8f, 0.6f, 0.4f, 1});
    IsoLight* l = MakeLight("L", {0, 0, 0}, Solid({0.5f, 0.5f, 0.5f, 1}));
    Step();
    Link(r, l);
    ExpectColor(r->Sprr()->color, {0.4f, 0.3f, 0.2f, 1}, "lit");
    // Taken after the link has written the lit colour, so the one extra write expected below
    // belongs to the removal alone.
    int writes = r->counters.writes;
    l->RemoveTarget_All();
    ExpectColor(r->DynamicLightColor, {1, 1, 1, 1}, "no light left");
    ExpectColor(r->Sprr()->color, {0.8f, 0.6f, 0.4f, 1}, "its own colour again");
    EXPECT_EQ(r->counters.writes, writes + 1) << "written once";
    EXPECT_TRUE(l->targetList.empty());
    EXPECT_TRUE(r->IsoDynamicLightList.empty());
}

// The receiver goes first, so that the light still has one target left when its own destruction is
// tested. DestroyImmediate makes both lists checkable without a frame in between.
TEST_F(Lights, ALightDestroyedLeavesItsReceiversAndAReceiverDestroyedLeavesItsLights) {
    IsoLightReciver* a = MakeReceiver("A", {0, 0, 0});
    IsoLightReciver* b = MakeReceiver("B", {1, 0, 0});
    IsoLight* l = MakeLight("L", {0, 0, 0}, Solid({0.5f, 0.5f, 0.5f, 1}));
    Step();
    for (auto* r : {a, b}) Link(r, l);
    engine::Objects::DestroyImmediate(b->gameObject());
    ASSERT_EQ(l->targetList.size(), 1u);
    EXPECT_EQ(l->targetList[0].get(), a);
    engine::Objects::DestroyImmediate(l->gameObject());
    EXPECT_TRUE(a->IsoDynamicLightList.empty());
    ExpectColor(a->Sprr()->color, {1, 1, 1, 1}, "lit by nothing");
    Step(2);  // and nothing dangles when frames go on
}

TEST_F(Lights, CheckOnALightInBothListsIsFalseAndAddLightMendsIt) {
    IsoLightReciver* r = MakeReceiver("R", {0, 0, 0});
    IsoLight* l = MakeLight("L", {0, 0, 0}, Solid({1, 1, 1, 1}));
    // Pushed straight into both lists, since AddLight would not leave the light in two places. Its
    // bStaticLight was not set, so the dynamic list is the one that must keep it, with a single
    // entry.
    r->IsoStaticLightList.emplace_back(l);
    r->IsoDynamicLightList.emplace_back(l);
    EXPECT_FALSE(r->Check(l));
    r->AddLight(l);
    EXPECT_TRUE(r->IsoStaticLightList.empty());
    EXPECT_EQ(r->IsoDynamicLightList.size(), 1u);
    EXPECT_TRUE(r->Check(l));
}

// The tile itself carries no toolkit sprite, only its child does, so a total of 1 shows that the
// call with true reached the child.
TEST_F(Lights, AddingTargetsByObjectLogsTheCountAndSkipsMissingObjects) {
    IsoLight* l = MakeLight("Lamp", {0, 0, 0}, Solid({1, 1, 1, 1}));
    engine::GameObject* tile = Make("Tile");
    engine::GameObject* side = Make("Side", tile);
    side->AddComponent<Zephra::Isometric::Iso2DObject>();
    engine::GameObject* bare = Make("Bare");
    Step();
    // The log may already hold lines from the setup, so the checks compare against its size here.
    size_t lines = engine().log().size();
    l->AddTarget(nullptr, true);
    EXPECT_EQ(engine().log().size(), lines) << "a missing object writes nothing";
    l->AddTarget(bare, false);
    // An existing object without a toolkit sprite adds no target but still logs its line, unlike a
    // null one.
    ASSERT_EQ(engine().log().size(), lines + 1);
    EXPECT_EQ(engine().log().back(), "[Lamp] Add Target - Total(0)");
    l->AddTarget(tile, true);
    EXPECT_EQ(engine().log().back(), "[Lamp] Add Target - Total(1)");
    ASSERT_NE(side->GetComponent<IsoLightReciver>(), nullptr) << "a receiver is added to the sprite";
    // Removing by the same parent object must find the child's receiver again and bring the total
    // back to 0.
    l->RemoveTarget(tile, true);
    EXPECT_EQ(engine().log().back(), "[Lamp] Remove Target - Total(0)");
}

}  // namespace
