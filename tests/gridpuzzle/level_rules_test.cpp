// The rules of the grid puzzle as a player meets them: boards played through scripts,
// judged on the state JSON.
#include <gtest/gtest.h>

#include "gridpuzzle/world_script.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;
using testing_support::State;

namespace {

// The alpaca starts at cell (0, 1, 0) on a grass block; each case adds blocks around it.
const char* kStart = "alpaca 0 1 0\nstart 0 0 0\n";

struct MoveCase {
    const char* what;
    const char* blocks;
    const char* script;
    std::vector<int> cell;
    int moves;
    bool dead;
};

class MoveRules : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveRules, EndsWhereTheRulesSay) {
    const MoveCase& c = GetParam();
    LevelRun run(std::string(kStart) + c.blocks);
    ASSERT_TRUE(run.ok());
    State s = run.Play(std::string("wait 2\n") + c.script + "wait 40\n");
    EXPECT_EQ(Cell(s), c.cell) << c.what;
    EXPECT_EQ(s["moves"].get<int>(), c.moves) << c.what;
    EXPECT_EQ(s["alpaca"]["dead"].get<bool>(), c.dead) << c.what;
}

// Direction 2 (bottom-right quadrant) is x + 1 and the alpaca already faces it;
// direction 1 (top-right) is z + 1 and needs a turn first.
INSTANTIATE_TEST_SUITE_P(
    Board, MoveRules,
    ::testing::Values(
        MoveCase{
            "first tap toward a new direction only turns", "grass 0 0 1\n", "quad 1\nwait 10\n", {0, 1, 0}, 0, false},
        MoveCase{"second tap the same way walks", "grass 0 0 1\n", "quad 1\nwait 10\nquad 1\n", {0, 1, 1}, 1, false},
        MoveCase{"walk onto level ground", "grass 1 0 0\n", "quad 2\n", {1, 1, 0}, 1, false},
        MoveCase{"climb one block with head room", "grass 1 0 0\ngrass 1 1 0\n", "quad 2\n", {1, 2, 0}, 1, false},
        MoveCase{"no climb under a block above the alpaca",
                 "grass 1 0 0\ngrass 1 1 0\ngrass 0 2 0\n",
                 "quad 2\n",
                 {0, 1, 0},
                 0,
                 false},
        MoveCase{
            "no climb of a two-high step", "grass 1 0 0\ngrass 1 1 0\ngrass 1 2 0\n", "quad 2\n", {0, 1, 0}, 0, false},
        MoveCase{"no climb onto a wall", "grass 1 0 0\nwall_stone 1 1 0\n", "quad 2\n", {0, 1, 0}, 0, false},
        MoveCase{"no walk onto a wall", "wall_stone 1 0 0\n", "quad 2\n", {0, 1, 0}, 0, false},
        MoveCase{"no step over a column without blocks", "grass 2 0 0\n", "quad 2\n", {0, 1, 0}, 0, false},
        MoveCase{"no drop onto a wall", "wall_tree 1 -1 0\n", "quad 2\n", {0, 1, 0}, 0, false},
        MoveCase{"a drop of one block is safe", "grass 1 -1 0\n", "quad 2\n", {1, 0, 0}, 1, false},
        MoveCase{"a drop of two blocks is safe", "grass 1 -2 0\n", "quad 2\n", {1, -1, 0}, 1, false},
        MoveCase{"a drop of three blocks kills", "grass 1 -3 0\n", "quad 2\n", {1, -2, 0}, 1, true},
        MoveCase{"magma kills", "magma 1 0 0\n", "quad 2\n", {1, 1, 0}, 1, true},
        MoveCase{"a movable block is ground", "interactable 1 0 0\n", "quad 2\n", {1, 1, 0}, 1, false}));

TEST(LevelDriver, DeathIgnoresPressesForHalfASecondThenRestarts) {
    LevelRun run(std::string(kStart) + "magma 1 0 0\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nquad 2\nwait 12\n");
    ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
    // Well inside the half second: the press is ignored and the level stays.
    s = run.Play("quad 0\nwait 10\n");
    EXPECT_TRUE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(s["scene"], "B5");
    // Later, a press restarts the level: the alpaca is back at the start, alive.
    s = run.Play("wait 30\nquad 0\nwait 10\n");
    EXPECT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s["moves"].get<int>(), 0);
}

