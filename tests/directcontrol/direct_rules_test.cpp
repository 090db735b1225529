// The rules of the direct-control mode on small boards, played through scripts.
#include <gtest/gtest.h>

#include <fstream>

#include "directcontrol/block_highlights.h"
#include "directcontrol/key_input_assist.h"
#include "movement/isometric_movement.h"
#include "platform/animation.h"
#include "platform/render_model.h"
#include "support/scripted_game.h"

namespace {

using testing_support::State;
using Zephra::Isometric::IsometricMovement;
using Zephra::Isometric::KeyInputAssist;

// Starts a game in direct mode on a board given as text, so each test states its whole world in
// one string. The board goes to a file in the inherited dir_, because the game options take a path
// and not the text itself.
class BoardGame : public testing_support::ScriptedGame {
public:
    explicit BoardGame(const std::string& board) {
        std::string path = dir_ + "/test.board";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Start is given its path. A named stream would stay open until the
        // constructor ends, and its text could still be in the buffer.
        std::ofstream(path) << board;
        app::GameOptions opt;
        opt.boardFile = path;
        opt.level = 5;
        opt.mode = "direct";
        Start(opt);
        // Three frames pass before a test sends input or looks up objects. Frame counts in the
        // tests therefore start after these.
        Play("wait 3");
    }
    // Finds a block by scanning the objects that carry the tag and comparing positions. The limit
    // applies to the squared distance, so 1e-6 accepts an offset below 0.001 units, which absorbs
    // float noise but never reaches a neighbouring cell. The first match wins, and nullptr means
    // that no such block stands there now.
    engine::GameObject* BlockAt(const std::string& tag, engine::Vec3 p) {
        for (auto* go : engine().FindGameObjectsWithTag(tag))
            if ((go->transform()->position() - p).sqrMagnitude() < 1e-6f) return go;
        return nullptr;
    }
};

// Copies the cell out of the JSON state as {x, y, z}, so it can be compared with a plain vector
// literal.
std::vector<int> Cell(const State& s) { return s["alpaca"]["cell"].get<std::vector<int>>(); }

// A floor along +x at y 0 from x 0 to 3; the player at (0, 1, 0), facing +x.
const char* kFloor = "alpaca 0 1 0\ngrass 0 0 0\ngrass 1 0 0\ngrass 2 0 0\ngrass 3 0 0\n";

// Each case adds blocks to kFloor, where the player stands at y 1. In the first, the step at x 1
// is one block high, so a tap ends at y 2. The hold then crosses x 2 at that height and comes down
// to y 1 on the bare floor at x 3.
TEST(DirectRules, OnePressClimbsOneBlockButNeverTwo) {
    struct Case {
        const char* extra;
        std::vector<int> afterPress, afterHold;
    } cases[] = {
        {"grass 1 1 0\ngrass 2 1 0\n", {1, 2, 0}, {3, 1, 0}},  // one block: up at once; held, on and down again
        {"grass 1 1 0\ngrass 1 2 0\n", {0, 1, 0}, {0, 1, 0}},  // two high: no climb, and walking in is undone
        {"grass 1 1 0\ngrass 0 2 0\n", {0, 1, 0}, {0, 1, 0}},  // no head room above the player
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.extra);
        BoardGame g(std::string(kFloor) + c.extra);
        State pressed = g.Play("key D tap\nwait 10");
        EXPECT_EQ(Cell(pressed), c.afterPress);
        // This goes on in the same game, from the cell where the tap ended and not from the start.
        // The 30 frames after the release let the last step finish before the cell is read.
        State held = g.Play("key D down\nwait 40\nkey D up\nwait 30");
        EXPECT_EQ(Cell(held), c.afterHold);
        EXPECT_FALSE(held["alpaca"]["dead"].get<bool>());
    }
}

// In the first case the player leaves a column three blocks high for ground at y 0, so it falls
// from y 3 to y 1 and lives. The second board has a single block and nothing beside it.
TEST(DirectRules, AStepOverADropFallsToTheGroundAndOverTheAbyssIsFatal) {
    struct Case {
        const char* board;
        bool dead;
        std::vector<int> landed;
    } cases[] = {
        {"alpaca 0 3 0\ngrass 0 0 0\ngrass 0 1 0\ngrass 0 2 0\ngrass 1 0 0\n", false, {1, 1, 0}},
        {"alpaca 0 1 0\ngrass 0 0 0\n", true, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.board);
        BoardGame g(c.board);
        // A tap is enough to step off the edge; the 120 frames are there for the fall itself.
        State s = g.Play("key D tap\nwait 120");
        EXPECT_EQ(s["alpaca"]["dead"].get<bool>(), c.dead);
        // The landing cell counts only for a survivor. A fatal fall has no cell to compare, so the
        // height is checked instead: below -5 shows that the player really fell and was not just
        // marked dead at the edge.
        if (!c.dead)
            EXPECT_EQ(Cell(s), c.landed);
        else
            EXPECT_LT(s["alpaca"]["position"][1].get<float>(), -5.0f);
    }
}

