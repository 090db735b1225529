// The shipped slide shows: the splash screen and the intro, played through the real scenes.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/audio.h"
#include "progress/flow_run.h"

namespace {

using flowtest::GameRun;

// Plays the real intro and splash scenes through GameRun scripts of waits and taps, then reads
// images, sounds and the current scene between the pieces. Waits are counted in frames, sixty to
// the second, and checkpoints sit shortly before and after each expected change, so a moderate
// shift in timing shows up as a failure. Pointers to scene objects are fetched at the start and
// read while their scene is still the current one.
TEST(Intro, TappedThroughStillShowsEveryPictureInOrder) {
    GameRun run("B0.5 - Intro");
    ASSERT_TRUE(run.ok());
    std::vector<engine::Ref<engine::Image>> slides;
    for (int k = 1; k <= 5; ++k) slides.push_back(run.Get<engine::Image>("Story" + std::to_string(k)));
    for (auto& s : slides) ASSERT_TRUE(s);
    // The frame each picture was first seen fully shown (enabled, opaque).
    std::vector<long long> seen(5, -1);
    // Runs after each frame rather than after each script, so a picture shown briefly between two
    // taps is still recorded. The references are tested for null because the pictures go away with
    // the scene.
    run.afterFrame = [&] {
        for (size_t k = 0; k < slides.size(); ++k)
            if (engine::Image* img = slides[k].get())
                if (seen[k] < 0 && img->enabled() && img->color.a > 0.99f) seen[k] = run.engine().time().frameCount;
    };
    // A tap every few frames, far faster than the pictures would go by themselves.
    int taps = 0;
    // The cap of 200 taps ends the loop if the intro never hands over; the scene check below then
    // fails.
    while (run.scene() == "B0.5 - Intro" && taps < 200) {
        run.Play("tap 540 960\nwait 4");
        ++taps;
    }
    EXPECT_EQ(run.scene(), "B1");
    for (int k = 0; k < 5; ++k) {
        EXPECT_GE(seen[k], 0) << "picture " << k + 1 << " was never shown";
        if (k > 0) {
            // Strictly later: two pictures first seen opaque in the same frame would mean one was
            // skipped over.
            EXPECT_GT(seen[k], seen[k - 1]) << "picture " << k + 1 << " came too early";
        }
    }
    // Taps shorten the show a lot: five pictures of several seconds each took a few seconds.
    float seconds = static_cast<float>(run.engine().time().frameCount) * run.engine().time().deltaTime;
    EXPECT_LT(seconds, 8.0f);
}

TEST(Intro, WithoutTapsEachPictureStaysForItsTime) {
    GameRun run("B0.5 - Intro");
    ASSERT_TRUE(run.ok());
    auto* first = run.Get<engine::Image>("Story1");
    auto* second = run.Get<engine::Image>("Story2");
    ASSERT_TRUE(first && second);
    run.Play("wait 180");  // three seconds
    EXPECT_TRUE(first->enabled());
    EXPECT_FLOAT_EQ(first->color.a, 1);
    EXPECT_FALSE(second->enabled()) << "the next picture waits beneath until the first one fades";
    // Seven seconds in all: the first picture has finished and the second has taken over, but the
    // show is still running.
    run.Play("wait 240");
    EXPECT_FALSE(first->enabled());
    EXPECT_TRUE(second->enabled());
    EXPECT_EQ(run.scene(), "B0.5 - Intro");
}

TEST(Splash, SparklesAfterASecondAndHandsOverToTheMenuAfterThree) {
    GameRun run("Splash Screen");
    ASSERT_TRUE(run.ok());
    auto* chime = run.Get<engine::AudioSource>("TamberSound");
    auto* sparkle = run.Get<engine::Animator>("/Canvas/Logo/Sparkle");
    ASSERT_TRUE(chime && sparkle);
    // About 0.83 seconds, just before the sparkle; the next 20 frames reach 1.17.
    run.Play("wait 50");
    EXPECT_FALSE(chime->isPlaying());
    EXPECT_EQ(sparkle->currentStateName(), "hidden");
    run.Play("wait 20");
    EXPECT_TRUE(chime->isPlaying());
    EXPECT_EQ(sparkle->currentStateName(), "sparkle");
    EXPECT_FLOAT_EQ(chime->volume, 1);
    // 170 frames, about 2.83 seconds, are still the splash; 15 more pass the three-second mark.
    run.Play("wait 100");
    EXPECT_EQ(run.scene(), "Splash Screen");
    run.Play("wait 15");
    EXPECT_EQ(run.scene(), "B0 - Menu");
}

TEST(Splash, ATapSilencesTheChimeButNotTheHandOver) {
    GameRun run("Splash Screen");
    ASSERT_TRUE(run.ok());
    auto* chime = run.Get<engine::AudioSource>("TamberSound");
    ASSERT_NE(chime, nullptr);
    // 70 frames pass the one-second mark, so the chime has started when the tap comes.
    run.Play("wait 70\ntap 540 960");
    // The tap is seen in the volume, read before the scene changes.
    EXPECT_FLOAT_EQ(chime->volume, 0);
    run.Play("wait 120");
    EXPECT_EQ(run.scene(), "B0 - Menu") << "the menu still comes after three seconds";
}

}  // namespace