TEST(LevelDriver, PickUpCarryAndPutDownThroughTheButton) {
    LevelRun run(std::string(kStart) + "grass 1 0 0\ngrass 2 0 0\ngrass 3 0 0\ninteractable 1 1 0\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nclick BlockButt\nwait 5\n");
    EXPECT_TRUE(s["alpaca"]["carrying"].get<bool>());
    ASSERT_FALSE(s["carried"].is_null());
    EXPECT_EQ(s["carried"]["name"], "interactable");
    EXPECT_EQ(s["moves"].get<int>(), 1);
    // The block left the map: its cell can be walked into now.
    s = run.Play("quad 2\nwait 20\nquad 2\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{2, 1, 0}));
    s = run.Play("click BlockButt\nwait 5\n");
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>());
    EXPECT_TRUE(s["carried"].is_null());
    EXPECT_EQ(s["moves"].get<int>(), 4);
    bool found = false;
    for (auto& b : s["blocks"])
        if (b["name"] == "interactable") {
            EXPECT_EQ(b["cell"].get<std::vector<int>>(), (std::vector<int>{3, 1, 0}));
            EXPECT_EQ(b["type"], "MOVEABLE");
            found = true;
        }
    EXPECT_TRUE(found);
    // Now it is a step up.
    s = run.Play("quad 2\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{3, 2, 0}));
}

TEST(LevelDriver, TheButtonHidesWhenNothingCanBeLifted) {
    LevelRun run(std::string(kStart) + "grass 1 0 0\ngrass 1 1 0\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nclick BlockButt\nwait 5\n");
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>());
    EXPECT_EQ(s["moves"].get<int>(), 0);
}

