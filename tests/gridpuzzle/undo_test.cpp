// Taking back moves in the tap mode, judged on the state JSON of scripted plays.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;
using testing_support::State;

namespace {

// What a play position is made of: undo must bring back exactly this.
State Position(const State& s) {
    State p;
    p["cell"] = s["alpaca"]["cell"];
    p["dir"] = s["alpaca"]["dir"];
    p["dead"] = s["alpaca"]["dead"];
    p["carrying"] = s["alpaca"]["carrying"];
    p["walking"] = s["alpaca"]["walking"];
    p["falling"] = s["alpaca"]["falling"];
    p["moves"] = s["moves"];
    p["blocks"] = s["blocks"];
    p["carried"] = s["carried"];
    return p;
}

// The alpaca on (0, 1, 0) with ground on every side, a block to lift in front (x + 1), magma
// two cells to the upper right, a pit of three to the lower left and a step down at x - 1.
const char* kYard =
    "alpaca 0 1 0\n"
    "start 0 0 0\n"
    "grass 1 0 0\ninteractable 1 1 0\n"
    "grass 2 0 0\n"
    "grass 0 0 1\nmagma 0 0 2\n"
    "grass 0 -3 -1\n"
    "grass -1 -1 0\n"
    "grass 1 0 1\ngrass 2 0 1\nwinblock 5 0 5\n";

struct UndoCase {
    const char* what;
    const char* before;  // played first
    const char* action;  // the one counted action (with its turns) that undo takes back
};

class UndoTakesBack : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoTakesBack, TheLastCountedActionAndTheTurnsSince) {
    const UndoCase& c = GetParam();
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State before = run.Play(std::string("wait 2\n") + c.before + "wait 30\n");
    State after = run.Play(std::string(c.action) + "wait 40\n");
    ASSERT_NE(Position(after), Position(before)) << c.what << ": the action changed nothing";
    EXPECT_EQ(after["undo"].get<int>(), before["undo"].get<int>() + 1) << c.what;
    State undone = run.Play("key Z tap\nwait 2\n");
    EXPECT_EQ(Position(undone), Position(before)) << c.what;
    EXPECT_EQ(undone["undo"], before["undo"]) << c.what;
    EXPECT_EQ(undone["scene"], "B5") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Yard, UndoTakesBack,
    ::testing::Values(UndoCase{"a step", "quad 1\nwait 10\n", "quad 1\n"},
                      UndoCase{"a step and a turn after it", "quad 1\nwait 10\n", "quad 1\nwait 20\nquad 2\n"},
                      UndoCase{"a climb onto the block", "", "quad 2\n"},
                      UndoCase{"a drop of one", "quad 0\nwait 10\n", "quad 0\n"},
                      UndoCase{"a pick-up", "", "click BlockButt\n"},
                      UndoCase{"a put-down", "click BlockButt\nwait 10\nquad 1\nwait 10\n", "click BlockButt\n"},
                      UndoCase{"a put-down onto magma", "click BlockButt\nwait 10\nquad 1\nwait 10\nquad 1\nwait 20\n",
                               "click BlockButt\n"},
                      UndoCase{"a death in magma", "quad 1\nwait 10\nquad 1\nwait 20\n", "quad 1\n"},
                      UndoCase{"a death by a fall of three", "quad 3\nwait 10\n", "quad 3\n"},
                      UndoCase{"a second action after a first", "quad 2\nwait 20\nquad 1\nwait 10\n", "quad 1\n"}));

TEST(Undo, DuringAWalkOrAFallEndsItAtOnceWhereTheActionBegan) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State start = run.Play("wait 2\nquad 0\nwait 8\n");  // turned; turns before an action stay
    State mid = run.Play("quad 0\n");                    // the drop has only begun
    ASSERT_TRUE(mid["alpaca"]["falling"].get<bool>() || mid["alpaca"]["walking"].get<bool>());
    State s = run.Play("key Backspace tap\n");
    EXPECT_FALSE(s["alpaca"]["falling"].get<bool>());
    EXPECT_FALSE(s["alpaca"]["walking"].get<bool>());
    EXPECT_EQ(Cell(s), Cell(start));
    // and it stays there: nothing of the fall goes on afterwards
    s = run.Play("wait 40\n");
    EXPECT_EQ(Position(s), Position(start)) << "after the fall would have ended";
}

