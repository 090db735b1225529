// The main menu and where its buttons lead, played through the real scenes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>
#include "platform/audio.h"
#include "platform/render_model.h"
#include "progress/flow_run.h"
#include "progress/go_home.h"
#include "progress/navigation.h"

namespace {

using flowtest::GameRun;
using flowtest::Progress;

// ---- which buttons the menu offers ---------------------------------------------------------

struct MenuCase {
    // Stored as is, even when out of range, to see how the menu copes with such values.
    int levelPassed;
    bool progressShown;  // resume and level select offered, start off to the side
};

// Carries the MenuCase parameter; each case starts its own game.
class MenuButtons : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuButtons, ResumeAndLevelSelectOnlyWithProgressInRange) {
    GameRun run("B0 - Menu", Progress(GetParam().levelPassed));
    ASSERT_TRUE(run.ok());
    run.Play("wait 1");
    bool shown = GetParam().progressShown;
    // A button that isn't offered can't be found at all, so a null result stands for "not shown".
    EXPECT_EQ(run.Find("ResumeButton") != nullptr, shown);
    EXPECT_EQ(run.Find("LevelSelectButton") != nullptr, shown);
    ASSERT_NE(run.Find("CreditsButton"), nullptr);
    auto* start = run.Get<engine::RectTransform>("StartButton");
    ASSERT_NE(start, nullptr);
    // The x is relative to the button's anchor, so a negative value means left of it.
    if (shown)
        EXPECT_LT(start->anchoredPosition.x, -100) << "start sits left of the level select button";
    else
        EXPECT_FLOAT_EQ(start->anchoredPosition.x, 0) << "a lone start button is centred";
}

// The rows sit at both edges of the range: 0 and 1, 26 and 27. Progress outside 1 to 26 is treated
// like none.
INSTANTIATE_TEST_SUITE_P(Progress, MenuButtons,
                         ::testing::Values(MenuCase{-1, false}, MenuCase{0, false}, MenuCase{1, true},
                                           MenuCase{7, true}, MenuCase{26, true}, MenuCase{27, false}));

// Starts without any stored progress, which is a different case from a stored LevelPassed of 0 in
// the table above.
TEST(MenuFreshInstall, OnlyTheCentredStartButtonAndResumeWouldPlayTheIntro) {
    GameRun run("B0 - Menu");
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    EXPECT_EQ(run.Find("ResumeButton"), nullptr);
    EXPECT_EQ(run.Find("LevelSelectButton"), nullptr);
    auto* start = run.Get<engine::RectTransform>("StartButton");
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->anchoredPosition.x, 0);
    // The centred button lies in the middle of the screen.
    engine::Rect r = start->screenRect();
    // The anchored position of 0 only says the button sits on its anchor. This checks the real
    // place: on a screen 1080 wide, a button 400 wide must begin at 340.
    EXPECT_NEAR(r.x + r.width / 2, run.engine().screenWidth() / 2.0f, 1.0f);
    // The resume handler itself, reached anyway, starts the story.
    auto* home = run.Get<GoHome>("Menu");
    ASSERT_NE(home, nullptr);
    // Called directly because there is no resume button to click in this state. The scene changes
    // in the frames that follow, hence the wait.
    home->resumeGame();
    run.Play("wait 2");
    EXPECT_EQ(run.scene(), "B0.5 - Intro");
}

// ---- where resume leads -------------------------------------------------------------------

struct ResumeCase {
    // Used when lastLoaded names no level of the game: resume then leads to the level after this
    // one.
    int levelPassed;
    const char* lastLoaded;  // "" when not stored
    // Name of the scene the resume button must end in.
    const char* expected;
};

// Prints both inputs, since a failing row can only be understood from the two together.
std::ostream& operator<<(std::ostream& o, const ResumeCase& c) {
    return o << "LevelPassed " << c.levelPassed << ", lastLoadedScene '" << c.lastLoaded << "'";
}

class Resume : public ::testing::TestWithParam<ResumeCase> {};

