// The levels played with keys: scripted runs through the same path as `alpaca run --mode direct`.
#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cmath>

#include "app/keys_command.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "support/scripted_game.h"

namespace {

using testing_support::State;

class DirectGame : public testing_support::ScriptedGame {
public:
    explicit DirectGame(const std::string& scene, float dt = 1.0f / 60.0f, const std::string& settings = "",
                        const std::string& mode = "direct") {
        if (!settings.empty()) {
            std::filesystem::create_directories(dir_ + "/data");
            std::ofstream(dir_ + "/data/settings.json") << settings;
        }
        app::GameOptions opt;
        opt.scene = scene;
        opt.deltaTime = dt;
        opt.mode = mode;
        Start(opt);
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<int> Cell(const State& s) { return s["alpaca"]["cell"].get<std::vector<int>>(); }

TEST(DirectLevels, EveryRecordedKeyScriptWinsItsLevel) {
    namespace fs = std::filesystem;
    std::string dir = std::string(ALPACA_SOURCE_DIR) + "/content/solutions/direct";
    int checked = 0;
    for (int n = 1; n <= 26; ++n) {
        std::string path = dir + "/B" + std::to_string(n) + ".script";
        if (!fs::exists(path)) continue;
        SCOPED_TRACE("B" + std::to_string(n));
        DirectGame g("B" + std::to_string(n));
        ASSERT_TRUE(g.ok());
        State start = g.state();
        EXPECT_EQ(start["mode"], "direct");
        State end = g.Play(ReadFile(path));
        // The next level loads, or (not shipped yet) at least the win is stored.
        EXPECT_GE(end["settings"]["ints"].value("LevelPassed", 0), n);
        std::string next = std::string(ALPACA_SOURCE_DIR) + "/content/boards/B" + std::to_string(n + 1) + ".board";
        if (end["scene"] == "B" + std::to_string(n)) {
            EXPECT_FALSE(fs::exists(next));
        }
        // After the last level the credits have no alpaca to ask.
        if (end["alpaca"].is_object()) {
            EXPECT_FALSE(end["alpaca"]["dead"].get<bool>());
        }
        ++checked;
    }
    EXPECT_GE(checked, 17);
}

// Levels whose tap solution the keys cannot follow yet (a climb the direct rules refuse); none
// today. A level listed here must stay unwon by keys, so that the day it is won, this test says so.
const std::set<int> kNotYetWonByKeys = {};

// A level shipped without a recorded key script yet is still won by keys steered along its tap
// solution (what `alpaca keys` records).
TEST(DirectLevels, EveryShippedLevelWithoutAKeyScriptIsWonByKeysAlongItsTapSolution) {
    namespace fs = std::filesystem;
    std::string content = std::string(ALPACA_SOURCE_DIR) + "/content";
    auto levels = nlohmann::json::parse(ReadFile(content + "/levels.json"), nullptr, false);
    ASSERT_TRUE(levels.is_object());
    for (auto& l : levels.value("levels", nlohmann::json::array())) {
        int n = l.value("level", 0);
        if (!l.contains("solution") || fs::exists(content + "/solutions/direct/B" + std::to_string(n) + ".script"))
            continue;
        SCOPED_TRACE("B" + std::to_string(n));
        app::GameOptions opt;
        opt.contentDir = content;
        opt.scene = "B" + std::to_string(n);
        std::string keys, error;
        bool won = app::RecordKeyScript(opt, ReadFile(content + "/" + l["solution"].get<std::string>()), keys, error);
        if (kNotYetWonByKeys.count(n))
            EXPECT_FALSE(won) << "won by keys now: take it off the list and record its script";
        else
            EXPECT_TRUE(won) << error.substr(0, 300);
    }
}

// Glides held until the path's edge, and turns: the end does not hang on the frame time.
const char* kB1ByEdges = R"(wait 5
key W tap
key W down
wait 60
key W up
key D tap
key D down
wait 60
key D up
key W tap
key W down
wait 60
key W up
)";

TEST(DirectLevels, TheSameScriptEndsInTheSameCellAtEitherFrameRate) {
    // One game at a time: the engine of the running game is the current one.
    auto play = [](float dt) {
        DirectGame g("B1", dt);
        return g.Play(kB1ByEdges);
    };
    State a = play(0.0167f), b = play(0.033f);
    EXPECT_EQ(Cell(a), (std::vector<int>{2, 1, 4}));
    EXPECT_EQ(Cell(a), Cell(b));
    EXPECT_FALSE(a["alpaca"]["dead"].get<bool>());
    EXPECT_FALSE(b["alpaca"]["dead"].get<bool>());
}

TEST(DirectLevels, APressTowardANewDirectionOnlyTurnsThenHoldingWalks) {
    DirectGame g("B1");
    State s0 = g.Play("wait 2");
    EXPECT_EQ(s0["alpaca"]["dir"], 2);
    State turned = g.Play("key W tap\nwait 10");
    EXPECT_EQ(turned["alpaca"]["dir"], 0);
    EXPECT_EQ(Cell(turned), Cell(s0));
    State walked = g.Play("key W down\nwait 14\nkey W up\nwait 5");
    EXPECT_EQ(Cell(walked), (std::vector<int>{0, 1, 1}));
}

TEST(DirectLevels, TheGoalStoresProgressWithoutLoweringIt) {
    struct Case {
        int before, after;
    } cases[] = {{0, 1}, {5, 5}};
    for (auto c : cases) {
        SCOPED_TRACE(c.before);
        std::string settings =
            "{\"ints\": {\"LevelPassed\": " + std::to_string(c.before) + "}, \"floats\": {}, \"strings\": {}}";
        DirectGame g("B1", 1.0f / 60.0f, settings);
        State end = g.Play(ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/direct/B1.script"));
        EXPECT_EQ(end["scene"], "B2");
        EXPECT_EQ(end["settings"]["ints"]["LevelPassed"], c.after);
        EXPECT_EQ(end["mode"], "direct");
    }
}

TEST(DirectLevels, TheStoredChoiceBuildsTheLevelsAndTheMenuTogglesIt) {
    DirectGame g("B0 - Menu", 1.0f / 60.0f, "", "");
    ASSERT_TRUE(g.ok());
    auto* label = g.engine().Find("/Canvas/ModeButton/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetComponent<engine::Text>()->text, "Tap");
    g.Play("wait 5\nclick ModeButton\nwait 2");
    EXPECT_EQ(label->GetComponent<engine::Text>()->text, "Keys");
    EXPECT_EQ(g.state()["settings"]["strings"]["PlayMode"], "direct");
    std::string err;
    ASSERT_TRUE(g.engine().LoadSceneNow("B1", &err)) << err;
    EXPECT_EQ(g.state()["mode"], "direct");
}

TEST(DirectLevels, AFatalStepShowsTheDeathScreenAndRRestartsTheLevelInThisMode) {
    DirectGame g("B1");
    State dead = g.Play("wait 3\nkey S tap\nwait 3\nkey S tap\nwait 90");
    EXPECT_TRUE(dead["alpaca"]["dead"].get<bool>());
    auto* image = g.engine().Find("/Canvas/DeathImage")->GetComponent<engine::Image>();
    EXPECT_TRUE(image->enabled());
    State again = g.Play("key R tap\nwait 10");
    EXPECT_EQ(again["scene"], "B1");
    EXPECT_EQ(again["mode"], "direct");
    EXPECT_FALSE(again["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(Cell(again), (std::vector<int>{0, 1, 0}));
}

TEST(CornerButtons, TheFirstHeldKeyLightsAlone) {
    DirectGame g("B1");
    g.Play("key W down\nkey D down\nwait 1");
    auto colour = [&](const std::string& b) {
        return g.engine().Find("/Canvas/CornerButtons/" + b)->GetComponent<engine::Image>()->color;
    };
    EXPECT_FLOAT_EQ(colour("W").b, 0.2f);
    for (const char* other : {"A", "S", "D"}) EXPECT_FLOAT_EQ(colour(other).b, 1.0f) << other;
    g.Play("key W up\nwait 1");
    EXPECT_FLOAT_EQ(colour("D").b, 0.2f);
    EXPECT_FLOAT_EQ(colour("W").b, 1.0f);
}

TEST(CharacterLab, EachVariantTakesTheBoardWithItsName) {
    DirectGame g("Character Lab");
    ASSERT_TRUE(g.ok());
    auto text = [&] { return g.engine().Find("/Canvas/CCType")->GetComponent<engine::Text>()->text; };
    g.Play("wait 3");
    EXPECT_EQ(text(), "IsometricNavMeshAgent");
    struct Case {
        const char* button;
        const char* name;
    } cases[] = {{"SimpleButton", "IsometricMovement"},
                 {"AdvancedButton", "IsometricCharacterController"},
                 {"NavButton", "IsometricNavMeshAgent"}};
    for (auto c : cases) {
        State s = g.Play(std::string("click ") + c.button + "\nwait 30");
        EXPECT_EQ(text(), c.name);
        EXPECT_EQ(Cell(s), (std::vector<int>{0, 1, 0})) << c.button;
    }
}

}  // namespace

namespace {

// A press on the top of a cube in the lab, with the navigation character on the board.
State PressOnCube(DirectGame& g, engine::Vec3 cube, int frames) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
        ADD_FAILURE() << "no camera";
        return {};
    }
    engine::Vec3 p = cam->WorldToScreenPoint({cube.x, cube.y + 0.5f, cube.z});
    return g.Play("tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\nwait " + std::to_string(frames));
}

TEST(Navigation, APressOnAReachableCubeWalksThereInGridStepsAnUnreachableOneDoesNothing) {
    struct Case {
        engine::Vec3 cube;
        std::vector<int> end;
    } cases[] = {
        {{-2, 0, 2}, {-2, 1, 2}},  // across the field
        {{-1, 0, 4}, {-1, 1, 4}},  // round the corner, past the gap
        {{2, 1, 1}, {2, 2, 1}},    // one block up: a jump along the link
        {{4, 0, -2}, {0, 1, 0}},   // the island: no way leads there
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.cube.x);
        DirectGame g("Character Lab");
        ASSERT_TRUE(g.ok());
        g.Play("wait 30");
        std::vector<float> xs, zs;
        g.afterFrame = [&] {
            auto s = g.state();
            xs.push_back(s["alpaca"]["position"][0].get<float>());
            zs.push_back(s["alpaca"]["position"][2].get<float>());
        };
        State s = PressOnCube(g, c.cube, 240);
        g.afterFrame = nullptr;
        EXPECT_EQ(Cell(s), c.end);
        // Grid steps: the character only ever moves along one axis at a time.
        for (size_t i = 1; i < xs.size(); ++i)
            EXPECT_FALSE(std::fabs(xs[i] - xs[i - 1]) > 1e-4f && std::fabs(zs[i] - zs[i - 1]) > 1e-4f) << i;
    }
}

}  // namespace
