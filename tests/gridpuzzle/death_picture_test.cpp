// After a mishap the death picture dims the whole screen, not a band of it, and the walking
// arrows go until the alpaca stands again.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "support/frame_shot.h"
#include "support/level_fixture.h"

using testing_support::FrameShot;
using testing_support::LevelRun;

namespace {

const char* kMagma = "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\ngrass 2 0 0\ngrass 0 0 1\n";

// Points near the sides and corners, and the middle (pixels from the top-left).
std::vector<std::pair<int, int>> Probes(int w, int h) {
    std::vector<std::pair<int, int>> v;
    // Rows clear of the buttons at the top, which stay bright and pressable.
    for (int fx : {20, 50, 80})
        for (int fy : {35, 50, 90}) v.push_back({w * fx / 100, h * fy / 100});
    return v;
}

TEST(DeathPicture, DimsTheWholeScreenAndHidesTheArrows) {
    for (auto size : {std::pair{1080, 1920}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        LevelRun run(kMagma, 5, "", size.first, size.second);
        ASSERT_TRUE(run.ok());
        run.Play("wait 5");
        engine::GameObject* arrows = run.engine().Find("/Canvas/Arrows");
        ASSERT_NE(arrows, nullptr);
        ASSERT_TRUE(arrows->GetComponent<engine::Image>()->isActiveAndEnabled()) << "arrows show in play";
        std::vector<float> before;
        {
            FrameShot shot(run.engine());
            ASSERT_TRUE(shot.ok());
            for (auto [x, y] : Probes(size.first, size.second)) before.push_back(FrameShot::Luma(shot.At(x, y)));
        }
        auto s = run.Play("quad 2\nwait 90");
        ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
        EXPECT_FALSE(arrows->GetComponent<engine::Image>()->isActiveAndEnabled());
        FrameShot shot(run.engine());
        ASSERT_TRUE(shot.ok());
        auto probes = Probes(size.first, size.second);
        for (size_t i = 0; i < probes.size(); ++i) {
            // Buttons and the picture itself may sit on a probe; the hills and sky must darken.
            float after = FrameShot::Luma(shot.At(probes[i].first, probes[i].second));
            if (i == 4) continue;  // the middle shows the picture, not the dimmed board
            EXPECT_LT(after, before[i] * 0.8f) << "probe " << probes[i].first << "," << probes[i].second;
        }
    }
}

TEST(DeathPicture, UndoBringsTheArrowsBack) {
    LevelRun run(kMagma);
    ASSERT_TRUE(run.ok());
    auto s = run.Play("wait 2\nquad 2\nwait 90");
    ASSERT_TRUE(s["alpaca"]["dead"].get<bool>());
    engine::GameObject* arrows = run.engine().Find("/Canvas/Arrows");
    ASSERT_NE(arrows, nullptr);
    ASSERT_FALSE(arrows->GetComponent<engine::Image>()->isActiveAndEnabled());
    s = run.Play("click DeathUndo\nwait 5");
    ASSERT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_TRUE(arrows->GetComponent<engine::Image>()->isActiveAndEnabled());
}

}  // namespace
