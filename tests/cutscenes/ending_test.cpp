// The volcano level's opening and the last level's ending, played through the real game.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cutscenes/cutscene_controller.h"
#include "progress/credits_disappear.h"

#include <nlohmann/json.hpp>
#include "cutscenes/final_level.h"
#include "cutscenes/volcano_animation.h"
#include "gridpuzzle/board_file.h"
#include "gridpuzzle/level_shell.h"
#include "gridpuzzle/world_script.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "platform/vibration.h"
#include "support/scripted_game.h"

namespace {

using testing_support::State;

// A level built from board text with the extras and the act a shipped level would name.
class ExtrasLevel : public testing_support::ScriptedGame {
public:
    ExtrasLevel(const std::string& boardText, gridpuzzle::LevelInfo info, std::string settings = "") {
        if (!settings.empty()) {
            std::filesystem::create_directories(dir_ + "/data");
            std::ofstream(dir_ + "/data/settings.json") << settings;
        }
        app::GameOptions opt;
        opt.scene = "B0 - Menu";
        if (!Start(opt)) return;
        gridpuzzle::Board board;
        std::string err;
        std::string file = dir_ + "/level.board";
        std::ofstream(file) << boardText;
        EXPECT_TRUE(gridpuzzle::LoadBoardFile(file, board, err)) << err;
        std::string name = "B" + std::to_string(info.level);
        engine().RegisterBuiltScene(name, [board, info](engine::Engine& e, engine::Scene&, std::string& error) {
            return gridpuzzle::BuildLevel(e, board, info, error);
        });
        EXPECT_TRUE(engine().LoadSceneNow(name, &err)) << err;
    }
    engine::GameObject* Find(const std::string& path) { return engine().Find(path); }
};

// Two steps toward +x to the star.
const char* kShortWalk =
    "alpaca 0 1 0\n"
    "start 0 0 0\n"
    "grass 1 0 0\n"
    "winblock_final 2 0 0\n"
    "grass 0 0 1\n";

TEST(VolcanoOpening, TapsAndButtonsWaitForTheEruptionToEnd) {
    ExtrasLevel run(kShortWalk, {10, "Volcano", {"extras/volcano_opening"}, "volcano"});
    ASSERT_TRUE(run.ok());
    auto* volcano = run.engine().FindObjectOfType<VolcanoAnimationController>();
    ASSERT_NE(volcano, nullptr);
    engine::GameObject* canvas = run.Find("/Canvas");
    ASSERT_NE(canvas, nullptr);

    // During the eruption: no user interface, and a tap toward the star moves nothing.
    State s = run.Play("wait 5\nquad 2\nwait 20\nquad 2\nwait 20");
    EXPECT_FALSE(canvas->activeInHierarchy());
    EXPECT_EQ(s["moves"], 0);
    EXPECT_EQ(s["alpaca"]["cell"], State::array({0, 1, 0}));
    EXPECT_TRUE(volcano->Running());

    // The bang and the shaking come after 1.175 s, with the device asked to vibrate.
    int64_t before = engine::Handheld::Requests();
    run.Play("wait 40");
    EXPECT_TRUE(volcano->soundPlayed);
    EXPECT_GT(engine::Handheld::Requests(), before);

    // Once the animation and its delay are over, the level is the player's.
    float total = 0;
    if (auto* an = volcano->GetComponent<engine::Animator>()) total = an->currentStateLength() + volcano->delay;
    ASSERT_GT(total, 1.175f);
    int framesLeft = static_cast<int>((total - volcano->timeSinceSceneStart) * 60) + 5;
    s = run.Play("wait " + std::to_string(framesLeft));
    EXPECT_FALSE(volcano->gameObject()->activeSelf());
    EXPECT_TRUE(canvas->activeInHierarchy());
    int64_t after = engine::Handheld::Requests();
    s = run.Play("quad 2\nwait 20\nquad 2\nwait 20");
    EXPECT_EQ(s["moves"], 2);
    EXPECT_EQ(engine::Handheld::Requests(), after);  // the shaking stopped with the opening
}

TEST(FinalLevel, WinningRisesIntoTheCreditsAndTheEndSongLastsToTheLastPicture) {
    // Stored progress, so that the menu at the end has something to show.
    ExtrasLevel run(kShortWalk, {26, "Summit", {"extras/final_level"}, "snow"},
                    R"({"ints": {"LevelPassed": 25}, "floats": {}, "strings": {}})");
    ASSERT_TRUE(run.ok());
    auto* fin = run.engine().FindObjectOfType<FinalWinBlockController>();
    ASSERT_NE(fin, nullptr);
    run.Play("wait 1");
    ASSERT_NE(fin->star_tf.get(), nullptr);  // the board's star, found though it came after the links

    State s = run.Play("wait 4\nquad 2\nwait 20\nquad 2\nwait 30");
    EXPECT_TRUE(s["won"].get<bool>());
    EXPECT_TRUE(fin->startCredits);
    EXPECT_EQ(run.Find("MusicTime"), nullptr);  // the menu music gave way
    engine::GameObject* song = run.Find("EndMusicTime");
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->GetComponent<engine::AudioSource>()->isPlaying());
    // No level complete screen on the last level, and no more input.
    EXPECT_FALSE(s["complete_screen"]["active"].get<bool>());
    EXPECT_FALSE(run.Find("/World")->GetComponent<WorldScript>()->enabled());
    EXPECT_EQ(s["settings"]["ints"]["LevelPassed"], 26);

