// The level's environment as a player meets it: glows on magma and the star, the sound
// button switching lights and volume, drifting clouds, and the hints under the buttons.
#include <gtest/gtest.h>

#include "isometric/iso_light.h"
#include "isometric/sorting.h"
#include "lighting/environment_controller.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/ui.h"
#include "progress/flow_run.h"
#include "progress/hover_hint.h"
#include "progress/player_settings.h"
#include "support/level_fixture.h"
#include "util/move_to_target.h"

using engine::Rgba;
using testing_support::LevelRun;
using Zephra::Isometric::IsoLight;

namespace {

// A path past one magma cube to the star, and a cube far from both.
const char* kBoard =
    "alpaca 0 1 0\n"
    "start 0 0 0\n"
    "grass 1 0 0\n"
    "magma 2 0 0\n"
    "grass 3 0 0\n"
    "winblock 4 0 0\n"
    "grass -6 0 6\n";

// Takes the first object visited with this name whose position lies within 0.001 of the given
// place; once one is found, later matches are passed over. Yields null when nothing fits, so
// callers check before they use it.
engine::GameObject* BlockAt(testsupport::EngineView e, const std::string& name, engine::Vec3 at) {
    engine::GameObject* found = nullptr;
    e.ForEachObject([&](engine::GameObject* go) {
        if (!found && go->name() == name && engine::Distance(go->transform()->position(), at) < 1e-3f) found = go;
    });
    return found;
}

// A missing block or sprite gives -1 in all channels, which is neither white nor Warm, so a lookup
// that fails cannot pass for a lit or a plain cube.
Rgba SpriteColor(testsupport::EngineView e, const std::string& name, engine::Vec3 at) {
    engine::GameObject* b = BlockAt(e, name, at);
    auto* sr = b ? b->GetComponentInChildren<engine::SpriteRenderer>() : nullptr;
    return sr ? sr->color : Rgba{-1, -1, -1, -1};
}

// Looks only at the block's direct children and stops at the first with the right name. The name
// must match in full, so callers include the "(Clone)" ending. Null means that the block, the
// child or its IsoLight is absent, which is how a test shows that no light was made.
IsoLight* LightUnder(testsupport::EngineView e, const std::string& block, engine::Vec3 at, const std::string& light) {
    engine::GameObject* b = BlockAt(e, block, at);
    if (!b) return nullptr;
    for (engine::Transform* c : b->transform()->children())
        if (c->gameObject()->name() == light) return c->gameObject()->GetComponent<IsoLight>();
    return nullptr;
}

// The controller is looked up afresh on each call. A test that restarts the level has to ask again
// rather than keep the old pointer.
EnvironmentController* Environment(testsupport::EngineView e) {
    engine::GameObject* w = e.FindWithTag("WORLD");
    return w ? w->GetComponent<EnvironmentController>() : nullptr;
}

// No cloud in these runs unless a test asks for one.
void NoClouds(testsupport::EngineView e) {
    // This sets the controller of the current level only, so it is called before the first Play
    // and once more after a restart.
    if (auto* env = Environment(e)) env->cloudProbability = 0;
}

// Red must be nearly full and exceed blue by more than 0.02. Plain white fails, because 1 is not
// greater than 1.02, and a cube dimmed below 0.95 fails whatever its tint.
bool Warm(Rgba c) { return c.r > c.b + 0.02f && c.r > 0.95f; }

// The board gives three distances to test: a cube beside the magma, one between both lights, and
// one far off.
TEST(Environment, MagmaAndStarGlowWarmOnTheirNeighboursAndNotFarAway) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 2");
    IsoLight* magma = LightUnder(run.engine(), "magma", {2, 0, 0}, "Magma Light(Clone)");
    IsoLight* star = LightUnder(run.engine(), "winblock", {4, 0, 0}, "Star Light(Clone)");
    ASSERT_NE(magma, nullptr);
    ASSERT_NE(star, nullptr);
    // The expected priorities are 4 and 3 here and 0 to 2 for clouds, so the lights these tests
    // look at all have different values.
    EXPECT_EQ(magma->UniquePriority, 4);
    EXPECT_EQ(star->UniquePriority, 3);
    EXPECT_TRUE(Warm(SpriteColor(run.engine(), "grass", {1, 0, 0}))) << "beside the magma";
    EXPECT_TRUE(Warm(SpriteColor(run.engine(), "grass", {3, 0, 0}))) << "between magma and star";
    // This cube is 10 units from the magma (8 across, 6 deep) and about 11.7 from the star. Exact
    // white shows that no light adds even a trace there.
    EXPECT_EQ(SpriteColor(run.engine(), "grass", {-6, 0, 6}), Rgba::white()) << "out of every light's reach";
}

