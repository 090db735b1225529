// The search against answers worked out by hand, and against plain breadth-first search on
// random small boards: same optimum, a bound that never overestimates, the same count of
// first moves as trying every first move by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/solve_command.h"
#include "gridpuzzle/board_file.h"
#include "gridpuzzle/hint_search.h"
#include "gridpuzzle/solver.h"

namespace {

using namespace gridpuzzle;
using app::RunLevelsCommand;
using app::RunSolveCommand;

Board MakeBoard(const std::string& text) {
    Board b;
    std::string error;
    EXPECT_TRUE(ParseBoard(text, "test.board", b, error)) << error;
    return b;
}

SolveOptions Bfs() {
    SolveOptions o;
    o.useHeuristic = false;
    return o;
}

// The order the hints search in: the same optimum, another shortest way maybe.
SolveOptions Deepest(int upperBound = 0, bool coverBound = false) {
    SolveOptions o;
    o.deepestFirst = true;
    o.upperBound = upperBound;
    o.coverBound = coverBound;
    return o;
}

// Plays `actions` through a fresh model of the board; true when the last one wins and none is refused.
bool Wins(const Board& board, const std::vector<Action>& actions) {
    RuleModel m(board);
    Outcome last = m.StartOutcome();
    for (const Action& a : actions) {
        last = m.Apply(a);
        if (last == Outcome::Refused || last == Outcome::Died) return false;
    }
    return last == Outcome::Won;
}

// The same from a model standing in the middle of a play (taken by copy).
bool WinsFrom(RuleModel m, const std::vector<Action>& actions) {
    Outcome last = Outcome::Moved;
    for (const Action& a : actions) {
        last = m.Apply(a);
        if (last == Outcome::Refused || last == Outcome::Died) return false;
    }
    return last == Outcome::Won;
}

struct KnownCase {
    const char* what;
    const char* board;
    int moves;       // -1: unsolvable
    int firstMoves;  // distinct first moves of shortest solutions
};

const KnownCase kKnown[] = {
    {"corridor of five",
     "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 2 0 0\ngrass 3 0 0\ngrass 4 0 0\nwinblock 5 0 0\n", 5, 1},
    // Both ways round the square are two steps.
    {"two equal ways", "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 0 0 1\nwinblock 1 0 1\n", 2, 2},
    // A wall in the middle of a 3x3 floor: the star behind it is four steps round either side.
    {"round a wall",
     "alpaca 0 1 1\nstart 0 0 1\ngrass 0 0 0\ngrass 0 0 2\ngrass 1 0 0\nwall_stone 1 0 1\ngrass 1 0 2\n"
     "grass 2 0 0\ngrass 2 0 2\nwinblock 2 0 1\n",
     4, 2},
    // Straight down onto the star is a fall of three and kills; the way down in two steps and
    // one takes three moves.
    {"fall of three onto the star",
     "alpaca 0 4 0\ngrass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\nstart 0 3 0\nwinblock 1 0 0\n"
     "grass 0 0 1\ngrass 0 1 1\ngrass 1 0 1\n",
     3, 1},
    {"fall of three and no other way",
     "alpaca 0 4 0\ngrass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\nstart 0 3 0\nwinblock 1 0 0\n", -1, 0},
    // Lift the block beside the start, carry it two steps, put it down before the two-high
    // ledge, climb twice: lift, step, step... the ledge foot is at x 3, so: lift (1), step to
    // x 2 (2), put down at x 3 (3), climb (4), climb onto the star (5).
    {"carry a step",
     "alpaca 1 1 0\nstart 1 0 0\ngrass 1 0 1\ninteractable 1 1 1\ngrass 2 0 0\ngrass 3 0 0\ngrass 4 0 0\n"
     "grass 4 1 0\nwinblock 4 2 0\n",
     5, 1},
    // Magma between start and star: fetch the block behind (turn, lift: 1), put it on the magma
    // (2), walk over it (3) and onto the star (4).
    {"cover the magma", "alpaca 1 1 0\nstart 1 0 0\ngrass 0 0 0\ninteractable 0 1 0\nmagma 2 0 0\nwinblock 3 0 0\n", 4,
     1},
    {"magma moat", "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\nwinblock 2 0 0\n", -1, 0},
    // A ceiling over the only step up forbids the climb.
    {"ceiling", "alpaca 0 1 0\nstart 0 0 0\ngrass 0 2 0\ngrass 1 0 0\nwinblock 1 1 0\n", -1, 0},
    {"already on the star", "alpaca 0 1 0\nwinblock 0 0 0\n", 0, 0},
};

TEST(SolverOptimum, KnownAnswersByBothSearches) {
    for (const KnownCase& c : kKnown) {
        SCOPED_TRACE(c.what);
        Board b = MakeBoard(c.board);
        for (bool heuristic : {true, false}) {
            SolveOptions o;
            o.useHeuristic = heuristic;
            o.countFirstMoves = true;
            SolveResult r = Solve(b, o);
            if (c.moves < 0) {
                EXPECT_EQ(r.status, SolveResult::Unsolvable);
                continue;
            }
            ASSERT_EQ(r.status, SolveResult::Solved) << (heuristic ? "A*" : "BFS");
            EXPECT_EQ(r.moves, c.moves);
            EXPECT_EQ(r.firstMoves, c.firstMoves);
            EXPECT_TRUE(Wins(b, r.actions));
        }
    }
}

// Random boards of 4x4 columns: heights 0 to 2, holes, walls, magma, up to three movable blocks.
std::string RandomBoard(std::mt19937& rng) {
    std::uniform_int_distribution<int> pct(0, 99), height(0, 2);
    std::ostringstream s;
    std::vector<std::pair<int, int>> tops;
    int star = std::uniform_int_distribution<int>(0, 15)(rng), start = (star + 1 + rng() % 15) % 16;
    for (int i = 0; i < 16; ++i) {
        int x = i / 4, z = i % 4, h = height(rng);
        int roll = pct(rng);
        if (i != star && i != start && roll < 12) continue;  // a hole
        for (int y = 0; y < h; ++y) s << "grass " << x << " " << y << " " << z << "\n";
        const char* top = "grass";
        if (i == star)
            top = "winblock";
        else if (i == start)
            top = "start";
        else if (roll < 20)
            top = "wall_stone";
        else if (roll < 28)
            top = "magma";
        s << top << " " << x << " " << h << " " << z << "\n";
        if (i == start)
            s << "alpaca " << x << " " << h + 1 << " " << z << "\n";
        else if (top == std::string("grass"))
            tops.push_back({i, h});
    }
    std::shuffle(tops.begin(), tops.end(), rng);
    int blocks = static_cast<int>(rng() % 4);
    for (int k = 0; k < blocks && k < static_cast<int>(tops.size()); ++k)
        s << "interactable " << tops[k].first / 4 << " " << tops[k].second + 1 << " " << tops[k].first % 4 << "\n";
    return s.str();
}

PuzzleState StateOf(const RuleModel& m, int facing) {
    PuzzleState s;
    s.alpaca = m.alpaca();
    s.carrying = m.carrying();
    s.facing = facing;
    for (int i = 0; i < m.CellCount(); ++i) {
        Cell c = m.CellOf(i);
        if (m.At(c.x, c.y, c.z) == BlockKind::MOVEABLE) s.movable.push_back(c);
    }
    return s;
}

TEST(SolverOptimum, MatchesBreadthFirstOnRandomBoards) {
    std::mt19937 rng(20261225);
    int solved = 0, withBlocks = 0, statesChecked = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string text = RandomBoard(rng);
        SCOPED_TRACE(text);
        Board b = MakeBoard(text);
        SolveOptions counted;
        counted.countFirstMoves = true;
        SolveResult astar = Solve(b, counted);
        SolveResult bfs = Solve(b, Bfs());
        ASSERT_EQ(astar.status, bfs.status);
        if (bfs.status != SolveResult::Solved) continue;
        ++solved;
        ASSERT_EQ(astar.moves, bfs.moves);
        EXPECT_TRUE(Wins(b, astar.actions));
        EXPECT_LE(astar.states, bfs.states) << "the bound only ever leaves states out";
        SolveResult deep = Solve(b, Deepest());
        ASSERT_EQ(deep.status, SolveResult::Solved);
        EXPECT_EQ(deep.moves, bfs.moves);
        EXPECT_TRUE(Wins(b, deep.actions));
        EXPECT_EQ(deep.actions.size(), static_cast<size_t>(deep.moves));

        // The first moves, one at a time: those after which the rest is one move shorter.
        RuleModel m(b);
        if (!m.InitialMovable().empty()) ++withBlocks;
        int firsts = 0;
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 4; ++d) {
                Undo undo;
                Outcome o = m.Apply(Action{static_cast<Action::Kind>(k), d}, &undo);
                if (o == Outcome::Won) firsts += bfs.moves == 1;
                if (o == Outcome::Moved) {
                    SolveResult rest = SolveFrom(b, StateOf(m, d), Bfs());
                    firsts += rest.status == SolveResult::Solved && rest.moves + 1 == bfs.moves;
                }
                if (o != Outcome::Refused) m.Revert(undo);
            }
        EXPECT_EQ(astar.firstMoves, firsts);

