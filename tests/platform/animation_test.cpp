// Curves, gradients and animator state machines.
#include "platform/animation.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>
#include "support/engine_fixture.h"

namespace {

using namespace engine;

// ---- curves ---------------------------------------------------------------------------------

TEST(AnimationCurveTest, HermiteValuesAtKeysAndBetween) {
    // An infinite tangent marks a stepped key: the curve holds the earlier value until it reaches
    // the next key.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Keyframe> keys;  // time, value, in, out
        float t, want;
    };
    const std::vector<Keyframe> flat{{0, 0, 0, 0}, {1, 1, 0, 0}};
    const std::vector<Keyframe> straight{{0, 0, 1, 1}, {1, 1, 1, 1}};
    // Over a span of 2 the out-tangent 2 weighs h10 * span * 2 = 0.125 * 4 at the middle.
    const std::vector<Keyframe> wide{{0, 0, 0, 2}, {2, 1, 0, 0}};
    // The keys are unevenly spaced, so the lookup has to pick the right span. Time 2 is halfway
    // from 1 to 3, and with flat tangents the value is halfway from 5 to -1, which is 2.
    const std::vector<Keyframe> three{{0, 0, 0, 0}, {1, 5, 0, 0}, {3, -1, 0, 0}};
    const std::vector<Keyframe> stepped{{0, 2, 0, inf}, {1, 4, inf, 0}};
    // In the flat curve, u = 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. In the wide one, the
    // keys give 0.5 at the middle and the scaled tangent adds 0.5, which makes 1. The last two
    // cases cover a curve with one key, constant even before its time, and one with none, which
    // gives 0.
    const Case cases[] = {
        {"flat: first key", flat, 0, 0},
        {"flat: last key", flat, 1, 1},
        {"flat: middle (smoothstep)", flat, 0.5f, 0.5f},
        {"flat: quarter, 3u^2 - 2u^3", flat, 0.25f, 0.15625f},
        {"flat: three quarters", flat, 0.75f, 0.84375f},
        {"matching tangents make a line", straight, 0.25f, 0.25f},
        {"matching tangents make a line, later", straight, 0.6f, 0.6f},
        {"tangents scale with the span", wide, 1, 1},
        {"middle key is hit exactly", three, 1, 5},
        {"last of three", three, 3, -1},
        {"flat between the second and third key", three, 2, 2},
        {"before the first key: clamped", three, -4, 0},
        {"after the last key: clamped", three, 9, -1},
        {"stepped holds the earlier value", stepped, 0.5f, 2},
        {"stepped reaches the later key", stepped, 1, 4},
        {"one key is a constant", {{2, 7, 0, 0}}, 0, 7},
        {"no keys", {}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AnimationCurve(c.keys).Evaluate(c.t), c.want, 1e-5f);
    }
}

// The arguments are start time, start value, end time, end value. The line is a quarter of the way
// at 0.5 of 2, so 10 + 2.5 = 12.5; the ease gives 0.15625 of 10 at a quarter and half of 10 in the
// middle of 1 to 3.
TEST(AnimationCurveTest, Helpers) {
    EXPECT_NEAR(AnimationCurve::Linear(0, 10, 2, 20).Evaluate(0.5f), 12.5f, 1e-5f);
    EXPECT_NEAR(AnimationCurve::EaseInOut(0, 0, 1, 10).Evaluate(0.25f), 1.5625f, 1e-5f);
    EXPECT_NEAR(AnimationCurve::EaseInOut(1, 0, 3, 10).Evaluate(2), 5, 1e-5f);
}

TEST(AnimationCurveTest, ReadFromJsonInAnyKeyOrder) {
    LoadContext ctx;
    ctx.file = "x.json";
    AnimationCurve c;
    // The later key comes first here, so the reader has to sort by time. Keys with only time and
    // value get flat tangents, hence the smoothstep value 0.15625.
    ASSERT_TRUE(detail::ReadCurve(json::parse(R"({"keys": [[1, 1], [0, 0]]})"), c, ctx)) << ctx.error;
    EXPECT_NEAR(c.Evaluate(0.25f), 0.15625f, 1e-5f);
    // A bare list is accepted as well, and four numbers set the tangents. The curve from the first
    // read is reused, so getting 0.25 also shows that reading replaces the old keys.
    ASSERT_TRUE(detail::ReadCurve(json::parse("[[0, 0, 1, 1], [1, 1, 1, 1]]"), c, ctx)) << ctx.error;
    EXPECT_NEAR(c.Evaluate(0.25f), 0.25f, 1e-5f);
    EXPECT_FALSE(detail::ReadCurve(json::parse(R"([[0, "a"]])"), c, ctx));
    EXPECT_NE(ctx.error.find("numbers"), std::string::npos) << ctx.error;
}

// ---- gradients ------------------------------------------------------------------------------

