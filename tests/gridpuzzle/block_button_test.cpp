// The round button while carrying says whether the block would go down in front; a press
// that cannot put it down shakes the button with a soft sound and changes nothing.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/ui.h"
#include "support/level_fixture.h"

namespace {

using testing_support::LevelRun;

// Facing +x at the start, a movable block in front; open ground behind the alpaca (+z), a
// wall to its left (-z) and nothing at all to its right (-x).
const char* kYard =
    "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ninteractable 1 1 0\ngrass 2 0 0\n"
    "grass 0 0 1\nstone 0 1 -1\ngrass 0 0 -1\n";

// One row of the table: a script that brings the alpaca into a situation, and what the button must
// then report.
struct ButtonCase {
    const char* what;
    const char* script;  // after the start
    // Checked as a precondition, so a script that failed to lift the block is not mistaken for a
    // wrong button.
    bool carrying;
    const char* action;
    bool enabled;
};

// GoogleTest prints a parameter through this operator when a case fails. Without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& o, const ButtonCase& c) { return o << c.what; }

class BlockButtonLook : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(BlockButtonLook, ShowsWhatAPressWouldDo) {
    const ButtonCase& c = GetParam();
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    // The script sits between two short waits: the level settles first, and the button gets two
    // frames to follow the last action before the state is read. An empty script just leaves a
    // blank line.
    auto s = run.Play(std::string("wait 2\n") + c.script + "\nwait 2");
    ASSERT_EQ(s["alpaca"]["carrying"], c.carrying);
    ASSERT_TRUE(s["block_butt"].is_object());
    EXPECT_TRUE(s["block_butt"]["shown"].get<bool>());
    EXPECT_EQ(s["block_butt"]["action"], c.action);
    EXPECT_EQ(s["block_butt"]["enabled"], c.enabled);
}

// The turns use kYard's sides: quad 1 faces the ground at z 1, quad 3 the stone at z -1, quad 0
// the empty side at x -1. Tests are named by index because the descriptions hold spaces and
// commas, which GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockButtonLook,
    ::testing::Values(
        ButtonCase{"facing a block to lift", "", false, "pick up", true},
        ButtonCase{"carrying, ground in front", "click BlockButt", true, "drop", true},
        ButtonCase{"carrying, turned to open ground", "click BlockButt\nwait 2\nquad 1", true, "drop", true},
        ButtonCase{"carrying, turned to a wall", "click BlockButt\nwait 2\nquad 3", true, "drop", false},
        ButtonCase{"carrying, turned to the void", "click BlockButt\nwait 2\nquad 0", true, "drop", false}),
    [](const ::testing::TestParamInfo<ButtonCase>& i) { return "case" + std::to_string(i.index); });

TEST(BlockButton, ARefusedDropShakesTheButtonWithASoundAndChangesNothing) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    // Lifts the block and turns to the stone, which makes the next press one that must be refused.
    auto before = run.Play("wait 2\nclick BlockButt\nwait 2\nquad 3\nwait 2");
    ASSERT_TRUE(before["alpaca"]["carrying"].get<bool>());
    ASSERT_FALSE(before["block_butt"]["enabled"].get<bool>());
    engine::GameObject* button = run.engine().Find("BlockButt");
    ASSERT_NE(button, nullptr);
    auto* rt = button->GetComponent<engine::RectTransform>();
    // Read before the press, as the shake is measured against this position and must end on it.
    float rest = rt->anchoredPosition.x;
    float widest = 0;
    // Keeps the largest offset over all frames, since a single reading could fall where the shake
    // crosses its rest position.
    run.afterFrame = [&] { widest = std::max(widest, std::fabs(rt->anchoredPosition.x - rest)); };
    auto refused = run.Play("click BlockButt\nwait 3");
    EXPECT_TRUE(refused["alpaca"]["carrying"].get<bool>()) << "the block stays carried";
    EXPECT_EQ(refused["moves"], before["moves"]);
    EXPECT_EQ(refused["undo"], before["undo"]);
    EXPECT_TRUE(refused["block_butt"]["shaking"].get<bool>());
    EXPECT_GT(widest, 4.0f) << "the button moves visibly";
    engine::GameObject* sound = run.engine().Find("/Canvas/BlockButt/RefuseSound");
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->GetComponent<engine::AudioSource>()->isPlaying());
    // The hook refers to locals declared after run, which are destroyed before it, so it is
    // removed once the measuring is done.
    run.afterFrame = nullptr;
    auto later = run.Play("wait 40");
    EXPECT_FALSE(later["block_butt"]["shaking"].get<bool>());
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, rest) << "the shake ends where the button stood";
}

TEST(BlockButton, ADropThatGoesGivesNoRefusal) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    auto s = run.Play("wait 2\nclick BlockButt\nwait 2\nclick BlockButt\nwait 3");
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>());
    EXPECT_FALSE(s["block_butt"]["shaking"].get<bool>());
    // The sound object may not exist at all when nothing was refused. The first lookup guards the
    // second, so both a missing and a silent object pass.
    EXPECT_FALSE(run.engine().Find("/Canvas/BlockButt/RefuseSound") &&
                 run.engine().Find("/Canvas/BlockButt/RefuseSound")->GetComponent<engine::AudioSource>()->isPlaying());
}

}  // namespace