// Volume has three steps and the lights have two, and each press moves both on. From full and lit
// the presses give half and dark, off and lit, full and dark, so the pair returns to its start
// only after six presses.
TEST(Environment, TheSoundButtonCyclesVolumeAndSwitchesTheLightsOverInALevel) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 2");
    const engine::Vec3 beside{1, 0, 0};
    // Kept as the reference for the exact comparison after the lights come back. It must be read
    // before the first press.
    Rgba lit = SpriteColor(run.engine(), "grass", beside);
    ASSERT_TRUE(Warm(lit));
    // The component is fetched once and its sprite read after each press, so the test also
    // requires that the button swaps the picture on the same Image.
    auto* img = run.engine().Find("Music Butt")->GetComponent<engine::Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->sprite->name, "ui/music_on");
    struct Press {
        float volume;
        const char* sprite;
        bool lights;
    } presses[] = {{0.5f, "ui/music_half", false}, {0, "ui/music_off", true}, {1, "ui/music_on", false}};
    for (const Press& p : presses) {
        SCOPED_TRACE(p.sprite);
        // The wait after the click gives the cubes time to take their new colour before it is
        // read.
        run.Play("click Music Butt\nwait 1");
        EXPECT_FLOAT_EQ(engine::AudioListener::volume(), p.volume);
        EXPECT_EQ(img->sprite->name, p.sprite);
        EXPECT_EQ(PlayerSettingsController::useLights, p.lights);
        Rgba now = SpriteColor(run.engine(), "grass", beside);
        if (p.lights)
            EXPECT_EQ(now, lit) << "the same colour as before switching off";
        else
            EXPECT_EQ(now, Rgba::white()) << "back to its own colour";
    }
    // Switched on again, each receiver holds each light once.
    run.Play("click Music Butt\nwait 1");
    // This is the fourth press, so the lights have now gone off twice and come on twice. A
    // receiver that added a light again at each switch would hold the magma more than once, and
    // the count below would not be 1.
    ASSERT_TRUE(PlayerSettingsController::useLights);
    engine::GameObject* g = BlockAt(run.engine(), "grass", beside);
    auto* r = g->GetComponentInChildren<Zephra::Isometric::IsoLightReciver>();
    ASSERT_NE(r, nullptr);
    IsoLight* magma = LightUnder(run.engine(), "magma", {2, 0, 0}, "Magma Light(Clone)");
    EXPECT_EQ(std::count_if(r->IsoDynamicLightList.begin(), r->IsoDynamicLightList.end(),
                            [&](auto& l) { return l.get() == magma; }),
              1);
}

