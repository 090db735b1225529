// The level camera: zoom there and back, panning by quadrant taps, following the alpaca,
// and the background that fills the view.
#include <gtest/gtest.h>

#include "camera/camera_controls.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;

namespace {

// The alpaca starts in cell (0, 1, 0), on top of the start block, with two grass blocks along +x,
// so a tap on quadrant 2 has somewhere to walk.
const char* kBoard = "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 2 0 0\n";

// Call this only after run.ok() has been asserted, since the tag lookup's result is used without a
// null check.
engine::Camera* MainCamera(LevelRun& run) {
    return run.engine().FindWithTag("MainCamera")->GetComponent<engine::Camera>();
}

TEST(Camera, ZoomOutAndBackInEndsExactlyAtTheAuthoredSize) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\n");
    engine::Camera* cam = MainCamera(run);
    auto* zoomer = cam->GetComponent<Zoomer>();
    float authored = cam->orthographicSize;
    run.Play("click Zoom Butt\nwait 60\n");
    EXPECT_TRUE(zoomer->isZoomed());
    // One second in, at 60 frames a second, more than 2.5 of the 3 units of zoom must be covered.
    EXPECT_GT(cam->orthographicSize, authored + 2.5f);
    run.Play("wait 80\n");  // two seconds after the start at the latest
    EXPECT_EQ(zoomer->zState, Zoomer::ZoomState::ZOOMED_OUT);
    EXPECT_FLOAT_EQ(cam->orthographicSize, authored + 3);
    // The pan button slid down by 80 while zoomed out.
    auto* pan = run.engine().Find("Pan Butt")->GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(pan->anchoredPosition.y, zoomer->panPosInitial.y - 80);
    run.Play("click Zoom Butt\nwait 130\n");
    EXPECT_EQ(zoomer->zState, Zoomer::ZoomState::ZOOMED_IN);
    // The comparison is exact, unlike the one for the zoomed-out size: coming back must restore
    // the authored value itself, with no rounding drift left over from the steps.
    EXPECT_EQ(cam->orthographicSize, authored);
    EXPECT_FLOAT_EQ(pan->anchoredPosition.y, zoomer->panPosInitial.y);
}

TEST(Camera, ATogglesDuringAZoomReversesIt) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\n");
    engine::Camera* cam = MainCamera(run);
    auto* zoomer = cam->GetComponent<Zoomer>();
    run.Play("click Zoom Butt\nwait 20\n");
    float mid = cam->orthographicSize;
    run.Play("click Zoom Butt\nwait 4\n");
    // The second click lands while the zoom out is still under way, so the state must turn to
    // zooming in without passing through a finished zoom out.
    EXPECT_EQ(zoomer->zState, Zoomer::ZoomState::ZOOMING_IN);
    EXPECT_LT(cam->orthographicSize, mid + 0.01f);
}

TEST(Camera, PanningMovesTheCameraNotTheAlpacaAndZoomingInEndsIt) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 30\n");
    engine::Transform* cam = MainCamera(run)->transform();
    auto* pan = run.engine().Find("Pan Butt")->GetComponent<PanButtonController>();
    run.Play("click Pan Butt\nwait 2\n");
    ASSERT_TRUE(pan->isPanning);
    EXPECT_FALSE(cam->gameObject()->GetComponent<FollowAlpaca>()->enabled());
    engine::Vec3 before = cam->position();
    // On the 1080 x 1920 screen, counted from the bottom-left, this point is in the right and
    // lower half, which is quadrant 2.
    auto s = run.Play("down 810 480\nwait 30\nup\nwait 5\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0})) << "taps pan while panning";
    engine::Vec3 after = cam->position();
    // The hold counts as 31 frames, one more than the 30 waited: 15 * 31 / 60 = 7.75 units. One
    // frame is 0.25 units, so the tolerance of 0.05 catches a single frame too many or too few.
    EXPECT_NEAR(after.x - before.x, 15.0f * 31 / 60, 0.05f) << "quadrant 2 pans toward +x at 15 units/s";
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    // Zooming in turns panning off in its first frame.
    run.Play("click Zoom Butt\nwait 10\nclick Zoom Butt\n");
    // The first click began a zoom out and the second reversed it; that reversal alone must end
    // pan mode and give the camera back to its follower.
    EXPECT_FALSE(pan->isPanning);
    EXPECT_TRUE(cam->gameObject()->GetComponent<FollowAlpaca>()->enabled());
    s = run.Play("wait 130\nquad 2\nwait 20\n");
    EXPECT_EQ(Cell(s), (std::vector<int>{1, 1, 0})) << "taps walk again after panning";
}

TEST(Camera, FollowClosesAnEighthOfTheGapEachFrame) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 120\n");
    engine::Transform* cam = MainCamera(run)->transform();
    auto* follow = cam->gameObject()->GetComponent<FollowAlpaca>();
    engine::Vec3 goal = follow->target->position() + follow->offset;
    EXPECT_NEAR((cam->position() - goal).magnitude(), 0, 1e-3f);
    run.Play("quad 2\nwait 10\n");  // the alpaca has arrived at x = 1
    // The goal is taken again because the target has moved. The alpaca must stand still from here
    // on, or its own steps would change the gap measured one frame later.
    goal = follow->target->position() + follow->offset;
    engine::Vec3 gap = goal - cam->position();
    run.Play("wait 1\n");
    engine::Vec3 gap2 = follow->target->position() + follow->offset - cam->position();
    // Closing an eighth leaves seven eighths: a gap of 0.8 would shrink to 0.7 in one frame.
    EXPECT_NEAR(gap2.magnitude(), gap.magnitude() * 0.875f, 1e-3f);
}

TEST(Camera, BackgroundFollowsNineTenthsOfTheZoom) {
    LevelRun run(kBoard);
    ASSERT_TRUE(run.ok());
    run.Play("wait 2\n");
    auto* bg = run.engine().Find("Background_mid_mtns")->GetComponent<ScaleBackground>();
    engine::Camera* cam = MainCamera(run);
    float in = cam->orthographicSize;
    // At the close view the picture is scaled as for the close size plus a tenth of the zoom.
    float s = bg->transform()->localScale().x;
    // The larger of the width and height scales wins, so the picture is big enough in both
    // directions.
    float expect = std::max(4 * (in + 0.3f) * 1080.0f / 1920.0f / bg->width, 4 * (in + 0.3f) / bg->height);
    EXPECT_NEAR(s, expect, 1e-4f);
    run.Play("click Zoom Butt\nwait 140\n");
    float out = in + 3;
    // Zoomed out, nothing is added: the size behind the scale has gone from in + 0.3 to in + 3,
    // which is 2.7 of the camera's 3 units.
    expect = std::max(4 * out * 1080.0f / 1920.0f / bg->width, 4 * out / bg->height);
    EXPECT_NEAR(bg->transform()->localScale().x, expect, 1e-4f);
}

}  // namespace
