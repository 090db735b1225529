// Playing the tap mode with the keys and a game controller.
#include <gtest/gtest.h>

#include "gridpuzzle/hint_search.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;
using testing_support::State;

namespace {

// Ground on all four sides of the start, a block to lift two cells down to the upper left.
const char* kCross =
    "alpaca 0 1 0\nstart 0 0 0\n"
    "grass -1 0 0\ngrass 1 0 0\ngrass 0 0 1\ngrass 0 0 -1\n"
    "grass -2 0 0\ninteractable -2 1 0\n";

// One row runs on its own fresh board. The cell is where the alpaca stands after its one counted
// move, whether that took one press or two.
struct DirectionCase {
    const char* press;  // one press of the key or button, as a script line
    int dir;            // the way it turns: the screen's direction index
    std::vector<int> cell;
};

class DirectionInputs : public ::testing::TestWithParam<DirectionCase> {};

// With "key Up tap" the first press sets dir to 1 and leaves the alpaca at (0, 1, 0); the second
// walks it to (0, 1, 1) as move 1.
TEST_P(DirectionInputs, TurnFirstThenWalkTheWayTheScreenShows) {
    const DirectionCase& c = GetParam();
    LevelRun run(kCross);
    ASSERT_TRUE(run.ok());
    State s = run.Play(std::string("wait 2\n") + c.press + "\nwait 20\n");
    EXPECT_EQ(s["alpaca"]["dir"].get<int>(), c.dir) << c.press;
    // The alpaca starts facing 2, so a press to the right walks at once and a second one would
    // walk again.
    if (c.dir != 2) {
        // Like a tap toward a new way: the first press only turns.
        EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0})) << c.press;
        EXPECT_EQ(s["moves"].get<int>(), 0) << c.press;
        // Play carries on from where the last script ended, so this press meets an alpaca that has
        // already turned.
        s = run.Play(std::string(c.press) + "\nwait 20\n");
    }
    EXPECT_EQ(Cell(s), c.cell) << c.press;
    // One move on both paths, since a turn is not counted.
    EXPECT_EQ(s["moves"].get<int>(), 1) << c.press;
}

// Index 0 is x - 1, 1 is z + 1, 2 is x + 1 and 3 is z - 1.
INSTANTIATE_TEST_SUITE_P(
    Cross, DirectionInputs,
    ::testing::Values(DirectionCase{"key Up tap", 1, {0, 1, 1}}, DirectionCase{"key W tap", 1, {0, 1, 1}},
                      DirectionCase{"key Right tap", 2, {1, 1, 0}}, DirectionCase{"key D tap", 2, {1, 1, 0}},
                      DirectionCase{"key Down tap", 3, {0, 1, -1}}, DirectionCase{"key S tap", 3, {0, 1, -1}},
                      DirectionCase{"key Left tap", 0, {-1, 1, 0}}, DirectionCase{"key A tap", 0, {-1, 1, 0}},
                      DirectionCase{"pad dpup tap", 1, {0, 1, 1}}, DirectionCase{"pad dpright tap", 2, {1, 1, 0}},
                      DirectionCase{"pad dpdown tap", 3, {0, 1, -1}}, DirectionCase{"pad dpleft tap", 0, {-1, 1, 0}}));

struct LiftCase {
    const char* press;
};

class LiftInputs : public ::testing::TestWithParam<LiftCase> {};

// The same button lifts with empty hands and puts down when carrying, so each input is tried in
// both roles.
TEST_P(LiftInputs, PressThePickUpButton) {
    LevelRun run(kCross);
    ASSERT_TRUE(run.ok());
    std::string press = GetParam().press;
    // Nothing to lift in front: the press does nothing.
    State s = run.Play("wait 2\n" + press + "\nwait 5\n");
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>()) << press;
    EXPECT_EQ(s["moves"].get<int>(), 0) << press;
    // The first Left turns and the second walks to (-1, 1, 0), which puts the block at (-2, 1, 0)
    // right in front.
    s = run.Play("key Left tap\nwait 5\nkey Left tap\nwait 20\n" + press + "\nwait 10\n");
    EXPECT_TRUE(s["alpaca"]["carrying"].get<bool>()) << press;
    // The walk and the lift count one each.
    EXPECT_EQ(s["moves"].get<int>(), 2) << press;
    // Right only turns here, so the block goes toward the free cell above the start, and the drop
    // is move 3.
    s = run.Play("key Right tap\nwait 5\n" + press + "\nwait 10\n");
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>()) << press;
    EXPECT_EQ(s["moves"].get<int>(), 3) << press;
}

INSTANTIATE_TEST_SUITE_P(Cross, LiftInputs,
                         ::testing::Values(LiftCase{"key Space tap"}, LiftCase{"key Return tap"},
                                           LiftCase{"pad a tap"}));

// The runner answers a hint within the frame that asks, as `alpaca run` does.
struct ControllerPlay : ::testing::Test {
    void SetUp() override { gridpuzzle::HintService::SetWaitForAnswers(true); }
    // The setting is static and outlives the fixture, so it is put back for the tests that follow.
    void TearDown() override { gridpuzzle::HintService::SetWaitForAnswers(false); }
};

TEST_F(ControllerPlay, UndoHintAndHomeOnTheirButtons) {
    LevelRun run(kCross);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\npad dpright tap\nwait 20\n");
    // Fatal on failure: without this step the alpaca would already be at the start, and the undo
    // check below would prove nothing.
    ASSERT_EQ(Cell(s), (std::vector<int>{1, 1, 0}));
    s = run.Play("pad b tap\nwait 2\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    // Undo takes the move back off the count instead of adding one.
    EXPECT_EQ(s["moves"].get<int>(), 0);
    s = run.Play("pad y tap\nwait 2\n");
    EXPECT_FALSE(s["hint"].is_null()) << "a board without a star has no way on, and says so";
    EXPECT_TRUE(s["hint"]["action"].is_null());
    s = run.Play("pad start tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B0 - Menu");
}

TEST(KeyPlay, EscapeGoesHomeInPlayAndFromTheLevelCompleteScreen) {
    for (const char* before : {"", "key Right tap\nwait 20\nkey Right tap\nwait 60\n"}) {
        // A new run for each pass, because Escape leaves the level for the menu.
        LevelRun run("alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\nwinblock 2 0 0\n");
        ASSERT_TRUE(run.ok());
        State s = run.Play(std::string("wait 2\n") + before);
        // True for a non-empty script: its two steps right end on the winblock at x 2.
        EXPECT_EQ(s["won"].get<bool>(), *before != 0);
        s = run.Play("key Escape tap\nwait 5\n");
        EXPECT_EQ(s["scene"], "B0 - Menu");
    }
}

TEST(KeyPlay, KeysAfterADeathUndoOrTryAgain) {
    LevelRun run("alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nkey Right tap\nwait 40\n");
    ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
    s = run.Play("key Z tap\nwait 2\n");
    EXPECT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    // A single tap is enough because the alpaca still faces right after the undo.
    s = run.Play("key Right tap\nwait 40\n");
    ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
    s = run.Play("key Return tap\nwait 10\n");
    EXPECT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(s["undo"].get<int>(), 0) << "tried again from the start";
}

}  // namespace