        // States met on a random walk: the bound is at most the true distance from each.
        RuleModel walk(b);
        const StarDistance fromStart(walk);
        CoverBound coverFromStart(walk);
        std::uniform_int_distribution<int> pick(0, 11);
        for (int step = 0; step < 30; ++step) {
            Action a{static_cast<Action::Kind>(pick(rng) / 4), pick(rng) % 4};
            Undo undo;
            Outcome o = walk.Apply(a, &undo);
            if (o == Outcome::Refused) continue;
            if (o != Outcome::Moved) {
                walk.Revert(undo);
                continue;
            }
            PuzzleState here = StateOf(walk, a.dir);
            SolveResult truth = SolveFrom(b, here, Bfs());
            if (truth.status != SolveResult::Solved) continue;
            ++statesChecked;
            const StarDistance bound(walk);
            EXPECT_LE(bound.From(walk, walk.alpaca()), truth.moves);
            EXPECT_LE(fromStart.From(walk, walk.alpaca()), truth.moves) << "columns only ever shrink";
            SolveResult fast = SolveFrom(b, here, SolveOptions{});
            ASSERT_EQ(fast.status, SolveResult::Solved);
            EXPECT_EQ(fast.moves, truth.moves);
            // A way known to be long enough, exact or a little longer, only spares states.
            SolveOptions bounded;
            bounded.upperBound = truth.moves + step % 3;
            SolveResult within = SolveFrom(b, here, bounded);
            ASSERT_EQ(within.status, SolveResult::Solved);
            EXPECT_EQ(within.moves, truth.moves);
            EXPECT_LE(within.states, fast.states);
            for (bool cover : {false, true})
                for (int bound : {0, truth.moves, truth.moves + 2}) {
                    SCOPED_TRACE(std::string(cover ? "counting blocks, " : "") + "bound " + std::to_string(bound));
                    SolveResult deep = SolveFrom(b, here, Deepest(bound, cover));
                    ASSERT_EQ(deep.status, SolveResult::Solved);
                    EXPECT_EQ(deep.moves, truth.moves);
                    EXPECT_EQ(deep.actions.size(), static_cast<size_t>(truth.moves));
                    EXPECT_TRUE(WinsFrom(walk, deep.actions));
                }
            // The block-counting bound, built where the search starts or earlier in the play.
            CoverBound coverHere(walk);
            EXPECT_LE(coverHere.From(walk), truth.moves);
            EXPECT_LE(coverFromStart.From(walk), truth.moves) << "the bound outlives the state it was built in";
            EXPECT_GE(coverHere.From(walk), bound.From(walk, walk.alpaca()) - 1)
                << "counting blocks never gives less than the plain bound, but for a carried block";
            // The hint's action starts a shortest way: breadth-first from after it is one move shorter.
            PlayState play{here.alpaca, here.carrying, here.movable};
            HintAnswer hint = SearchHint(b, play, 1'000'000);
            ASSERT_EQ(hint.status, HintAnswer::Found);
            EXPECT_EQ(hint.movesLeft, truth.moves);
            RuleModel after = walk;
            Undo hintUndo;
            Outcome o2 = after.Apply(hint.action, &hintUndo);
            ASSERT_NE(o2, Outcome::Refused);
            ASSERT_NE(o2, Outcome::Died);
            if (o2 == Outcome::Won) {
                EXPECT_EQ(truth.moves, 1);
            } else {
                SolveResult rest = SolveFrom(b, StateOf(after, hint.action.dir), Bfs());
                ASSERT_EQ(rest.status, SolveResult::Solved);
                EXPECT_EQ(rest.moves + 1, truth.moves);
            }
        }
    }
    // The generator must make the comparison mean something.
    EXPECT_GT(solved, 60);
    EXPECT_GT(withBlocks, 30);
    EXPECT_GT(statesChecked, 500);
}