// The stored scene is considered first and the number of levels passed only after it. The button
// itself is clicked, so every row needs progress between 1 and 26 for it to be there.
TEST_P(Resume, LeadsToTheLastLevelEnteredOrTheOneAfterTheLastPassed) {
    const ResumeCase& c = GetParam();
    GameRun run("B0 - Menu", Progress(c.levelPassed, c.lastLoaded));
    ASSERT_TRUE(run.ok());
    auto state = run.Play("wait 2\nclick ResumeButton\nwait 3\n");
    EXPECT_EQ(state["scene"], c.expected);
}

// With no usable scene stored, 7 gives B8, 1 gives B2 and 24 gives B25. 25 also gives B25, and 26
// gives the intro. The last row shows the order of the checks: B17 wins even though all levels are
// passed.
INSTANTIATE_TEST_SUITE_P(Table, Resume,
                         ::testing::Values(ResumeCase{7, "B5", "B5"},         // the level last entered
                                           ResumeCase{7, "B0 - Menu", "B8"},  // a menu is no place to resume
                                           ResumeCase{7, "Level Select Menu Mobile", "B8"},
                                           ResumeCase{7, "B99", "B8"},  // not a scene of the game
                                           ResumeCase{1, "", "B2"}, ResumeCase{24, "", "B25"},
                                           ResumeCase{25, "", "B25"},           // the last level is not resumed into
                                           ResumeCase{26, "", "B0.5 - Intro"},  // all done: the story again
                                           ResumeCase{26, "B17", "B17"}));

// Progress of 26 without a stored level is the case that sends resume to the intro, as the table
// above shows.
TEST(ResumeIntoTheStory, ReplacesTheMenuMusicWithTheIntrosOwn) {
    GameRun run("B0 - Menu", Progress(26));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    auto* menuMusic = run.Get<engine::AudioSource>("MusicTime");
    ASSERT_NE(menuMusic, nullptr);
    ASSERT_NE(menuMusic->clip, nullptr);
    EXPECT_EQ(menuMusic->clip->name, "music_menu");
    // Both scenes call their music object "MusicTime", so the name can't tell old from new. This
    // reference turns false once its object is destroyed, while the plain pointer must not be used
    // after the click.
    engine::Ref<engine::AudioSource> old(menuMusic);
    run.Play("click ResumeButton\nwait 3");
    ASSERT_EQ(run.scene(), "B0.5 - Intro");
    EXPECT_FALSE(old) << "the menu music object is destroyed before the intro";
    // Looked up again, as this has to be the intro's own object.
    auto* introMusic = run.Get<engine::AudioSource>("MusicTime");
    ASSERT_NE(introMusic, nullptr);
    EXPECT_EQ(introMusic->clip->name, "music_level");
    EXPECT_TRUE(introMusic->isPlaying());
}

// ---- the keyboard selector ------------------------------------------------------------------

TEST(MenuKeyboard, SelectorStopsAtBothEndsAndPicksWhatItPointsAt) {
    // Progress of 3 brings the level select button, which the last step of this test picks.
    GameRun run("B0 - Menu", Progress(3));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    auto* sel = run.Get<MenuSelectorController>("SelectorMarker");
    auto* marker = run.Get<engine::SpriteRenderer>("SelectorMarker");
    ASSERT_TRUE(sel && marker);
    // The selector begins on the start button, the middle one of its three places.
    EXPECT_EQ(sel->selection, 1);
    EXPECT_FALSE(marker->enabled()) << "no marker for players who never touch the keys";
    // Indexed by selection: 0 is credits, 1 is start and 2 is level select.
    const engine::Vec3 pos[3] = {{106, 18, 0}, {190, 102, 0}, {420, 102, 0}};

    run.Play("key Left tap\nkey Left tap");
    EXPECT_EQ(sel->selection, 0);
    EXPECT_TRUE(marker->enabled());
    EXPECT_EQ(sel->transform()->position(), pos[0]);
    run.Play("key A tap");
    EXPECT_EQ(sel->selection, 0) << "floored at 0";
    // Three presses from 0 would make 3 without the cap.
    run.Play("key Right tap\nkey D tap\nkey Up tap");
    EXPECT_EQ(sel->selection, 2) << "capped at 2";
    EXPECT_EQ(sel->transform()->position(), pos[2]);
    run.Play("key Down tap");
    EXPECT_EQ(sel->selection, 1);
    EXPECT_EQ(sel->transform()->position(), pos[1]);

    // Credits: Space on 0 opens the pop-up, the next selector key closes it again.
    auto* credits = run.Get<engine::Image>("CreditsPopUp");
    ASSERT_NE(credits, nullptr);
    // One step from 1 down to 0, then Space picks the credits.
    run.Play("key Left tap\nkey Space tap");
    EXPECT_TRUE(credits->enabled());
    // The key that closes the pop-up isn't swallowed: it also moves the selector from 0 to 1,
    // which the next step counts on.
    run.Play("key Right tap");
    EXPECT_FALSE(credits->enabled());
    EXPECT_EQ(sel->selection, 1);
    EXPECT_EQ(run.scene(), "B0 - Menu");

    // From 1 to 2, then Return picks just as Space did above.
    run.Play("key Right tap\nkey Return tap\nwait 2");
    // Clicking the menu's level select button leads to the map instead, so the two ways must not
    // be merged.
    EXPECT_EQ(run.scene(), "Level Select Menu") << "the keyboard opens the button level select";
}

