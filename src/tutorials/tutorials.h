// The lessons of the first levels: the tap hint of level 1, the block lesson of level 3 and
// the camera lesson of level 4. Each runs by itself from the alpaca and camera it watches.
#pragma once

#include "camera/camera_controls.h"
#include "platform/animation.h"
#include "platform/ui.h"

class Alpaca;

// A hint picture that fades in as the level starts and out after the first tap on the board.
class Lvl1Tutorial : public engine::Component {
public:
    engine::Ref<engine::Image> tutImage;
    bool didFade = false;
    int32_t padding = 0, middle_x = 0, middle_y = 0;

    void Awake() override;
    void Update() override;

    static void reflect(engine::Reflector<Lvl1Tutorial>& r) {
        r.field("tutImage", &Lvl1Tutorial::tutImage).field("didFade", &Lvl1Tutorial::didFade);
    }

private:
    engine::Routine FadeIn();
    engine::Routine FadeOut();
    void SetAlpha(float a);
};

// The block lesson: walk to the block, face it and lift it, carry it to an edge and drop it.
class LvlBlockTutorial : public engine::Component {
public:
    engine::Ref<engine::GameObject> arrowRight, approachShrub;
    engine::Ref<engine::Image> holdLeft, dropLeft, background;
    engine::Ref<Alpaca> alpaca;
    int32_t step = 0;
    engine::Vec3 alpacaApproachLeft{-1, 0, 0};
    engine::Vec3 alpacaApproachRight{0, 0, 1};

    void Start() override;
    void Update() override;

    // Same cell when the x and z differences each round to 0; y is not compared.
    static bool SameCell(engine::Vec3 a, engine::Vec3 b);

    static void reflect(engine::Reflector<LvlBlockTutorial>& r) {
        r.field("arrowRight", &LvlBlockTutorial::arrowRight)
            .field("approachShrub", &LvlBlockTutorial::approachShrub)
            .field("holdLeft", &LvlBlockTutorial::holdLeft)
            .field("dropLeft", &LvlBlockTutorial::dropLeft)
            .field("background", &LvlBlockTutorial::background)
            .field("alpaca", &LvlBlockTutorial::alpaca)
            .field("step", &LvlBlockTutorial::step);
    }

private:
    void ShowHold(bool on);
    void ShowDrop(bool on);
};

// The camera lesson: the level stays hidden until the player has zoomed out and then
// switched panning on.
class LvlBlockTutorial_2 : public engine::Component {
public:
    engine::Ref<engine::GameObject> quadrant_0, quadrant_1, quadrant_2, quadrant_3;
    engine::Ref<engine::Image> alp_0, alp_1, alp_2, alp_3;
    engine::Ref<engine::Animator> alpanim_0, alpanim_1, alpanim_2, alpanim_3;
    std::vector<engine::Ref<engine::GameObject>> quadrants;
    engine::Ref<engine::GameObject> world;
    engine::Ref<Alpaca> alpaca;
    engine::Ref<engine::GameObject> zoomText, zoomBg, panText, panBg;
    engine::Ref<Zoomer> zoomer;
    engine::Ref<PanButtonController> panner;
    engine::Vec3 alpacaDrop0{1, 1, -4}, alpacaDrop1{1, 1, -5}, alpacaDrop2{2, -2, -4}, alpacaDrop3{2, -5, -2},
        alpacaDrop4{2, -8, 0}, alpacaDrop5{2, -8, -1};
    int32_t step = 0;

    void Start() override;
    void Update() override;
    void SetAnimForward(bool forward);
    void ClearQuadrants();
    // The cell test with y compared too.
    static bool Equals(engine::Vec3 a, engine::Vec3 b);
    bool ClickedNow() const;

    static void reflect(engine::Reflector<LvlBlockTutorial_2>& r) {
        r.field("quadrant_0", &LvlBlockTutorial_2::quadrant_0)
            .field("quadrant_1", &LvlBlockTutorial_2::quadrant_1)
            .field("quadrant_2", &LvlBlockTutorial_2::quadrant_2)
            .field("quadrant_3", &LvlBlockTutorial_2::quadrant_3)
            .field("quadrants", &LvlBlockTutorial_2::quadrants)
            .field("world", &LvlBlockTutorial_2::world)
            .field("alpaca", &LvlBlockTutorial_2::alpaca)
            .field("zoomText", &LvlBlockTutorial_2::zoomText)
            .field("zoomBg", &LvlBlockTutorial_2::zoomBg)
            .field("panText", &LvlBlockTutorial_2::panText)
            .field("panBg", &LvlBlockTutorial_2::panBg)
            .field("zoomer", &LvlBlockTutorial_2::zoomer)
            .field("panner", &LvlBlockTutorial_2::panner)
            .field("step", &LvlBlockTutorial_2::step);
    }
};