// Boards whose ways need blocks set out, with the bound worked out by hand: the plain bound
// walks straight over magma, walls and ledges, the block-counting one pays for each.
struct CoverCase {
    const char* what;
    const char* board;
    std::vector<Action> before;  // played first
    int moves;                   // the shortest solution from there
    int bound;                   // the block-counting bound there
};

const CoverCase kCover[] = {
    // Over the magma on a block fetched from behind: the block put in (a pick-up and a drop)
    // and two steps.
    {"one magma cell",
     "alpaca 1 1 0\nstart 1 0 0\ngrass 0 0 0\ninteractable 0 1 0\nmagma 2 0 0\nwinblock 3 0 0\n",
     {},
     4,
     4},
    // The same block already in hand: the pick-up is done.
    {"one magma cell, carrying",
     "alpaca 1 1 0\nstart 1 0 0\ngrass 0 0 0\ninteractable 0 1 0\nmagma 2 0 0\nwinblock 3 0 0\n",
     {{Action::PickUp, 0}},
     3,
     3},
    // Two magma cells take two blocks: two pick-ups, two drops and three steps.
    {"two magma cells",
     "alpaca 0 1 0\nstart 0 0 0\nmagma 1 0 0\nmagma 2 0 0\nwinblock 3 0 0\ngrass 0 0 1\ninteractable 0 1 1\n"
     "grass 0 0 -1\ninteractable 0 1 -1\n",
     {},
     7,
     7},
    // A wall is crossed on a block set on it.
    {"a wall",
     "alpaca 0 1 0\nstart 0 0 0\nwall_stone 1 0 0\nwinblock 2 0 0\ngrass 0 0 1\ninteractable 0 1 1\n",
     {},
     4,
     4},
    // The star's pillar is two high: the step before it needs a block.
    {"a ledge two high",
     "alpaca 1 1 0\nstart 1 0 0\ngrass 1 0 1\ninteractable 1 1 1\ngrass 2 0 0\ngrass 3 0 0\ngrass 4 0 0\n"
     "grass 4 1 0\nwinblock 4 2 0\n",
     {},
     5,
     5},
    // Under an overhang the column is not one stack: the alpaca walks below its top.
    {"under an overhang", "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 1 2 0\nwinblock 2 0 0\n", {}, 2, 2},
    // The block already stands where the step needs it: nothing to pay.
    {"a ledge with its step",
     "alpaca 1 1 0\nstart 1 0 0\ngrass 2 0 0\ngrass 3 0 0\ninteractable 3 1 0\ngrass 4 0 0\ngrass 4 1 0\n"
     "winblock 4 2 0\n",
     {},
     3,
     3},
};

