/*
 * Checks the puzzle code in layers, from one action on a tiny board up to the levels in the
 * content directory. Board text is parsed into a Board, which a RuleModel plays action by action
 * and Solve searches for a shortest action list. Solve also returns that list as a tap script, and
 * ReplayScript turns the script back into actions on the same board, so search, script writer and
 * replay check one another. The command tests drive the same path through argument lists, output
 * streams and exit codes. Boards are mostly inline text; the rule table shares kBoards by index,
 * and the shipped-level tests read real files below kContent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/solve_command.h"
#include "gridpuzzle/board_file.h"
#include "gridpuzzle/solver.h"

namespace {

using namespace gridpuzzle;
using app::RunLevelsCommand;
using app::RunSolveCommand;
using levels::LevelPar;

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A parse failure
// therefore marks the test as failed but still hands back whatever ParseBoard left in the board,
// and the caller goes on with it.
Board MakeBoard(const std::string& text) {
    Board b;
    std::string error;
    EXPECT_TRUE(ParseBoard(text, "test.board", b, error)) << error;
    return b;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string and no error, so callers notice it only through what they do with the text.
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// ALPACA_SOURCE_DIR has to be defined by the build as a string literal. The tests read content
// from the source tree, so editing a shipped board or solution can change their results.
const std::string kContent = std::string(ALPACA_SOURCE_DIR) + "/content";

// ---------------------------------------------------------------------------------------------
// One action at a time. Unless a case says otherwise the alpaca stands in cell (0, 1, 0) on the
// start block and acts toward direction 2 (x + 1).

struct RuleCase {
    // Names the case in failure messages; operator<< prints only this.
    const char* what;
    // Borrowed pointer into a kBoards string, so that array must outlive the parameter table.
    const char* board;
    std::vector<Action> before;  // applied first, each must succeed
    Action action;
    Outcome outcome;
    // Expected cell after the action. For Died and Won it is the cell moved into, for Refused the
    // unchanged one.
    Cell after;
    bool carrying;
};

// GoogleTest prints the parameter through this operator; without it the struct would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& o, const RuleCase& c) { return o << c.what; }

}  // namespace

namespace gridpuzzle {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of Cell.
// Inside the unnamed namespace it would be ignored.
void PrintTo(const Cell& c, std::ostream* o) { *o << "(" << c.x << ", " << c.y << ", " << c.z << ")"; }
}  // namespace gridpuzzle

namespace {

class SolverRules : public ::testing::TestWithParam<RuleCase> {};

// Runs the setup, then the one action with an Undo, then takes it back. The setup actions get no
// Undo, so Revert has to return to the state after the setup, not to the initial board.
TEST_P(SolverRules, OneAction) {
    const RuleCase& c = GetParam();
    RuleModel m(MakeBoard(c.board));
    // Setup accepts only Moved, so a case cannot start after a win or a death. A failed setup ends
    // the case here, because the checks below would then judge a different position.
    for (const Action& a : c.before) ASSERT_EQ(m.Apply(a), Outcome::Moved) << "setup of " << c.what;
    Cell start = m.alpaca();
    bool startCarrying = m.carrying();
    Undo undo;
    EXPECT_EQ(m.Apply(c.action, &undo), c.outcome);
    EXPECT_EQ(m.alpaca(), c.after);
    EXPECT_EQ(m.carrying(), c.carrying);
    // Runs whatever the outcome was. After Refused the undo must change nothing, and Died and Won
    // must be reversible too. In the second pick-up case the alpaca carries before, after the
    // refusal and after the revert.
    m.Revert(undo);
    EXPECT_EQ(m.alpaca(), start) << "revert";
    EXPECT_EQ(m.carrying(), startCarrying) << "revert";
}

// Ends in a newline so that S can append further board lines directly. Being constexpr, it is
// ready before the dynamic initialization of kBoards calls S.
constexpr const char* kStart = "alpaca 0 1 0\nstart 0 0 0\n";
const Action kStep2{Action::Step, 2};
const Action kPick2{Action::PickUp, 2};
const Action kDrop2{Action::Drop, 2};
// Direction 0 is x - 1, where boards 22 to 29 put the movable block to be lifted before a put-down
// is tried in direction 2.
const Action kPick0{Action::PickUp, 0};

std::string S(const char* more) { return std::string(kStart) + more; }
// Boards are kept alive for the parameter table.
const std::string kBoards[] = {
    S("grass 1 0 0\n"),                                                                    // 0 level ground
    S("grass 1 0 0\ngrass 1 1 0\n"),                                                       // 1 one up
    S("grass 1 0 0\ngrass 1 1 0\nwall_stone 0 2 0\n"),                                     // 2 ceiling over the alpaca
    S("grass 1 0 0\ngrass 1 1 0\ngrass 1 2 0\n"),                                          // 3 two up
    S("grass 1 0 0\nwall_stone 1 1 0\n"),                                                  // 4 wall at head height
    S("grass 1 0 0\ninteractable 1 1 0\n"),                                                // 5 movable step
    S("wall_stone 1 0 0\n"),                                                               // 6 wall floor
    "alpaca 0 2 0\ngrass 0 0 0\nstart 0 1 0\ngrass 1 0 0\n",                               // 7 one down
    "alpaca 0 3 0\ngrass 0 0 0\ngrass 0 1 0\nstart 0 2 0\ngrass 1 0 0\n",                  // 8 two down
    "alpaca 0 4 0\ngrass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\nstart 0 3 0\ngrass 1 0 0\n",     // 9 three down
    "alpaca 0 3 0\ngrass 0 0 0\ngrass 0 1 0\nstart 0 2 0\ngrass 1 0 0\ngrass 1 5 0\n",     // 10 overhang
    S("grass 1 4 0\n"),                                                                    // 11 only a block overhead
    S(""),                                                                                 // 12 no column
    "alpaca 0 3 0\ngrass 0 0 0\ngrass 0 1 0\nstart 0 2 0\nwall_stone 1 0 0\n",             // 13 wall below
    S("magma 1 0 0\n"),                                                                    // 14 magma level
    S("grass 1 0 0\nmagma 1 1 0\n"),                                                       // 15 magma one up
    S("winblock 1 0 0\n"),                                                                 // 16 star level
    "alpaca 0 3 0\ngrass 0 0 0\ngrass 0 1 0\nstart 0 2 0\nwinblock 1 0 0\n",               // 17 star two down
    "alpaca 0 4 0\ngrass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\nstart 0 3 0\nwinblock 1 0 0\n",  // 18 star three down
    S("grass 1 0 0\ninteractable 1 1 0\ninteractable 1 2 0\n"),                            // 19 movable under movable
    S("interactable 1 0 0\n"),                                                             // 20 movable one below
    S("grass 1 0 0\ninteractable 1 1 0\ngrass 1 2 0\n"),                                   // 21 grass on a movable
    // the next ones carry the movable block that stands behind the alpaca (x - 1)
    S("grass -1 0 0\ninteractable -1 1 0\ngrass 1 0 0\n"),                      // 22 put on ground
    S("grass -1 0 0\ninteractable -1 1 0\ngrass 1 -3 0\n"),                     // 23 deep column
    S("grass -1 0 0\ninteractable -1 1 0\ngrass 1 0 0\ngrass 1 1 0\n"),         // 24 occupied
    S("grass -1 0 0\ninteractable -1 1 0\ngrass 1 0 0\ninteractable 1 2 0\n"),  // 25 movable above T
    S("grass -1 0 0\ninteractable -1 1 0\ngrass 1 3 0\n"),                      // 26 nothing below T
    S("grass -1 0 0\ninteractable -1 1 0\nwall_stone 1 0 0\n"),                 // 27 onto a wall
    S("grass -1 0 0\ninteractable -1 1 0\nmagma 1 0 0\n"),                      // 28 onto magma
    S("grass -1 0 0\ninteractable -1 1 0\n"),                                   // 29 no column in front
};

// Cases refer to kBoards by position, so a board inserted in the middle shifts the later indices.
// Heights are standing cells, one above the block underfoot: on board 8 the alpaca goes from
// height 3 to 1, a drop of two, and lives; on board 9 it goes from 4 to 1 and dies. Board 18 shows
// that the fatal drop counts before the star. Lifting and putting down act on the front cell at
// standing height, so the block one lower on board 20 cannot be lifted.
INSTANTIATE_TEST_SUITE_P(
    Table, SolverRules,
    ::testing::Values(
        RuleCase{"walk on level ground", kBoards[0].c_str(), {}, kStep2, Outcome::Moved, {1, 1, 0}, false},
        RuleCase{"climb one block", kBoards[1].c_str(), {}, kStep2, Outcome::Moved, {1, 2, 0}, false},
        RuleCase{"no climb under a ceiling", kBoards[2].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no climb of two", kBoards[3].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no climb onto a wall", kBoards[4].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"climb onto a movable block", kBoards[5].c_str(), {}, kStep2, Outcome::Moved, {1, 2, 0}, false},
        RuleCase{"no walk onto a wall", kBoards[6].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"drop one", kBoards[7].c_str(), {}, kStep2, Outcome::Moved, {1, 1, 0}, false},
        RuleCase{"drop two", kBoards[8].c_str(), {}, kStep2, Outcome::Moved, {1, 1, 0}, false},
        RuleCase{"drop three kills", kBoards[9].c_str(), {}, kStep2, Outcome::Died, {1, 1, 0}, false},
        RuleCase{"drop below an overhang", kBoards[10].c_str(), {}, kStep2, Outcome::Moved, {1, 1, 0}, false},
        RuleCase{"nothing at or below", kBoards[11].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no column", kBoards[12].c_str(), {}, kStep2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no drop onto a wall", kBoards[13].c_str(), {}, kStep2, Outcome::Refused, {0, 3, 0}, false},
        RuleCase{"walk onto magma", kBoards[14].c_str(), {}, kStep2, Outcome::Died, {1, 1, 0}, false},
        RuleCase{"climb onto magma", kBoards[15].c_str(), {}, kStep2, Outcome::Died, {1, 2, 0}, false},
        RuleCase{"walk onto the star", kBoards[16].c_str(), {}, kStep2, Outcome::Won, {1, 1, 0}, false},
        RuleCase{"drop two onto the star", kBoards[17].c_str(), {}, kStep2, Outcome::Won, {1, 1, 0}, false},
        RuleCase{"drop three onto the star", kBoards[18].c_str(), {}, kStep2, Outcome::Died, {1, 1, 0}, false},
        RuleCase{"pick up in front", kBoards[5].c_str(), {}, kPick2, Outcome::Moved, {0, 1, 0}, true},
        RuleCase{"no pick-up of grass", kBoards[1].c_str(), {}, kPick2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no pick-up under a movable", kBoards[19].c_str(), {}, kPick2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{
            "no pick-up below standing height", kBoards[20].c_str(), {}, kPick2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"pick-up under grass", kBoards[21].c_str(), {}, kPick2, Outcome::Moved, {0, 1, 0}, true},
        RuleCase{"no drop while empty-handed", kBoards[0].c_str(), {}, kDrop2, Outcome::Refused, {0, 1, 0}, false},
        RuleCase{"no second pick-up", kBoards[22].c_str(), {kPick0}, kPick0, Outcome::Refused, {0, 1, 0}, true},
        RuleCase{"put down on the ground", kBoards[22].c_str(), {kPick0}, kDrop2, Outcome::Moved, {0, 1, 0}, false},
        RuleCase{"put down falls deep", kBoards[23].c_str(), {kPick0}, kDrop2, Outcome::Moved, {0, 1, 0}, false},
        RuleCase{"no put-down into a block", kBoards[24].c_str(), {kPick0}, kDrop2, Outcome::Refused, {0, 1, 0}, true},
        RuleCase{
            "no put-down under a movable", kBoards[25].c_str(), {kPick0}, kDrop2, Outcome::Refused, {0, 1, 0}, true},
        RuleCase{"no put-down without a block below",
                 kBoards[26].c_str(),
                 {kPick0},
                 kDrop2,
                 Outcome::Refused,
                 {0, 1, 0},
                 true},
        RuleCase{"no put-down off the board", kBoards[29].c_str(), {kPick0}, kDrop2, Outcome::Refused, {0, 1, 0}, true},
        RuleCase{"put down onto a wall", kBoards[27].c_str(), {kPick0}, kDrop2, Outcome::Moved, {0, 1, 0}, false},
        RuleCase{"put down onto magma", kBoards[28].c_str(), {kPick0}, kDrop2, Outcome::Moved, {0, 1, 0}, false}));

TEST(SolverRuleModel, PickUpEmptiesTheCellAndPutDownLandsOnTheHighestBlockAtOrBelow) {
    RuleModel m(MakeBoard(kBoards[23]));  // the front column's only block is at height -3
    // The board word interactable registers as MOVEABLE, the one kind in these tests that can be
    // lifted.
    ASSERT_EQ(m.At(-1, 1, 0), BlockKind::MOVEABLE);
    ASSERT_EQ(m.Apply(kPick0), Outcome::Moved);
    EXPECT_EQ(m.At(-1, 1, 0), std::nullopt);
    ASSERT_EQ(m.Apply(kDrop2), Outcome::Moved);
    // The highest block at or below the front cell is at -3, so the carried one comes to rest at
    // -2. Unlike the alpaca, a block may fall that far: the cell in front is at height 1.
    EXPECT_EQ(m.At(1, -2, 0), BlockKind::MOVEABLE);
    // The block must not also be left hanging at standing height, where it was released.
    EXPECT_EQ(m.At(1, 1, 0), std::nullopt);
    // The emptied column can be entered again: the grass under the lifted block is still there.
    EXPECT_EQ(m.Apply({Action::Step, 0}), Outcome::Moved);
    EXPECT_EQ(m.alpaca(), (Cell{-1, 1, 0}));
}

// Starts with three different neighbours at standing height: a free movable block, a covered one
// and grass. The button follows what lies in the asked direction only while nothing is carried.
TEST(SolverRuleModel, ButtonShowsForALiftableBlockAndWhileCarrying) {
    RuleModel m(
        MakeBoard(S("grass 1 0 0\ninteractable 1 1 0\ngrass -1 0 0\ninteractable -1 1 0\n"
                    "interactable -1 2 0\ngrass 0 0 1\ngrass 0 1 1\n")));
    EXPECT_TRUE(m.ButtonShown(2));
    EXPECT_FALSE(m.ButtonShown(0)) << "a movable block sits on the one in front";
    EXPECT_FALSE(m.ButtonShown(1)) << "grass cannot be lifted";
    ASSERT_EQ(m.Apply(kPick2), Outcome::Moved);
    // While carrying, the button shows in all four directions, even where Drop would be refused:
    // direction 1 still has grass in the front cell.
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(m.ButtonShown(d)) << d;
}

// Registration has to round positions half to even and let the later of two blocks in a cell win,
// whichever kind it is. The two magma and grass pairs differ only in their order, so a fixed
// priority between kinds would fail one of them.
TEST(SolverRuleModel, RegistersLikeTheColumnMap) {
    RuleModel m(
        MakeBoard("alpaca 0 1 0\nstart 0 0 0\n"
                  "grass 2.5 1 -0.5\n"          // half to even: (2, 1, 0)
                  "grass 3.5 0.5 1.5\n"         // (4, 0, 2)
                  "magma 5 0 0\ngrass 5 0 0\n"  // the later registration wins
                  "grass 6 0 0\nmagma 6 0 0\n"
                  "tut_arrow 7 0 0\nwinblock_spinning 8 0 0\n"));
    EXPECT_EQ(m.At(2, 1, 0), BlockKind::GRASS);
    EXPECT_EQ(m.At(3, 1, 0), std::nullopt);
    EXPECT_EQ(m.At(4, 0, 2), BlockKind::GRASS);
    EXPECT_EQ(m.At(5, 0, 0), BlockKind::GRASS);
    EXPECT_EQ(m.At(6, 0, 0), BlockKind::LAVA);
    // The tut_arrow entry registers nothing and its cell stays empty, while winblock_spinning
    // counts as the same star as winblock.
    EXPECT_EQ(m.At(7, 0, 0), std::nullopt);
    EXPECT_EQ(m.At(8, 0, 0), BlockKind::WIN);
}

// The search numbers cells over the board's box and splits the numbers back into cells and
// columns for every state; boxes of odd sizes, one cell wide, and spread nearly as far as a
// board may be, each number checked against plain arithmetic.
TEST(SolverRuleModel, CellNumbersSplitBackIntoCellsAndColumns) {
    struct Box {
        const char* what;
        const char* board;
    };
    // The last board spans 4001 cells in both x and z, about 16 million columns, and must still
    // count as searchable. BoardSpreadTooFarIsNotSearched covers a spread beyond the limit.
    const Box boxes[] = {
        {"one column", "alpaca 0 1 0\nstart 0 0 0\n"},
        {"odd sizes", "alpaca 0 1 0\nstart 0 0 0\ngrass -3 0 2\ngrass 4 6 -5\ninteractable 1 1 1\n"},
        {"one row", "alpaca 0 1 0\nstart 0 0 0\ngrass 250 0 0\n"},
        {"far apart", "alpaca 0 1 0\nstart 0 0 0\ngrass 4000 0 4000\n"},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        RuleModel m(MakeBoard(b.board));
        ASSERT_FALSE(m.TooLarge());
        // Cells of one column have consecutive numbers, so dividing by the height gives the
        // column. With a height of 8, numbers 16 to 23 all belong to column 2.
        const int height = m.CellCount() / m.ColumnCount();
        // The integer division above has to come out even, or the plain arithmetic used as the
        // reference below would itself be wrong.
        ASSERT_EQ(height * m.ColumnCount(), m.CellCount());
        // Every number on small boxes; on large ones a stride that meets every remainder.
        const int stride = m.CellCount() > 100000 ? 9973 : 1;
        int checked = 0;
        for (int i = 0; i < m.CellCount(); i += stride) {
            const Cell c = m.CellOf(i);
            // Going from number to cell and back must give the same number, which also rules out
            // two numbers sharing a cell. The column is then checked both from the number and from
            // x and z.
            ASSERT_EQ(m.IndexOf(c.x, c.y, c.z), i);
            ASSERT_EQ(m.ColumnOfIndex(i), i / height);
            ASSERT_EQ(m.ColumnOf(c.x, c.z), i / height);
            ++checked;
        }
        // The stride may step over the final number, so the upper end of the range is checked on
        // its own.
        const int last = m.CellCount() - 1;
        const Cell c = m.CellOf(last);
        EXPECT_EQ(m.IndexOf(c.x, c.y, c.z), last);
        EXPECT_EQ(m.ColumnOfIndex(last), m.ColumnCount() - 1);
        // Guards against an empty loop, which would pass without having compared anything.
        EXPECT_GT(checked, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Search

TEST(SolverSearch, TakesTheShorterOfTwoRoutes) {
    // A straight corridor of three and a detour of five around a hole to the same star.
    Board b = MakeBoard(
        "alpaca 0 1 0\nstart 0 0 0\ngrass 0 0 1\ngrass 0 0 2\nwinblock 0 0 3\n"
        "grass 1 0 0\ngrass 2 0 0\ngrass 2 0 1\ngrass 2 0 2\ngrass 2 0 3\ngrass 1 0 3\n");
    // The second argument of Solve caps the number of states; it is far above what this small
    // board needs, so the result is a finished search.
    SolveResult r = Solve(b, 1000);
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, 3);
    // The exact list can be compared because no other route reaches the star in three moves.
    EXPECT_EQ(r.actions, (std::vector<Action>{{Action::Step, 1}, {Action::Step, 1}, {Action::Step, 1}}));
}

// A two-high ledge with the star at x 4; the only way up is the movable block at (1, 1, 1),
// which can be lifted from the start: lift, one step, put down in front of the ledge, climb
// onto it, climb onto the star. Two climbs and the step to (2, 0) cannot be avoided.
const char* kCarryStep =
    "alpaca 1 1 0\nstart 1 0 0\ngrass 1 0 1\ninteractable 1 1 1\n"
    "grass 2 0 0\ngrass 3 0 0\ngrass 4 0 0\ngrass 4 1 0\nwinblock 4 2 0\n";

// Lifting and putting down count as moves like steps do. The alpaca lifts at (1, 1, 0), steps to
// (2, 1, 0), puts the block at (3, 1, 0), climbs to (3, 2, 0) and then to (4, 3, 0) on top of the
// star: five moves in all.
TEST(SolverSearch, CarriesABlockToMakeAStep) {
    SolveResult r = Solve(MakeBoard(kCarryStep), 10000);
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, 5);
    ASSERT_EQ(r.actions.size(), 5u);
    EXPECT_EQ(
        std::count_if(r.actions.begin(), r.actions.end(), [](const Action& a) { return a.kind == Action::PickUp; }), 1);
    EXPECT_EQ(std::count_if(r.actions.begin(), r.actions.end(), [](const Action& a) { return a.kind == Action::Drop; }),
              1);
}

TEST(SolverSearch, WithoutTheBlockTheLedgeIsOutOfReach) {
    std::string board = kCarryStep;
    // The text holds the word once, so replacing the first match is enough. The block stays in its
    // place as fixed grass and can still be climbed, but it can no longer be brought to the ledge.
    board.replace(board.find("interactable"), std::string("interactable").size(), "grass");
    SolveResult r = Solve(MakeBoard(board), 10000);
    EXPECT_EQ(r.status, SolveResult::Unsolvable);
    // More than one state shows that the search really walked about before it ran dry, and did not
    // reject the board at the start.
    EXPECT_GT(r.states, 1u);
}

// Stepping onto magma kills, so the moat cuts off the star. A block resting on the magma gives a
// floor one higher, and from there the star is a drop of one, from height 2 to 1, well within the
// two a drop may have.
TEST(SolverSearch, MagmaMoatIsUnsolvableAndACoveredOneIsNot) {
    const std::string moat = "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\nwinblock 2 0 0\n";
    EXPECT_EQ(Solve(MakeBoard(moat), 1000).status, SolveResult::Unsolvable);
    // A movable block to put onto the magma: lift (1), put down on the magma (2), climb onto
    // it (3), step down onto the star (4).
    SolveResult r = Solve(MakeBoard(moat + "grass 0 0 1\ninteractable 0 1 1\n"), 1000);
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, 4);
}

// Tells the two failures apart: GaveUp means the limit was hit with states still open, Unsolvable
// that nothing was left to try. The same board gives one or the other depending only on the limit.
TEST(SolverSearch, GivesUpPastTheStateLimit) {
    std::string board = "alpaca 0 1 0\n";
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 6; ++z) board += "grass " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
    board += "interactable 3 1 3\ninteractable 4 1 1\n";
    // The star tops a pillar five high that two blocks cannot stair up to: the search runs out.
    for (int y = 1; y < 5; ++y) board += "grass 5 " + std::to_string(y) + " 5\n";
    // Climbing onto this star needs a standing height of 5. On flat ground the alpaca stands at 1,
    // and a stack of both blocks brings it to 3 at most.
    board += "winblock 5 5 5\n";
    SolveResult r = Solve(MakeBoard(board), 50);
    EXPECT_EQ(r.status, SolveResult::GaveUp);
    // The reported count equals the limit and does not run past it, which the command's output
    // relies on too.
    EXPECT_EQ(r.states, 50u);
    SolveResult all = Solve(MakeBoard(board), 10'000'000);
    EXPECT_EQ(all.status, SolveResult::Unsolvable);
    EXPECT_GT(all.states, 50u);
}

TEST(SolverSearch, RoundsBoardPositionsHalfToEven) {
    // The bridge at x 2.5 registers at x 2 and closes the gap; rounded away from zero it would
    // sit on the star's cell at 3 and leave the gap open.
    SolveResult r = Solve(MakeBoard("alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 2.5 0 0\nwinblock 3 0 0\n"), 100);
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, 3);
}

TEST(SolverSearch, LaterBlockInACellReplacesTheEarlierOne) {
    const std::string head = "alpaca 0 1 0\nstart 0 0 0\nwinblock 2 0 0\n";
    // Without a floor at x 1 the star cannot be reached, so the block that ends up in that cell
    // decides the result. Grass registered last makes a bridge, magma registered last a deadly
    // one.
    EXPECT_EQ(Solve(MakeBoard(head + "magma 1 0 0\ngrass 1 0 0\n"), 100).status, SolveResult::Solved);
    EXPECT_EQ(Solve(MakeBoard(head + "grass 1 0 0\nmagma 1 0 0\n"), 100).status, SolveResult::Unsolvable);
    EXPECT_EQ(Solve(MakeBoard(head + "arrow 1 0 0\n"), 100).status, SolveResult::Unsolvable)
        << "decoration is no floor";
}

TEST(SolverSearch, BoardSpreadTooFarIsNotSearched) {
    // Two blocks a million cells apart in x and z would need a grid of 10^12 cells.
    SolveResult r = Solve(MakeBoard("alpaca 0 1 0\nstart 0 0 0\nwinblock 1000000 0 1000000\n"), 100);
    EXPECT_EQ(r.status, SolveResult::GaveUp);
    // Zero states marks a board turned down for its size before the search began; GaveUp from the
    // state limit reports the limit instead.
    EXPECT_EQ(r.states, 0u);
}

// The block under the alpaca is judged before any move. A star there means solved with no moves,
// while magma there or a missing alpaca means unsolvable, even with a star right beside it.
TEST(SolverSearch, StartCellDecidesAtOnce) {
    SolveResult onStar = Solve(MakeBoard("alpaca 0 1 0\nwinblock 0 0 0\n"), 100);
    EXPECT_EQ(onStar.status, SolveResult::Solved);
    EXPECT_EQ(onStar.moves, 0);
    EXPECT_EQ(Solve(MakeBoard("alpaca 0 1 0\nmagma 0 0 0\nwinblock 1 0 0\n"), 100).status, SolveResult::Unsolvable);
    EXPECT_EQ(Solve(MakeBoard("winblock 1 0 0\n"), 100).status, SolveResult::Unsolvable) << "no alpaca";
}

// The star on the wall lies at height 3, so the alpaca must climb from a standing height of 3. The
// single block at x 1 lifts it to 2 and the pair at x 2 to 3. The single one is also what brings
// the front cell up to height 2, where the upper block goes.
TEST(SolverSearch, StacksBlocksIntoAStaircase) {
    // A three-high wall needs two blocks stacked at its foot and one in front of them; the
    // stacked one can only be put down while standing on the single one.
    Board b = MakeBoard(
        "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 2 0 0\n"
        "grass 3 0 0\ngrass 3 1 0\ngrass 3 2 0\nwinblock 3 3 0\n"
        "grass 0 0 1\ninteractable 0 1 1\ngrass 1 0 1\ninteractable 1 1 1\ngrass 2 0 1\ninteractable 2 1 1\n");
    SolveResult r = Solve(b, 1'000'000);
    ASSERT_EQ(r.status, SolveResult::Solved);
    // Plays the answer on a fresh model, so the search is checked against the rules and not only
    // by its own status.
    RuleModel m(b);
    Outcome last = Outcome::Refused;
    // Stores each outcome while checking it. Since the variable starts as Refused, an empty action
    // list would fail the Won check below.
    for (const Action& a : r.actions) ASSERT_NE(last = m.Apply(a), Outcome::Refused);
    EXPECT_EQ(last, Outcome::Won);
    // Both blocks of the pair must still be in place at the end; any other way up would break the
    // height rules.
    EXPECT_EQ(m.At(2, 1, 0), BlockKind::MOVEABLE);
    EXPECT_EQ(m.At(2, 2, 0), BlockKind::MOVEABLE);
}

// ---------------------------------------------------------------------------------------------
// Scripts

TEST(SolverScript, TurnsOnlyWhenTheDirectionChanges) {
    // The script assumes that the alpaca faces 2 at the start. A quad toward the current facing
    // acts, and any other only turns, so a step in a new direction needs the quad twice, while a
    // lift or put-down needs it once before the click. The waits differ by what was done: 8 after
    // a turn, 20 after a step, 10 after a click.
    std::string s = ActionsToScript(
        {{Action::Step, 2}, {Action::Step, 1}, {Action::PickUp, 1}, {Action::Drop, 3}, {Action::Step, 3}}, "t");
    EXPECT_EQ(s,
              "# t\nwait 5\n"
              "quad 2\nwait 20\n"                  // facing 2 already: walks at once
              "quad 1\nwait 8\nquad 1\nwait 20\n"  // turn, then walk
              "click BlockButt\nwait 10\n"         // facing 1 already
              "quad 3\nwait 8\nclick BlockButt\nwait 10\n"
              "quad 3\nwait 20\n");
}

TEST(SolverScript, ReplayReadsTapsLikeTheLevelDriver) {
    Board b = MakeBoard(kCarryStep);
    struct Case {
        const char* script;
        // Counts actions that took effect; turns and refused tries are not moves.
        int moves;
        // Counts tries that the rules turned down. A tap that only turns or falls in the dead zone
        // is not one of them.
        int refused;
        bool won;
    };
    // Each script is played from the board's initial position. In the sixth, the first quad 0
    // turns and the second tries a step, hence one refusal and no move. The last one wins with its
    // fifth action, and the two taps after that add neither moves nor refusals.
    const Case cases[] = {
        {"quad 1\n", 0, 0, false},                         // first tap toward z+ only turns
        {"quad 2\nquad 2\n", 2, 0, false},                 // facing 2 from the start: two steps
        {"tap 540 1500\ntap 700 500\n", 0, 0, false},      // dead zone, then the edge of it: nothing
        {"tap 800 1500\nclick BlockButt\n", 1, 0, false},  // turn to 1 by a tap, lift the block
        {"click BlockButt\n", 0, 1, false},                // facing 2 there is nothing to lift
        {"quad 0\nquad 0\n", 0, 1, false},                 // nothing at x 0
        {"quad 1\nclick BlockButt\nquad 2\nquad 2\nclick BlockButt\nquad 2\nquad 2\n# win\nquad 2\nquad 1\n", 5, 0,
         true},
    };
    for (const Case& c : cases) {
        ReplayResult r = ReplayScript(b, c.script);
        // Stops at a script that did not parse, because its counts would mean nothing.
        ASSERT_TRUE(r.parsed) << r.error;
        EXPECT_EQ(r.moves, c.moves) << c.script;
        EXPECT_EQ(r.refused, c.refused) << c.script;
        EXPECT_EQ(r.won, c.won) << c.script;
    }
}

TEST(SolverScript, ReplayRejectsWhatItCannotFollow) {
    Board b = MakeBoard(kCarryStep);
    ReplayResult r = ReplayScript(b, "wait 5\n\nquad 7\n");
    EXPECT_FALSE(r.parsed);
    EXPECT_EQ(r.error, "line 3: cannot replay 'quad 7'");
    EXPECT_FALSE(ReplayScript(b, "click Reset Butt\n").parsed);
    EXPECT_FALSE(ReplayScript(b, "key W tap\n").parsed);
    EXPECT_TRUE(ReplayScript(b, "# only waiting\nwait 60\ndump\n").parsed);
}

TEST(SolverScript, SolutionScriptReplaysToTheWin) {
    Board b = MakeBoard(kCarryStep);
    SolveResult s = Solve(b, 10000);
    ASSERT_EQ(s.status, SolveResult::Solved);
    ReplayResult r = ReplayScript(b, s.script);
    ASSERT_TRUE(r.parsed) << r.error;
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.moves, s.moves);
    EXPECT_EQ(r.refused, 0);
    // The strongest check here: reading the script back gives the very actions it was written
    // from, so writer and reader agree on when a quad turns and when it acts.
    EXPECT_EQ(r.actions, s.actions);
    // rfind with position 0 tests for a prefix. The script must open with its title comment, with
    // the wait on a line of its own further down.
    EXPECT_EQ(s.script.rfind("# ", 0), 0u);
    EXPECT_NE(s.script.find("\nwait 5\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Command line

class SolveCommandTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the command opens the path. The path is remembered for TearDown.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + "solver_test_" + name;
        std::ofstream(path) << text;
        paths_.push_back(path);
        return path;
    }
    // Empties both streams first, so the checks after a call see the output of that call alone.
    // The return value is the command's exit code.
    int Run(std::vector<std::string> args) {
        out_.str(""), err_.str("");
        return RunSolveCommand(args, kContent, out_, err_);
    }
    // Runs after a failed ASSERT as well, so no board files are left behind.
    void TearDown() override {
        for (const std::string& p : paths_) std::filesystem::remove(p);
    }
    std::vector<std::string> paths_;
    std::ostringstream out_, err_;
};

TEST_F(SolveCommandTest, PrintsMovesAndAScriptThatWins) {
    std::string path = Write("carry.board", kCarryStep);
    ASSERT_EQ(Run({"--board", path}), 0) << err_.str();
    std::string out = out_.str();
    ASSERT_EQ(out.rfind("moves: 5\n", 0), 0u) << out;
    // The first output line holds the move count and the rest is the script itself, so cutting at
    // the first newline leaves text that ReplayScript can take.
    ReplayResult r = ReplayScript(MakeBoard(kCarryStep), out.substr(out.find('\n') + 1));
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.moves, 5);
}

// Pins the numbers that callers of the command depend on: 0 solved, 1 unsolvable, 2 bad arguments
// or input, 3 gave up at the state limit.
TEST_F(SolveCommandTest, ExitCodes) {
    std::string moat = Write("moat.board", "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\nwinblock 2 0 0\n");
    EXPECT_EQ(Run({"--board", moat}), 1);
    EXPECT_EQ(out_.str(), "unsolvable\n");
    std::string big = Write("big.board",
                            "alpaca 0 1 0\ngrass 0 0 0\ngrass 1 0 0\ngrass 2 0 0\ngrass 3 0 0\n"
                            "grass 4 0 0\ngrass 4 1 0\nwinblock 4 2 0\n");
    // Four cells can be reached, x 0 to 3, before the two-high step stops the alpaca, so a limit
    // of two is hit before the search runs dry.
    EXPECT_EQ(Run({"--board", big, "--max-states", "2"}), 3);
    EXPECT_EQ(out_.str(), "gave up after 2 states\n");

    // Covers missing and malformed arguments as well as boards that cannot be used: an absent
    // file, one without an alpaca, and a block line with too few coordinates.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"--board"},
                                                       {"--level", "x"},
                                                       {"--level", "0"},
                                                       {"--max-states", "-1", "--level", "5"},
                                                       {"--frobnicate"},
                                                       {"--board", "/nonexistent.board"},
                                                       {"--board", Write("noalp.board", "grass 0 0 0\n")},
                                                       {"--board", Write("broken.board", "grass 0 0\n")}};
    for (const auto& args : bad) {
        // The first case has no arguments, so args[0] may only be read after the empty test.
        EXPECT_EQ(Run(args), 2) << (args.empty() ? "" : args[0]);
        std::string e = err_.str();
        EXPECT_FALSE(e.empty());
        // Bad input must give exactly one line on the error stream and nothing on the output
        // stream, where a script would be expected.
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_TRUE(out_.str().empty());
    }
}

// With only a level number the command takes the board from the content directory, for level 5
// boards/B5.board. The test loads that file itself and replays the printed script on it.
TEST_F(SolveCommandTest, LevelAloneLoadsTheShippedBoard) {
    ASSERT_EQ(Run({"--level", "5"}), 0) << err_.str();
    Board b;
    std::string error;
    ASSERT_TRUE(LoadBoardFile(kContent + "/boards/B5.board", b, error)) << error;
    std::string out = out_.str();
    // stoi stops at the newline after the number, so the script that follows does no harm.
    int moves = std::stoi(out.substr(std::string("moves: ").size()));
    ReplayResult r = ReplayScript(b, out.substr(out.find('\n') + 1));
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.moves, moves);
}

// Builds a small content directory with one level and points its index at a good, a too short and
// a missing solution in turn. Only --check turns a bad recording into exit code 1; an unknown
// option gives 2.
TEST_F(SolveCommandTest, LevelsCheckFailsOnABrokenRecordedSolution) {
    std::string dir = ::testing::TempDir() + "solver_test_content";
    std::filesystem::create_directories(dir + "/boards");
    std::ofstream(dir + "/boards/B5.board") << kCarryStep;
    std::ofstream(dir + "/good.script") << "quad 1\nclick BlockButt\nquad 2\nquad 2\nclick BlockButt\nquad 2\nquad 2\n";
    std::ofstream(dir + "/short.script") << "quad 1\nclick BlockButt\nquad 2\nquad 2\n";
    // Rewrites the whole index with one entry that differs only in its solution path. The nested
    // braces matter: they make levels an array holding one object.
    auto index = [&](const char* solution) {
        std::ofstream(dir + "/levels.json")
            << nlohmann::json{{"levels",
                               {{{"level", 5}, {"title", "t"}, {"board", "boards/B5.board"}, {"solution", solution}}}}}
                   .dump();
    };
    std::ostringstream out, err;
    index("good.script");
    EXPECT_EQ(RunLevelsCommand({"--check"}, dir, out, err), 0) << out.str() << err.str();
    // The streams are not cleared between calls, so the level name is looked for right after the
    // first one.
    EXPECT_NE(out.str().find("B5"), std::string::npos);
    index("short.script");
    EXPECT_EQ(RunLevelsCommand({"--check"}, dir, out, err), 1) << out.str();
    EXPECT_EQ(RunLevelsCommand({}, dir, out, err), 0) << "listing alone does not judge";
    index("missing.script");
    EXPECT_EQ(RunLevelsCommand({"--check"}, dir, out, err), 1);
    EXPECT_EQ(RunLevelsCommand({"--bogus"}, dir, out, err), 2);
    // The checks above do not end the test when they fail, so the removal is reached either way.
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Shipped levels

struct ShippedLevel {
    int level;
    std::string title, idea, boardPath, solutionPath;
    Board board;
};

// Reads the index in file order and loads each board. Unreadable or invalid JSON gives an empty
// list, which the caller's size check rejects. A missing title or idea becomes an empty string for
// the caller to reject, while a missing level, board or solution throws out of the test.
std::vector<ShippedLevel> LoadShippedLevels() {
    std::vector<ShippedLevel> levels;
    // The last argument turns off exceptions, so invalid text, including the empty string for a
    // missing file, comes back as a discarded value.
    nlohmann::json index = nlohmann::json::parse(ReadText(kContent + "/levels.json"), nullptr, false);
    EXPECT_FALSE(index.is_discarded()) << "content/levels.json";
    if (index.is_discarded()) return levels;
    for (const auto& e : index["levels"]) {
        ShippedLevel l;
        l.level = e.at("level").get<int>();
        l.title = e.value("title", "");
        l.idea = e.value("idea", "");
        l.boardPath = kContent + "/" + e.at("board").get<std::string>();
        l.solutionPath = kContent + "/" + e.at("solution").get<std::string>();
        std::string error;
        // A board that fails to load is reported here, but its entry is still added to the list.
        EXPECT_TRUE(LoadBoardFile(l.boardPath, l.board, error)) << error;
        levels.push_back(std::move(l));
    }
    return levels;
}

TEST(ShippedLevelRules, EachIsSolvedWithinTheParRuleAndItsRecordingWinsInTheShortestCount) {
    std::vector<ShippedLevel> levels = LoadShippedLevels();
    ASSERT_GE(levels.size(), 8u);
    // Levels 1 to 8 must each be present by number; a count alone would accept duplicates.
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [n](const ShippedLevel& l) { return l.level == n; }))
            << n;
    for (const ShippedLevel& l : levels) {
        SCOPED_TRACE("B" + std::to_string(l.level));
        EXPECT_FALSE(l.title.empty());
        EXPECT_FALSE(l.idea.empty());
        ASSERT_TRUE(l.board.hasAlpaca);
        // The searched optimum is the yardstick for both the par and the recording, so the solver
        // must finish within its default state limit.
        SolveResult best = Solve(l.board, kDefaultMaxStates);
        ASSERT_EQ(best.status, SolveResult::Solved);
        const int par = LevelPar(l.level);
        EXPECT_LE(best.moves, par);
        if (l.level >= 5 && l.level <= 25) {
            // Integer form of par being at most 1.25 times the shortest count. With a shortest of
            // 8, a par of 10 gives 40 against 40 and passes, while 11 gives 44 and fails.
            EXPECT_LE(par * 4, best.moves * 5) << "par above 1.25 x shortest " << best.moves;
        }

        ReplayResult r = ReplayScript(l.board, ReadText(l.solutionPath));
        ASSERT_TRUE(r.parsed) << l.solutionPath << ": " << r.error;
        EXPECT_TRUE(r.won);
        EXPECT_FALSE(r.died);
        EXPECT_EQ(r.refused, 0) << "every tap of a recording does what it is there for";
        EXPECT_EQ(r.moves, best.moves) << "the recording is a shortest solution";
    }
}

TEST(ShippedLevelRules, BlockLessonMatchesItsHintCells) {
    Board b;
    std::string error;
    ASSERT_TRUE(LoadBoardFile(kContent + "/boards/B3.board", b, error)) << error;
    RuleModel m(b);
    // The lesson's block stands at x -1, z 1 at standing height 0; it can be lifted from
    // (-1, 0, 0) facing 1 and from (0, 0, 1) facing 0.
    EXPECT_EQ(m.At(-1, 0, 1), BlockKind::MOVEABLE);
    // Paired by index with the facings below: each cell and its facing must point at the block's
    // cell (-1, 0, 1).
    const Cell approaches[2] = {{-1, 0, 0}, {0, 0, 1}};
    const int facing[2] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        const Cell& c = approaches[i];
        // An approach cell has to be empty with a floor under it that the alpaca may stand on, so
        // neither a wall nor magma.
        auto below = m.At(c.x, c.y - 1, c.z);
        ASSERT_TRUE(below.has_value()) << "nothing to stand on at approach " << i;
        EXPECT_NE(*below, BlockKind::WALL);
        EXPECT_NE(*below, BlockKind::LAVA);
        EXPECT_FALSE(m.At(c.x, c.y, c.z).has_value());
        RuleModel at(b);
        // Puts the alpaca straight into the approach cell, empty-handed and with the movable
        // blocks where the board has them, so no route to it has to be played.
        at.Load(c, false, at.InitialMovable());
        EXPECT_TRUE(at.ButtonShown(facing[i])) << "approach " << i;
    }
    // The recorded solution lifts the block from an approach cell and drops it from an edge the
    // drop hint knows: standing height 1 with z -1 facing 3, or x 1 facing 2.
    ReplayResult r = ReplayScript(b, ReadText(kContent + "/solutions/B3.script"));
    ASSERT_TRUE(r.won);
    RuleModel replay(b);
    bool lifted = false, dropped = false;
    for (const Action& a : r.actions) {
        // Read before Apply, because the check needs the cell the action is made from. Each
        // further lift or put-down overwrites its flag, so the last of each kind in the recording
        // counts.
        Cell at = replay.alpaca();
        if (a.kind == Action::PickUp)
            lifted = (at == approaches[0] && a.dir == 1) || (at == approaches[1] && a.dir == 0);
        if (a.kind == Action::Drop) dropped = at.y == 1 && ((at.z == -1 && a.dir == 3) || (at.x == 1 && a.dir == 2));
        replay.Apply(a);
    }
    EXPECT_TRUE(lifted);
    EXPECT_TRUE(dropped);
}

TEST(ShippedLevelRules, CameraLessonIsWiderThanTheCloseView) {
    Board b;
    std::string error;
    ASSERT_TRUE(LoadBoardFile(kContent + "/boards/B4.board", b, error)) << error;
    auto [minX, maxX] = std::minmax_element(b.blocks.begin(), b.blocks.end(),
                                            [](const BoardEntry& l, const BoardEntry& r) { return l.pos.x < r.pos.x; });
    auto [minZ, maxZ] = std::minmax_element(b.blocks.begin(), b.blocks.end(),
                                            [](const BoardEntry& l, const BoardEntry& r) { return l.pos.z < r.pos.z; });
    // On screen a board spans its x and z extents along the two diagonals.
    EXPECT_GE((maxX->pos.x - minX->pos.x + 1) + (maxZ->pos.z - minZ->pos.z + 1), 20.0f);
    // The longer side is checked on its own because the sum alone would accept a compact board: 10
    // by 10 cells reaches 20 but not 14. The added 1 turns a distance between positions into a
    // count of cells.
    EXPECT_GE(std::max(maxX->pos.x - minX->pos.x, maxZ->pos.z - minZ->pos.z) + 1, 14.0f);
}

TEST(ShippedLevelRules, LevelsCheckPasses) {
    std::ostringstream out, err;
    // On failure both streams are printed, so the level that broke can be read from the test log.
    EXPECT_EQ(RunLevelsCommand({"--check"}, kContent, out, err), 0) << out.str() << err.str();
}

}  // namespace
