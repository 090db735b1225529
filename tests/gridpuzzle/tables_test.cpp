// The fixed tables of the grid puzzle: quadrants, map rounding, ratings, time format, stars.
#include <gtest/gtest.h>

#include "app/registry.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/world_script.h"
#include "platform/engine.h"
#include "progress/scoreboard_controller.h"

namespace {

// Checks lookup tables and rounding rules by feeding literal inputs to the game classes and
// comparing the results with literal answers. Tests on this fixture get a freshly built engine,
// because gtest constructs a new fixture for each test, and three of them create objects or a Map
// while that engine is alive. The Map tests are sequences: later checks depend on blocks added,
// replaced or lifted earlier in the same body. The two plain Scoreboard tests call static
// functions and need no engine.
struct EngineOnly : ::testing::Test {
    EngineOnly() {
        app::RegisterComponentTypes();
        engine::EngineConfig cfg;
        cfg.contentDir = std::string(ALPACA_SOURCE_DIR) + "/content";
        e = std::make_unique<engine::Engine>(cfg);
    }
    // Outlives the locals of a test body, since gtest destroys the fixture only after the body
    // returns.
    std::unique_ptr<engine::Engine> e;
};

// A click position and the expected quadrant: 0 is low x and high y, 1 high x and high y, 2 high x
// and low y, 3 low x and low y, and -1 means no quadrant.
struct QuadrantCase {
    float x, y;
    int dir;
};

TEST_F(EngineOnly, QuadrantsOnAPortraitScreen) {
    engine::GameObject* go = e->CreateObject("World");
    auto* ws = go->AddComponent<WorldScript>();
    EXPECT_EQ(ws->padding, 160);
    EXPECT_EQ(ws->middle_x, 540);
    EXPECT_EQ(ws->middle_y, 960);
    // Both coordinates must lie more than 160 from the middle (540, 960). So x = 380 or 700 still
    // gives -1, while (379, 799) is 161 away on both axes and gives 3.
    const QuadrantCase cases[] = {{300, 1500, 0},  {800, 1500, 1},  {800, 500, 2},  {300, 500, 3}, {700, 500, -1},
                                  {540, 1500, -1}, {300, 1000, -1}, {380, 800, -1}, {379, 799, 3}, {701, 1121, 1}};
    for (auto& c : cases) {
        ws->clickPos = {c.x, c.y};
        EXPECT_EQ(ws->ClickedWhere(), c.dir) << c.x << "," << c.y;
    }
}

TEST_F(EngineOnly, MapRoundsEachOperationItsOwnWay) {
    Map m(100, 100);
    // Registration rounds half to even.
    m.AddBlock("grass", {}, {2.5f, 1.0f, -0.5f}, nullptr, nullptr);
    // Paired with 2.5 above: 2.5 goes down to 2 and 3.5 up to 4, which rounding halves in one
    // direction could not produce.
    m.AddBlock("grass", {}, {3.5f, 0, 0}, nullptr, nullptr);
    ASSERT_NE(m.GetBlock({2, 1, 0}), nullptr);
    ASSERT_NE(m.GetBlock({4, 0, 0}), nullptr);
    // A column with blocks at 0, 1 and 5.
    for (int y : {0, 1, 5}) m.AddBlock("stone", {}, {7, static_cast<float>(y), 7}, nullptr, nullptr);
    EXPECT_EQ(m.GetHighestBlockBelow({7, 3, 7})->p_y, 1);
    // The search includes the starting height itself.
    EXPECT_EQ(m.GetHighestBlockBelow({7, 1, 7})->p_y, 1);
    EXPECT_EQ(m.GetHighestBlockBelow({7, -1, 7}), nullptr);
    // 2.77: "highest below" drops the fraction, a cell lookup rounds.
    m.AddBlock("stone", {}, {9, 2, 9}, nullptr, nullptr);
    EXPECT_EQ(m.GetHighestBlockBelow({9, 2.77f, 9})->p_y, 2);
    EXPECT_EQ(m.GetBlock({9, 2.77f, 9}), nullptr);
    // Skipped names are not registered; a later block in a cell replaces the earlier one.
    m.AddBlock("tutArrow", {}, {0, 0, 0}, nullptr, nullptr);
    EXPECT_EQ(m.GetBlock({0, 0, 0}), nullptr);
    // Cell (4, 0, 0) already holds the grass registered from x = 3.5.
    m.AddBlock("magma", {}, {4, 0, 0}, nullptr, nullptr);
    EXPECT_EQ(m.GetBlock({4, 0, 0})->b_type, BlockKind::LAVA);
}

TEST_F(EngineOnly, PutDownLandsOnTheHighestBlockBelowAndNeverStacksIntoAFullCell) {
    Map m(100, 100);
    m.AddBlock("grass", {}, {0, 0, 0}, nullptr, nullptr);
    m.AddBlock("interactable", {}, {1, 0, 0}, nullptr, nullptr);
    m.AddBlock("grass", {}, {1, -1, 0}, nullptr, nullptr);
    // One call does both jobs: with empty hands it tries to lift, while carrying it tries to put
    // down.
    EXPECT_FALSE(m.TryHoldOrPlaceBlock({0, 0, 0})) << "grass cannot be lifted";
    ASSERT_TRUE(m.TryHoldOrPlaceBlock({1, 0, 0}));
    EXPECT_TRUE(m.IsBlockHeld());
    EXPECT_EQ(m.GetBlock({1, 0, 0}), nullptr);
    // A refused put-down keeps the block in hand, which the successful one further down relies on.
    EXPECT_FALSE(m.TryHoldOrPlaceBlock({0, 0, 0})) << "occupied cell";
    EXPECT_FALSE(m.TryHoldOrPlaceBlock({5, 0, 0})) << "no column";
    EXPECT_FALSE(m.LoadTryHoldBlock({1, -1, 0}, true)) << "nothing is marked while carrying";
    // Aiming at height 3 over a column topped at 0 lands at 1.
    ASSERT_TRUE(m.TryHoldOrPlaceBlock({0, 3, 0}));
    ASSERT_NE(m.GetBlock({0, 1, 0}), nullptr);
    EXPECT_EQ(m.GetBlock({0, 1, 0})->b_type, BlockKind::MOVEABLE);
}

TEST(Scoreboard, RatingFollowsTheParTable) {
    struct Case {
        int level, moves, score;
    };
    // For level 5, up to 10 moves keep the full 6, 11 gives 5, 14 gives 4, and 18 or more stays at
    // 1.
    const Case cases[] = {{5, 10, 6}, {5, 3, 6},  {5, 14, 4},  {5, 18, 1},   {5, 40, 1},   {5, 11, 5},
                          {8, 24, 6}, {8, 44, 1}, {12, 17, 1}, {21, 369, 1}, {1, 1000, 6}, {26, 1798, 1}};
    for (auto& c : cases)
        EXPECT_EQ(ScoreboardController::ScoreFor(c.level, c.moves), c.score) << c.level << "/" << c.moves;
}

TEST(Scoreboard, TimeFormat) {
    struct Case {
        float t;
        const char* text;
    };
    // Minutes, seconds and hundredths; at 1000 minutes the hundredths are gone, so 61234.5 is 1020
    // minutes and 34 seconds.
    const Case cases[] = {{75.5f, "1:15:50"},   {5.25f, "0:05:25"},    {0, "0:00:00"},       {59.99f, "0:59:99"},
                          {600.0f, "10:00:00"}, {60000.0f, "1000:00"}, {61234.5f, "1020:34"}};
    for (auto& c : cases) EXPECT_EQ(ScoreboardController::floatToTimeString(c.t), c.text) << c.t;
}

TEST_F(EngineOnly, StarsPerScore) {
    engine::Sprite sprites[4];
    std::array<const engine::Sprite*, 4> s{&sprites[0], &sprites[1], &sprites[2], &sprites[3]};
    engine::GameObject* go = e->CreateObject("Stars");
    std::array<engine::Ref<engine::Image>, 3> images;
    for (int i = 0; i < 3; ++i) images[i] = e->CreateObject("S", go->transform())->AddComponent<engine::Image>();
    // Row is the score, column the star, value the index into s.
    const int table[7][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 2, 1}, {2, 3, 2}};
    for (int score = 0; score <= 6; ++score) {
        ScoreboardController::drawStars(score, s, images);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(images[i]->sprite, s[table[score][i]]) << score << " star " << i;
    }
    ScoreboardController::drawStars(7, s, images);  // out of the table: unchanged
    // Sprite 3 appears only in the row for score 6, so seeing it here shows the previous drawing
    // was kept.
    EXPECT_EQ(images[1]->sprite, s[3]);
}

}  // namespace