    // The star rises to its final height and the camera to its own, then the scene changes.
    bool sawStarTop = false, sawCamTop = false, sawCredits = false;
    run.afterFrame = [&] {
        if (engine::Transform* st = fin && run.engine().activeSceneName() == "B26" ? fin->star_tf.get() : nullptr)
            sawStarTop |= std::fabs(st->position().y - FinalWinBlockController::final_pan_pos) < 1e-4f;
        if (engine::Transform* ct = run.engine().activeSceneName() == "B26" && fin ? fin->cam_tf.get() : nullptr)
            sawCamTop |= std::fabs(ct->position().y - FinalWinBlockController::final_pan_pos_c) < 1e-4f;
        if (engine::GameObject* c = run.Find("FinalSequence"))
            if (engine::Transform* t = c->transform()->Find("FinalCredits"))
                sawCredits |= t->gameObject()->activeSelf();
    };
    std::string scene;
    for (int i = 0; i < 60 * 30 && scene != "End Credits"; ++i) scene = run.Play("wait 1")["scene"];
    ASSERT_EQ(scene, "End Credits");
    fin = nullptr;
    run.afterFrame = nullptr;
    EXPECT_TRUE(sawStarTop);
    EXPECT_TRUE(sawCamTop);
    EXPECT_TRUE(sawCredits);

    // In the credits the song keeps playing until the last picture has been shown and hidden.
    engine::GameObject* last = run.Find("/Canvas/End3");
    ASSERT_NE(last, nullptr);
    auto* lastImage = last->GetComponent<engine::Image>();
    bool lastShown = false, lastHidden = false, songGoneEarly = false, songGoneAfter = false;
    run.afterFrame = [&] {
        if (run.engine().activeSceneName() != "End Credits") return;
        bool songAlive = run.Find("EndMusicTime") != nullptr;
        if (lastImage && lastImage->enabled()) lastShown = true;
        if (lastShown && lastImage && !lastImage->enabled()) lastHidden = true;
        if (!songAlive && !lastHidden) songGoneEarly = true;
        if (!songAlive && lastHidden) songGoneAfter = true;
    };
    for (int i = 0; i < 60 * 90 && scene != "B0 - Menu"; ++i) scene = run.Play("wait 1")["scene"];
    run.afterFrame = nullptr;
    EXPECT_EQ(scene, "B0 - Menu");
    EXPECT_TRUE(lastShown);
    EXPECT_FALSE(songGoneEarly);
    EXPECT_TRUE(songGoneAfter);
    EXPECT_EQ(run.Find("EndMusicTime"), nullptr);
    EXPECT_NE(run.Find("MusicTime"), nullptr);  // the menu brings its own music back
}