TEST(CoverBound, CountsTheBlocksAWayNeedsAndNeverOverestimates) {
    for (const CoverCase& c : kCover) {
        SCOPED_TRACE(c.what);
        const Board b = MakeBoard(c.board);
        RuleModel m(b);
        for (const Action& a : c.before) ASSERT_EQ(m.Apply(a), Outcome::Moved);
        const PuzzleState here = StateOf(m, c.before.empty() ? 2 : c.before.back().dir);
        SolveResult truth = SolveFrom(b, here, Bfs());
        ASSERT_EQ(truth.status, SolveResult::Solved);
        EXPECT_EQ(truth.moves, c.moves);
        CoverBound cover(m);
        EXPECT_EQ(cover.From(m), c.bound);
        EXPECT_LE(cover.From(m), truth.moves);
        EXPECT_LE(StarDistance(m).From(m, m.alpaca()), cover.From(m)) << "never below the plain bound here";
        // The hint searched with it still names a first move of a shortest way.
        HintAnswer hint = SearchHint(b, PlayState{here.alpaca, here.carrying, here.movable}, 100'000);
        ASSERT_EQ(hint.status, HintAnswer::Found);
        EXPECT_EQ(hint.movesLeft, truth.moves);
        RuleModel after = m;
        Outcome o = after.Apply(hint.action);
        ASSERT_EQ(o, truth.moves == 1 ? Outcome::Won : Outcome::Moved);
        if (o == Outcome::Moved) {
            EXPECT_EQ(SolveFrom(b, StateOf(after, hint.action.dir), Bfs()).moves + 1, truth.moves);
        }
    }
}

TEST(SolverFrom, SolvesFromTheMiddleOfAPlay) {
    const Board b = MakeBoard(kKnown[5].board);  // carry a step
    RuleModel m(b);
    ASSERT_EQ(m.Apply({Action::PickUp, 1}), Outcome::Moved);
    ASSERT_EQ(m.Apply({Action::Step, 2}), Outcome::Moved);
    PuzzleState s = StateOf(m, 2);
    ASSERT_TRUE(s.carrying);
    ASSERT_TRUE(s.movable.empty());
    SolveResult r = SolveFrom(b, s, SolveOptions{});
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, 3);
    EXPECT_EQ(r.actions.front(), (Action{Action::Drop, 2}));
    // Facing 2 already: the script presses the button without a turning tap first.
    EXPECT_NE(r.script.find("wait 5\nclick BlockButt\n"), std::string::npos) << r.script;
    s.facing = 1;
    EXPECT_NE(SolveFrom(b, s, SolveOptions{}).script.find("wait 5\nquad 2\nwait 8\nclick BlockButt\n"),
              std::string::npos);

    EXPECT_EQ(StartState(b).movable, (std::vector<Cell>{{1, 1, 1}}));
    EXPECT_EQ(SolveFrom(b, StartState(b), SolveOptions{}).moves, 5);
}