void ExpectColor(Rgba got, Rgba want) {
    // Channels are compared one by one, so a failure names the channel that is off.
    EXPECT_NEAR(got.r, want.r, 1e-5f);
    EXPECT_NEAR(got.g, want.g, 1e-5f);
    EXPECT_NEAR(got.b, want.b, 1e-5f);
    EXPECT_NEAR(got.a, want.a, 1e-5f);
}

// The colour keys and alpha keys sit at different times, and each list is blended on its own. At
// 0.25 the colour is halfway from red to green while alpha has gone only a quarter of the way from
// 1 to 0, which leaves 0.75. Times outside 0 to 1 take the end keys.
TEST(GradientTest, BlendsColourAndAlphaKeysApart) {
    Gradient g;
    g.colorKeys = {{{1, 0, 0, 1}, 0}, {{0, 1, 0, 1}, 0.5f}, {{0, 0, 1, 1}, 1}};
    g.alphaKeys = {{1, 0}, {0, 1}};
    ExpectColor(g.Evaluate(0), {1, 0, 0, 1});
    ExpectColor(g.Evaluate(0.25f), {0.5f, 0.5f, 0, 0.75f});
    ExpectColor(g.Evaluate(0.5f), {0, 1, 0, 0.5f});
    ExpectColor(g.Evaluate(0.75f), {0, 0.5f, 0.5f, 0.25f});
    ExpectColor(g.Evaluate(-1), {1, 0, 0, 1});
    ExpectColor(g.Evaluate(2), {0, 0, 1, 0});

    // Alpha comes from the alpha keys alone.
    Gradient opaque;
    // Both colour keys carry alpha 0 and there are no alpha keys, yet the result is 1: without
    // alpha keys a gradient is opaque.
    opaque.colorKeys = {{{1, 1, 1, 0}, 0}, {{0, 0, 0, 0}, 1}};
    ExpectColor(opaque.Evaluate(0.5f), {0.5f, 0.5f, 0.5f, 1});
}