TEST(Undo, AfterADeathTheDeathPictureOffersItAndItRevives) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State before = run.Play("wait 2\nquad 1\nwait 10\nquad 1\nwait 30\n");
    State dead = run.Play("quad 1\nwait 60\n");
    ASSERT_TRUE(dead["alpaca"]["dead"].get<bool>());
    auto* undo = run.engine().Find("DeathUndo");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->activeInHierarchy());
    State s = run.Play("click DeathUndo\nwait 5\n");
    EXPECT_EQ(Position(s), Position(before));
    EXPECT_FALSE(undo->activeInHierarchy()) << "the offer goes with the death picture";
    // The level goes on: the taps walk again.
    s = run.Play("quad 2\nwait 10\nquad 2\nwait 30\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{1, 1, 1}));
}

TEST(Undo, TapToTryAgainStillRestartsAndARestartEmptiesTheHistory) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nquad 1\nwait 10\nquad 1\nwait 20\nquad 1\nwait 60\n");
    ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
    s = run.Play("quad 3\nwait 10\n");  // away from the undo button
    EXPECT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s["undo"].get<int>(), 0);
    s = run.Play("key Z tap\nwait 2\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s["moves"].get<int>(), 0);
}

TEST(Undo, RepeatedBackToTheStartThenNothingMore) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State start = run.Play("wait 2\n");
    run.Play(
        "click BlockButt\nwait 10\nquad 1\nwait 10\nquad 1\nwait 20\nclick BlockButt\nwait 10\nquad 3\nwait 10\n"
        "quad 3\nwait 30\n");
    State played = run.state();
    ASSERT_EQ(played["undo"].get<int>(), 4);
    ASSERT_EQ(played["moves"].get<int>(), 4);
    State s;
    for (int i = 0; i < 4; ++i) s = run.Play("click Undo Butt\nwait 2\n");
    EXPECT_EQ(Position(s), Position(start));
    EXPECT_EQ(s["undo"].get<int>(), 0);
    s = run.Play("key Z tap\nwait 2\nclick Undo Butt\nwait 2\n");
    EXPECT_EQ(Position(s), Position(start)) << "an empty history changes nothing";
}

TEST(Undo, HeldDownItRepeats) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    State start = run.Play("wait 2\nquad 1\nwait 10\n");
    run.Play(
        "quad 1\nwait 20\nquad 2\nwait 10\nquad 2\nwait 20\nquad 3\nwait 10\nquad 3\nwait 20\n"
        "quad 0\nwait 10\nquad 0\nwait 20\n");
    ASSERT_EQ(run.state()["undo"].get<int>(), 4);
    // One undo at the press; the repeats start later.
    State s = run.Play("key Z down\nwait 5\n");
    EXPECT_EQ(s["undo"].get<int>(), 3);
    s = run.Play("wait 60\nkey Z up\n");
    EXPECT_EQ(s["undo"].get<int>(), 0);
    EXPECT_EQ(Position(s), Position(start));
}

