// The hint: the next action of a shortest solution from where a play stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gridpuzzle/board_file.h"
#include "gridpuzzle/hint_search.h"
#include "gridpuzzle/play_assist.h"
#include "gridpuzzle/solver.h"
#include "levels/level_catalogue.h"
#include "platform/ui.h"
#include "support/level_fixture.h"

using testing_support::Cell;
using testing_support::LevelRun;
using testing_support::State;

namespace {

// The runner answers a hint within the frame that asks, as `alpaca run` does.
struct WaitForHints : ::testing::Test {
    void SetUp() override { gridpuzzle::HintService::SetWaitForAnswers(true); }
    void TearDown() override { gridpuzzle::HintService::SetWaitForAnswers(false); }
};

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

using ShippedLevelHints = WaitForHints;

TEST_F(ShippedLevelHints, FollowingThemWinsEveryLevelInItsOptimum) {
    const std::string dir = std::string(ALPACA_SOURCE_DIR) + "/content/";
    for (int level = 1; level <= 26; ++level) {
        std::string text = ReadFile(dir + "boards/B" + std::to_string(level) + ".board");
        if (text.empty()) continue;  // not shipped yet
        gridpuzzle::Board board;
        std::string err;
        ASSERT_TRUE(gridpuzzle::ParseBoard(text, "B", board, err)) << err;
        // Played through the game where the whole search is small; the large levels follow
        // their hints through the rule model below, frames being what costs there.
        gridpuzzle::SolveResult best = gridpuzzle::Solve(board, 300'000);
        ASSERT_NE(best.status, gridpuzzle::SolveResult::Unsolvable) << "level " << level;
        if (best.status != gridpuzzle::SolveResult::Solved) continue;
        int optimum = best.moves;

        LevelRun run(text, level);
        ASSERT_TRUE(run.ok());
        State s = run.Play("wait 5\n");
        int asked = 0;
        while (!s["won"].get<bool>() && asked < 400) {
            s = run.Play("key H tap\n");
            ++asked;
            ASSERT_TRUE(s["hint"].is_object()) << "level " << level << " after " << s["moves"] << " moves";
            ASSERT_TRUE(s["hint"]["action"].is_string()) << "level " << level;
            EXPECT_EQ(s["hint"]["moves_left"].get<int>() + s["moves"].get<int>(), optimum)
                << "level " << level << ": the hint's way is not a shortest one";
            std::string action = s["hint"]["action"];
            s = run.Play(action == "BlockButt" ? "click BlockButt\nwait 12\n" : action + "\nwait 22\n");
            EXPECT_FALSE(s["alpaca"]["dead"].get<bool>()) << "level " << level;
        }
        EXPECT_TRUE(s["won"].get<bool>()) << "level " << level;
        EXPECT_EQ(s["moves"].get<int>(), optimum) << "level " << level;
        EXPECT_LE(s["moves"].get<int>(), levels::LevelPar(level)) << "level " << level << ": over the par";
    }
}

gridpuzzle::PlayState StartOf(const gridpuzzle::Board& b) {
    gridpuzzle::PlayState s;
    s.alpaca = {engine::RoundToInt(b.alpaca.x), engine::RoundToInt(b.alpaca.y), engine::RoundToInt(b.alpaca.z)};
    for (const auto& e : b.blocks)
        if (KindFromName(e.name) == BlockKind::MOVEABLE)
            s.movable.push_back(
                {engine::RoundToInt(e.pos.x), engine::RoundToInt(e.pos.y), engine::RoundToInt(e.pos.z)});
    return s;
}

TEST(ShippedLevelHintTable, TheLargeLevelsWinInTheFirstHintsCountFollowingTheTable) {
    const std::string dir = std::string(ALPACA_SOURCE_DIR) + "/content/";
    auto& service = gridpuzzle::HintService::instance();
    for (int level = 1; level <= 26; ++level) {
        std::string text = ReadFile(dir + "boards/B" + std::to_string(level) + ".board");
        if (text.empty()) continue;
        gridpuzzle::Board board;
        std::string err;
        ASSERT_TRUE(gridpuzzle::ParseBoard(text, "B", board, err)) << err;
        if (gridpuzzle::Solve(board, 300'000).status == gridpuzzle::SolveResult::Solved) continue;  // played above
        // One search from the start; every later hint comes from the table, as in the game.
        gridpuzzle::PlayState s = StartOf(board);
        gridpuzzle::HintAnswer first = service.Wait(service.Ask(board, s));
        ASSERT_EQ(first.status, gridpuzzle::HintAnswer::Found) << "level " << level;
        EXPECT_LE(first.movesLeft, levels::LevelPar(level)) << "level " << level;
        const std::string boardKey = gridpuzzle::HintService::BoardKey(board);
        gridpuzzle::RuleModel model(board);
        int moves = 0;
        gridpuzzle::Outcome o = gridpuzzle::Outcome::Moved;
        while (o != gridpuzzle::Outcome::Won && moves <= first.movesLeft) {
            auto hint = service.Known(boardKey, gridpuzzle::HintService::StateKey(s));
            ASSERT_TRUE(hint.has_value()) << "level " << level << " after " << moves << " moves";
            EXPECT_EQ(hint->movesLeft + moves, first.movesLeft) << "level " << level;
            gridpuzzle::Undo undo;
            o = model.Apply(hint->action, &undo);
            ASSERT_NE(o, gridpuzzle::Outcome::Refused) << "level " << level;
            ASSERT_NE(o, gridpuzzle::Outcome::Died) << "level " << level;
            ++moves;
            s.alpaca = model.alpaca();
            s.carrying = model.carrying();
            if (undo.removed >= 0)
                s.movable.erase(std::find(s.movable.begin(), s.movable.end(), model.CellOf(undo.removed)));
            if (undo.added >= 0) s.movable.push_back(model.CellOf(undo.added));
        }
        EXPECT_EQ(o, gridpuzzle::Outcome::Won) << "level " << level;
        EXPECT_EQ(moves, first.movesLeft) << "level " << level;
    }
}

// Start on grass with the star two steps ahead; a pit of two lies to the upper left, too
// deep to climb out of.
const char* kPit =
    "alpaca 0 1 0\n"
    "start 0 0 0\ngrass 1 0 0\nwinblock 2 0 0\n"
    "grass -1 -2 0\n";

using Hints = WaitForHints;

TEST_F(Hints, ADeadEndSaysThereIsNoWayOn) {
    LevelRun run(kPit);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nkey H tap\n");
    EXPECT_EQ(s["hint"]["action"], "quad 2");
    EXPECT_EQ(s["hint"]["moves_left"], 2);
    s = run.Play("quad 0\nwait 10\nquad 0\nwait 30\n");
    ASSERT_EQ(Cell(s), (std::vector<int>{-1, -1, 0}));
    EXPECT_TRUE(s["hint"].is_null()) << "a hint lasts only for the state it was asked in";
    s = run.Play("key H tap\nwait 2\n");
    ASSERT_TRUE(s["hint"].is_object());
    EXPECT_TRUE(s["hint"]["action"].is_null());
    EXPECT_TRUE(s["hint"]["moves_left"].is_null());
    auto* text = run.engine().Find("HintText");
    ASSERT_NE(text, nullptr);
    auto* t = text->GetComponent<engine::Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isActiveAndEnabled());
    EXPECT_EQ(t->text, "No way on from here: undo or restart");
    // Undo leads out of it, and the hint follows.
    s = run.Play("key Z tap\nwait 2\nclick Hint Butt\nwait 2\n");
    EXPECT_FALSE(t->isActiveAndEnabled());
    EXPECT_EQ(s["hint"]["moves_left"], 2);
    EXPECT_EQ(s["hint"]["action"], "quad 2");
}

// Level 20 turns on one thing: the snow below the ledge gives no way back up, so a crate goes
// down first. Jumping down with empty hands leaves no way on; taking a crate along keeps the
// shortest win, two moves spent of it.
struct DescentCase {
    const char* name;
    const char* taps;
    bool carrying;
    bool wayOn;
};

struct LeaveAStepDescent : WaitForHints, ::testing::WithParamInterface<DescentCase> {};

TEST_P(LeaveAStepDescent, OnlyACrateTakenDownLeavesAWayOn) {
    const DescentCase& c = GetParam();
    const std::string text = ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/boards/B20.board");
    ASSERT_FALSE(text.empty());
    LevelRun run(text, 20);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nkey H tap\nwait 2\n");
    ASSERT_TRUE(s["hint"]["moves_left"].is_number());
    const int optimum = s["hint"]["moves_left"].get<int>();
    const int ledge = Cell(s)[1];
    s = run.Play(std::string(c.taps) + "wait 40\nkey H tap\nwait 2\n");
    ASSERT_LT(Cell(s)[1], ledge) << "the alpaca is down in the snow";
    EXPECT_FALSE(s["alpaca"]["dead"].get<bool>());
    EXPECT_EQ(s["alpaca"]["carrying"].get<bool>(), c.carrying);
    ASSERT_TRUE(s["hint"].is_object());
    if (c.wayOn) {
        EXPECT_EQ(s["hint"]["moves_left"], optimum - s["moves"].get<int>());
    } else {
        EXPECT_TRUE(s["hint"]["action"].is_null());
        EXPECT_TRUE(s["hint"]["moves_left"].is_null());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveAStepDescent,
                         ::testing::Values(DescentCase{"EmptyHanded", "quad 2\nwait 10\nquad 2\n", false, false},
                                           DescentCase{"WithACrate",
                                                       "quad 0\nwait 10\nclick BlockButt\nwait 10\nquad 2\n"
                                                       "wait 10\nquad 2\n",
                                                       true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hints, APickUpTowardAnotherWayShowsTheTurnFirst) {
    // The block to lift lies to the upper right (z + 1); it makes the step up to the star's pillar.
    LevelRun run(
        "alpaca 0 1 0\nstart 0 0 0\ngrass 0 0 1\ninteractable 0 1 1\ngrass 1 0 0\ngrass 2 0 0\n"
        "grass 2 1 0\nwinblock 2 2 0\n");
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nkey H tap\n");
    ASSERT_TRUE(s["hint"].is_object());
    EXPECT_EQ(s["hint"]["action"], "quad 1");
    EXPECT_EQ(s["hint"]["moves_left"], 4);
    s = run.Play("quad 1\nwait 10\n");  // the turn: a free action, the hint stays and names the button
    EXPECT_EQ(s["hint"]["action"], "BlockButt");
    EXPECT_EQ(s["hint"]["moves_left"], 4);
}

TEST_F(Hints, AWinWithAHintIsMarkedAndTheScoreStaysItsOwn) {
    LevelRun run(kPit);
    ASSERT_TRUE(run.ok());
    State s = run.Play("wait 2\nkey H tap\nquad 2\nwait 20\nquad 2\nwait 40\n");
    ASSERT_TRUE(s["won"].get<bool>());
    EXPECT_EQ(s["settings"]["ints"]["Level5BestScore"], 6);
    EXPECT_EQ(s["settings"]["ints"]["Level5HintUsed"], 1);
    auto* mark = run.engine().Find("/Canvas/LevelComplete/Panel/HintMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->activeInHierarchy());
    auto* undo = run.engine().Find("/Canvas/Assist/Undo Butt");
    EXPECT_TRUE(undo == nullptr || !undo->activeInHierarchy()) << "a won level cannot be undone";
}

TEST_F(Hints, AsGoodAWinWithoutOneClearsTheMark) {
    // The two plays share a data folder that outlives both.
    std::string tmpl = (std::filesystem::temp_directory_path() / "alpaca-hint-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string data = tmpl;
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{data};
    {
        LevelRun first(kPit, 5, data);
        ASSERT_TRUE(first.ok());
        State s = first.Play("wait 2\nkey H tap\nquad 2\nwait 20\nquad 2\nwait 40\n");
        ASSERT_EQ(s["settings"]["ints"]["Level5HintUsed"], 1);
    }
    {
        LevelRun again(kPit, 5, data);
        ASSERT_TRUE(again.ok());
        State s = again.Play("wait 2\nquad 2\nwait 20\nquad 2\nwait 40\n");
        ASSERT_TRUE(s["won"].get<bool>());
        EXPECT_EQ(s["settings"]["ints"]["Level5HintUsed"], 0);
        // Inactive objects are not found by path: reach the mark through the component.
        auto* assist = again.engine().FindWithTag("WORLD")->GetComponent<PlayAssist>();
        ASSERT_NE(assist, nullptr);
        engine::GameObject* mark = assist->hintMark.get();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->name(), "HintMark");
        EXPECT_FALSE(mark->activeInHierarchy());
    }
}

TEST(HintSearch, CarryingABlockIsPartOfTheState) {
    // A gap of two to the star: only a carried block put into it makes the way.
    gridpuzzle::Board b;
    std::string err;
    ASSERT_TRUE(
        gridpuzzle::ParseBoard("alpaca 0 1 0\nstart 0 0 0\ngrass 1 -2 0\nwinblock 2 0 0\ngrass -1 0 0\n"
                               "interactable -1 1 0\n",
                               "t", b, err))
        << err;
    gridpuzzle::PlayState s;
    s.alpaca = {0, 1, 0};
    s.movable = {{-1, 1, 0}};
    gridpuzzle::HintAnswer free = gridpuzzle::SearchHint(b, s, 100000);
    ASSERT_EQ(free.status, gridpuzzle::HintAnswer::Found);
    EXPECT_EQ(free.action.kind, gridpuzzle::Action::PickUp);
    EXPECT_EQ(free.action.dir, 0);
    EXPECT_EQ(free.movesLeft, 4);  // lift, put down in the gap, step onto it, step onto the star
    s.carrying = true;
    s.movable.clear();
    gridpuzzle::HintAnswer carrying = gridpuzzle::SearchHint(b, s, 100000);
    ASSERT_EQ(carrying.status, gridpuzzle::HintAnswer::Found);
    EXPECT_EQ(carrying.action.kind, gridpuzzle::Action::Drop);
    EXPECT_EQ(carrying.action.dir, 2);
    EXPECT_EQ(carrying.movesLeft, 3);
    // Without the block there is no way.
    s.carrying = false;
    EXPECT_EQ(gridpuzzle::SearchHint(b, s, 100000).status, gridpuzzle::HintAnswer::NoWay);
    // A search past its limit gives up rather than calling the board hopeless.
    s.movable = {{-1, 1, 0}};
    EXPECT_EQ(gridpuzzle::SearchHint(b, s, 2).status, gridpuzzle::HintAnswer::GaveUp);
}

}  // namespace

namespace {

gridpuzzle::Board ShippedBoard(int level) {
    gridpuzzle::Board b;
    std::string err;
    EXPECT_TRUE(gridpuzzle::LoadBoardFile(
        std::string(ALPACA_SOURCE_DIR) + "/content/boards/B" + std::to_string(level) + ".board", b, err))
        << err;
    return b;
}

TEST(HintCancel, ACancelledSearchStopsAndNeverAnswers) {
    // B24's search from its start runs for a good part of a second: long enough to be stopped under way.
    auto& service = gridpuzzle::HintService::instance();
    const gridpuzzle::Board board = ShippedBoard(24);
    const gridpuzzle::PlayState start = StartOf(board);
    const std::string boardKey = gridpuzzle::HintService::BoardKey(board);
    service.Forget(boardKey);  // answers an earlier search of this run may have left
    gridpuzzle::HintService::Ticket t = service.Ask(board, start);
    // Once while it waits for the worker, once under way.
    service.Cancel(t);
    EXPECT_EQ(service.Wait(t).status, gridpuzzle::HintAnswer::Cancelled);
    t = service.Ask(board, start);
    while (!service.Running(t)) std::this_thread::yield();
    service.Cancel(t);
    EXPECT_EQ(service.Wait(t).status, gridpuzzle::HintAnswer::Cancelled);
    service.WaitIdle();
    EXPECT_FALSE(service.Poll(t).has_value()) << "a cancelled search hands out no answer";
    EXPECT_FALSE(service.Known(boardKey, gridpuzzle::HintService::StateKey(start)).has_value())
        << "the search ran to its end instead of stopping";
}

TEST(HintCancel, AMoveUndoOrLeavingTheLevelStopsTheSearchForTheStateLeft) {
    // Played as in the window: answers come when the worker has them, and the worker looks
    // ahead from where the alpaca stands.
    gridpuzzle::HintService::SetWaitForAnswers(false);
    auto& service = gridpuzzle::HintService::instance();
    const gridpuzzle::Board board = ShippedBoard(24);
    const std::string text = ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/boards/B24.board");
    struct Case {
        const char* what;
        const char* before;  // where the hint is asked
        const char* leave;   // what the player does while it is searched
    };
    const Case cases[] = {
        {"a step", "", "quad 1\nwait 8\nquad 1\nwait 30\n"},
        {"an undo", "quad 1\nwait 8\nquad 1\nwait 30\n", "key Z tap\nwait 3\n"},
        {"the restart button", "", "click Reset Butt\nwait 3\n"},
        {"the home key", "", "key Escape tap\nwait 3\n"},
    };
    for (const Case& c : cases) {
        LevelRun run(text, 24);
        ASSERT_TRUE(run.ok());
        run.Play(std::string("wait 2\n") + c.before);
        auto* assist = run.engine().FindWithTag("WORLD")->GetComponent<PlayAssist>();
        ASSERT_NE(assist, nullptr);
        // Whatever an earlier search of this run learnt about the level is forgotten first.
        assist->OnDestroy();
        service.WaitIdle();
        service.Forget(assist->boardKey());
        State s = run.Play("key H tap\n");
        ASSERT_TRUE(assist->hintPending()) << c.what << ": the hint is still being searched";
        const std::string boardKey = assist->boardKey(), asked = assist->askedFor();
        ASSERT_FALSE(boardKey.empty());
        s = run.Play(c.leave);
        EXPECT_TRUE(s["hint"].is_null()) << c.what << ": no stale hint shows";
        // The worker may look ahead from the new state; stop that too, then look.
        if (engine::GameObject* w = run.engine().FindWithTag("WORLD"))
            if (auto* p = w->GetComponent<PlayAssist>()) p->OnDestroy();
        service.WaitIdle();
        EXPECT_FALSE(service.Known(boardKey, asked).has_value()) << c.what << ": the search ran on to its end";
    }
}

}  // namespace

namespace {

// The worker looks ahead from where the alpaca stands only once the level's first frames are
// shown: beside them it would hold up the pictures the first frame makes.
TEST(HintLookAhead, StartsOnceTheLevelsFirstFramesAreShown) {
    const bool waited = gridpuzzle::HintService::waitForAnswers();
    gridpuzzle::HintService::SetWaitForAnswers(false);
    auto& service = gridpuzzle::HintService::instance();
    const std::string text = ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/boards/B24.board");
    LevelRun run(text, 24);
    ASSERT_TRUE(run.ok());
    auto* assist = run.engine().FindWithTag("WORLD")->GetComponent<PlayAssist>();
    ASSERT_NE(assist, nullptr);
    service.Forget(assist->boardKey());
    // The frame in which it starts (this level's search runs far longer than a frame).
    long long started = 0;
    for (long long f = 1; f <= PlayAssist::kQuietFrames + 2 && !started; ++f) {
        run.Play("wait 1\n");
        if (assist->searching()) started = f;
    }
    EXPECT_GE(started, PlayAssist::kQuietFrames - 1) << "the search started beside the first frames";
    EXPECT_NE(started, 0) << "no search started once the level was shown";
    assist->OnDestroy();
    service.WaitIdle();
    gridpuzzle::HintService::SetWaitForAnswers(waited);
}

}  // namespace