TEST(SolverFrom, StatesThatDoNotFitTheBoardAreRefused) {
    const Board b = MakeBoard(kKnown[5].board);
    struct Bad {
        const char* what;
        PuzzleState state;
    };
    const Bad bad[] = {
        {"one block too many", {{1, 1, 0}, 2, true, {{1, 1, 1}}}},
        {"a block missing", {{1, 1, 0}, 2, false, {}}},
        {"block inside the ground", {{1, 1, 0}, 2, false, {{2, 0, 0}}}},
        {"block far off the board", {{1, 1, 0}, 2, false, {{50, 1, 0}}}},
        {"alpaca inside the block", {{1, 1, 1}, 2, false, {{1, 1, 1}}}},
        {"alpaca inside the ground", {{2, 0, 0}, 2, false, {{1, 1, 1}}}},
    };
    for (const Bad& c : bad) {
        SolveResult r = SolveFrom(b, c.state, SolveOptions{});
        EXPECT_EQ(r.status, SolveResult::GaveUp) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(r.states, 0u) << c.what;
    }
}

TEST(SolverLimits, GivesUpAtTheMemoryLimitAndReportsWhatItHeld) {
    std::string board = "alpaca 0 1 0\n";
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 6; ++z) board += "grass " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
    board += "interactable 3 1 3\ninteractable 4 1 1\ninteractable 1 1 4\n";
    for (int y = 1; y < 6; ++y) board += "grass 5 " + std::to_string(y) + " 5\n";
    board += "winblock 5 6 5\n";  // out of reach: the search must walk everything
    Board b = MakeBoard(board);
    SolveResult all = Solve(b, SolveOptions{});
    ASSERT_EQ(all.status, SolveResult::Unsolvable);
    ASSERT_GT(all.peakBytes, size_t{1} << 20);
    SolveOptions tight;
    tight.maxMemory = all.peakBytes / 2;
    SolveResult r = Solve(b, tight);
    EXPECT_EQ(r.status, SolveResult::GaveUp);
    EXPECT_EQ(r.error, "memory limit");
    EXPECT_LE(r.peakBytes, tight.maxMemory);
    EXPECT_LT(r.states, all.states);
}

TEST(SolverLimits, CommandLineMemoryLimitAndBoardsTooLargeToNumber) {
    const std::string dir = ::testing::TempDir();
    const std::string wide = dir + "solver_optimum_wide.board";
    { std::ofstream(wide) << "alpaca 0 1 0\nstart 0 0 0\nwinblock 1000000 0 1000000\n"; }
    std::ostringstream out, err;
    EXPECT_EQ(app::RunSolveCommand({"--board", wide}, "", out, err), 3);
    EXPECT_EQ(out.str().rfind("gave up: ", 0), 0u) << out.str();

    const std::string open = dir + "solver_optimum_open.board";
    {
        std::ofstream f(open);
        f << "alpaca 0 1 0\n";
        for (int x = 0; x < 6; ++x)
            for (int z = 0; z < 6; ++z) f << "grass " << x << " 0 " << z << "\n";
        f << "interactable 2 1 2\ninteractable 3 1 4\ngrass 5 1 5\ngrass 5 2 5\ngrass 5 3 5\nwinblock 5 4 5\n";
    }
    out.str("");
    EXPECT_EQ(app::RunSolveCommand({"--board", open, "--max-memory", "4096"}, "", out, err), 3);
    EXPECT_EQ(out.str().rfind("gave up after ", 0), 0u) << out.str();
    out.str("");
    EXPECT_EQ(app::RunSolveCommand({"--board", open}, "", out, err), 1);
    EXPECT_EQ(out.str(), "unsolvable\n");
    for (const char* v : {"0", "-5", "lots"}) {
        std::ostringstream o, e;
        EXPECT_EQ(app::RunSolveCommand({"--board", open, "--max-memory", v}, "", o, e), 2) << v;
    }
    std::filesystem::remove(wide);
    std::filesystem::remove(open);
}

