// The lessons of levels 1, 3 and 4 played through the shipped levels as a new player would.
#include <gtest/gtest.h>

#include "app/game_options.h"
#include "platform/ui.h"
#include "support/scripted_game.h"
#include "tutorials/tutorials.h"

namespace {

// A game opened at one of the shipped level scenes, with lookups for the lesson objects in it. As
// Start() reports its result only through ok(), each test asserts that first.
class Lesson : public testing_support::ScriptedGame {
public:
    explicit Lesson(const std::string& scene) {
        app::GameOptions opt;
        opt.scene = scene;
        Start(opt);
    }
    // Null means either that no such object was found or that it lacks the component, so the tests
    // assert the pointer before they use it.
    template <class T> T* Get(const std::string& name) {
        engine::GameObject* g = engine().Find(name);
        return g ? g->GetComponent<T>() : nullptr;
    }
    // Shown: active in the scene and, for a picture, enabled.
    bool Shown(const std::string& path) {
        engine::GameObject* g = engine().Find(path);
        // A missing object counts as not shown, so a misspelt path would satisfy EXPECT_FALSE.
        // That is why each path expected to be hidden in these tests is also expected to be shown
        // at some other point.
        if (!g) return false;
        auto* img = g->GetComponent<engine::Image>();
        return !img || img->isActiveAndEnabled();
    }
};

TEST(TapLesson, FadesInThenOutAfterTheFirstTapOnTheBoardOnly) {
    Lesson l("B1");
    ASSERT_TRUE(l.ok());
    auto* tut = l.Get<Lvl1Tutorial>("Tap Lesson");
    ASSERT_NE(tut, nullptr);
    engine::Image* hint = tut->tutImage.get();
    ASSERT_NE(hint, nullptr);
    EXPECT_FLOAT_EQ(hint->color.a, 0);
    l.Play("wait 60\n");
    EXPECT_FLOAT_EQ(hint->color.a, 1);

    // A press on a button is not a press on the board.
    l.Play("click Zoom Butt\nwait 30\nclick Zoom Butt\nwait 30\n");
    // The second click on the zoom button undoes the first, so the board is back in its starting
    // view for the tap that follows.
    EXPECT_FALSE(tut->didFade);
    EXPECT_FLOAT_EQ(hint->color.a, 1);

    // The fade is decided at once but seen later: after 30 frames didFade is set while the alpha
    // is still 1, and after 130 frames in all the card must be gone.
    l.Play("quad 1\nwait 30\n");
    EXPECT_TRUE(tut->didFade);
    EXPECT_FLOAT_EQ(hint->color.a, 1) << "holds for a second first";
    l.Play("wait 100\n");
    EXPECT_FLOAT_EQ(hint->color.a, 0);
    // Its words fade with it.
    auto* words = hint->transform()->Find("Words")->gameObject()->GetComponent<engine::Text>();
    EXPECT_FLOAT_EQ(words->color.a, 0);
}

// Played by keys or a gamepad the card must go too, or it stays over the whole level and the
// won-level panel.
TEST(TapLesson, FadesOutAfterTheFirstSteerByKeyOrPad) {
    // Each press gets a new game, because didFade stays set after the first steer and would hide
    // whether the next key works. SCOPED_TRACE names the press in a failure.
    for (const char* press : {"key Up tap", "key D tap", "pad dpleft tap"}) {
        SCOPED_TRACE(press);
        Lesson l("B1");
        ASSERT_TRUE(l.ok());
        auto* tut = l.Get<Lvl1Tutorial>("Tap Lesson");
        ASSERT_NE(tut, nullptr);
        // The first 60 frames let the card fade in fully, so the keys are tried against a card
        // that is already up.
        l.Play("wait 60\nkey Space tap\nkey H tap\nwait 10\n");
        EXPECT_FALSE(tut->didFade) << "keys that do not steer leave the card up";
        l.Play(std::string(press) + "\nwait 130\n");
        EXPECT_TRUE(tut->didFade);
        EXPECT_FLOAT_EQ(tut->tutImage.get()->color.a, 0);
    }
}

TEST(BlockLesson, CellTestRoundsTheDifferenceHalfToEven) {
    struct Case {
        engine::Vec3 where;
        bool same;
    };
    const engine::Vec3 approach{-1, 0, 0};
    for (const Case& c : {Case{{-1, 0, 0.4f}, true}, Case{{-1, 0, 0.6f}, false}, Case{{-1, 5, 0}, true},
                          Case{{-1.5f, 0, 0}, true}, Case{{-0.4f, 0, 0}, false}, Case{{-2, 0, 0}, false}})
        EXPECT_EQ(LvlBlockTutorial::SameCell(c.where, approach), c.same) << c.where.x << "," << c.where.z;
}

// A single walk through level 3 in which each script starts from the position and facing left by
// the one before, so no move can be dropped or swapped. Here a press in a new direction turns the
// alpaca and a further press walks, with a short wait after a turn and a longer one after a step.
TEST(BlockLesson, GuidesToTheBlockThenToLiftingThenToDropping) {
    Lesson l("B3");
    ASSERT_TRUE(l.ok());
    auto* t = l.Get<LvlBlockTutorial>("Block Lesson");
    ASSERT_NE(t, nullptr);
    l.Play("wait 5\n");
    EXPECT_EQ(t->step, 0);
    EXPECT_TRUE(l.Shown("Block Lesson/ArrowRight"));
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));

    // Onto the first approach cell, still facing away from the block: no lift hint yet.
    l.Play("quad 2\nwait 20\n");
    EXPECT_EQ(t->step, 1);
    EXPECT_FALSE(l.Shown("Block Lesson/ArrowRight"));
    EXPECT_FALSE(l.Shown("Block Lesson/ApproachShrub"));
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));
    // Only the facing changes here. The lift hint needs both the right cell and a look towards the
    // block.
    l.Play("quad 1\nwait 8\n");
    EXPECT_TRUE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));
    EXPECT_TRUE(l.Shown("Block Lesson/LessonCanvas/Background"));

    // Walking away empty-handed brings the marker back.
    l.Play("quad 0\nwait 8\nquad 0\nwait 20\n");
    EXPECT_TRUE(l.Shown("Block Lesson/ApproachShrub"));
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));
    l.Play("quad 2\nwait 8\nquad 2\nwait 20\nquad 1\nwait 8\n");
    EXPECT_TRUE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));

    // The same button lifts the block here and drops it at the end of the test, depending on
    // whether one is carried.
    l.Play("click BlockButt\nwait 10\n");
    EXPECT_EQ(t->step, 2);
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/HoldLeft"));
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/DropLeft"));

    // Carried up onto the plateau: not yet at its edge.
    l.Play("quad 2\nwait 8\nquad 2\nwait 20\n");
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/DropLeft"));
    // At the plateau's edge facing off it, either way round.
    l.Play("quad 2\nwait 20\n");
    EXPECT_TRUE(l.Shown("Block Lesson/LessonCanvas/DropLeft"));
    l.Play("quad 3\nwait 8\n");
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/DropLeft")) << "facing along the edge";
    l.Play("quad 3\nwait 20\n");
    EXPECT_TRUE(l.Shown("Block Lesson/LessonCanvas/DropLeft"));
    l.Play("quad 2\nwait 8\n");
    l.Play("click BlockButt\nwait 10\n");
    EXPECT_FALSE(l.Shown("Block Lesson/LessonCanvas/DropLeft")) << "no block carried any more";
}