// The ending can be left early by its Skip button or by Escape: the menu opens with its own
// music, and the end song stops instead of playing on over the menu.
TEST(EndCredits, SkipOrEscapeLeadsToTheMenuAndEndsTheSong) {
    for (const char* how : {"click SkipButton\nwait 5", "key Escape tap\nwait 5"}) {
        SCOPED_TRACE(how);
        ExtrasLevel run(kShortWalk, {26, "Summit", {"extras/final_level"}, "snow"},
                        R"({"ints": {"LevelPassed": 25}, "floats": {}, "strings": {}})");
        ASSERT_TRUE(run.ok());
        run.Play("wait 5\nquad 2\nwait 20\nquad 2\nwait 30");
        std::string scene;
        for (int i = 0; i < 60 * 30 && scene != "End Credits"; ++i) scene = run.Play("wait 1")["scene"];
        ASSERT_EQ(scene, "End Credits");
        run.Play("wait 60");
        ASSERT_NE(run.Find("EndMusicTime"), nullptr) << "the song plays in the credits";
        State s = run.Play(how);
        EXPECT_EQ(s["scene"], "B0 - Menu");
        EXPECT_EQ(run.Find("EndMusicTime"), nullptr);
        EXPECT_NE(run.Find("MusicTime"), nullptr);
    }
}

TEST(EndCredits, TheScrollSlowsNearItsEndStopsAtFourHundredAndHandsOver) {
    ExtrasLevel run(kShortWalk, {26, "Summit", {}, "snow"});
    ASSERT_TRUE(run.ok());
    std::string err;
    ASSERT_TRUE(run.engine().LoadSceneNow("End Credits", &err)) << err;
    auto* ec = run.engine().FindObjectOfType<EndCreditsController>();
    ASSERT_NE(ec, nullptr);
    auto* rt = ec->GetComponent<engine::RectTransform>();
    ASSERT_NE(rt, nullptr);
    // Placed just below the slowing mark, it first scrolls at full speed, then slows down.
    run.Play("wait 2");
    rt->anchoredPosition.y = 300;
    run.Play("wait 1");
    EXPECT_FLOAT_EQ(ec->moveSpeed, ec->initial_speed);
    run.Play("wait 10");
    EXPECT_LT(ec->moveSpeed, ec->initial_speed);
    EXPECT_GE(ec->moveSpeed, 20.0f);
    for (int i = 0; i < 600 && !ec->isDone(); ++i) run.Play("wait 1");
    ASSERT_TRUE(ec->isDone());
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, EndCreditsController::final_position);
    auto* firstAfter = run.Find("/Canvas/End1")->GetComponent<CutsceneController>();
    ASSERT_NE(firstAfter, nullptr);
    EXPECT_FALSE(firstAfter->enabled());  // it waits for the credits to fade away
    for (int i = 0; i < 60 * 10 && ec->creditsImage->enabled(); ++i) run.Play("wait 1");
    run.Play("wait 1");
    EXPECT_TRUE(firstAfter->enabled());
    EXPECT_TRUE(run.Find("/Canvas/End1")->GetComponent<engine::Image>()->enabled());
}

class MenuRun : public testing_support::ScriptedGame {
public:
    MenuRun() {
        app::GameOptions opt;
        opt.scene = "B0 - Menu";
        Start(opt);
    }
};

TEST(PrivacyStatement, StartsHiddenOpensFromItsButtonAndAnyTapClosesIt) {
    MenuRun run;
    ASSERT_TRUE(run.ok());
    run.Play("wait 3");
    auto* pop = run.engine().FindObjectOfType<PrivacyStatementDisappear>();
    ASSERT_NE(pop, nullptr);
    EXPECT_FALSE(pop->isEnabled());
    run.Play("click PrivacyButton\nwait 2");
    EXPECT_TRUE(pop->isEnabled());
    // What it says: only local progress.
    engine::GameObject* body = run.engine().Find("/Canvas/PrivacyPopUp/Panel/Body");
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetComponent<engine::Text>()->text.find("progress"), std::string::npos);
    State s = run.Play("tap 540 300\nwait 2");
    EXPECT_FALSE(pop->isEnabled());
    EXPECT_EQ(s["scene"], "B0 - Menu");  // the closing tap pressed nothing underneath
    // A tap while it is closed leaves it closed; the button opens it again.
    run.Play("tap 540 300\nwait 2");
    EXPECT_FALSE(pop->isEnabled());
    run.Play("click PrivacyButton\nwait 2");
    EXPECT_TRUE(pop->isEnabled());
}

}  // namespace