TEST(DirectRules, StandingOnMagmaBurns) {
    BoardGame g("alpaca 0 1 0\ngrass 0 0 0\nmagma 1 0 0\ngrass 2 0 0\n");
    State s = g.Play("key D down\nwait 20\nkey D up\nwait 20");
    EXPECT_TRUE(s["alpaca"]["dead"].get<bool>());
    auto* m = g.engine().FindObjectOfType<IsometricMovement>();
    ASSERT_NE(m, nullptr);
    // The dead flag alone would also be set by a fall, so the cause is checked too, and then the
    // magma block's own record of the contact.
    EXPECT_EQ(m->deathType, IsometricMovement::deathByFire);
    auto* fire = g.engine().FindObjectOfType<fireBlockCollision>();
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->hasCollided());
}

TEST(DirectRules, FacePickCarryAndDropWithTheLandingTint) {
    // The block at (1, 1, 0) stands in front; the drop goes toward +z, onto (0, 0, 1).
    BoardGame g("alpaca 0 1 0\ngrass 0 0 0\ngrass 1 0 0\ninteractable 1 1 0\ngrass 0 0 1\nwinblock 5 0 5\n");
    // Looked up before the lift, while the block still stands in its cell. The pointer is kept so
    // that the drop can later be shown to place this same object.
    engine::GameObject* block = g.BlockAt("Clickable", {1, 1, 0});
    ASSERT_NE(block, nullptr);
    auto* cb = block->GetComponent<clickable_block>();
    g.Play("key D tap\nwait 2");
    EXPECT_TRUE(cb->isPlayerFacing);
    EXPECT_TRUE(cb->isBlockHighlighted());
    State carrying = g.Play("key Space tap\nwait 2");
    EXPECT_TRUE(carrying["alpaca"]["carrying"].get<bool>());
    // While it is carried, the state reports the block at (100, 100, 100), far off the board, so
    // it does not count as standing in its old cell.
    EXPECT_EQ(carrying["carried"]["cell"], (std::vector<int>{100, 100, 100}));
    g.Play("key W tap\nwait 2");
    engine::GameObject* landing = g.BlockAt("NonInteractable", {0, 0, 1});
    ASSERT_NE(landing, nullptr);
    // Turning to +z moves the target to the ground at (0, 0, 1), whose red channel goes from 1.0
    // to 0.85. The ground at (1, 0, 0), where the block came from, must keep its full colour.
    EXPECT_FLOAT_EQ(FirstSprite(landing)->color.r, 0.85f);
    EXPECT_FLOAT_EQ(FirstSprite(g.BlockAt("NonInteractable", {1, 0, 0}))->color.r, 1.0f);
    State dropped = g.Play("key Space tap\nwait 2");
    EXPECT_FALSE(dropped["alpaca"]["carrying"].get<bool>());
    // Compares pointers, not just presence: the drop puts the lifted object back on the board, one
    // cell above the ground at (0, 0, 1). The tint must go with it, as there is no longer a
    // landing to show.
    EXPECT_TRUE(g.BlockAt("Clickable", {0, 1, 1}) == block);
    EXPECT_FLOAT_EQ(FirstSprite(landing)->color.r, 1.0f);
}