// No arrow key is needed first: the selection starts at 1, so Space works while the marker is
// still hidden.
TEST(MenuKeyboard, SpaceOnStartBeginsTheStory) {
    GameRun run("B0 - Menu");
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nkey Space tap\nwait 2");
    EXPECT_EQ(run.scene(), "B0.5 - Intro");
}

// Needs no progress, as the credits button is offered without any.
TEST(MenuCredits, ButtonOpensThePopUpAndAnyTapClosesIt) {
    GameRun run("B0 - Menu");
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    auto* credits = run.Get<engine::Image>("CreditsPopUp");
    ASSERT_NE(credits, nullptr);
    EXPECT_FALSE(credits->enabled()) << "hidden at first";
    run.Play("click CreditsButton");
    EXPECT_TRUE(credits->enabled());
    // Its words show with it.
    auto* body = run.Get<engine::Text>("Body");
    ASSERT_NE(body, nullptr);
    // The words are a separate component from the pop-up's image, so showing and hiding is checked
    // for both.
    EXPECT_TRUE(body->enabled());
    // A tap at a bare screen position, not on a named object, since closing must not depend on
    // hitting a particular button.
    run.Play("tap 540 300\nwait 1");
    EXPECT_FALSE(credits->enabled());
    EXPECT_FALSE(body->enabled());
    // A tap while it is closed changes nothing, and the tap over the closed pop-up pressed
    // nothing beneath it.
    run.Play("tap 540 300\nwait 1");
    // If a tap merely toggled the pop-up, this second one would have opened it again.
    EXPECT_FALSE(credits->enabled());
    EXPECT_EQ(run.scene(), "B0 - Menu");
}

// Escape closes the credits and the privacy note as a tap does, and leaves the menu as it is.
TEST(MenuCredits, EscapeClosesEitherPopUp) {
    // The names are put together from this word, so "Credits" stands for both CreditsButton and
    // CreditsPopUp. A further pop-up can join the list if it follows the same pattern.
    for (const char* which : {"Credits", "Privacy"}) {
        SCOPED_TRACE(which);
        GameRun run("B0 - Menu");
        ASSERT_TRUE(run.ok());
        run.Play("wait 2");
        auto* popUp = run.Get<engine::Image>(std::string(which) + "PopUp");
        ASSERT_NE(popUp, nullptr);
        run.Play(std::string("click ") + which + "Button");
        // Must be open first, or finding it closed after Escape would say nothing.
        ASSERT_TRUE(popUp->enabled());
        run.Play("key Escape tap\nwait 1");
        EXPECT_FALSE(popUp->enabled());
        EXPECT_EQ(run.scene(), "B0 - Menu");
    }
}

// ---- the music that outlives scenes ---------------------------------------------------------