TEST(SolverLevelsList, ShowsHowManyFirstMovesStartAShortestSolution) {
    const std::string dir = ::testing::TempDir() + "solver_optimum_levels";
    std::filesystem::create_directories(dir + "/boards");
    struct Listed {
        const KnownCase* board;
        const char* solution;
    };
    // Two ways round a square (two first moves), then a corridor (one).
    const Listed listed[] = {{&kKnown[1], "quad 1\nquad 1\nquad 2\nquad 2\n"},
                             {&kKnown[0], "quad 2\nquad 2\nquad 2\nquad 2\nquad 2\n"}};
    for (const Listed& l : listed) {
        std::ofstream(dir + "/boards/B5.board") << l.board->board;
        std::ofstream(dir + "/B5.script") << l.solution;
        std::ofstream(dir + "/levels.json")
            << R"({"levels": [{"level": 5, "title": "t", "board": "boards/B5.board", "solution": "B5.script"}]})";
        std::ostringstream out, err;
        ASSERT_EQ(app::RunLevelsCommand({"--check"}, dir, out, err), 0) << out.str() << err.str();
        std::istringstream lines(out.str());
        std::string header, row;
        std::getline(lines, header);
        std::getline(lines, row);
        EXPECT_NE(header.find("first moves"), std::string::npos) << header;
        std::istringstream words(row);
        std::string name, par, recorded, shortest, firsts;
        words >> name >> par >> recorded >> shortest >> firsts;
        EXPECT_EQ(name, "B5");
        EXPECT_EQ(shortest, std::to_string(l.board->moves)) << row;
        EXPECT_EQ(firsts, std::to_string(l.board->firstMoves)) << row;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(SolverCache, FollowingTheSolutionNeedsNoNewSearchAndLeavingItDoes) {
    const Board b = MakeBoard(kKnown[5].board);  // carry a step: 5 moves
    SolutionCache cache(b);
    RuleModel m(b);
    PuzzleState s = StateOf(m, 2);
    SolveResult first = cache.From(s);
    ASSERT_EQ(first.status, SolveResult::Solved);
    ASSERT_EQ(first.moves, 5);
    EXPECT_EQ(cache.Searches(), 1u);
    // Follow the hints to the win: each answer is the rest of a shortest solution, and no
    // further search is needed.
    for (int left = 5; left > 0; --left) {
        SolveResult r = cache.From(StateOf(m, 2));
        ASSERT_EQ(r.status, SolveResult::Solved);
        ASSERT_EQ(r.moves, left);
        Outcome o = m.Apply(r.actions.front());
        ASSERT_NE(o, Outcome::Refused);
        EXPECT_EQ(o == Outcome::Won, left == 1);
    }
    EXPECT_EQ(cache.Searches(), 1u);
    // A move off the way (step back without the block) needs a new search, with a true answer.
    RuleModel off(b);
    ASSERT_EQ(off.Apply({Action::Step, 2}), Outcome::Moved);
    SolveResult r = cache.From(StateOf(off, 2));
    EXPECT_EQ(cache.Searches(), 2u);
    ASSERT_EQ(r.status, SolveResult::Solved);
    EXPECT_EQ(r.moves, SolveFrom(b, StateOf(off, 2), Bfs()).moves);
}

}  // namespace

namespace {

// Nine blocks and the alpaca on a wide board need three words a state; thousands of them fill
// more than one chunk of the state arena, where a record must not run past its chunk's end.
TEST(SolverLimits, StatesOfThreeWordsSearchAcrossChunksAndGiveUpCleanly) {
    std::string board = std::string(ALPACA_SOURCE_DIR) + "/tests/data/boards/nine_blocks_wide.board";
    std::ostringstream out, err;
    EXPECT_EQ(app::RunSolveCommand({"--board", board, "--max-states", "40000"}, "", out, err), 3);
    EXPECT_NE(out.str().find("gave up after"), std::string::npos) << out.str() << err.str();
}

}  // namespace