// Covers the lights being made late: a level that begins with them off has no light objects, and
// switching them on must build them and light the cubes in the same level.
TEST(Environment, LightsSwitchedOffAtTheStartAreMadeWhenFirstSwitchedOn) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    // Off in one level; the next level starts without lights.
    run.Play("click Music Butt\nwait 1\nkey R tap\nwait 3");
    // The setting outlives the restart, unlike the start of a new LevelRun, which puts it back to
    // on.
    ASSERT_FALSE(PlayerSettingsController::useLights);
    // The restarted level has its own chance of clouds, and a cloud could shade the cube that must
    // be exactly white below.
    NoClouds(run.engine());
    EXPECT_EQ(LightUnder(run.engine(), "magma", {2, 0, 0}, "Magma Light(Clone)"), nullptr);
    EXPECT_EQ(SpriteColor(run.engine(), "grass", {1, 0, 0}), Rgba::white());
    // The flag tells lights that were never made from lights that were made and then switched off;
    // it turns true below once they are wanted.
    EXPECT_FALSE(Environment(run.engine())->lightsLoaded);
    run.Play("click Music Butt\nclick Music Butt\nwait 1");  // half -> off -> full: two switches
    // The level began at half and dark. The two clicks before this one lead through off and lit to
    // full and dark, so this third click ends at half and lit. The lights are thus made, switched
    // off and switched on again before the checks.
    run.Play("click Music Butt\nwait 1");
    ASSERT_TRUE(PlayerSettingsController::useLights);
    EXPECT_TRUE(Environment(run.engine())->lightsLoaded);
    EXPECT_NE(LightUnder(run.engine(), "magma", {2, 0, 0}, "Magma Light(Clone)"), nullptr);
    EXPECT_TRUE(Warm(SpriteColor(run.engine(), "grass", {1, 0, 0})));
}

// The same volume cycle as in a level, but the lights must stay on after each press, where a level
// would switch them off at the first.
TEST(Environment, InTheMenuTheSoundButtonChangesOnlyTheVolume) {
    flowtest::GameRun run("B0 - Menu");
    ASSERT_TRUE(run.ok());
    run.Play("wait 2");
    float volumes[] = {0.5f, 0, 1};
    for (float v : volumes) {
        run.Play("click Music Butt\nwait 1");
        EXPECT_FLOAT_EQ(engine::AudioListener::volume(), v);
        EXPECT_TRUE(PlayerSettingsController::useLights) << "no level: the lights setting stays";
    }
}

// The settings are static and could leak from one run to the next. The first run leaves them
// changed, and the asserts in its scope prove that, so the defaults seen later must come from
// starting the second run.
TEST(Environment, ANewGameStartsWithFullSoundArrowsAndLights) {
    {
        LevelRun run(kBoard);
        ASSERT_TRUE(run.ok());
        run.Play("wait 1\nclick Music Butt\nwait 1");
        ASSERT_EQ(PlayerSettingsController::currSoundLevel, MusicLevel::HALF);
        ASSERT_FALSE(PlayerSettingsController::useLights);
    }
    // The first run has ended with its scope. The settings are checked before anything is played,
    // so starting the run alone must reset them; only the button's picture is given a moment to
    // follow.
    LevelRun again(kBoard);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(PlayerSettingsController::currSoundLevel, MusicLevel::FULL);
    EXPECT_TRUE(PlayerSettingsController::useLights);
    EXPECT_TRUE(PlayerSettingsController::useArrows);
    again.Play("wait 1");
    EXPECT_EQ(again.engine().Find("Music Butt")->GetComponent<engine::Image>()->sprite->name, "ui/music_on");
}

