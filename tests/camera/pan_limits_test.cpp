// Pan mode: holding a corner for seconds never takes the board out of sight, the lit corner
// goes with pan mode, and the frame shows on all four edges while panning.
#include <gtest/gtest.h>

#include "camera/camera_controls.h"
#include "platform/ui.h"
#include "support/frame_shot.h"
#include "support/level_fixture.h"

using testing_support::FrameShot;
using testing_support::LevelRun;

namespace {

// A 5 x 5 field.
std::string Field() {
    std::string b = "alpaca 2 1 2\n";
    for (int x = 0; x < 5; ++x)
        for (int z = 0; z < 5; ++z)
            b += (x == 2 && z == 2 ? "start " : "grass ") + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
    return b;
}

// A point of each quadrant (pixels from the bottom-left) clear of the buttons.
struct Corner {
    int quadrant;
    int x, y;
};

class HoldingACorner : public ::testing::TestWithParam<Corner> {};

TEST_P(HoldingACorner, KeepsTheBoardInSight) {
    const Corner& c = GetParam();
    LevelRun run(Field());
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nclick Zoom Butt\nwait 130\nclick Pan Butt\nwait 2");
    auto* pan = run.engine().Find("Pan Butt")->GetComponent<PanButtonController>();
    ASSERT_TRUE(pan->isPanning);
    engine::GameObject* camObj = run.engine().FindWithTag("MainCamera");
    auto* cam = camObj->GetComponent<engine::Camera>();
    // Where the view is centred, in the plane of the screen (moving in depth changes nothing seen).
    auto centre = [&] {
        engine::Vec3 p = camObj->transform()->position();
        engine::Quat r = camObj->transform()->rotation();
        return engine::Vec2{engine::Dot(p, r * engine::Vec3::right()), engine::Dot(p, r * engine::Vec3::up())};
    };
    engine::Vec2 start = centre();
    std::string hold = "down " + std::to_string(c.x) + " " + std::to_string(c.y);
    run.Play(hold + "\nwait 300\nup\nwait 2");
    EXPECT_GT((centre() - start).magnitude(), 1.0f) << "the corner pans";
    // Some block still shows: its middle within the screen grown by half a block.
    int w = run.engine().screenWidth(), h = run.engine().screenHeight();
    float m = 0.5f * cam->pixelsPerUnit();
    int inside = 0;
    for (engine::GameObject* r : run.engine().activeSceneRoots())
        if (r->name() == "Board")
            for (engine::Transform* b : r->transform()->children()) {
                engine::Vec3 p = cam->WorldToScreenPoint(b->position());
                if (p.x >= -m && p.x <= w + m && p.y >= -m && p.y <= h + m) ++inside;
            }
    EXPECT_GT(inside, 0) << "the board left the screen";
    // Holding on changes nothing once the limit is reached.
    engine::Vec2 held = centre();
    run.Play(hold + "\nwait 60\nup\nwait 2");
    EXPECT_LT((centre() - held).magnitude(), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Corners, HoldingACorner,
                         ::testing::Values(Corner{0, 250, 1300}, Corner{1, 830, 1300}, Corner{2, 830, 600},
                                           Corner{3, 250, 600}));

TEST(PanMode, TheLitCornerGoesWhenPanModeIsSwitchedOff) {
    LevelRun run(Field());
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nclick Zoom Butt\nwait 130\nclick Pan Butt\nwait 2");
    engine::GameObject* q1 = run.engine().Find("/QuadrantCanvas/Quadrants/Q1");
    ASSERT_NE(q1, nullptr);
    auto* lit = q1->GetComponent<engine::Image>();
    run.Play("down 830 1300\nwait 10");
    ASSERT_TRUE(lit->isActiveAndEnabled()) << "the held corner lights while panning";
    run.Play("up\nwait 2\nclick Pan Butt\nwait 2");
    ASSERT_FALSE(run.engine().Find("Pan Butt")->GetComponent<PanButtonController>()->isPanning);
    EXPECT_FALSE(lit->isActiveAndEnabled());
    // Held while zooming in, which also ends pan mode.
    run.Play("click Pan Butt\nwait 2\ndown 830 1300\nwait 5");
    ASSERT_TRUE(lit->isActiveAndEnabled());
    run.Play("click Zoom Butt\nwait 3");
    EXPECT_FALSE(lit->isActiveAndEnabled());
}

TEST(PanMode, TheFrameRunsAlongAllFourEdges) {
    LevelRun run(Field());
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\nclick Zoom Butt\nwait 130");
    int w = run.engine().screenWidth(), h = run.engine().screenHeight();
    // Just inside each edge, halfway along it (pixels from the top-left).
    const int probes[4][2] = {{w / 2, 4}, {w / 2, h - 5}, {4, h / 2}, {w - 5, h / 2}};
    engine::Rgba off[4], on[4];
    {
        FrameShot shot(run.engine());
        ASSERT_TRUE(shot.ok());
        for (int i = 0; i < 4; ++i) off[i] = shot.At(probes[i][0], probes[i][1]);
    }
    run.Play("click Pan Butt\nwait 2");
    {
        FrameShot shot(run.engine());
        ASSERT_TRUE(shot.ok());
        for (int i = 0; i < 4; ++i) on[i] = shot.At(probes[i][0], probes[i][1]);
    }
    for (int i = 0; i < 4; ++i) {
        // The frame is a warm orange: more red, less blue than the sky and hills behind it.
        EXPECT_GT(on[i].r - on[i].b, off[i].r - off[i].b + 0.1f) << "edge " << i;
    }
}

}  // namespace