TEST(MenuMusic, ASecondMusicObjectIsDroppedAndTheMusicPlaysOn) {
    GameRun run("B0 - Menu", Progress(3, "B3"));
    ASSERT_TRUE(run.ok());
    // Lets the music run for a while, so that starting over would show clearly in its playing
    // time.
    run.Play("wait 30");
    auto* music = run.Get<engine::AudioSource>("MusicTime");
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->isPlaying());
    // Tells later whether the first object still lives, which a plain pointer couldn't do.
    engine::Ref<engine::AudioSource> kept(music);
    float t0 = music->time();
    // Read together with t0, as both must mark the same moment for the sum below.
    long long f0 = run.engine().time().frameCount;

    // To the level select and back: the menu brings its own music object along again.
    run.Play("click LevelSelectButton\nwait 3");
    ASSERT_EQ(run.scene(), "Level Select Menu Mobile");
    run.Play("click BackButton\nwait 3");
    ASSERT_EQ(run.scene(), "B0 - Menu");
    // Exactly one may remain: the returning menu brings a second, which has to remove itself.
    EXPECT_EQ(run.engine().FindObjectsOfType<DontDestroyAudio>().size(), 1u);
    ASSERT_TRUE(kept) << "the first music object lives on";
    // Being the only one isn't enough; it must be the first object and not its replacement.
    EXPECT_EQ(run.Get<engine::AudioSource>("MusicTime"), kept.get());
    EXPECT_TRUE(kept->isPlaying());
    // Frames times the length of one frame, which assumes a constant step: 120 frames of 1/60
    // second make 2 seconds.
    float elapsed = static_cast<float>(run.engine().time().frameCount - f0) * run.engine().time().deltaTime;
    ASSERT_LT(t0 + elapsed, kept->clip->length) << "the check needs a clip longer than the run";
    // The tolerance is far smaller than the time played so far, so a restart of the clip can't
    // pass unnoticed.
    EXPECT_NEAR(kept->time(), t0 + elapsed, 0.05f) << "the music went on without starting over";

    // Into a level it goes on too, at the level music's volume.
    run.Play("click ResumeButton\nwait 3");
    // Resume leads to the stored scene, B3.
    ASSERT_EQ(run.scene(), "B3");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isPlaying());
    EXPECT_FLOAT_EQ(kept->volume, 0.3f);
}

// ---- the single-purpose navigation pieces -------------------------------------------------------

struct PieceCase {
    // Only the label printed for a failing row.
    const char* what;
    // A function rather than a type, so that a row can also set fields on the new component or
    // call its handler at once.
    std::function<void(engine::GameObject*)> attach;  // adds the piece to an object of the menu
    const char* script;                               // what the player does
    const char* expected;                             // the scene it leads to
};

// Needed for readable failures, as the function in a row can't be printed in a useful way.
std::ostream& operator<<(std::ostream& o, const PieceCase& c) { return o << c.what; }

class NavigationPieces : public ::testing::TestWithParam<PieceCase> {};