TEST(LevelDriver, PressOnTheButtonIsNotABoardTap) {
    // The button lies in the bottom half; a tap on it must not walk the alpaca.
    LevelRun run(std::string(kStart) + "grass 1 0 0\ninteractable 1 1 0\ngrass 0 0 -1\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nclick BlockButt\nwait 5\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s["alpaca"]["dir"].get<int>(), 2);
}

TEST(LevelDriver, LongPressInSchemeZeroPreviewsThenActs) {
    LevelRun run(std::string(kStart) + "grass 1 0 0\ngrass 2 0 0\ninteractable 1 1 0\n");
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\n");
    auto* ws = run.engine().FindWithTag("WORLD")->GetComponent<WorldScript>();
    ws->control_scheme = 0;
    // Held for 0.25 s the preview starts; 0.3 s later the block is lifted.
    State s = run.Play("down 810 480\nwait 20\n");
    EXPECT_TRUE(ws->get);
    EXPECT_FALSE(s["alpaca"]["carrying"].get<bool>());
    s = run.Play("wait 20\n");
    EXPECT_TRUE(s["alpaca"]["carrying"].get<bool>());
    // The release after the action does not walk.
    s = run.Play("up\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s["moves"].get<int>(), 1);
    // A quick tap still walks.
    s = run.Play("quad 2\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{1, 1, 0}));
}

TEST(LevelDriver, WinShowsTheCompleteScreenAndStoresProgress) {
    LevelRun run(std::string(kStart) + "grass 1 0 0\nwinblock 2 0 0\n", 5);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nquad 2\nwait 20\nquad 2\nwait 3\n");
    EXPECT_TRUE(s["won"].get<bool>());
    EXPECT_FALSE(s["complete_screen"]["active"].get<bool>()) << "not before 0.25 s";
    s = run.Play("wait 20\n");
    ASSERT_TRUE(s["complete_screen"]["active"].get<bool>());
    EXPECT_EQ(s["complete_screen"]["stars"], (std::vector<int>{2, 3, 2}));
    std::string current = s["complete_screen"]["current"];
    EXPECT_EQ(current.substr(0, 2), "2\n");
    EXPECT_EQ(s["complete_screen"]["best"].get<std::string>().substr(0, 4), "| 2\n");
    EXPECT_EQ(s["settings"]["ints"]["LevelPassed"], 5);
    EXPECT_EQ(s["settings"]["ints"]["Level5BestScore"], 6);
    EXPECT_EQ(s["settings"]["strings"]["lastLoadedScene"], "B5");
    // No press is taken after the win.
    s = run.Play("quad 0\nquad 0\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{2, 1, 0}));
    // The next-level button loads the next scene.
    s = run.Play("click NextLevelButton\nwait 5\n");
    EXPECT_EQ(s["scene"], "B6");
}

TEST(LevelDriver, BestResultsAreKeptAcrossPlaysAndOnlyRaised) {
    namespace fs = std::filesystem;
    std::string data = (fs::temp_directory_path() / "alpaca-bests").string();
    fs::remove_all(data);
    std::string board = std::string(kStart) + "grass 1 0 0\ngrass 2 0 0\nwinblock 3 0 0\ngrass -1 0 0\n";
    // Par of level 5 is 10: fourteen moves score 4, three moves score 6.
    std::string slow = "wait 2\n";
    slow += "quad 0\nwait 10\n";  // turn back
    for (int i = 0; i < 5; ++i) slow += "quad 0\nwait 20\nquad 2\nwait 10\nquad 2\nwait 20\nquad 0\nwait 10\n";
    slow += "quad 2\nwait 10\n";
    {
        LevelRun first(board, 5, data);
        ASSERT_TRUE(first.ok());
        first.engine().settings().SetInt("LevelPassed", 7);
        State s = first.Play("wait 2\nquad 2\nwait 20\nquad 2\nwait 20\nquad 2\nwait 60\n");
        ASSERT_TRUE(s["complete_screen"]["active"].get<bool>());
        EXPECT_EQ(s["settings"]["ints"]["Level5BestNumMovesMade"], 3);
        EXPECT_EQ(s["settings"]["ints"]["LevelPassed"], 7) << "progress is only raised";
    }
    {
        LevelRun second(board, 5, data);
        ASSERT_TRUE(second.ok());
        State s = second.Play(slow + "quad 2\nwait 20\nquad 2\nwait 20\nquad 2\nwait 60\n");
        ASSERT_TRUE(s["complete_screen"]["active"].get<bool>());
        EXPECT_EQ(s["moves"].get<int>(), 13);
        EXPECT_EQ(s["settings"]["ints"]["Level5BestNumMovesMade"], 3);
        EXPECT_EQ(s["settings"]["ints"]["Level5BestScore"], 6);
        EXPECT_EQ(s["complete_screen"]["stars"], (std::vector<int>{2, 2, 0})) << "this play's own rating";
        EXPECT_EQ(s["complete_screen"]["best"].get<std::string>().substr(0, 4), "| 3\n");
    }
    fs::remove_all(data);
}

}  // namespace

namespace {

TEST(LevelDriver, DeadZonePressesPerScheme) {
    // A press that slides from the dead zone into a quadrant acts on that quadrant.
    for (int scheme : {2, 1}) {
        LevelRun run(std::string(kStart) + "grass 1 0 0\n");
        ASSERT_TRUE(run.ok());
        run.Play("wait 2\n");
        run.engine().FindWithTag("WORLD")->GetComponent<WorldScript>()->control_scheme = scheme;
        State s = run.Play("down 540 960\nwait 3\nmove 810 480\nup\nwait 20\n");
        EXPECT_EQ(Cell(s), (std::vector<int>{1, 1, 0})) << "scheme " << scheme;
    }
    // A press that stays in the dead zone: scheme 2 ignores it, so the next tap walks on;
    // scheme 1 reads the dead zone at the release, so the next tap only turns back.
    const int expectedX[] = {1, 0};
    int i = 0;
    for (int scheme : {2, 1}) {
        LevelRun run(std::string(kStart) + "grass 1 0 0\n");
        ASSERT_TRUE(run.ok());
        run.Play("wait 2\n");
        run.engine().FindWithTag("WORLD")->GetComponent<WorldScript>()->control_scheme = scheme;
        State s = run.Play("down 540 960\nwait 3\nup\nwait 20\nquad 2\nwait 20\n");
        EXPECT_EQ(Cell(s)[0], expectedX[i++]) << "scheme " << scheme;
    }
}

}  // namespace

namespace {

// A fall of three onto the star is a death, not a win: the level stays, nothing is rated or
// passed, and a press later restarts it. A fall of two onto the star wins as always.
TEST(LevelDriver, FallOfThreeOntoTheStarKillsAndDoesNotWin) {
    struct Case {
        const char* column;  // blocks under the start, the alpaca one above the top
        bool dies;
    };
    const Case cases[] = {{"grass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\nstart 0 3 0\nalpaca 0 4 0\n", true},
                          {"grass 0 0 0\ngrass 0 1 0\nstart 0 2 0\nalpaca 0 3 0\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        LevelRun run(std::string(c.column) + "winblock 1 0 0\n");
        ASSERT_TRUE(run.ok());
        State s = run.Play("wait 2\nquad 2\nwait 90\n");
        EXPECT_EQ(Cell(s), (std::vector<int>{1, 1, 0}));
        EXPECT_EQ(s["alpaca"]["dead"].get<bool>(), c.dies);
        EXPECT_EQ(s["won"].get<bool>(), !c.dies);
        EXPECT_EQ(s["complete_screen"]["active"].get<bool>(), !c.dies);
        EXPECT_EQ(s["settings"]["ints"].value("LevelPassed", 0), c.dies ? 0 : 5);
        if (!c.dies) continue;
        s = run.Play("quad 0\nwait 10\n");
        EXPECT_FALSE(s["alpaca"]["dead"].get<bool>()) << "restarted";
        EXPECT_EQ(Cell(s), (std::vector<int>{0, 4, 0}));
    }
}

}  // namespace
