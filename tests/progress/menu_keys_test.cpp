// Menus and level selects walked with the keys and a game controller.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "progress/flow_run.h"
#include "progress/focus_navigator.h"

using flowtest::GameRun;
using flowtest::Progress;
using flowtest::State;

namespace {

// Gives the name of the object that holds the focus ring. The result is "" both when no navigator
// is found and when it has nothing focused, so a test expecting "" accepts either.
std::string Focused(GameRun& run) {
    auto* nav = run.engine().FindObjectOfType<FocusNavigator>();
    if (!nav || !nav->focused()) return "";
    return nav->focused()->gameObject()->name();
}

TEST(MenuKeys, TheButtonLevelSelectWalksByArrowsAndReturnOpensTheLevel) {
    GameRun run("Level Select Menu", Progress(8, "B3"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 3\n");
    // This check makes the next one meaningful: the first Right only brings the ring up on
    // B1Button, it does not step on from there.
    EXPECT_EQ(Focused(run), "") << "no ring before the first move";
    run.Play("key Right tap\n");
    EXPECT_EQ(Focused(run), "B1Button");
    // D acts as a second Right here: the arrow goes from B1 to B2, then D from B2 to B3.
    run.Play("key Right tap\nkey D tap\n");
    EXPECT_EQ(Focused(run), "B3Button");
    run.Play("key Down tap\n");
    EXPECT_EQ(Focused(run), "B8Button") << "the grid has five to a row";
    // Up undoes the row step, 8 - 5 = 3, and Left then goes from 3 to 2.
    run.Play("key Up tap\nkey Left tap\n");
    EXPECT_EQ(Focused(run), "B2Button");
    // Return opens the focused level. B2 differs from the B3 handed to Progress, so the scene
    // reached shows that the ring decided it.
    State s = run.Play("key Return tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B2");
}

TEST(MenuKeys, TheMapLevelSelectByController) {
    GameRun run("Level Select Menu Mobile", Progress(8, "B3"));
    ASSERT_TRUE(run.ok());
    // As with the arrows, the first press only places the ring, this time on the play button; the
    // next one moves it to the arrow.
    run.Play("wait 3\npad dpright tap\n");
    EXPECT_EQ(Focused(run), "PlayLevelButton");
    run.Play("pad dpright tap\n");
    EXPECT_EQ(Focused(run), "NextLevelArrow");
    // Pressing the focused arrow moves the choice from level 3 to 4. The ring stays on the arrow,
    // so it has to go left again before A can play the level.
    run.Play("pad a tap\nwait 2\npad dpleft tap\n");
    EXPECT_EQ(Focused(run), "PlayLevelButton");
    State s = run.Play("pad a tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B4") << "one level on from the third";
}

TEST(MenuKeys, ControllerBackPressesTheBackButton) {
    GameRun run("Level Select Menu", Progress(3, "B3"));
    ASSERT_TRUE(run.ok());
    run.SetRecord("B3");
    // No direction is pressed before B, so going back must work without the ring having been
    // placed on a button.
    State s = run.Play("wait 3\npad b tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B3") << "back to the level the select was opened from";
}

TEST(MenuKeys, TheMainMenuLeavesTheKeysToItsOwnSelectorAndTakesTheController) {
    GameRun run("B0 - Menu", Progress(0));
    ASSERT_TRUE(run.ok());
    run.Play("wait 3\nkey Right tap\n");
    // With the ring still absent after a key, the focus found after the next step can only come
    // from the controller.
    EXPECT_EQ(Focused(run), "") << "the keys move the menu's own marker only";
    run.Play("pad dpdown tap\n");
    EXPECT_EQ(Focused(run), "StartButton");
    State s = run.Play("pad a tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B0.5 - Intro");
}

TEST(MenuKeys, TheLevelCompleteScreenGoesOnWithReturn) {
    GameRun run("B1", Progress(0));
    ASSERT_TRUE(run.ok());
    std::ifstream f(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B1.script");
    std::stringstream solution;
    solution << f.rdbuf();
    // The wait is appended straight after the file's text, so the solution has to end with a line
    // break. If the file can't be read, just the wait is played and the win check below stops the
    // test.
    State s = run.Play(solution.str() + "wait 60\n");
    ASSERT_TRUE(s["won"].get<bool>());
    // Nothing is focused on the complete screen, so the Return that follows goes on to B2 without
    // a ring to press.
    EXPECT_EQ(Focused(run), "");
    s = run.Play("key Return tap\nwait 5\n");
    EXPECT_EQ(s["scene"], "B2");
}

TEST(MenuKeys, InPlayTheRingStaysAwayFromTheLevelButtons) {
    GameRun run("B1", Progress(0));
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 3\nkey Down tap\nwait 20\n");
    EXPECT_EQ(Focused(run), "");
    EXPECT_EQ(s["alpaca"]["dir"], 3) << "the arrow turned the alpaca instead";
}

TEST(LevelSelectHintMark, ShowsBesideTheStarsOfALevelWonWithAHint) {
    for (int used : {1, 0}) {
        // Both rounds start from the same progress apart from Level3HintUsed, so a difference in
        // the mark comes from that value alone.
        GameRun run("Level Select Menu Mobile",
                    Progress(3, "B3", ", \"Level3BestScore\": 6, \"Level3HintUsed\": " + std::to_string(used)));
        ASSERT_TRUE(run.ok());
        run.Play("wait 3\n");
        engine::GameObject* stars = run.Find("/Canvas/Stars");
        ASSERT_NE(stars, nullptr);
        engine::Transform* t = stars->transform()->Find("HintMark");
        // The mark object must exist in both rounds; an unused hint shows in its image being off,
        // not in a missing object.
        ASSERT_NE(t, nullptr);
        auto* img = t->gameObject()->GetComponent<engine::Image>();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->isActiveAndEnabled(), used == 1) << "Level3HintUsed " << used;
        // The mark follows the cursor: level 2 was won without one.
        run.Play("click PrevLevelArrow\nwait 2\n");
        // With the hint used, this sees the mark go from shown to hidden; in the other round it
        // stays hidden.
        EXPECT_FALSE(img->isActiveAndEnabled());
    }
}

TEST(LevelSelectHintMark, TheButtonLevelSelectShowsEachWonLevelsStarsAndTheMarkOfAHintWin) {
    GameRun run("Level Select Menu",
                Progress(8, "B3", ", \"Level3BestScore\": 6, \"Level3HintUsed\": 1, \"Level2BestScore\": 3"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 3\n");
    struct Case {
        int level;
        bool stars, mark;
        // A null here skips the sprite check for a level whose stars are hidden.
        const char* first;  // the first star's sprite, when shown
    };
    const Case cases[] = {
        {3, true, true, "stars/star_full"},   // six half stars, won with a hint
        {2, true, false, "stars/star_full"},  // three half stars, without one
        {4, false, false, nullptr},           // not won yet
    };
    for (const Case& c : cases) {
        engine::GameObject* row = run.Find("/Canvas/Grid/B" + std::to_string(c.level) + "Button/Stars");
        ASSERT_NE(row, nullptr) << "level " << c.level;
        // Gives null when the child is missing or has no image, so the asserts below stop the test
        // before either pointer is used.
        auto image = [&](const char* name) {
            engine::Transform* t = row->transform()->Find(name);
            return t ? t->gameObject()->GetComponent<engine::Image>() : nullptr;
        };
        engine::Image* star = image("Star0");
        engine::Image* mark = image("HintMark");
        ASSERT_NE(star, nullptr);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(star->isActiveAndEnabled(), c.stars) << "level " << c.level;
        EXPECT_EQ(mark->isActiveAndEnabled(), c.mark) << "level " << c.level;
        if (c.first) {
            ASSERT_NE(star->sprite, nullptr);
            EXPECT_EQ(star->sprite->name, c.first) << "level " << c.level;
        }
    }
    // The middle star of six half stars is the special one, of three the half one.
    auto middle = [&](int level) {
        // Star names count from 0, so Star1 is the middle one of three.
        engine::Transform* t =
            run.Find("/Canvas/Grid/B" + std::to_string(level) + "Button/Stars")->transform()->Find("Star1");
        return t->gameObject()->GetComponent<engine::Image>()->sprite->name;
    };
    EXPECT_EQ(middle(3), "stars/star_perfect");
    // Two of the three half stars fill the first star, which leaves 3 - 2 = 1 for the middle one.
    EXPECT_EQ(middle(2), "stars/star_half");
}

}  // namespace
