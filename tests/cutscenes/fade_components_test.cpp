// The pieces of slide shows and movers, each in a small scene built for the case.
#include <gtest/gtest.h>

#include "cutscenes/cutscene_controller.h"
#include "cutscenes/fades.h"
#include "platform/audio.h"
#include "progress/credits_disappear.h"
#include "support/engine_fixture.h"
#include "util/move_to_target.h"

namespace {

// Builds tiny scenes by hand, advances them a known number of frames and compares fields, colours
// and positions with values worked out from the frame time. Slide tests hang pictures under
// canvas_, link them through nextScene and let either the running clock or Tap start a fade; the
// controller engages the FadeImage, which lowers the image's alpha and finally disables the image.
// Fields are set before the Step that is meant to use them. The mover tests need no canvas and run
// on a plain engine fixture with a longer frame.
class SlideFixture : public testsupport::EngineFixture {
protected:
    // 1/64 s frames: exact in binary, and small enough that fade rates show.
    void SetUp() override {
        auto cfg = testsupport::TestConfig();
        cfg.deltaTime = 1.0f / 64;
        // The frame time must be in cfg before Reset takes it, and the canvas comes after, so that
        // it belongs to the engine the test goes on to step.
        Reset(cfg);
        canvas_ = Make("Canvas");
        canvas_->AddComponent<engine::Canvas>();
        canvas_->AddComponent<engine::RectTransform>();
    }

    struct Slide {
        engine::GameObject* go;
        engine::Image* image;
        FadeImage* fade;
        CutsceneController* cc;
    };
    // A picture of the chain; `shown` false for a later picture.
    Slide MakeSlide(const std::string& name, float seconds, bool shown, float fadeRate = 2) {
        engine::GameObject* g = Make(name, canvas_);
        g->AddComponent<engine::RectTransform>();
        auto* img = g->AddComponent<engine::Image>();
        img->SetEnabled(shown);
        auto* f = g->AddComponent<FadeImage>();
        f->fadeRate = fadeRate;
        auto* cc = g->AddComponent<CutsceneController>();
        // Counted in seconds: at 64 frames a second, 0.25 lasts 16 frames and 0.5 lasts 32.
        cc->currSceneTime = seconds;
        return {g, img, f, cc};
    }
    // Holds the button down for exactly one frame. The release is set after the Step, so
    // components first see it in the following frame.
    void Tap() {
        engine().input().SetMouseButton(0, true);
        Step();
        engine().input().SetMouseButton(0, false);
    }
    // Repeats the frame time given to the engine in SetUp; the expected alphas and positions are
    // computed from it, so the two have to change together.
    float dt() const { return 1.0f / 64; }