// Follows clouds through their whole life in one level: filling the sky to its limit, shading what
// lies below, moving that shade along, and vanishing at the target.
TEST(Environment, CloudsShadeWhatTheyPassReachTheirTargetAndVanish) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    EnvironmentController* env = Environment(run.engine());
    ASSERT_NE(env, nullptr);
    env->cloudProbability = 1;
    // With a chance of 1 and a short period the rolls come quickly and each may make a cloud, so
    // the limit is reached well within the wait.
    env->cloudRollPeriod = 0.05f;
    int most = 0;
    std::vector<int> priorities;
    // The filled slots are counted while the run goes on and the peak is kept, since a count taken
    // only at the end would miss a moment with too many clouds.
    run.afterFrame = [&] {
        int n = 0;
        for (auto& c : env->cloudObjects)
            if (c) ++n;
        most = std::max(most, n);
    };
    run.Play("wait 40");
    EXPECT_EQ(most, EnvironmentController::MAX_CLOUDS) << "never more than three at once";
    std::vector<engine::GameObject*> clouds;
    for (auto& c : env->cloudObjects)
        if (c) clouds.push_back(c.get());
    // Needed before the loop and before clouds[0] is used: all three places must still be filled
    // at the end of the wait. The clouds are collected in slot order, so index i is also the
    // priority expected below.
    ASSERT_EQ(clouds.size(), 3u);
    for (size_t i = 0; i < clouds.size(); ++i) {
        EXPECT_EQ(clouds[i]->name(), "Cloud(Clone)");
        EXPECT_EQ(clouds[i]->GetComponent<IsoLight>()->UniquePriority, static_cast<int>(i));
        // Its picture rides with it, over the board and see-through, so the play stays visible.
        engine::Transform* pic = clouds[i]->transform()->Find("Picture");
        ASSERT_NE(pic, nullptr);
        auto* sr = pic->gameObject()->GetComponent<engine::SpriteRenderer>();
        ASSERT_NE(sr, nullptr);
        EXPECT_TRUE(sr->isActiveAndEnabled());
        EXPECT_NE(sr->sprite, nullptr);
        EXPECT_EQ(sr->sortingLayerName, "Overlay") << "drawn above the cubes";
        EXPECT_GT(sr->color.a, 0.2f);
        EXPECT_LT(sr->color.a, 0.7f);
        EXPECT_EQ(pic->position(), clouds[i]->transform()->position());
    }
    // Stop new rolls, put one cloud over the board and let it arrive there.
    env->cloudProbability = 0;
    // Rolls are stopped before the other clouds are destroyed; at a chance of 1 the emptied places
    // could fill again and a new cloud could shade the cubes being measured.
    engine::GameObject* lead = clouds[0];
    auto* mover = lead->GetComponent<MoveToTarget>();
    // Both flags are required for the last part, where the cloud has to travel by itself and
    // remove itself on arrival.
    ASSERT_TRUE(mover->go && mover->destroyOnArrival);
    for (size_t i = 1; i < clouds.size(); ++i) engine::Objects::Destroy(clouds[i]);
    // The cloud is placed 6 above the board, 1 unit sideways from the start cube and about 9 from
    // the far grass, so only the first should darken.
    lead->transform()->SetPosition({1, 6, 0});
    run.Play("wait 1");
    Rgba shaded = SpriteColor(run.engine(), "grass", {-6, 0, 6});
    Rgba under = SpriteColor(run.engine(), "start", {0, 0, 0});
    EXPECT_EQ(shaded, Rgba::white()) << "far from the cloud";
    EXPECT_LT(under.r, 0.95f) << "in the cloud's shade";
    EXPECT_LT(under.g, 0.95f);
    // Now the cloud is half a unit sideways from the far grass and about 8 from the start cube, so
    // the two results must swap.
    lead->transform()->SetPosition({-6, 6, 5.5f});
    run.Play("wait 1");
    EXPECT_LT(SpriteColor(run.engine(), "grass", {-6, 0, 6}).r, 0.95f) << "the shade moved with it";
    EXPECT_GT(SpriteColor(run.engine(), "start", {0, 0, 0}).g, 0.99f) << "and left the first place";
    // The target is about 36 units away. The raised speed makes the cloud arrive within the wait,
    // without teleporting it there, so the arrival itself is what destroys it.
    mover->target = {20, 6, -20};
    mover->moveSpeed = 200;
    run.Play("wait 20");
    EXPECT_EQ(engine::Objects::Find("Cloud(Clone)"), nullptr) << "gone on arrival";
    EXPECT_EQ(SpriteColor(run.engine(), "grass", {-6, 0, 6}), Rgba::white()) << "its shade went with it";
    // The controller clears its slots at a roll, not at the moment a cloud dies, so one more roll
    // has to pass. The chance is still 0, so that roll puts nothing new in.
    run.Play("wait 5");
    for (auto& c : env->cloudObjects) EXPECT_FALSE(c) << "the next roll dropped it";
}

