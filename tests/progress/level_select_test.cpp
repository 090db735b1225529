// The two level selects and the level's own navigation, played through the real scenes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include "platform/animation.h"
#include "platform/render_model.h"
#include "progress/flow_run.h"
#include "progress/level_info.h"
#include "progress/level_select.h"
#include "progress/player_settings.h"

namespace {

using flowtest::GameRun;
using flowtest::Progress;

// Where the map cursor stands for levels 1 to 26.
const engine::Vec3 kCursor[26] = {
    {-280, -14, 93},        {-302.5f, -48, 93},  {-314, -82, 93},     {-332.5f, -103, 93},    {-358, -114, 93},
    {-395, -117, 93},       {-405, -132.5f, 93}, {-369.5f, -128, 93}, {-336.5f, -131.5f, 93}, {-302, -126.5f, 93},
    {-278.5f, -88.5f, 93},  {-247, -68.5f, 93},  {-223, -81, 93},     {-197, -109, 93},       {-239, -108, 93},
    {-288.5f, -147.5f, 93}, {-312.5f, -161, 93}, {-338, -161.5f, 93}, {-369, -161.5f, 93},    {-402.5f, -154.5f, 93},
    {-379, -175, 93},       {-300, -175, 93},    {-258.5f, -161, 93}, {-224, -147, 93},       {-187, -157, 93},
    {-215, -180, 93}};

// The cursor looks left on levels 7 to 13 and 21 to 24.
bool FacesLeft(int level) { return (level >= 7 && level <= 13) || (level >= 21 && level <= 24); }

// Parses content/levels.json from the source tree anew on each call and scans its "levels" for the
// entry with this number. A level that isn't listed and one without a title look the same to the
// caller. A missing or malformed file makes the parse throw, which fails the test that asked.
std::string TitleOf(int level) {
    std::ifstream f(std::string(ALPACA_SOURCE_DIR) + "/content/levels.json");
    auto j = nlohmann::json::parse(f);
    for (auto& l : j["levels"])
        if (l["level"] == level) return l.value("title", "");
    return "";
}

// The banner text the tests expect. The colon is added only when there is a title, so an untitled
// level 3 reads just "Level 3".
std::string Label(int level) {
    std::string t = TitleOf(level);
    return "Level " + std::to_string(level) + (t.empty() ? "" : ": " + t);
}

// What the map shows at a moment.
struct MapView {
    // Held by reference, so the view must not outlive the run. Each method looks its object up
    // again instead of keeping a pointer, and it does so unchecked: call them only while the map
    // scene is loaded.
    GameRun& run;
    engine::Vec3 cursor() { return run.Find("AlpacaCursor")->transform()->position(); }
    bool facingLeft() { return run.Get<engine::Animator>("AlpacaCursor")->GetBool("is_facing_left"); }
    bool shown(const char* name) { return run.Get<engine::Image>(name)->enabled(); }
    std::string banner() { return run.Get<engine::Text>("BannerText")->text; }
    // Sprite names in the order Star0 to Star2, so one comparison checks all three stars and their
    // order.
    std::vector<std::string> stars() {
        std::vector<std::string> out;
        for (const char* s : {"Star0", "Star1", "Star2"}) out.push_back(run.Get<engine::Image>(s)->sprite->name);
        return out;
    }
};

// ---- the map level select -------------------------------------------------------------------

TEST(MapLevelSelect, CursorStopsAtTheFirstLevelNotYetCompleted) {
    // Played up to level 4, last in level 3: the level select is opened from inside B3.
    GameRun run("B3", Progress(4, "B3", ", \"Level4BestScore\": 3"));
    ASSERT_TRUE(run.ok());
    // No move has been made in B3, so the button leads straight to the map. After a move it would
    // ask first, as the LevelNavigation table shows.
    run.Play("wait 2\nclick Levels Butt\nwait 3");
    ASSERT_EQ(run.scene(), "Level Select Menu Mobile");
    MapView map{run};
    // kCursor counts from 0, so level 3 stands at index 2.
    EXPECT_EQ(map.cursor(), kCursor[2]);
    EXPECT_EQ(map.banner(), Label(3));
    EXPECT_TRUE(map.shown("PrevLevelArrow"));
    EXPECT_TRUE(map.shown("NextLevelArrow"));

    run.Play("click NextLevelArrow");
    EXPECT_EQ(map.cursor(), kCursor[3]);
    // The stored Level4BestScore of 3 shows as one full star, one half and one empty.
    EXPECT_EQ(map.stars(), (std::vector<std::string>{"stars/star_full", "stars/star_half", "stars/star_empty"}));
    run.Play("click NextLevelArrow");
    EXPECT_EQ(map.cursor(), kCursor[4]);
    EXPECT_EQ(map.banner(), Label(5));
    EXPECT_FALSE(map.shown("NextLevelArrow")) << "level 5 is the first one not completed";
    // No best score was stored for level 5, so all three stars are empty.
    EXPECT_EQ(map.stars(), (std::vector<std::string>{"stars/star_empty", "stars/star_empty", "stars/star_empty"}));
    run.Play("click NextLevelArrow");
    EXPECT_EQ(map.cursor(), kCursor[4]) << "a hidden arrow takes no presses";

    run.Play("click PrevLevelArrow");
    EXPECT_EQ(map.cursor(), kCursor[3]);
    EXPECT_TRUE(map.shown("NextLevelArrow"));
    // Play enters the level under the cursor, here 4, although the map was opened from level 3.
    run.Play("click PlayLevelButton\nwait 2");
    EXPECT_EQ(run.scene(), "B4");
}

TEST(MapLevelSelect, WalkingAllLevelsFacesTheWayOfEachStretch) {
    GameRun run("B0 - Menu", Progress(26));
    ASSERT_TRUE(run.ok());
    // The record decides where the cursor starts, so it has to be set before the map is loaded. B1
    // puts the walk at its first stop.
    run.SetRecord("B1");
    run.LoadNow("Level Select Menu Mobile");
    run.Play("wait 1");
    MapView map{run};
    // Checks come before the press, so each round reads the stop reached by the previous one. On
    // level 26 there is no further press, as the next arrow is gone.
    for (int level = 1; level <= 26; ++level) {
        SCOPED_TRACE("forward to level " + std::to_string(level));
        EXPECT_EQ(map.cursor(), kCursor[level - 1]);
        EXPECT_EQ(map.facingLeft(), FacesLeft(level));
        EXPECT_EQ(map.shown("PrevLevelArrow"), level > 1);
        EXPECT_EQ(map.shown("NextLevelArrow"), level < 26);
        if (level < 26) run.Play("click NextLevelArrow");
    }
    // The walk back is made twice, because a facing that depends on the path taken could come out
    // right the first time and wrong the second. Each round starts at 26, so its first press lands
    // on 25.
    for (int round = 0; round < 2; ++round) {
        for (int level = 25; level >= 1; --level) {
            run.Play("click PrevLevelArrow");
            SCOPED_TRACE("back to level " + std::to_string(level));
            EXPECT_EQ(map.cursor(), kCursor[level - 1]);
            EXPECT_EQ(map.facingLeft(), FacesLeft(level));
        }
        EXPECT_FALSE(map.shown("PrevLevelArrow"));
        // Only the first round climbs again: 25 presses from level 1 reach 26. The second stops at
        // level 1, where the last check needs the cursor to be.
        if (round == 0)
            for (int i = 0; i < 25; ++i) run.Play("click NextLevelArrow");
    }
    EXPECT_FALSE(map.facingLeft()) << "back at level 1, facing right after every round trip";
}

// One way of arriving at the map. The first three fields are the state set up beforehand, the
// others are what the map must show.
struct EntryCase {
    // Scene name given to SetRecord. When it names a level in range, that level wins over
    // lastLoaded.
    const char* record;
    // Stored last loaded scene, which decides when the record is the menu: with "B12" here the
    // cursor starts at 12.
    const char* lastLoaded;
    // Highest level completed. It limits how far the next arrow goes: with 4 passed, level 5 can
    // be reached but not level 6.
    int levelPassed;
    int level;  // where the cursor starts
    bool prevShown, nextShown;
};

// GoogleTest finds this by argument lookup and uses it to print a failing row, so it must stay in
// the same namespace as EntryCase.
std::ostream& operator<<(std::ostream& o, const EntryCase& c) {
    return o << "record '" << c.record << "', lastLoadedScene '" << c.lastLoaded << "', LevelPassed " << c.levelPassed;
}

// Empty on purpose: TEST_P only needs a fixture that carries the parameter type.
class MapEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(MapEntry, StartsAtTheRecordedLevelFacingItsWay) {
    const EntryCase& c = GetParam();
    GameRun run("B0 - Menu", Progress(c.levelPassed, c.lastLoaded));
    ASSERT_TRUE(run.ok());
    // Comes after the game has started and before the map loads, since the map picks its starting
    // stop from this.
    run.SetRecord(c.record);
    run.LoadNow("Level Select Menu Mobile");
    run.Play("wait 1");
    MapView map{run};
    EXPECT_EQ(map.cursor(), kCursor[c.level - 1]);
    EXPECT_EQ(map.facingLeft(), FacesLeft(c.level));
    EXPECT_EQ(map.shown("PrevLevelArrow"), c.prevShown);
    EXPECT_EQ(map.shown("NextLevelArrow"), c.nextShown);
    EXPECT_EQ(map.banner(), Label(c.level));
    // Kept for last because it leaves the map, and the MapView lookups above need the map's
    // objects.
    run.Play("click PlayLevelButton\nwait 2");
    EXPECT_EQ(run.scene(), "B" + std::to_string(c.level));
}

// The previous arrow is expected whenever the level is above 1. The next arrow is expected when
// the level is at most levelPassed and below 26: 3 of 4 shows it, 5 of 4 and 1 of 0 hide it. The
// rows on facing pass all 26 levels, so progress can't interfere with them.
INSTANTIATE_TEST_SUITE_P(
    Table, MapEntry,
    ::testing::Values(EntryCase{"B3", "B3", 4, 3, true, true},
                      EntryCase{"B0 - Menu", "B12", 20, 12, true, true},  // from the menu: the level last entered
                      EntryCase{"B6", "B6", 26, 6, true, true},           // each end of both left-facing stretches
                      EntryCase{"B7", "B7", 26, 7, true, true}, EntryCase{"B13", "B13", 26, 13, true, true},
                      EntryCase{"B14", "B14", 26, 14, true, true}, EntryCase{"B20", "B20", 26, 20, true, true},
                      EntryCase{"B21", "B21", 26, 21, true, true}, EntryCase{"B24", "B24", 26, 24, true, true},
                      EntryCase{"B25", "B25", 26, 25, true, true},
                      EntryCase{"B26", "B26", 26, 26, true, false},  // no level after the last
                      EntryCase{"B5", "B5", 4, 5, true, false},      // the first level not completed
                      EntryCase{"B1", "", 0, 1, false, false},
                      EntryCase{"", "", 3, 1, false, true},  // no record to go by: the first level
                      EntryCase{"B0 - Menu", "", 3, 1, false, true},
                      EntryCase{"B40", "B40", 26, 1, false, true}));  // out of range: the first level

// The map is opened with the menu's own button rather than LoadNow, so the way back is the one the
// game itself recorded.
TEST(MapLevelSelect, BackButtonReturnsToTheSceneItCameFrom) {
    GameRun run("B0 - Menu", Progress(5, "B5"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nclick LevelSelectButton\nwait 3");
    ASSERT_EQ(run.scene(), "Level Select Menu Mobile");
    run.Play("click BackButton\nwait 2");
    EXPECT_EQ(run.scene(), "B0 - Menu");
}

TEST(MapLevelSelect, BackButtonWithoutALevelToGoBackToLeadsHome) {
    GameRun run("B0 - Menu", Progress(5));
    ASSERT_TRUE(run.ok());
    run.SetRecord("");
    run.LoadNow("Level Select Menu Mobile");
    run.Play("wait 1\nclick BackButton\nwait 2");
    EXPECT_EQ(run.scene(), "B0 - Menu");
}

// ---- the button level select ------------------------------------------------------------------

struct AlpacaCase {
    const char* record;
    // Also picks the object to measure against: 7 means "B7Button".
    int button;  // the button the alpaca stands above
    bool facingLeft;
};

// Carries the AlpacaCase parameter and needs no set-up of its own, as each case starts its own
// game.
class ButtonSelectAlpaca : public ::testing::TestWithParam<AlpacaCase> {};

// Progress stays at 2 for every row, so a row such as B26 shows that the alpaca follows the record
// and not the levels passed.
TEST_P(ButtonSelectAlpaca, StandsAboveTheLastLevelPlayed) {
    const AlpacaCase& c = GetParam();
    GameRun run("B0 - Menu", Progress(2));
    ASSERT_TRUE(run.ok());
    run.SetRecord(c.record);
    run.LoadNow("Level Select Menu");
    run.Play("wait 1");
    auto* alpaca = run.Get<engine::RectTransform>("AlpacaSprite");
    auto* button = run.Get<engine::RectTransform>("B" + std::to_string(c.button) + "Button");
    ASSERT_TRUE(alpaca && button);
    engine::Rect a = alpaca->screenRect(), b = button->screenRect();
    // The alpaca's pivot lands 40 pixels above the middle of the button.
    EXPECT_NEAR(a.x + alpaca->pivot.x * a.width, b.x + b.width / 2, 0.5f);
    // The pivot is a fraction of the rectangle, so corner plus pivot times size gives its place on
    // screen. A rectangle at y 100, 80 high with pivot 0.5, has it at 140, which fits a button
    // whose middle is at 100. Y grows upwards here.
    EXPECT_NEAR(a.y + alpaca->pivot.y * a.height, b.y + b.height / 2 + 40, 0.5f);
    auto* img = run.Get<engine::Image>("AlpacaSprite");
    auto* ctrl = run.Get<LevelMenuControllerScript>("LevelMenuController");
    ASSERT_TRUE(img && ctrl);
    // Compared with the controller's own sprite pointers rather than by name, so the artwork can
    // be renamed without touching this test.
    EXPECT_EQ(img->sprite, c.facingLeft ? ctrl->alpacaLeft : ctrl->alpacaRight);
}

// The rows sit on both sides of the turns: 7 and 8, 19 and 20, 25 and 26. FacesLeft can't be used
// for them, since it describes the map only: level 1 looks left here and right there.
INSTANTIATE_TEST_SUITE_P(Table, ButtonSelectAlpaca,
                         ::testing::Values(AlpacaCase{"B1", 1, true}, AlpacaCase{"B7", 7, true},
                                           AlpacaCase{"B8", 8, false}, AlpacaCase{"B15", 15, true},
                                           AlpacaCase{"B19", 19, true}, AlpacaCase{"B20", 20, false},
                                           AlpacaCase{"B25", 25, false}, AlpacaCase{"B26", 26, true},
                                           AlpacaCase{"B0 - Menu", 1, true}));  // no level recorded

// Unlike the map, this select lets the player press any level, whatever the progress. Being locked
// shows only in the preview picture.
TEST(ButtonLevelSelect, EveryLevelIsOpenAndHoverShowsItsBannerAndPreview) {
    GameRun run("B5", Progress(5, "B5"));
    ASSERT_TRUE(run.ok());
    // Level 5 really runs before the select is loaded, as the banner is expected to offer the
    // level after it.
    run.Play("wait 2");
    run.LoadNow("Level Select Menu");
    run.Play("wait 1");
    for (int n = 1; n <= 26; ++n) {
        auto* b = run.Get<engine::Button>("B" + std::to_string(n) + "Button");
        ASSERT_NE(b, nullptr) << n;
        EXPECT_TRUE(b->interactable) << n;
    }
    auto* banner = run.Get<engine::Text>("BannerText");
    auto* preview = run.Get<engine::Image>("ImagePreview");
    ASSERT_TRUE(banner && preview);
    EXPECT_EQ(banner->text, Label(6)) << "at first the level after the last one played";

    // Past the level after the last one played, the preview shows the lock.
    auto* b9 = run.Get<engine::RectTransform>("B9Button");
    engine::Vec2 c9 = b9->screenRect().center();
    // The pointer is only moved, not pressed, so what changes is due to hovering. The centre comes
    // from the screen rectangle because the script command takes screen coordinates.
    run.Play("move " + std::to_string(c9.x) + " " + std::to_string(c9.y));
    EXPECT_EQ(banner->text, Label(9));
    // The image may be switched off when a level has no picture, so its sprite means something
    // only once it is known to be enabled.
    ASSERT_TRUE(preview->enabled());
    ASSERT_NE(preview->sprite, nullptr);
    EXPECT_EQ(preview->sprite->name, "ui/level_dot_locked");

    auto* b4 = run.Get<engine::RectTransform>("B4Button");
    engine::Vec2 c4 = b4->screenRect().center();
    run.Play("move " + std::to_string(c4.x) + " " + std::to_string(c4.y));
    EXPECT_EQ(banner->text, Label(4));
    const engine::Sprite* own = progress::LevelPreview(4);  // absent until previews are drawn
    // Holds with and without artwork: if LevelPreview gives null the image must be off, otherwise
    // it must be on and show that very sprite.
    EXPECT_EQ(preview->enabled(), own != nullptr);
    if (own) {
        EXPECT_EQ(preview->sprite, own);
    }

    // Level 12 lies beyond level 6, the furthest one without a lock, and its button still opens
    // it.
    run.Play("click B12Button\nwait 2");
    EXPECT_EQ(run.scene(), "B12");
}

// ---- a level's own navigation -----------------------------------------------------------------

struct NavCase {
    const char* what;
    const char* script;
    const char* scene;  // where it leads
    // Looked at only in rows that end in B3, because the panel belongs to the level's scene.
    bool panelOpen;     // the confirm panel is showing afterwards
};

// Prints just the row's description, which is enough to tell the rows apart in a failure.
std::ostream& operator<<(std::ostream& o, const NavCase& c) { return o << c.what; }

class LevelNavigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(LevelNavigation, ButtonsAndKeys) {
    const NavCase& c = GetParam();
    GameRun run("B3", Progress(4, "B3"));
    ASSERT_TRUE(run.ok());
    // One move first, so a restart shows as a fresh count.
    auto before = run.Play("wait 2\nquad 2\nquad 2\nwait 30");
    // The rows are worthless without a counted move, as the level select button then leaves
    // without asking.
    ASSERT_GT(before["moves"].get<int>(), 0);
    auto state = run.Play(c.script);
    EXPECT_EQ(state["scene"], c.scene);
    engine::GameObject* nav = run.Find("/Canvas/Navigation");
    if (std::string(c.scene) == "B3") {
        ASSERT_NE(nav, nullptr);
        // The panel must exist even when closed. Closed means activeSelf is false, not that the
        // object is missing.
        engine::Transform* panel = nav->transform()->Find("ConfirmPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->gameObject()->activeSelf(), c.panelOpen);
    }
}

// Rows that stop at the question stay in B3 with the panel open. Yes leads on, while No or a
// second Escape closes the panel and stays. Answering Yes to a restart is left to the next test,
// since the scene name alone can't show it.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelNavigation,
    ::testing::Values(NavCase{"home asks first", "click Home Butt\nwait 2", "B3", true},
                      NavCase{"home, yes", "click Home Butt\nclick ConfirmYes\nwait 2", "B0 - Menu", false},
                      NavCase{"escape asks first", "key Escape tap\nwait 2", "B3", true},
                      NavCase{"escape, then escape again", "key Escape tap\nkey Escape tap\nwait 2", "B3", false},
                      NavCase{"R asks first", "key R tap\nwait 2", "B3", true},
                      NavCase{"restart asks first", "click Reset Butt", "B3", true},
                      NavCase{"restart, then no", "click Reset Butt\nclick ConfirmNo\nwait 2", "B3", false},
                      NavCase{"level select asks first", "click Levels Butt\nwait 3", "B3", true},
                      NavCase{"level select, yes", "click Levels Butt\nclick ConfirmYes\nwait 3",
                              "Level Select Menu Mobile", false}));

// A restart ends in the same scene it began in, so the proof is the move count back at 0 and the
// alpaca back on its first cell.
TEST(LevelNavigation, RestartAndTheRKeyStartTheLevelAfresh) {
    for (const char* script : {"click Reset Butt\nclick ConfirmYes\nwait 2", "key R tap\nclick ConfirmYes\nwait 2"}) {
        SCOPED_TRACE(script);
        // Each script gets its own game, so the second doesn't start from what the first left
        // behind.
        GameRun run("B3", Progress(4, "B3"));
        ASSERT_TRUE(run.ok());
        auto start = run.Play("wait 2");
        auto moved = run.Play("quad 2\nwait 30");
        ASSERT_GT(moved["moves"].get<int>(), 0);
        // The alpaca must have left its first cell, otherwise finding it there after the restart
        // would prove nothing.
        ASSERT_NE(moved["alpaca"]["cell"], start["alpaca"]["cell"]);
        auto after = run.Play(script);
        EXPECT_EQ(after["scene"], "B3");
        EXPECT_EQ(after["moves"], 0);
        EXPECT_EQ(after["alpaca"]["cell"], start["alpaca"]["cell"]);
    }
}

// While "are you sure?" is up, the sound button lies under the dimming like the other buttons:
// a tap on it reaches the dimming, not the button. Once the question is answered it works again.
TEST(LevelNavigation, TheSoundButtonWaitsWhileTheQuestionIsUp) {
    for (const char* ask : {"click Reset Butt\nwait 2", "click Home Butt\nwait 2", "key R tap\nwait 2"}) {
        SCOPED_TRACE(ask);
        GameRun run("B3", Progress(4, "B3"));
        ASSERT_TRUE(run.ok());
        // A counted move comes before the question, as in ButtonsAndKeys.
        ASSERT_GT(run.Play("wait 2\nquad 2\nwait 30")["moves"].get<int>(), 0);
        run.Play(ask);
        engine::GameObject* panel = run.Find("/Canvas/Navigation/ConfirmPanel");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->activeInHierarchy());
        // Remembered rather than assumed, so the test works from whichever sound level the game
        // starts with.
        const MusicLevel before = PlayerSettingsController::CurrSoundLevel();
        run.Play("click Music Butt\nwait 2");
        EXPECT_EQ(PlayerSettingsController::CurrSoundLevel(), before) << "the button took a press through the dimming";
        // The tap on the dimming must not count as an answer either: the question stays up.
        EXPECT_TRUE(panel->activeInHierarchy());
        run.Play("click ConfirmNo\nwait 2");
        ASSERT_FALSE(panel->activeInHierarchy());
        run.Play("click Music Butt\nwait 2");
        EXPECT_NE(PlayerSettingsController::CurrSoundLevel(), before)
            << "the button no longer works after the question";
        // With the press above this makes three, and three presses complete the cycle of sound
        // levels.
        run.Play("click Music Butt\nclick Music Butt\nwait 2");  // round to where it was
        EXPECT_EQ(PlayerSettingsController::CurrSoundLevel(), before);
    }
}

// ---- the level's banner -------------------------------------------------------------------------

TEST(LevelBanner, ShowsTheLevelForASecondThenFadesOut) {
    // The level is opened directly while the stored scene is B7, so the banner has to take its
    // number from the running scene, 8, and not from the record.
    GameRun run("B8", Progress(7, "B7"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 1");
    auto* banner = run.Get<engine::Image>("/Canvas/Navigation/LevelBanner");
    auto* words = run.Get<engine::Text>("/Canvas/Navigation/LevelBanner/BannerText");
    ASSERT_TRUE(banner && words);
    EXPECT_EQ(words->text, Label(8));
    // Full opacity at the start is the baseline for the fade measured below.
    EXPECT_FLOAT_EQ(banner->color.a, 1);
    run.Play("wait 55");  // just under a second in
    EXPECT_FLOAT_EQ(banner->color.a, 1);
    // 86 waits in all, which falls in the middle of the fade. The wide band from 0.2 to 0.8 leaves
    // the exact curve free.
    run.Play("wait 30");
    EXPECT_LT(banner->color.a, 0.8f);
    EXPECT_GT(banner->color.a, 0.2f);
    EXPECT_NEAR(words->color.a, banner->color.a, 0.01f) << "the words fade with the banner";
    // 126 waits in all, by which time the fade must have reached exactly 0.
    run.Play("wait 40");
    EXPECT_FLOAT_EQ(banner->color.a, 0);
    EXPECT_FLOAT_EQ(words->color.a, 0);
    EXPECT_FALSE(banner->raycastTarget) << "a banner never swallows a tap meant for the board";
}

}  // namespace
