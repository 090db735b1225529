// The level driver of the grid puzzle: owns the column map, applies the rules of the
// block under the alpaca, and turns quadrant taps into turns, moves, pick-ups and drops.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "gridpuzzle/movable_record.h"
#include "isometric/grid.h"
#include "lighting/environment_controller.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "progress/go_home.h"
#include "progress/scoreboard_controller.h"

class Alpaca;
class Block;
class BlockButt;
class Map;
class PanControl;

class WorldScript : public engine::Component, public Zephra::Isometric::BlockRegistrar, public LevelInPlay {
public:
    std::unique_ptr<Map> map;
    engine::Ref<Alpaca> alpaca;
    int32_t level = 0;
    engine::Ref<ScoreboardController> scoreboardController;
    engine::Ref<EnvironmentController> environmentController;
    engine::Ref<engine::AudioSource> winSound;
    engine::Ref<engine::AudioSource> jumpSound;
    engine::Ref<engine::Component> pan_ctrlr;  // a PanButtonController
    engine::Ref<engine::GameObject> quadrant_0, quadrant_1, quadrant_2, quadrant_3;
    std::array<engine::Ref<engine::Image>, 4> quadrants{};
    engine::Ref<engine::GameObject> levelCompleteScreen;
    int32_t control_scheme = 2;
    engine::Ref<BlockButt> blockButt;
    float end_timer = 0;
    Block* highlighted = nullptr;
    Block* lastHighlightBlock = nullptr;
    engine::Vec2 clickPos{0, 0};
    bool didClick = false;
    float lastTimeClicked = 0;
    float tilPickup = 0;
    int32_t clickedWhere = 2;
    bool get = false;
    int32_t lastClickedWhere = 2;
    bool flag = true;
    float death_timer = 0.5f;
    int32_t padding, middle_x, middle_y;

    // The play as it stood before each counted action of this play, oldest first; a restart
    // or a load starts a new driver, and so an empty history.
    struct PlaySnapshot {
        engine::Vec3 cell;  // the alpaca's whole cell
        int32_t dir = 2;
        bool carrying = false;
        int32_t moves = 0;
        std::vector<MovableRecord> movable;
        MovableRecord held;  // the carried block, if any
    };
    std::vector<PlaySnapshot> undoHistory;

    WorldScript();
    ~WorldScript() override;  // in world_script.cpp, where Map is complete

    // Registration before the first frame.
    void AddBlock(const std::string& name, engine::Vec3 last, engine::Vec3 coords,
                  Zephra::Isometric::GridCoordinates* obj) override;
    void AddAlpaca(Alpaca* a);
    void AddBlockButt(BlockButt* b);

    // Bound to controls.
    void ClickBlockButt();
    void FlagControlScheme(engine::Text* t);

    Block* GetBlockAt(engine::Vec3 loc) const;
    Block* GetBlockBelow(engine::Vec3 loc) const;
    Block* GetBlockAbove(engine::Vec3 loc) const;
    Block* GetBlockAlpacaFacing() const;
    int AlpClickedWhere() const { return clickedWhere; }

    void Awake() override;
    void Update() override;
    bool MovesAtStake() const override;

    void ProcessCurrBlock();
    void ProcessInput();
    bool ClickedNow() const;
    int ClickedWhere() const;
    void HighlightQuadrant();
    void ClearHighlights();
    void MoveOnClick();
    bool AttemptPickUpOrPlaceBlock();
    bool LoadTryHoldBlock(bool set);
    void UpdateBlockButt();
    // While carrying: whether a press of the round button would put the block down.
    bool CanDropInFront() const;
    void HandleFrontBlockHighlight();

    // Undo: `RecordUndo` just before a counted action takes effect; `Undo` takes the last one
    // back with the turns made since (false when there is none, or the level is won).
    void RecordUndo();
    bool Undo();
    int UndoCount() const { return static_cast<int>(undoHistory.size()); }
    // The cell the alpaca stands in once its walk or fall ends.
    engine::Vec3 AlpacaRestingCell() const;

    static void reflect(engine::Reflector<WorldScript>& r) {
        r.field("scoreboardController", &WorldScript::scoreboardController)
            .field("environmentController", &WorldScript::environmentController)
            .field("winSound", &WorldScript::winSound)
            .field("jumpSound", &WorldScript::jumpSound)
            .field("quadrant_0", &WorldScript::quadrant_0)
            .field("quadrant_1", &WorldScript::quadrant_1)
            .field("quadrant_2", &WorldScript::quadrant_2)
            .field("quadrant_3", &WorldScript::quadrant_3)
            .field("levelCompleteScreen", &WorldScript::levelCompleteScreen)
            .field("control_scheme", &WorldScript::control_scheme)
            .method("ClickBlockButt", &WorldScript::ClickBlockButt)
            .method("FlagControlScheme", &WorldScript::FlagControlScheme);
    }

private:
    bool wasPanning_ = false;
    void EnsureMap();
    PanControl* pan() const;
};
