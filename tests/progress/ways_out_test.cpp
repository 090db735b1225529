// Leaving a level: before the first move and after a win nothing is at stake, so every way
// out acts at once; the complete panel keeps home, restart and level select pressable.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "progress/flow_run.h"
#include "support/level_fixture.h"

namespace {

using flowtest::GameRun;
using flowtest::Progress;

struct OutCase {
    const char* what;
    const char* script;
    const char* scene;  // where it leads
};

std::ostream& operator<<(std::ostream& o, const OutCase& c) { return o << c.what; }

class BeforeTheFirstMove : public ::testing::TestWithParam<OutCase> {};

TEST_P(BeforeTheFirstMove, LeavesWithoutAsking) {
    const OutCase& c = GetParam();
    GameRun run("B3", Progress(4, "B3"));
    ASSERT_TRUE(run.ok());
    auto start = run.Play("wait 2");
    ASSERT_EQ(start["moves"], 0);
    auto state = run.Play(c.script);
    EXPECT_EQ(state["scene"], c.scene);
    if (engine::GameObject* panel = run.Find("/Canvas/Navigation/ConfirmPanel")) {
        EXPECT_FALSE(panel->activeInHierarchy()) << "nothing to lose, nothing to ask";
    }
}

// A restart is told apart from staying put by the level's own reload: the scene is the same,
// so the test only asks that no question stays on screen.
INSTANTIATE_TEST_SUITE_P(
    Table, BeforeTheFirstMove,
    ::testing::Values(OutCase{"home", "click Home Butt\nwait 2", "B0 - Menu"},
                      OutCase{"escape", "key Escape tap\nwait 2", "B0 - Menu"},
                      OutCase{"level select", "click Levels Butt\nwait 3", "Level Select Menu Mobile"},
                      OutCase{"restart", "click Reset Butt\nwait 2", "B3"}, OutCase{"R", "key R tap\nwait 2", "B3"}));

// Two steps right reach the star.
const char* kShortWalk = "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\nwinblock 2 0 0\n";

class FromTheCompletePanel : public ::testing::TestWithParam<OutCase> {};

TEST_P(FromTheCompletePanel, EveryWayOutWorksAtOnce) {
    const OutCase& c = GetParam();
    testing_support::LevelRun run(kShortWalk);
    ASSERT_TRUE(run.ok());
    auto won = run.Play("wait 2\nquad 2\nwait 20\nquad 2\nwait 40");
    ASSERT_TRUE(won["won"].get<bool>());
    engine::GameObject* panel = run.engine().Find("/Canvas/LevelComplete");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->activeInHierarchy());
    // The buttons are drawn over the panel's dimming, so they are neither dimmed nor covered.
    engine::GameObject* nav = run.engine().Find("/Canvas/Navigation");
    ASSERT_NE(nav, nullptr);
    EXPECT_GT(nav->transform()->GetSiblingIndex(), panel->transform()->GetSiblingIndex());
    for (const char* name : {"Home Butt", "Reset Butt", "Levels Butt"}) {
        engine::GameObject* b = run.engine().Find(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->activeInHierarchy()) << name;
        EXPECT_EQ(b->transform()->parent(), nav->transform()) << name;
    }
    auto state = run.Play(c.script);
    EXPECT_EQ(state["scene"], c.scene);
}

INSTANTIATE_TEST_SUITE_P(Table, FromTheCompletePanel,
                         ::testing::Values(OutCase{"home", "click Home Butt\nwait 2", "B0 - Menu"},
                                           OutCase{"escape", "key Escape tap\nwait 2", "B0 - Menu"},
                                           OutCase{"level select", "click Levels Butt\nwait 3",
                                                   "Level Select Menu Mobile"}));

// Restart from the complete panel (its button or R) plays the level again at once, from the
// start: no question, no panel, no moves.
TEST(WaysOut, RestartFromTheCompletePanelPlaysAgainAtOnce) {
    for (const char* how : {"click Reset Butt\nwait 3", "key R tap\nwait 3"}) {
        SCOPED_TRACE(how);
        testing_support::LevelRun run(kShortWalk);
        ASSERT_TRUE(run.ok());
        auto start = run.Play("wait 2");
        auto won = run.Play("quad 2\nwait 20\nquad 2\nwait 40");
        ASSERT_TRUE(won["won"].get<bool>());
        ASSERT_TRUE(won["complete_screen"]["active"].get<bool>());
        auto again = run.Play(how);
        EXPECT_EQ(again["scene"], start["scene"]);
        EXPECT_FALSE(again["won"].get<bool>());
        EXPECT_EQ(again["moves"], 0);
        EXPECT_EQ(again["alpaca"]["cell"], start["alpaca"]["cell"]);
        EXPECT_FALSE(again["complete_screen"]["active"].get<bool>());
        if (engine::GameObject* panel = run.engine().Find("/Canvas/Navigation/ConfirmPanel")) {
            EXPECT_FALSE(panel->activeInHierarchy()) << "nothing to lose, nothing to ask";
        }
    }
}

// The levels played by keys and the Character Lab have no tap-mode keys of their own: Escape
// still leads home, as their home and back buttons do.
TEST(WaysOut, EscapeLeavesTheKeyModeLevelsAndTheCharacterLab) {
    const char* direct = R"({"ints": {"LevelPassed": 4}, "strings": {"PlayMode": "direct"}})";
    for (const char* scene : {"B3", "Character Lab"}) {
        SCOPED_TRACE(scene);
        GameRun run(scene, direct);
        ASSERT_TRUE(run.ok());
        auto before = run.Play("wait 10");
        ASSERT_EQ(before["scene"], scene);
        if (std::string(scene) == "B3") {
            ASSERT_EQ(before["mode"], "direct");
        }
        auto after = run.Play("key Escape tap\nwait 3");
        EXPECT_EQ(after["scene"], "B0 - Menu");
    }
}

struct EscapeCase {
    const char* from;
    const char* to;  // where Escape leads
};

std::ostream& operator<<(std::ostream& o, const EscapeCase& c) { return o << c.from; }

class EscapeFrom : public ::testing::TestWithParam<EscapeCase> {};

// The level selects go back to the level they were opened from; the intro skips to the first
// level; the main menu stays where it is.
TEST_P(EscapeFrom, LeadsOut) {
    const EscapeCase& c = GetParam();
    GameRun run("B3", Progress(4, "B3"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    run.LoadNow(c.from);
    run.Play("wait 2");
    ASSERT_EQ(run.scene(), c.from);
    auto state = run.Play("key Escape tap\nwait 3");
    EXPECT_EQ(state["scene"], c.to);
}

INSTANTIATE_TEST_SUITE_P(Table, EscapeFrom,
                         ::testing::Values(EscapeCase{"Level Select Menu Mobile", "B3"},
                                           EscapeCase{"Level Select Menu", "B3"}, EscapeCase{"B0.5 - Intro", "B1"},
                                           EscapeCase{"Tile Lab", "B0 - Menu"}, EscapeCase{"End Credits", "B0 - Menu"},
                                           EscapeCase{"B0 - Menu", "B0 - Menu"}));

}  // namespace