TEST(Undo, HoldingTheButtonRepeatsToo) {
    LevelRun run(kYard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nquad 2\nwait 20\nquad 2\nwait 20\nquad 0\nwait 10\nquad 0\nwait 20\nquad 0\nwait 20\n");
    ASSERT_EQ(run.state()["undo"].get<int>(), 4);
    auto* b = run.engine().Find("Undo Butt");
    ASSERT_NE(b, nullptr);
    auto c = b->GetComponent<engine::RectTransform>()->screenRect().center();
    std::ostringstream press;
    press << "down " << c.x << " " << c.y << "\nwait 10\n";
    State s = run.Play(press.str());
    EXPECT_EQ(s["undo"].get<int>(), 3) << "one at the press, none yet from holding";
    s = run.Play("wait 50\nup\n");
    EXPECT_EQ(s["undo"].get<int>(), 0);
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
}

// Taking an action back and making it again by hand ends where the straight play ends.
struct RedoCase {
    const char* what;
    const char* prefix;
    const char* action;
};

class UndoThenRedo : public ::testing::TestWithParam<RedoCase> {};

TEST_P(UndoThenRedo, ReachesTheStateOfAStraightPlay) {
    const RedoCase& c = GetParam();
    // One game at a time: the engine of a run is the current one while it lives.
    State a, b;
    {
        LevelRun straight(kYard);
        ASSERT_TRUE(straight.ok());
        a = straight.Play(std::string("wait 2\n") + c.prefix + c.action + "wait 40\n");
    }
    LevelRun again(kYard);
    ASSERT_TRUE(again.ok());
    b = again.Play(std::string("wait 2\n") + c.prefix + c.action + "wait 40\nkey Z tap\nwait 5\n" + c.action +
                   "wait 40\n");
    EXPECT_EQ(Position(b), Position(a)) << c.what;
    EXPECT_EQ(b["undo"], a["undo"]) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Yard, UndoThenRedo,
    ::testing::Values(RedoCase{"a climb", "", "quad 2\n"}, RedoCase{"a pick-up", "", "click BlockButt\n"},
                      RedoCase{"a put-down", "click BlockButt\nwait 10\nquad 3\nwait 10\n", "click BlockButt\n"},
                      RedoCase{"a walk with the block", "click BlockButt\nwait 10\nquad 1\nwait 10\n", "quad 1\n"},
                      RedoCase{"a drop", "quad 0\nwait 10\n", "quad 0\n"},
                      RedoCase{"a death", "quad 3\nwait 10\n", "quad 3\n"}));

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Undo, TheRatingCountsTheMovesOfTheLineThatWins) {
    // Level 3's recorded solution, each action taken back and made again, wins as the line does.
    const std::string dir = std::string(ALPACA_SOURCE_DIR) + "/content/";
    std::string board = ReadFile(dir + "boards/B3.board");
    std::string solution = ReadFile(dir + "solutions/B3.script");
    ASSERT_FALSE(board.empty());
    ASSERT_FALSE(solution.empty());
    // After each counted action of the line: take it back, then make it again by hand.
    std::istringstream lines(solution);
    // (Not the winning one: the level complete screen takes the taps after it.)
    std::string line, last, script;
    size_t lastRedo = std::string::npos;
    int redone = 0;
    while (std::getline(lines, line)) {
        script += line + "\n";
        bool walked = line == "wait 20" && last.rfind("quad", 0) == 0;
        bool lifted = line == "wait 10" && last == "click BlockButt";
        if (walked || lifted) {
            lastRedo = script.size();
            script += "key Z tap\nwait 2\n" + last + "\n" + line + "\n";
            ++redone;
        }
        last = line;
    }
    ASSERT_NE(lastRedo, std::string::npos);
    script.erase(lastRedo);
    ASSERT_GT(redone, 3);
    State a;
    {
        LevelRun straight(board, 3);
        ASSERT_TRUE(straight.ok());
        a = straight.Play(solution + "wait 60\n");
    }
    LevelRun winding(board, 3);
    ASSERT_TRUE(winding.ok());
    State b = winding.Play(script + "wait 60\n");
    ASSERT_TRUE(a["won"].get<bool>());
    ASSERT_TRUE(b["won"].get<bool>());
    EXPECT_EQ(b["moves"], a["moves"]);
    EXPECT_EQ(b["complete_screen"]["stars"], a["complete_screen"]["stars"]);
    EXPECT_EQ(b["settings"]["ints"]["Level3BestNumMovesMade"], a["moves"]);
    // A won level cannot be taken back.
    State c = winding.Play("key Z tap\nwait 5\n");
    EXPECT_TRUE(c["complete_screen"]["active"].get<bool>());
    EXPECT_EQ(c["moves"], b["moves"]);
    EXPECT_EQ(Cell(c), Cell(b));
}

}  // namespace
