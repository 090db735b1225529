/*
 * Pins down how board text becomes blocks and how block names become kinds. Most parser tests pass
 * a string with a made-up path, which serves only as the prefix of error messages, while the
 * LoadBoardFile tests go through the file system. A good parse fills a Board, with the alpaca kept
 * apart from the blocks; a bad one returns false with one message naming path and line. The second
 * half checks KindFromName against a table in which the order of its tests matters, and fixes the
 * numbers behind BlockKind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "gridpuzzle/block_kind.h"
#include "gridpuzzle/board_file.h"

namespace {

using gridpuzzle::Board;
using gridpuzzle::LoadBoardFile;
using gridpuzzle::ParseBoard;

// The text mixes what the parser must accept: a comment after the fields, a blank line, a carriage
// return before the newline, a leading tab, repeated spaces, a plus sign and fractions.
TEST(BoardFile, ReadsAlpacaBlocksCommentsAndFractions) {
    const std::string text =
        "# a small board\n"
        "\n"
        "alpaca 0 1 0   # stands on the start block\r\n"
        "start 0 0 0\n"
        "\tgrass  1 0 -2.5\n"
        "wall_stone -3.25 +2 0.5\n";
    Board b;
    std::string error;
    ASSERT_TRUE(ParseBoard(text, "t.board", b, error)) << error;
    EXPECT_TRUE(b.hasAlpaca);
    EXPECT_EQ(b.alpaca, engine::Vec3(0, 1, 0));
    // Four lines hold data but only three become blocks, in file order: the alpaca line sets its
    // own field, while start stays an ordinary block.
    ASSERT_EQ(b.blocks.size(), 3u);
    EXPECT_EQ(b.blocks[0].name, "start");
    EXPECT_EQ(b.blocks[1].name, "grass");
    EXPECT_EQ(b.blocks[1].pos, engine::Vec3(1, 0, -2.5f));
    EXPECT_EQ(b.blocks[2].name, "wall_stone");
    EXPECT_EQ(b.blocks[2].pos, engine::Vec3(-3.25f, 2, 0.5f));
}

// A missing alpaca is not a parse error. The caller has to look at hasAlpaca before using the
// position.
TEST(BoardFile, BoardWithoutAlpacaParsesButSaysSo) {
    Board b;
    std::string error;
    ASSERT_TRUE(ParseBoard("grass 0 0 0\n", "t.board", b, error));
    EXPECT_FALSE(b.hasAlpaca);
    EXPECT_EQ(b.blocks.size(), 1u);
}

// Holds one faulty text and the exact message it must give, line number included.
struct BadBoard {
    const char* text;
    const char* error;
};

class BoardFileErrors : public ::testing::TestWithParam<BadBoard> {};

TEST_P(BoardFileErrors, NameFileAndLine) {
    Board b;
    // Puts a marker block in the output first, so that a parser which clears or fills the board
    // before it finds the error is caught.
    b.blocks.push_back({"keep", {}});
    std::string error;
    EXPECT_FALSE(ParseBoard(GetParam().text, "content/boards/B5.board", b, error));
    EXPECT_EQ(error, GetParam().error);
    ASSERT_EQ(b.blocks.size(), 1u) << "a failed parse must leave the output alone";
    EXPECT_EQ(b.blocks[0].name, "keep");
}

// The rows fall into three groups: a wrong count of fields, a field that is not a plain decimal,
// and a second alpaca. The forms 1e3, nan and 0x1 are what strtod would accept, so replacing the
// number check with it would break them; 10000000 is well formed but refused for its size. The
// last row names both lines, 3 for the repeat and 1 for the first.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardFileErrors,
    ::testing::Values(
        BadBoard{"grass 1 2\n", "content/boards/B5.board:1: expected 'NAME X Y Z'"},
        BadBoard{"grass 1 2 3 4\n", "content/boards/B5.board:1: expected 'NAME X Y Z'"},
        // A name with a space reads as five fields.
        BadBoard{"alpaca 0 1 0\nwall stone 1 0 0\n", "content/boards/B5.board:2: expected 'NAME X Y Z'"},
        // Comments and blank lines still count as lines.
        BadBoard{"# header\n\n   \ngrass 0 0\n", "content/boards/B5.board:4: expected 'NAME X Y Z'"},
        BadBoard{"grass x 0 0\n", "content/boards/B5.board:1: bad number 'x', expected 'NAME X Y Z'"},
        BadBoard{"grass 0 0 1e3\n", "content/boards/B5.board:1: bad number '1e3', expected 'NAME X Y Z'"},
        BadBoard{"grass nan 0 0\n", "content/boards/B5.board:1: bad number 'nan', expected 'NAME X Y Z'"},
        BadBoard{"grass 0 - 0\n", "content/boards/B5.board:1: bad number '-', expected 'NAME X Y Z'"},
        BadBoard{"grass 0 1.2.3 0\n", "content/boards/B5.board:1: bad number '1.2.3', expected 'NAME X Y Z'"},
        BadBoard{"grass 0x1 0 0\n", "content/boards/B5.board:1: bad number '0x1', expected 'NAME X Y Z'"},
        BadBoard{"grass 0 0 10000000\n", "content/boards/B5.board:1: bad number '10000000', expected 'NAME X Y Z'"},
        BadBoard{"alpaca 0 1 0\ngrass 0 0 0\nalpaca 1 1 0\n",
                 "content/boards/B5.board:3: second alpaca line (the first is line 1)"}));

TEST(BoardFile, LoadNamesTheMissingFile) {
    Board b;
    std::string error;
    EXPECT_FALSE(LoadBoardFile("/nonexistent/dir/B99.board", b, error));
    EXPECT_EQ(error, "/nonexistent/dir/B99.board: cannot open board file");
}

// Covers the path from disk to message: the third line has only two numbers, and the error must
// carry the path exactly as it was passed in.
TEST(BoardFile, LoadReportsErrorsWithThePathGiven) {
    std::string path = ::testing::TempDir() + "board_file_test_bad.board";
    {
        // The inner block closes the stream, so the text is on disk before the load opens the
        // file.
        std::ofstream f(path);
        f << "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0\n";
    }
    Board b;
    std::string error;
    EXPECT_FALSE(LoadBoardFile(path, b, error));
    EXPECT_EQ(error, path + ":3: expected 'NAME X Y Z'");
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    // An empty optional means that the name stays out of the map altogether, which differs from
    // being a WALL.
    std::optional<BlockKind> kind;
};

class KindFromNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(KindFromNameTable, MatchesTheColumnMap) {
    EXPECT_EQ(KindFromName(GetParam().name), GetParam().kind) << "name '" << GetParam().name << "'";
}

// The mixed names show the order of the tests: grass or start, then magma, then interactable or
// poof, then winblock, then decoration, and WALL for the rest. So magma_start is GRASS although it
// contains magma, and winblock_spinning is WIN because winblock is tried before spinning. Moving
// one test in KindFromName changes the result for such names.
INSTANTIATE_TEST_SUITE_P(
    Table, KindFromNameTable,
    ::testing::Values(NameCase{"grass", BlockKind::GRASS}, NameCase{"start", BlockKind::GRASS},
                      NameCase{"magma", BlockKind::LAVA}, NameCase{"interactable", BlockKind::MOVEABLE},
                      NameCase{"poof", BlockKind::MOVEABLE}, NameCase{"winblock", BlockKind::WIN},
                      // Substrings anywhere in the name count.
                      NameCase{"big_grass_tile (3)", BlockKind::GRASS}, NameCase{"Magma_magma_2", BlockKind::LAVA},
                      // The first matching test decides.
                      NameCase{"magma_start", BlockKind::GRASS}, NameCase{"poof_magma", BlockKind::LAVA},
                      NameCase{"winblock_interactable", BlockKind::MOVEABLE},
                      NameCase{"winblock_spinning", BlockKind::WIN}, NameCase{"arrow_grass", BlockKind::GRASS},
                      NameCase{"tut_magma", BlockKind::LAVA}, NameCase{"Bulk_poof", BlockKind::MOVEABLE},
                      // Decoration stays out of the map.
                      NameCase{"spinning", std::nullopt}, NameCase{"arrow", std::nullopt},
                      NameCase{"tut_sign", std::nullopt}, NameCase{"TileBulk", std::nullopt},
                      NameCase{"statue_tut", std::nullopt},
                      // Case-sensitive: these match nothing and are walls.
                      NameCase{"Grass", BlockKind::WALL}, NameCase{"MAGMA", BlockKind::WALL},
                      NameCase{"WinBlock", BlockKind::WALL}, NameCase{"bulk", BlockKind::WALL},
                      NameCase{"Arrow", BlockKind::WALL},
                      // Everything else is a wall, including the shipped wall names.
                      NameCase{"wall_stone", BlockKind::WALL}, NameCase{"wall_tree", BlockKind::WALL},
                      NameCase{"wall_ice", BlockKind::WALL}, NameCase{"", BlockKind::WALL}));

// Fixes the numeric values as well as the names, so reordering the enum or inserting a kind in the
// middle fails here. NONE takes 4, which leaves WALL at 5.
TEST(BlockKindNames, ValuesAndNamesFollowTheMapTable) {
    EXPECT_EQ(static_cast<int32_t>(BlockKind::GRASS), 0);
    EXPECT_EQ(static_cast<int32_t>(BlockKind::LAVA), 1);
    EXPECT_EQ(static_cast<int32_t>(BlockKind::MOVEABLE), 2);
    EXPECT_EQ(static_cast<int32_t>(BlockKind::WIN), 3);
    EXPECT_EQ(static_cast<int32_t>(BlockKind::NONE), 4);
    EXPECT_EQ(static_cast<int32_t>(BlockKind::WALL), 5);
    EXPECT_STREQ(BlockKindName(BlockKind::MOVEABLE), "MOVEABLE");
    EXPECT_STREQ(BlockKindName(BlockKind::WALL), "WALL");
}

}  // namespace