// Both blocks are dropped by the player at y 1 into the same gap, whose floor is at y -2. The
// sticky one stops one level below the player, at y 0, with nothing under it; the plain one comes
// to rest on the floor, at y -1.
TEST(DirectRules, AStickyBlockDropsOneLevelAPlainOneToTheBottom) {
    struct Case {
        const char* name;
        float y;
    } cases[] = {{"sticky", 0}, {"interactable", -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A gap two deep in front (+z) of the player: its floor at y -2.
        BoardGame g(std::string("alpaca 0 1 0\ngrass 0 0 0\ngrass 1 0 0\n") + c.name +
                    " 1 1 0\ngrass 0 -2 1\ngrass 0 -1 -1\nwinblock 5 0 5\n");
        std::string tag = std::string(c.name) == "sticky" ? "StickyBlock" : "Clickable";
        engine::GameObject* block = g.BlockAt(tag, {1, 1, 0});
        ASSERT_NE(block, nullptr);
        // Each has its own look.
        ASSERT_NE(FirstSprite(block)->sprite, nullptr);
        EXPECT_EQ(FirstSprite(block)->sprite->name,
                  std::string(c.name) == "sticky" ? "blocks/sticky" : "blocks/movable");
        // Four taps with pauses: face the block, lift it, turn to +z, put it down. The pauses let
        // each action take effect before the next key.
        g.Play("key D tap\nwait 2\nkey Space tap\nwait 2\nkey W tap\nwait 2\nkey Space tap\nwait 2");
        EXPECT_FLOAT_EQ(block->transform()->position().y, c.y);
        EXPECT_FLOAT_EQ(block->transform()->position().z, 1.0f);
    }
}

// No block lies in the column at (0, 1) in x and z, so nothing could stop the fall. The press must
// leave the block in the player's hands instead of losing it.
TEST(DirectRules, ADropOverAnOpenColumnIsRefused) {
    BoardGame g("alpaca 0 1 0\ngrass 0 0 0\ngrass 1 0 0\ninteractable 1 1 0\nwinblock 5 0 5\n");
    State s = g.Play("key D tap\nwait 2\nkey Space tap\nwait 2\nkey W tap\nwait 2\nkey Space tap\nwait 2");
    EXPECT_TRUE(s["alpaca"]["carrying"].get<bool>());
}

TEST(DirectRules, APressInTheDoublePressWindowOfAWalkPutsTheCarriedBlockDown) {
    // Carrying, the player glides along +z; a press on the middle of the screen (in no quarter)
    // while the double-press window is open drops the block in front.
    BoardGame g(
        "alpaca 0 1 0\ngrass 0 0 0\ngrass 0 0 1\ngrass 0 0 2\ngrass 0 0 3\ngrass 0 0 4\ngrass 0 0 5\n"
        "grass 1 0 0\ninteractable 1 1 0\nwinblock 5 0 5\n");
    engine::GameObject* block = g.BlockAt("Clickable", {1, 1, 0});
    ASSERT_NE(block, nullptr);
    State carrying = g.Play("key D tap\nwait 2\nkey Space tap\nwait 2\nkey W tap\nwait 2");
    ASSERT_TRUE(carrying["alpaca"]["carrying"].get<bool>());
    // The same press is tried twice during one held walk, first about three frames in and then at
    // least six frames later. Only the time differs, so the two results pin where the window
    // opens.
    State outside = g.Play("key W down\nwait 3\ndown 540 960\nup\nwait 2");
    EXPECT_TRUE(outside["alpaca"]["carrying"].get<bool>());  // too early: the window is not open yet
    State dropped = g.Play("wait 6\ndown 540 960\nup\nkey W up\nwait 5");
    EXPECT_FALSE(dropped["alpaca"]["carrying"].get<bool>());
    engine::Vec3 at = block->transform()->position();
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_FLOAT_EQ(at.y, 1);
    // The player is still gliding when the block goes down, so only the direction along z is
    // fixed, while x and y must match the row exactly.
    EXPECT_GT(at.z, 0);
}

TEST(DirectRules, BoardQueriesAnswerAsAFullLookAtTheScene) {
    BoardGame g(
        "alpaca 0 3 0\ngrass 0 2 0\ngrass 1 -1 0\nmagma 2 0 0\ninteractable 0 2 1\ninteractable 0 3 1\nwinblock 3 0 "
        "0\n");
    auto* k = KeyInputAssist::instance();
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->boardLowestY, -1);
    // A cell is taken exactly when some tagged block stands there.
    for (int x = -1; x <= 4; ++x)
        for (int y = -2; y <= 4; ++y)
            for (int z = -1; z <= 2; ++z) {
                engine::Vec3 p(x, y, z);
                bool taken = false;
                for (const char* tag : {"NonInteractable", "FireBlockPos", "Clickable", "StickyBlock"})
                    if (g.BlockAt(tag, p)) taken = true;
                EXPECT_EQ(k->isSpaceOpen(p), !taken) << x << " " << y << " " << z;
            }
    // The highest block in this column is at y -1, so a plain block asked from y 3 would rest at
    // 0. A sticky one goes down a single level, from 3 to 2.
    EXPECT_FLOAT_EQ(k->GetLowestDropPossible({1, 3, 0}), 0);
    EXPECT_FLOAT_EQ(k->GetStickyDropY({1, 3, 0}), 2);
    // The query takes the cell of someone standing on the win block, not the block's own cell: the
    // block is at y 0 and only y 1 answers true.
    EXPECT_TRUE(k->isWinBlock({3, 1, 0}));
    EXPECT_FALSE(k->isWinBlock({3, 0, 0}));
    EXPECT_TRUE(k->isPlayerBlockBelowOtherPlayerBlocks(g.BlockAt("Clickable", {0, 2, 1})));
    EXPECT_EQ(k->getPlayerBlock({0, 2, 1}), nullptr);  // covered: only the top of a column
    EXPECT_EQ(k->getPlayerBlock({0, 3, 1}), g.BlockAt("Clickable", {0, 3, 1}));
    // Toward -z nothing lies below down to the bottom of the board: the no-drop answer.
    engine::Vec3 none = k->getAdjacentBlockDropPos(KeyInputAssist::Facing::NegZ);
    EXPECT_FLOAT_EQ(none.y, k->boardLowestY - 1);
    EXPECT_FLOAT_EQ(none.x, 0);
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves upward
    // would give 3 for the first.
    EXPECT_EQ(KeyInputAssist::RoundLocation({2.5f, 1.0f, 3.5f}), engine::Vec3(2, 1, 4));
}