TEST(Environment, AZeroChanceNeverRollsACloud) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    // The short period packs many rolls into the wait, so a chance of 0 is tried again and again
    // and not just once.
    Environment(run.engine())->cloudRollPeriod = 0.02f;
    run.Play("wait 120");
    EXPECT_EQ(engine::Objects::Find("Cloud(Clone)"), nullptr);
}

// The puff must be empty before the pick-up, hold particles just after it, and run empty again
// without help.
TEST(Environment, ThePickUpPuffRisesWhereTheAlpacaStandsSortedByItsPlace) {
    // A movable block in front of the alpaca.
    LevelRun run("alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ninteractable 1 1 0\ngrass 2 0 0\nwinblock 3 0 0\n");
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 3");
    auto* puff = run.engine().FindObjectOfType<engine::ParticleSystem>();
    ASSERT_NE(puff, nullptr);
    // The system exists from the start of the level, so its particle count, not its presence,
    // tells whether a puff is showing.
    EXPECT_EQ(puff->particleCount(), 0);
    testing_support::State s = run.Play("click BlockButt\nwait 2");
    ASSERT_TRUE(s["alpaca"]["carrying"].get<bool>());
    EXPECT_GT(puff->particleCount(), 0);
    auto* prr = puff->renderer();
    ASSERT_NE(prr, nullptr);
    // The order is worked out from where the renderer is now. A fixed order would draw the dust
    // wrongly in front of or behind cubes once the alpaca stands elsewhere.
    EXPECT_EQ(prr->sortingOrder,
              Zephra::Isometric::IsometricSortingOrderUtility::IsometricSortingOrder(prr->transform()->position()));
    run.Play("wait 60");
    EXPECT_EQ(puff->particleCount(), 0) << "the dust settles";
}

// ---- hover hints --------------------------------------------------------------------------

class HoverHints : public ::testing::Test {
protected:
    // Puts the pointer on the middle of the given object, or at (-100, -100), away from the
    // buttons, when given null. The wait lets the game notice the move, so a hint can be checked
    // as soon as this returns. The object must have a RectTransform.
    void Hover(LevelRun& run, engine::GameObject* over) {
        engine::Vec2 p{-100, -100};
        if (over) {
            engine::Rect r = over->GetComponent<engine::RectTransform>()->screenRect();
            p = r.center();
        }
        run.engine().input().mousePosition = p;
        run.Play("wait 1");
    }
};