    engine::GameObject* canvas_ = nullptr;
};

TEST_F(SlideFixture, ATapWhileCountingStartsTheFadeNextFrameAtRateTen) {
    Slide a = MakeSlide("A", 10, true, 2);
    Slide b = MakeSlide("B", 10, false);
    a.cc->nextScene = b.go;
    // Together with the tap this makes three frames, far short of the ten seconds, so the fade can
    // come from the tap alone.
    Step(2);
    Tap();
    // The tap's own frame only arms the fade.
    EXPECT_TRUE(a.image->enabled());
    EXPECT_FALSE(a.fade->fadeOutEngaged);
    EXPECT_FALSE(b.image->enabled());
    EXPECT_FLOAT_EQ(a.fade->fadeRate, 10);
    Step();
    EXPECT_TRUE(a.fade->fadeOutEngaged);
    EXPECT_TRUE(b.image->enabled()) << "the next picture shows beneath as the fade begins";
    float a1 = a.image->color.a;
    Step();
    float a2 = a.image->color.a;
    // The factor is 1 - 10/64 = 0.84375. Comparing two neighbouring frames keeps the check
    // independent of how far the fade had got before a1 was read.
    EXPECT_NEAR(a2, a1 * (1 - 10 * dt()), 1e-4f) << "each frame closes 10 x frame time of the gap";
}

TEST_F(SlideFixture, ATapWhileFadingSpeedsTheFadeUp) {
    Slide a = MakeSlide("A", 0.5f, true, 2);
    // Half a second is 32 frames, so about eight remain for fading: enough to engage it, too few
    // at rate 2 to finish it.
    Step(40);  // past its time: fading slowly
    ASSERT_TRUE(a.fade->fadeOutEngaged);
    float before = a.image->color.a;
    Step();
    // At the authored rate one frame keeps 1 - 2/64 = 0.96875 of the alpha, which shows the slow
    // fade was running before the tap.
    EXPECT_NEAR(a.image->color.a, before * (1 - 2 * dt()), 1e-4f);
    Tap();
    EXPECT_FLOAT_EQ(a.fade->fadeRate, 10);
}

TEST_F(SlideFixture, SkipFadeHidesThePictureAtOnceAndShowsTheNextInTheSameFrame) {
    Slide a = MakeSlide("A", 0.25f, true);
    Slide b = MakeSlide("B", 10, false);
    a.cc->nextScene = b.go;
    a.cc->skipFade = true;
    int frames = 0;
    // The picture's time is up after about 16 frames; the limit of 100 ends the loop if it never
    // goes, and the checks below then fail.
    while (a.image->enabled() && frames < 100) {
        Step();
        ++frames;
        // Checked in every frame, so a single frame with both pictures or neither showing is
        // caught.
        EXPECT_EQ(b.image->enabled(), !a.image->enabled()) << "frame " << frames;
    }
    EXPECT_FALSE(a.image->enabled());
    EXPECT_TRUE(b.image->enabled());
    EXPECT_FLOAT_EQ(a.image->color.a, 1) << "gone without a fade";
}

TEST_F(SlideFixture, TheLastPictureLoadsItsSceneOnlyWhenOneIsNamed) {
    for (std::string next : {"", "Beta"}) {
        SCOPED_TRACE("endOfSceneLocation '" + next + "'");
        // GoogleTest runs SetUp once per test, so the loop calls it again to give the second round
        // a fresh engine instead of the scene the first one left.
        SetUp();
        Load("Alpha");
        // The canvas from SetUp predates the load, so the picture gets one made in Alpha.
        canvas_ = Make("Canvas");
        canvas_->AddComponent<engine::Canvas>();
        canvas_->AddComponent<engine::RectTransform>();
        Slide a = MakeSlide("A", 0.25f, true, 8);
        a.cc->endOfSceneLocation = next;
        // About 16 frames count down and some 104 are left to fade. At rate 8 each keeps 0.875 of
        // the alpha, which ends near a millionth.
        Step(120);
        EXPECT_EQ(engine().activeSceneName(), next.empty() ? "Alpha" : next);
        // The picture's own state is read only in the round that stays in Alpha; after a scene
        // change its pointers are not used.
        if (next.empty()) {
            EXPECT_FALSE(a.image->enabled());
            EXPECT_TRUE(a.cc->endScene);
        }
    }
}

TEST_F(SlideFixture, AWaitingPictureCountsNoTime) {
    Slide a = MakeSlide("A", 1, true);
    Slide b = MakeSlide("B", 0.5f, false);
    a.cc->nextScene = b.go;
    // 32 frames are half a second: B's whole time, had it been counting, but just half of A's, so
    // A still covers it.
    Step(32);
    EXPECT_FLOAT_EQ(b.cc->timeAccum, 0);
    EXPECT_FALSE(b.cc->wasEnabled);
}

// The rate set before the first frame, and the rate the component holds after it.
struct RateCase {
    float authored, used;
};

// SlideFixture is already a test class, so the parameter is added through WithParamInterface
// rather than TestWithParam.
class FadeRates : public SlideFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FadeRates, ANonPositiveRateFadesAtFive) {
    engine::GameObject* g = Make("Pic", canvas_);
    g->AddComponent<engine::RectTransform>();
    auto* img = g->AddComponent<engine::Image>();
    auto* f = g->AddComponent<FadeImage>();
    f->fadeRate = GetParam().authored;
    Step();
    EXPECT_FLOAT_EQ(f->fadeRate, GetParam().used);
    EXPECT_FLOAT_EQ(img->color.a, 1) << "nothing moves before FadeOut or FadeIn";
    f->FadeOut();
    Step();
    // One frame takes 5/64 off full alpha, leaving 0.921875, or 2/64 at the authored rate of 2,
    // leaving 0.96875.
    EXPECT_NEAR(img->color.a, 1 - GetParam().used * dt(), 1e-5f);
    // Long enough for the slowest case: at rate 2, 400 frames bring the alpha down to a few
    // millionths.
    Step(400);
    EXPECT_FALSE(img->enabled()) << "a finished fade-out switches the image off";
    img->SetEnabled(true);
    f->FadeIn();
    Step(400);
    EXPECT_FALSE(img->enabled()) << "FadeIn leaves the fade-out engaged";
}

