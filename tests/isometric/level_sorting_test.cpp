// The grid puzzle's level content through the toolkit: every cube and the alpaca get their
// drawing order from their isometric place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game.h"
#include "platform/engine.h"
#include "platform/render_model.h"

namespace {

using engine::GameObject;
using engine::Vec3;

std::unique_ptr<engine::Engine> LoadBoard(const std::string& board, int level) {
    app::GameOptions opt;
    opt.contentDir = ALPACA_SOURCE_DIR "/content";
    opt.boardFile = board;
    opt.level = level;
    std::string err;
    auto game = app::CreateGame(opt, err);
    EXPECT_NE(game, nullptr) << err;
    return game;
}

// The order a cube centred on whole coordinates must get: 100 per unit of x and y, -100 per
// unit of z (the default resolution).
int CubeOrder(Vec3 p) {
    return 100 * (static_cast<int>(std::lround(p.x)) + static_cast<int>(std::lround(p.y)) -
                  static_cast<int>(std::lround(p.z)));
}

engine::SpriteRenderer* SpriteOf(GameObject* go) { return go->GetComponentInChildren<engine::SpriteRenderer>(); }

// The block of the board at a cell, by its world position.
GameObject* BlockAt(engine::Engine& e, Vec3 cell) {
    GameObject* board = e.Find("Board");
    if (!board) return nullptr;
    for (engine::Transform* t : board->transform()->children())
        if ((t->position() - cell).magnitude() < 1e-4f) return t->gameObject();
    return nullptr;
}

class LevelSorting : public ::testing::Test {
protected:
    // Puts the alpaca on the cube at `cell` (its pivot 0.27 above the top, as it stands) and
    // lets one frame sort it.
    void StandOn(Vec3 cell) {
        alpaca->transform()->SetPosition(cell + Vec3{0, 0.77f, 0});
        game->Step();
    }
    int AlpacaOrder() { return SpriteOf(alpaca)->sortingOrder; }
    int CubeAt(Vec3 cell) {
        GameObject* b = BlockAt(*game, cell);
        EXPECT_NE(b, nullptr) << cell.x << " " << cell.y << " " << cell.z;
        return b ? SpriteOf(b)->sortingOrder : 0;
    }
    std::unique_ptr<engine::Engine> game;
    GameObject* alpaca = nullptr;
};

TEST_F(LevelSorting, EveryCubeOfB1IsOrderedByItsPlace) {
    game = LoadBoard(ALPACA_SOURCE_DIR "/content/boards/B1.board", 1);
    ASSERT_TRUE(game);
    game->Step();
    game->Step();
    GameObject* board = game->Find("Board");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->transform()->childCount(), 9);
    for (engine::Transform* t : board->transform()->children()) {
        engine::SpriteRenderer* s = SpriteOf(t->gameObject());
        ASSERT_NE(s, nullptr) << t->gameObject()->name();
        EXPECT_EQ(s->sortingOrder, CubeOrder(t->position())) << t->gameObject()->name();
    }
}

TEST_F(LevelSorting, AlpacaIsDrawnOverWhatItStandsOnAsItWalks) {
    game = LoadBoard(ALPACA_SOURCE_DIR "/content/boards/B1.board", 1);
    ASSERT_TRUE(game);
    game->Step();
    alpaca = game->Find("Alpaca");
    ASSERT_NE(alpaca, nullptr);
    // At the start, on the start cube (0, 0, 0), with the next cube (0, 0, 1) behind it.
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 0}));
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 1}));
    // Half way to the next cell and there: over both cubes under its path.
    alpaca->transform()->SetPosition({0, 0.77f, 1.5f});
    game->Step();
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 1}));
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 2}));
    // On (0, 0, 2) the cube (1, 0, 2) lies in front but one level down: it cannot cover the
    // alpaca standing above its top, so the alpaca stays over it.
    StandOn({0, 0, 2});
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 2}));
    EXPECT_GT(AlpacaOrder(), CubeAt({1, 0, 2}));
}

TEST_F(LevelSorting, CubesAtTheAlpacasLevelCoverItOnlyFromTheFront) {
    namespace fs = std::filesystem;
    std::string file = (fs::temp_directory_path() / ("iso_level_" + std::to_string(getpid()) + ".board")).string();
    std::ofstream(file) << "alpaca 0 1 0\n"
                           "start 0 0 0\n"
                           "grass 1 0 0\n"
                           "wall_stone 1 1 0\n"   // in front (+x), at the alpaca's level
                           "wall_brick -1 1 0\n"  // behind (-x), at its level
                           "grass 0 0 -1\n"       // in front (-z), one level down
                           "wall_tree 0 1 -1\n";  // in front (-z), at its level
    game = LoadBoard(file, 3);
    fs::remove(file);
    ASSERT_TRUE(game);
    game->Step();
    alpaca = game->Find("Alpaca");
    ASSERT_NE(alpaca, nullptr);
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, 0}));
    EXPECT_LT(AlpacaOrder(), CubeAt({1, 1, 0}));
    EXPECT_LT(AlpacaOrder(), CubeAt({0, 1, -1}));
    EXPECT_GT(AlpacaOrder(), CubeAt({-1, 1, 0}));
    EXPECT_GT(AlpacaOrder(), CubeAt({1, 0, 0}));
    EXPECT_GT(AlpacaOrder(), CubeAt({0, 0, -1}));
}

}  // namespace