// The step goes 1, 2, back to 1, then 3, so the lesson can fall back until the player pans.
TEST(CameraLesson, HidesTheLandUntilZoomedOutAndPanning) {
    Lesson l("B4");
    ASSERT_TRUE(l.ok());
    auto* t = l.Get<LvlBlockTutorial_2>("Camera Lesson");
    ASSERT_NE(t, nullptr);
    l.Play("wait 5\n");
    EXPECT_EQ(t->step, 1);
    // Null stands for hidden here, not destroyed: the same lookup finds the board again once step
    // 3 is reached.
    EXPECT_EQ(l.engine().Find("Board"), nullptr) << "the land is hidden";
    EXPECT_TRUE(l.Shown("Camera Lesson/LessonCanvas/ZoomHint"));
    EXPECT_FALSE(l.Shown("Camera Lesson/LessonCanvas/PanHint"));

    l.Play("click Zoom Butt\nwait 40\n");
    EXPECT_EQ(t->step, 2);
    EXPECT_FALSE(l.Shown("Camera Lesson/LessonCanvas/ZoomHint"));
    EXPECT_TRUE(l.Shown("Camera Lesson/LessonCanvas/PanHint"));

    // Zooming back in before panning returns to the zoom hint.
    l.Play("click Zoom Butt\nwait 40\n");
    EXPECT_EQ(t->step, 1);
    EXPECT_TRUE(l.Shown("Camera Lesson/LessonCanvas/ZoomHint"));
    EXPECT_FALSE(l.Shown("Camera Lesson/LessonCanvas/PanHint"));

    // The lesson has fallen back to step 1, so the view must be zoomed out once more before
    // panning can finish it.
    l.Play("click Zoom Butt\nwait 40\nclick Pan Butt\nwait 5\n");
    EXPECT_EQ(t->step, 3);
    EXPECT_NE(l.engine().Find("Board"), nullptr) << "the land is back";
    EXPECT_FALSE(l.Shown("Camera Lesson/LessonCanvas/PanHint"));
}

TEST(Lessons, BoardsBuiltFromFilesCarryNone) {
    class BoardGame : public testing_support::ScriptedGame {
    public:
        BoardGame() {
            app::GameOptions opt;
            // Level 1's own board, but loaded as a file. Opened as scene B1 it does have a "Tap
            // Lesson", which makes the missing object below meaningful.
            opt.boardFile = std::string(ALPACA_SOURCE_DIR) + "/content/boards/B1.board";
            opt.level = 1;
            Start(opt);
        }
    } g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\n");
    EXPECT_EQ(g.engine().Find("Tap Lesson"), nullptr);
}

}  // namespace