TEST_F(HoverHints, AHintShowsUnderTheButtonWhileThePointerRestsOnItAndLeavesWithIt) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 2");
    // One HoverText object serves all the buttons, so it and its Image are fetched once and
    // checked again for each case.
    engine::GameObject* hint = run.engine().Find("HoverText");
    ASSERT_NE(hint, nullptr);
    auto* img = hint->GetComponent<engine::Image>();
    EXPECT_FALSE(img->raycastTarget) << "a hint never takes a tap";
    struct Case {
        const char* button;
        const char* picture;
    } cases[] = {{"Reset Butt", "ui/hint_reset"},
                 {"Zoom Butt", "ui/hint_zoom"},
                 {"Home Butt", "ui/hint_home"},
                 {"Music Butt", "ui/hint_mute"},
                 {"Levels Butt", "ui/hint_levels"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        engine::GameObject* b = run.engine().Find(c.button);
        ASSERT_NE(b, nullptr);
        // The log length is taken before hovering so that the entry at this index is the first one
        // written by the hover. The assert on the size keeps that index in range.
        size_t lines = run.engine().log().size();
        Hover(run, b);
        ASSERT_GT(run.engine().log().size(), lines);
        EXPECT_EQ(run.engine().log()[lines], "mouseover.");
        ASSERT_NE(img->sprite, nullptr);
        EXPECT_EQ(img->sprite->name, c.picture);
        // The hint goes 45 below the button's own position. The rectangles are then compared too,
        // as a tall picture could still cover the button at the right distance; the y axis points
        // up, so the hint's top must not pass the button's bottom by 1 or more.
        engine::Vec3 want = UiPosition(b) - engine::Vec3{0, 45, 0};
        EXPECT_EQ(UiPosition(hint), want) << "just below the button";
        engine::Rect hr = hint->GetComponent<engine::RectTransform>()->screenRect();
        engine::Rect br = b->GetComponent<engine::RectTransform>()->screenRect();
        EXPECT_LT(hr.y + hr.height, br.y + 1) << "the picture sits under the button, not over it";
        // Leaving after each button makes the next hover a new entry and shows that the hint is
        // parked each time, not only at the end.
        Hover(run, nullptr);
        EXPECT_EQ(UiPosition(hint), (engine::Vec3{1000, 0, 0})) << "parked away";
        engine::Rect parked = hint->GetComponent<engine::RectTransform>()->screenRect();
        EXPECT_LT(parked.y + parked.height, 0) << "off the screen";
    }
    // Muted, the sound button's hint offers to unmute; at half it offers nothing new.
    engine::GameObject* music = run.engine().Find("Music Butt");
    run.Play("click Music Butt\nwait 1");
    Hover(run, nullptr);
    // Read after the click and after the pointer has left, so it is whatever picture the hint then
    // holds. Hovering at half volume must leave that same sprite in place.
    const engine::Sprite* before = img->sprite;
    Hover(run, music);
    EXPECT_EQ(img->sprite, before) << "half volume: no new hint";
    Hover(run, nullptr);
    // The second press takes the sound from half to off, the one state in which the button offers
    // to unmute.
    run.Play("click Music Butt\nwait 1");
    Hover(run, nullptr);
    Hover(run, music);
    EXPECT_EQ(img->sprite->name, "ui/hint_unmute");
}

TEST_F(HoverHints, AFingerLiftedFromAButtonTakesTheHintAway) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 2");
    engine::GameObject* zoom = run.engine().Find("Zoom Butt");
    engine::GameObject* hint = run.engine().Find("HoverText");
    engine::Vec2 p = zoom->GetComponent<engine::RectTransform>()->screenRect().center();
    auto& in = run.engine().input();
    // A finger is given to the game as a touch and as a held mouse button at the same point, so
    // both are set here and both are released below.
    in.mousePosition = p;
    in.touches = {engine::Touch{0, p, engine::Touch::Began}};
    in.SetMouseButton(0, true);
    run.Play("wait 1");
    EXPECT_NE(UiPosition(hint), (engine::Vec3{1000, 0, 0})) << "shown while the finger is down";
    // The pointer position stays on the button. Only the end of the touch can therefore remove the
    // hint, not a pointer that has moved away.
    in.touches = {engine::Touch{0, p, engine::Touch::Ended}};
    in.SetMouseButton(0, false);
    run.Play("wait 1");
    EXPECT_EQ(UiPosition(hint), (engine::Vec3{1000, 0, 0})) << "gone with the finger";
    in.touches.clear();
}

TEST_F(HoverHints, APressOnAButtonStillWorksWithTheHintShown) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    NoClouds(run.engine());
    run.Play("wait 2");
    engine::GameObject* music = run.engine().Find("Music Butt");
    Hover(run, music);
    // The hint lies below the button; a tap there reaches what is under the hint.
    engine::Rect hr = run.engine().Find("HoverText")->GetComponent<engine::RectTransform>()->screenRect();
    auto* ui = run.engine().service<engine::UiSystem>();
    ASSERT_NE(ui, nullptr);
    engine::Graphic* g = ui->RaycastAt(hr.center());
    // Finding nothing is fine, since the spot may be empty; what must not come back is the hint
    // itself.
    EXPECT_TRUE(g == nullptr || g->gameObject()->name() != "HoverText");
    run.Play("click Music Butt\nwait 1");
    // One step down from full proves that the click reached the button exactly once while its hint
    // was showing.
    EXPECT_EQ(PlayerSettingsController::currSoundLevel, MusicLevel::HALF);
}

}  // namespace
