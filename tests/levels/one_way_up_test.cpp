// B24 "One Way Up" is built so that its obvious wrong plans fail in plain sight: the tower
// begun before every crate is up closes the only stair, and the rock and the field below it
// are too deep to jump to without a crate to land on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gridpuzzle/hint_search.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;
using testing_support::State;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Source(const std::string& rel) { return ReadFile(std::string(ALPACA_SOURCE_DIR) + "/" + rel); }

// The hint is answered within the frame that asks, so "no way leads on" can be read at once.
struct OneWayUp : ::testing::Test {
    void SetUp() override { gridpuzzle::HintService::SetWaitForAnswers(true); }
    void TearDown() override { gridpuzzle::HintService::SetWaitForAnswers(false); }
};

TEST_F(OneWayUp, WrongPlansFailWhereThePlayerCanSeeWhy) {
    struct Case {
        const char* what;
        const char* before;  // a script that leaves the level still winnable ("" for the start)
        const char* wrong;   // the wrong move
        bool dies;           // the move kills; otherwise it leaves no way to the star
        std::vector<int> cell;
    };
    const Case cases[] = {
        {"the first crate up laid on the top step",
         "tests/data/scripts/b24_first_crate_up.script",
         "quad 3\nwait 8\nclick BlockButt\nwait 12\n",
         false,
         {4, 4, 8}},
        {"a jump from the top onto the bare rock", "", "quad 2\nwait 20\nquad 2\nwait 20\n", true, {7, 1, 8}},
        {"a jump from the rock with no crate below",
         "tests/data/scripts/b24_on_the_rock.script",
         "quad 3\nwait 20\n",
         true,
         {7, -2, 6}},
    };
    const std::string board = Source("content/boards/B24.board");
    ASSERT_FALSE(board.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelRun run(board, 24);
        ASSERT_TRUE(run.ok());
        State s = run.Play(*c.before ? Source(c.before) : std::string("wait 5\n"));
        if (!c.dies) {
            // Only the wrong move may close the way: before it the star is still within the par.
            s = run.Play("key H tap\n");
            ASSERT_TRUE(s["hint"].is_object());
            ASSERT_TRUE(s["hint"]["action"].is_string()) << "the way was already lost before the wrong move";
            EXPECT_LE(s["moves"].get<int>() + s["hint"]["moves_left"].get<int>(), 114);
        }
        s = run.Play(c.wrong);
        EXPECT_EQ(Cell(s), c.cell);
        EXPECT_EQ(s["alpaca"]["dead"].get<bool>(), c.dies);
        if (c.dies) continue;
        s = run.Play("key H tap\n");
        ASSERT_TRUE(s["hint"].is_object());
        EXPECT_TRUE(s["hint"]["action"].is_null()) << "a way to the star is still open";
    }
}

}  // namespace
