// The first view of every shipped level, portrait and landscape: the alpaca is in sight, and
// so is the star wherever the whole board fits the wide view. The camera lesson level keeps
// its land hidden and its close view, since finding the way by zooming out is its lesson.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "camera/camera_controls.h"
#include "support/scripted_game.h"
#include "tutorials/tutorials.h"

namespace {

struct Screen {
    int w, h;
};

std::ostream& operator<<(std::ostream& o, const Screen& s) { return o << s.w << "x" << s.h; }

// One game for a screen shape; each level is loaded into it in turn, as the level select does.
class Levels : public testing_support::ScriptedGame {
public:
    explicit Levels(Screen s) {
        app::GameOptions opt;
        opt.scene = "B1";
        opt.screenWidth = s.w;
        opt.screenHeight = s.h;
        Start(opt);
    }
};

// How far inside the screen edge a point must lie to count as in sight: half a block, so a
// star half cut off by the edge does not pass.
bool InSight(const engine::Camera& cam, engine::Vec3 world, Screen s, std::string& where) {
    engine::Vec3 p = cam.WorldToScreenPoint(world);
    float m = 0.7f * cam.pixelsPerUnit();
    where = "(" + std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) + ")";
    return p.x >= m && p.x <= s.w - m && p.y >= m && p.y <= s.h - m;
}

class StartFraming : public ::testing::TestWithParam<Screen> {};

void CheckStart(Levels& run, int level, Screen screen) {
    std::string err;
    ASSERT_TRUE(run.engine().LoadSceneNow("B" + std::to_string(level), &err)) << err;
    run.Play("wait 3");
    testsupport::EngineView e = run.engine();
    engine::GameObject* camObj = e.FindWithTag("MainCamera");
    ASSERT_NE(camObj, nullptr);
    auto* cam = camObj->GetComponent<engine::Camera>();
    auto* zoomer = camObj->GetComponent<Zoomer>();
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(zoomer, nullptr);
    engine::GameObject* alpaca = e.Find("/Alpaca");
    ASSERT_NE(alpaca, nullptr);

    // The board, held apart by the lesson while it is hidden, is read through the hierarchy.
    engine::Transform* board = nullptr;
    for (engine::GameObject* r : e.activeSceneRoots())
        if (r->name() == "Board") board = r->transform();
    ASSERT_NE(board, nullptr);
    engine::Vec3 right = camObj->transform()->rotation() * engine::Vec3::right();
    engine::Vec3 up = camObj->transform()->rotation() * engine::Vec3::up();
    float lx = 1e9f, hx = -1e9f, ly = 1e9f, hy = -1e9f;
    const engine::Transform* star = nullptr;
    for (engine::Transform* b : board->children()) {
        engine::Vec3 p = b->position();
        lx = std::min(lx, engine::Dot(p, right));
        hx = std::max(hx, engine::Dot(p, right));
        ly = std::min(ly, engine::Dot(p, up));
        hy = std::max(hy, engine::Dot(p, up));
        if (!star && b->gameObject()->name().find("winblock") != std::string::npos) star = b;
    }
    ASSERT_NE(star, nullptr) << "every level has a star";
    float aspect = static_cast<float>(screen.w) / static_cast<float>(screen.h);
    // A block reaches about 0.7 to each side of its centre and 0.8 above and below.
    bool boardFitsWide =
        hx - lx + 1.4f <= 2 * zoomer->ZOOM_OUT_AMNT * aspect && hy - ly + 1.6f <= 2 * zoomer->ZOOM_OUT_AMNT;

    if (e.FindObjectOfType<LvlBlockTutorial_2>()) {
        EXPECT_FALSE(board->gameObject()->activeSelf()) << "the land stays hidden until zoomed out";
        EXPECT_FALSE(zoomer->isZoomed()) << "the lesson starts on the close view";
        return;
    }
    std::string where;
    EXPECT_TRUE(InSight(*cam, alpaca->transform()->position(), screen, where)) << "alpaca at " << where;
    if (boardFitsWide) {
        EXPECT_TRUE(InSight(*cam, star->position(), screen, where)) << "star at " << where;
    }
    // The framing holds once the camera has had time to settle.
    run.Play("wait 120");
    EXPECT_TRUE(InSight(*cam, alpaca->transform()->position(), screen, where)) << "alpaca later at " << where;
    if (boardFitsWide) {
        EXPECT_TRUE(InSight(*cam, star->position(), screen, where)) << "star later at " << where;
    }
}

TEST_P(StartFraming, AlpacaAndStarInSightOnEveryLevel) {
    Levels run(GetParam());
    ASSERT_TRUE(run.ok());
    for (int n = 1; n <= 26; ++n) {
        SCOPED_TRACE("B" + std::to_string(n));
        CheckStart(run, n, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, StartFraming,
                         ::testing::Values(Screen{1080, 1920}, Screen{1920, 1080}, Screen{720, 1600},
                                           Screen{2560, 1080}),
                         [](const ::testing::TestParamInfo<Screen>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