INSTANTIATE_TEST_SUITE_P(Rates, FadeRates, ::testing::Values(RateCase{0, 5}, RateCase{-3, 5}, RateCase{2, 2}));

TEST_F(SlideFixture, FadeSyncerFadesWhenItsMasterDoes) {
    // With 100 seconds to go, the master cannot start fading by itself during the test; the
    // explicit FadeOut below is the sole trigger.
    Slide master = MakeSlide("Master", 100, true);
    engine::GameObject* g = Make("Follower", canvas_);
    g->AddComponent<engine::RectTransform>();
    g->AddComponent<engine::Image>();
    auto* f = g->AddComponent<FadeImage>();
    auto* sync = g->AddComponent<FadeSyncer>();
    sync->fadeMaster = master.go;
    Step(3);
    EXPECT_FALSE(f->fadeOutEngaged);
    master.fade->FadeOut();
    Step();
    EXPECT_TRUE(f->fadeOutEngaged);
}

TEST_F(SlideFixture, FadeOutWSpriteFadesAWorldSpriteAndSwitchesItOff) {
    engine::GameObject* g = Make("Sprite");
    auto* sr = g->AddComponent<engine::SpriteRenderer>();
    auto* f = g->AddComponent<FadeOutWSprite>();
    Step();
    f->FadeOut();
    Step();
    // No rate is set here, so this also pins the rate of 5 that the component uses when left
    // alone.
    EXPECT_NEAR(sr->color.a, 1 - 5 * dt(), 1e-5f);
    Step(400);
    EXPECT_FALSE(sr->enabled());
}

TEST_F(SlideFixture, IntroAlpacaGlidesUpToItsStopAndATapPutsItThere) {
    engine::GameObject* pic = Make("Pic", canvas_);
    auto* rt = pic->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {1000, 500};
    auto* move = pic->AddComponent<IntroMoveAlpaca>();
    move->pacaPicRectTransform = rt;
    engine::GameObject* shadow = Make("Shadow", canvas_);
    shadow->AddComponent<engine::RectTransform>();
    shadow->AddComponent<engine::Image>();
    auto* shadowFade = shadow->AddComponent<FadeImage>();
    move->shadow = shadow;
    // stop_y is worked out in this frame from the width set above: 1000 x 0.008 = 8. The position
    // is set afterwards, so the glide starts from a known place.
    Step();
    ASSERT_FLOAT_EQ(move->stop_y, 8);  // 0.008 of its own width
    rt->anchoredPosition = {30, -100};
    move->setMoveIt(true);
    // No Step lies between, so setMoveIt itself must engage the shadow's fade.
    EXPECT_TRUE(shadowFade->fadeOutEngaged);
    Step();
    // 110 units a second give 1.71875 in one frame, so y goes from -100 to -98.28125, and x must
    // stay as it was.
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, -100 + 110 * dt());
    EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 30);
    Tap();
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 8);
    EXPECT_FALSE(move->moveIt);

    // Starting above its stop, it snaps down in the first moving frame.
    rt->anchoredPosition.y = 200;
    move->setMoveIt(true);
    Step();
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 8);
    EXPECT_FALSE(move->moveIt);
}

TEST_F(SlideFixture, TamberSoundSparklesOnceAfterItsDelay) {
    engine::GameObject* g = Make("TamberSound");
    auto* src = g->AddComponent<engine::AudioSource>();
    engine::AudioClip chime;
    chime.name = "chime";
    chime.length = 2;
    src->clip = &chime;
    auto* d = g->AddComponent<DelayTamberSound>();
    d->delayTime = 0.5f;
    // 32/64 is exactly 0.5 with no rounding, so this pins a strict comparison: reaching the delay
    // is not enough, it has to be exceeded.
    Step(32);  // half a second: not yet past the delay
    EXPECT_FALSE(d->soundPlayed);
    Step(2);
    EXPECT_TRUE(d->soundPlayed);
    EXPECT_TRUE(src->isPlaying());
    // Stopping by hand makes a second start visible; otherwise the two-second clip would still be
    // playing from the first.
    src->Stop();
    Step(10);
    EXPECT_FALSE(src->isPlaying()) << "played once only";
}

