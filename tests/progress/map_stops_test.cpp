// The map's stops: numbers on the open levels, a gold mark on the won ones, a lock on the
// rest, each kept on its stop while the map scrolls to the chosen level.
#include <gtest/gtest.h>

#include <fstream>

#include "levels/level_catalogue.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/flow_run.h"

namespace {

using flowtest::GameRun;
using flowtest::Progress;

struct StopsCase {
    int levelPassed;
    const char* moreInts;  // extra stored results
    int done, open;        // levels 1..done won, `open` the one to play next (0: none)
};

std::ostream& operator<<(std::ostream& o, const StopsCase& c) { return o << "passed " << c.levelPassed; }

class MapStopsLook : public ::testing::TestWithParam<StopsCase> {};

TEST_P(MapStopsLook, NumbersMarksAndLocks) {
    const StopsCase& c = GetParam();
    GameRun run("Level Select Menu Mobile", Progress(c.levelPassed, "", c.moreInts));
    ASSERT_TRUE(run.ok());
    run.Play("wait 3");
    testsupport::EngineView e = run.engine();
    for (int n = 1; n <= levels::kLevelCount; ++n) {
        SCOPED_TRACE("stop " + std::to_string(n));
        engine::GameObject* stop = e.Find("/Canvas/Stops/Stop" + std::to_string(n));
        ASSERT_NE(stop, nullptr);
        auto* img = stop->GetComponent<engine::Image>();
        ASSERT_NE(img, nullptr);
        ASSERT_NE(img->sprite, nullptr);
        engine::GameObject* number = e.Find("/Canvas/Stops/Stop" + std::to_string(n) + "/Number");
        const char* want =
            n <= c.done ? "ui/level_dot_done" : (n == c.open ? "ui/level_dot_open" : "ui/level_dot_locked");
        EXPECT_EQ(img->sprite->name, want);
        if (n <= c.done || n == c.open) {
            ASSERT_NE(number, nullptr) << "an open stop shows its number";
            EXPECT_EQ(number->GetComponent<engine::Text>()->text, std::to_string(n));
        } else {
            EXPECT_EQ(number, nullptr) << "a locked stop shows its lock alone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MapStopsLook,
                         ::testing::Values(StopsCase{0, "", 0, 1}, StopsCase{5, "", 5, 6},
                                           // A result stored for a level counts it won.
                                           StopsCase{0, ", \"Level1BestScore\": 4", 1, 0}, StopsCase{26, "", 26, 0}));

// The map at a chosen screen shape, with levels 1 to 20 won.
class MapAt : public testing_support::ScriptedGame {
public:
    MapAt(int w, int h) {
        std::ofstream(dir_ + "/settings.json") << Progress(20);
        app::GameOptions opt;
        opt.dataDir = dir_;
        opt.scene = "Level Select Menu Mobile";
        opt.screenWidth = w;
        opt.screenHeight = h;
        Start(opt);
    }
};

TEST(MapStops, MarksSitOnTheirStopsInEveryShape) {
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{1920, 1080}, std::pair{720, 1600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        MapAt run(w, h);
        ASSERT_TRUE(run.ok());
        run.Play("wait 3");
        engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        for (int n = 1; n <= levels::kLevelCount; ++n) {
            engine::GameObject* stop = run.engine().Find("/Canvas/Stops/Stop" + std::to_string(n));
            ASSERT_NE(stop, nullptr);
            engine::Vec2 mark = stop->GetComponent<engine::RectTransform>()->screenRect().center();
            engine::Vec3 at = cam->WorldToScreenPoint(levels::kMapStations[n - 1]);
            EXPECT_NEAR(mark.x, at.x, 1.5f) << "stop " << n;
            EXPECT_NEAR(mark.y, at.y, 1.5f) << "stop " << n;
        }
    }
}

}  // namespace