// Each piece is put on a bare new object in the running menu, which shows that it works without
// the scene it was made for.
TEST_P(NavigationPieces, LeadWhereTheirNameSays) {
    const PieceCase& c = GetParam();
    GameRun run("B0 - Menu", Progress(3, "B3"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 1");
    // For rows that call a handler this already sets off the scene change, and their script merely
    // waits for it.
    c.attach(run.engine().CreateObject("Piece"));
    run.Play(c.script);
    EXPECT_EQ(run.scene(), c.expected);
}

// The first two rows act on keys, the others call the handler while attaching. The row with other
// keys waits longer and expects to remain in the menu, so that a late reaction would be caught
// too.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationPieces,
    ::testing::Values(
        PieceCase{"space advances",
                  [](engine::GameObject* g) { g->AddComponent<PressSpaceToAdvance>()->levelName = "B2"; },
                  "wait 1\nkey Space tap\nwait 1", "B2"},
        PieceCase{"other keys do not advance",
                  [](engine::GameObject* g) { g->AddComponent<PressSpaceToAdvance>()->levelName = "B2"; },
                  "wait 1\nkey W tap\nkey R tap\nwait 3", "B0 - Menu"},
        PieceCase{"level select, button one",
                  [](engine::GameObject* g) { g->AddComponent<EnterLevelSelect>()->startLevelSelect(); }, "wait 1",
                  "Level Select Menu"},
        PieceCase{"level select, button two",
                  [](engine::GameObject* g) { g->AddComponent<GoToLevelSelectFromMainMenu>()->GoToLevelSelect(); },
                  "wait 1", "Level Select Menu Mobile"},
        PieceCase{"the start button", [](engine::GameObject* g) { g->AddComponent<StartButton>()->startGame(); },
                  "wait 1", "B0.5 - Intro"},
        PieceCase{"level select without the panel",
                  [](engine::GameObject* g) { g->AddComponent<GoHome>()->goToLevelSelect_Bypass(); }, "wait 2",
                  "Level Select Menu Mobile"}));

// ResetGame restarts the level with no answer given to any question: the script never clicks
// ConfirmYes.
TEST(ResetGame, RStartsTheSceneAgainOnALaterFrame) {
    GameRun run("B3", Progress(3, "B3"));
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    // Added to the running level by hand, so the test doesn't depend on the scene holding this
    // component.
    run.engine().CreateObject("Piece")->AddComponent<ResetGame>();
    auto moved = run.Play("quad 2\nwait 30");
    ASSERT_GT(moved["moves"].get<int>(), 0);
    // Press and release are sent separately, so the state can be read while the key is still down.
    auto pressed = run.Play("key R down");
    EXPECT_GT(pressed["moves"].get<int>(), 0) << "not yet: the reload comes on a later frame";
    // Both checks after this are needed: the scene name is the same before and after, and only the
    // move count shows the reload.
    auto later = run.Play("key R up\nwait 2");
    EXPECT_EQ(later["scene"], "B3");
    EXPECT_EQ(later["moves"], 0);
}

TEST(LevelControlScript, TheFirstStaysAndLaterCopiesRemoveThemselves) {
    GameRun run("B0 - Menu");
    ASSERT_TRUE(run.ok());
    run.Play("wait 1");
    // The frame waited after this lets First start and claim the shared instance before Second
    // exists. Creating both at once would leave open which one stays.
    auto* first = run.engine().CreateObject("First")->AddComponent<LevelControlScript>();
    run.Play("wait 1");
    run.engine().CreateObject("Second")->AddComponent<LevelControlScript>();
    run.Play("wait 2");
    // The static instance must still point at the first copy after the second has come and gone.
    EXPECT_EQ(LevelControlScript::instance.get(), first);
    EXPECT_NE(run.Find("First"), nullptr);
    EXPECT_EQ(run.Find("Second"), nullptr);
}

// ---- the whole chain through the binary ---------------------------------------------------------

std::string RunBinary(const std::string& args, const std::string& script) {
    namespace fs = std::filesystem;
    // mkstemp replaces the six X characters in place, so the template must end with them and be
    // writable. Each call gets a file of its own, which keeps tests running side by side apart.
    std::string tmpl = (fs::temp_directory_path() / "alpaca-flow-script-XXXXXX").string();
    // Creates the file and leaves it open. The script is written through its path, so this
    // descriptor only has to be closed.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return "";
    std::string path = tmpl;
    { std::ofstream(path) << script; }
    // The stream above lives in its own braces, so the script is flushed and closed before the
    // program reads it.
    close(fd);
    // The single quotes keep the shell from splitting paths that contain spaces. The args are
    // inserted as they are, so the caller has to quote them.
    std::string cmd = std::string("'") + ALPACA_BINARY + "' run " + args + " --script '" + path + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // Waits for the program to end, so the script file is removed only when nobody reads it
        // any more.
        pclose(p);
    }
    fs::remove(path);
    return out;
}

TEST(GameChain, SplashThenMenuStartThenIntroReachesTheFirstLevel) {
    // The script dumps three times but four scenes are expected: the last line is the state the
    // program prints when the script ends.
    std::string out = RunBinary("--scene 'Splash Screen'",
                                "wait 2\ndump\n"
                                "wait 200\ndump\n"  // the splash has handed over to the menu
                                "click StartButton\nwait 3\ndump\n"
                                "wait 2000\n");  // the story plays to its end
    std::vector<std::string> scenes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // Parsed without exceptions, so a line that isn't JSON fails the test with its own text as
        // the message.
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        scenes.push_back(j["scene"].get<std::string>());
    }
    // Compares the whole list, so an extra line, a missing one or a different order fails as well.
    EXPECT_EQ(scenes, (std::vector<std::string>{"Splash Screen", "B0 - Menu", "B0.5 - Intro", "B1"}));
}

}  // namespace