TEST_F(SlideFixture, CreditsPopUpStartsHiddenTogglesAndClosesOnATap) {
    engine::GameObject* g = Make("Credits", canvas_);
    g->AddComponent<engine::RectTransform>();
    auto* img = g->AddComponent<engine::Image>();
    auto* c = g->AddComponent<CreditsDisappear>();
    Step();
    EXPECT_FALSE(img->enabled());
    Tap();
    EXPECT_FALSE(c->isEnabled()) << "a tap does not open it";
    c->toggleEnable();
    EXPECT_TRUE(c->isEnabled());
    // Idle frames, the first of which also sees the earlier tap's release, must not close the
    // pop-up.
    Step(3);
    EXPECT_TRUE(c->isEnabled());
    Tap();
    EXPECT_FALSE(c->isEnabled());
}

// ---- MoveToTarget ------------------------------------------------------------------------

class MoverFixture : public testsupport::EngineFixture {};

TEST_F(MoverFixture, StopsAtTheTargetAndStays) {
    auto* m = MakeWith<MoveToTarget>("Cloud");
    m->target = {3, 0, 4};  // 5 units away
    m->moveSpeed = 4;       // one unit a frame at 0.25 s
    m->go = true;
    // Four of the five units are covered, leaving one, so the mover must still be going.
    Step(4);
    EXPECT_NEAR(engine::Distance(m->transform()->position(), {3, 0, 4}), 1, 1e-4f);
    EXPECT_TRUE(m->go);
    Step();
    // Compared exactly: the arriving step has to leave the target position itself, not a sum of
    // small moves.
    EXPECT_EQ(m->transform()->position(), engine::Vec3(3, 0, 4));
    EXPECT_FALSE(m->go);
    Step(5);
    EXPECT_EQ(m->transform()->position(), engine::Vec3(3, 0, 4));
    ASSERT_NE(engine().Find("Cloud"), nullptr) << "kept without destroyOnArrival";
    // Going again resumes from where it stands.
    m->target = {3, 0, 5};
    // Arrival cleared go, so a new target alone would not start it; the new one is a single frame
    // away.
    m->go = true;
    Step();
    EXPECT_EQ(m->transform()->position(), engine::Vec3(3, 0, 5));
}

TEST_F(MoverFixture, ABigFrameNeverCarriesItPastTheTarget) {
    auto* m = MakeWith<MoveToTarget>("Cloud");
    m->target = {1, 2, 2};
    m->moveSpeed = 1000;
    m->go = true;
    // The target is 3 units off, while one frame at this speed would cover 250.
    Step();
    EXPECT_EQ(m->transform()->position(), engine::Vec3(1, 2, 2));
    EXPECT_FALSE(m->go);
}

TEST_F(MoverFixture, WithoutSpeedItOnlyStopsWhenAlreadyThere) {
    auto* far = MakeWith<MoveToTarget>("Far");
    far->target = {1, 0, 0};
    far->go = true;
    auto* near = MakeWith<MoveToTarget>("Near");
    // 0.005 short of the target, which counts as arrived even though nothing moves it; Far, a
    // whole unit away, keeps waiting with go set.
    near->transform()->SetPosition({0.995f, 0, 0});
    near->target = {1, 0, 0};
    near->go = true;
    near->destroyOnArrival = true;
    Step(3);
    EXPECT_EQ(far->transform()->position(), engine::Vec3(0, 0, 0));
    EXPECT_TRUE(far->go);
    EXPECT_EQ(engine().Find("Near"), nullptr) << "stopped and removed in its first frame";
}

TEST_F(MoverFixture, ArrivalRemovesItsOwnObjectNotTheOneItMoves) {
    engine::GameObject* box = Make("Box");
    auto* m = MakeWith<MoveToTarget>("Driver");
    m->movingObject = box->transform();
    m->target = {0, 1, 0};
    m->moveSpeed = 10;
    m->go = true;
    m->destroyOnArrival = true;
    // A frame covers up to 2.5 units, so the one-unit trip ends in the first; the box must keep
    // its final position after its driver is gone.
    Step(2);
    EXPECT_EQ(engine().Find("Driver"), nullptr);
    ASSERT_NE(engine().Find("Box"), nullptr);
    EXPECT_EQ(box->transform()->position(), engine::Vec3(0, 1, 0));
}

TEST_F(MoverFixture, AnEmptyMoverMovesItsOwnObject) {
    auto* m = MakeWith<MoveToTarget>("Self");
    // movingObject was never assigned, so this is its default; the tests above that read the
    // mover's own transform rely on it.
    EXPECT_EQ(m->movingObject.get(), m->transform());
}

}  // namespace