TEST(GradientTest, ReadFromJson) {
    LoadContext ctx;
    Gradient g;
    ASSERT_TRUE(detail::ReadGradient(
        json::parse(R"({"colors": [[1, "#0000ff"], [0, "#ff0000"]], "alphas": [[0, 1], [1, 0]]})"), g, ctx))
        << ctx.error;
    // The colours are listed end first and must be sorted by time; halfway between red and blue
    // gives 0.5 of each, with alpha at 0.5.
    ExpectColor(g.Evaluate(0.5f), {0.5f, 0, 0.5f, 0.5f});
    // An entry with a time but no colour is refused.
    EXPECT_FALSE(detail::ReadGradient(json::parse(R"({"colors": [[0]]})"), g, ctx));
}

// ---- animators ------------------------------------------------------------------------------

// An animator on "Test Walker" (tests/data/content/animations); frames are 0.25 s.
class AnimatorTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because Make and the engine log depend on what it sets up.
        EngineFixture::SetUp();
        GameObject* go = Make("Walker");
        go->SetActive(false);  // the controller must be named before the animator wakes
        anim = go->AddComponent<Animator>();
        anim->controller = "Test Walker";
        go->SetActive(true);
        // Stops the test at once if the controller did not load, and shows the last log line, if
        // there is one, as the likely reason.
        ASSERT_NE(anim->controllerData(), nullptr) << (engine().log().empty() ? "" : engine().log().back());
    }
    // Asks the animator anew on each call, so it gives the state as of the latest Step.
    const std::string& state() const { return anim->currentStateName(); }
    // Set in SetUp for each test; the fixture only borrows it from the object it sits on.
    Animator* anim = nullptr;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateWithDefaultParameters) {
    EXPECT_EQ(state(), "Idle");
    EXPECT_FLOAT_EQ(anim->GetFloat("pace"), 1.5f);
    EXPECT_FALSE(anim->GetBool("walking"));
    EXPECT_EQ(anim->GetInteger("mode"), 0);
    EXPECT_TRUE(anim->HasParameter("jump"));
    EXPECT_FALSE(anim->HasParameter("fly"));
    // Four frames, one second in all, show that Idle is not left by the passing of time alone.
    Step(4);
    EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, BoolConditionsBothWays) {
    anim->SetBool("walking", true);
    // Setting a parameter changes no state by itself; the transition is taken in the next Step.
    Step();
    EXPECT_EQ(state(), "Walk");
    Step(3);
    EXPECT_EQ(state(), "Walk") << "stays while the condition holds";
    anim->SetBool("walking", false);
    Step();
    EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, TriggerFiresOnceAndIsUsedUp) {
    anim->SetTrigger("jump");
    // A trigger can be read like a bool: true while it waits, false once a transition has used it.
    EXPECT_TRUE(anim->GetBool("jump"));
    Step();
    EXPECT_EQ(state(), "Jump");
    EXPECT_FALSE(anim->GetBool("jump")) << "the transition used it up";
    // Jump lasts 0.5 s and leaves at its end; no second jump follows.
    Step();
    EXPECT_EQ(state(), "Jump");
    Step();
    EXPECT_EQ(state(), "Idle");
    Step(3);
    EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, TriggerWaitsUntilATransitionCanUseIt) {
    anim->SetTrigger("jump");
    Step();
    ASSERT_EQ(state(), "Jump");
    anim->SetTrigger("jump");  // Jump does not go to itself
    Step();
    EXPECT_EQ(state(), "Jump");
    EXPECT_TRUE(anim->GetBool("jump")) << "kept while nothing uses it";
    // Jump ends here and goes to Idle. The waiting trigger could start a new jump from there, but
    // only one transition is taken in a frame, so that happens in the following step.
    Step();
    EXPECT_EQ(state(), "Idle");
    Step();
    EXPECT_EQ(state(), "Jump") << "used once it can be";
    EXPECT_FALSE(anim->GetBool("jump"));
}

TEST_F(AnimatorTest, ResetTriggerCancelsIt) {
    anim->SetTrigger("jump");
    // Cancelled before any Step has run, so no transition gets to see the trigger.
    anim->ResetTrigger("jump");
    Step();
    EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, IntConditions) {
    struct Case {
        int mode;
        const char* want;
    };
    // The state carries over from case to case, so the order matters: 3 does not open the way from
    // Idle, 2 does, a second 2 stays there, 1 leads back, and the last 2 shows that the way can be
    // taken again.
    for (Case c : {Case{3, "Idle"}, Case{2, "Mode Two"}, Case{2, "Mode Two"}, Case{1, "Idle"}, Case{2, "Mode Two"}}) {
        SCOPED_TRACE(c.mode);
        anim->SetInteger("mode", c.mode);
        Step();
        EXPECT_EQ(state(), c.want);
    }
}

TEST_F(AnimatorTest, OneTransitionAFrameAndAnyStateFirst) {
    anim->SetBool("walking", true);
    anim->SetFloat("pace", 2.5f);
    Step();
    EXPECT_EQ(state(), "Walk") << "Idle -> Walk; Walk -> Fast waits for the next frame";
    Step();
    EXPECT_EQ(state(), "Fast");

    // walking is still true and pace still 2.5, so both Idle -> Walk and the any-state jump are
    // open in the next step, and the order between them decides.
    anim->Play("Idle");
    anim->SetTrigger("jump");
    Step();
    EXPECT_EQ(state(), "Jump") << "the any-state transition wins over Idle -> Walk";
}

TEST_F(AnimatorTest, FloatConditionBesideABoolOne) {
    anim->SetFloat("pace", 3);
    Step();
    EXPECT_EQ(state(), "Idle") << "pace alone leads nowhere";
    // Lowered to exactly 2 before walking is set, to test the limit of Walk -> Fast: the
    // comparison is strict, so 2 stays in Walk and 2.01 moves on.
    anim->SetFloat("pace", 2);
    anim->SetBool("walking", true);
    Step();
    ASSERT_EQ(state(), "Walk");
    Step();
    EXPECT_EQ(state(), "Walk") << "2 is not greater than 2";
    anim->SetFloat("pace", 2.01f);
    Step();
    EXPECT_EQ(state(), "Fast");
}

TEST(AnimatorControllerTest, ParseErrorsNameTheController) {
    struct Case {
        const char* name;
        const char* json;
        const char* problem;
    };
    // Each text has a single mistake, so the error can only come from the part named in the case.
    const Case cases[] = {
        {"no states", R"({"parameters": {}})", "expected {\"states\""},
        {"unknown parameter type", R"({"parameters": {"p": "colour"}, "states": {"A": {}}})", "unknown type 'colour'"},
        {"missing default", R"({"default": "B", "states": {"A": {}}})", "default state 'B'"},
        {"transition to nowhere", R"({"states": {"A": {}}, "transitions": [{"to": "B"}]})", "unknown state 'B'"},
        {"transition from nowhere", R"({"states": {"A": {}}, "transitions": [{"from": "C", "to": "A"}]})",
         "unknown state 'C'"},
        {"condition on an unknown parameter",
         R"({"states": {"A": {}, "B": {}}, "transitions": [{"to": "B", "when": [["go"]]}]})", "unknown parameter 'go'"},
        {"unknown operator",
         R"({"parameters": {"n": "int"}, "states": {"A": {}, "B": {}}, "transitions": [{"to": "B", "when": [["n", ">=", 1]]}]})",
         "unknown condition operator '>='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatorController out;
        std::string error;
        EXPECT_FALSE(AnimatorController::Parse(json::parse(c.json), "ctrl.json", out, error));
        // Searching backwards from position 0 finds the prefix only at the very start, so the
        // message must begin with the file name handed to Parse.
        EXPECT_EQ(error.rfind("ctrl.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

}  // namespace