TEST(DirectRules, TheWalkPoseLastsItsTimeThenRestartsWhileTheKeyIsHeld) {
    BoardGame g(std::string(kFloor) + "winblock 9 0 9\n");
    auto* cfd = g.engine().FindObjectOfType<changeFacingDirection>();
    ASSERT_NE(cfd, nullptr);
    engine::Animator* a = cfd->animator.get();
    ASSERT_NE(a, nullptr);
    std::vector<bool> ne;
    // Takes one sample per frame, so an index into ne is a frame count from the key press.
    g.afterFrame = [&] { ne.push_back(a->GetBool("walkne")); };
    g.Play("key W down\nwait 40");
    // Stops the sampling, so the later script adds nothing to ne.
    g.afterFrame = nullptr;
    // On for 0.3 s (18 frames), off for one frame, on again.
    ASSERT_GE(ne.size(), 40u);
    int firstOff = -1;
    for (size_t i = 0; i < ne.size(); ++i)
        if (!ne[i]) {
            firstOff = static_cast<int>(i);
            break;
        }
    EXPECT_TRUE(ne[0]);
    // Eighteen frames on are indices 0 to 17, which puts the first off frame at index 18. The
    // range 17 to 20 leaves room for rounding in the frame times.
    EXPECT_GE(firstOff, 17);
    EXPECT_LE(firstOff, 20);
    // The checks above only record a failure and go on. This one stops the test when the pose
    // never went off, before -1 is used to form an index.
    ASSERT_GE(firstOff, 0);
    EXPECT_TRUE(ne[firstOff + 1]);
    // Another direction takes over in the same frame.
    g.Play("key W up\nkey S down");
    EXPECT_TRUE(a->GetBool("walksw"));
    EXPECT_FALSE(a->GetBool("walkne"));
}

// Right_Move and Dash point the same way but differ in length: components of 0.99985 give about
// 1.41, those of 0.70711 give 1. A change that normalises every vector would fail here.
TEST(Movement, StepVectorsAndDirectionsFollowTheTables) {
    using D = Zephra::Isometric::InGameDirection;
    struct Case {
        D d;
        engine::Vec3 v;
    } steps[] = {{D::RT_Move, {0, 0, 1}},
                 {D::RD_Move, {1, 0, 0}},
                 {D::LD_Move, {0, 0, -1}},
                 {D::LT_Move, {-1, 0, 0}},
                 {D::Right_Move, {0.99985f, 0, 0.99985f}},
                 {D::Dash, {0.70711f, 0, 0.70711f}},
                 {D::Jump_Move, {0, 0, 1}}};
    for (auto& c : steps) {
        engine::Vec3 v = IsometricMovement::HorizontalVector(c.d);
        EXPECT_NEAR(v.x, c.v.x, 1e-4f) << static_cast<int>(c.d);
        EXPECT_NEAR(v.z, c.v.z, 1e-4f) << static_cast<int>(c.d);
    }
    // The eight flag decides whether diagonals exist: (1, 0, 1) is RD_Move without it and
    // Right_Move with it. A zero vector still gets an answer, LT_Move. With eight directions, (2,
    // 0, 1) lies about 27 degrees off the x axis and still counts as RD_Move, so the split is not
    // at the halfway angle of 22.5.
    struct Conv {
        engine::Vec3 v;
        bool eight;
        D d;
    } convs[] = {{{1, 0, 1}, false, D::RD_Move},   {{0, 0, 0}, false, D::LT_Move},   {{0, 0, -2}, false, D::LD_Move},
                 {{2, 0, 1}, true, D::RD_Move},    {{1, 0, 1}, true, D::Right_Move}, {{-1, 0, 3}, true, D::RT_Move},
                 {{-1, 0, -1}, true, D::Left_Move}};
    for (auto& c : convs) EXPECT_EQ(IsometricMovement::Convert(c.v, c.eight), c.d) << c.v.x << "," << c.v.z;
}

}  // namespace
