/*
 * Runs one level: each frame the block under the alpaca is checked for a win or lava, then the
 * mouse becomes a camera pan, a turn, a walk or a pick-up. Blocks, the alpaca and the button
 * register first, and whichever comes first creates the map. Input is spread over frames, so the
 * chosen quadrant, the hold time and last frame's button state live in members. Walks, pick-ups
 * and drops share one order: test the rules, record an undo snapshot, act, count the move. Once
 * the win timer runs, clicks are refused.
 */
#include "gridpuzzle/world_script.h"

#include "gridpuzzle/quadrant.h"

#include <cmath>
#include <regex>

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/pan_control.h"
#include "lighting/environment_controller.h"
#include "progress/current_level_name.h"
#include "progress/go_home.h"
#include "progress/level_complete_screen.h"
#include "progress/scoreboard_controller.h"

using engine::Vec3;

// The quadrant limits are worked out once from the screen size at construction: 1920 by 1080 gives
// a middle of 960, 540 and a padding of 90.
WorldScript::WorldScript()
    : padding(engine::Screen::height() / 12),
      middle_x(engine::Screen::width() / 2),
      middle_y(engine::Screen::height() / 2) {}

WorldScript::~WorldScript() = default;

// Registration may come before or after Awake, so each entry point calls this; a map that already
// exists is kept with its blocks.
void WorldScript::EnsureMap() {
    if (!map) map = std::make_unique<Map>(100, 100);
}

// Null when no controller was found or the component has another type, so callers must test the
// result.
PanControl* WorldScript::pan() const { return dynamic_cast<PanControl*>(pan_ctrlr.get()); }

// ---- registration ----------------------------------------------------------------------

void WorldScript::AddBlock(const std::string& name, Vec3 last, Vec3 coords, Zephra::Isometric::GridCoordinates* obj) {
    EnsureMap();
    map->AddBlock(name, last, coords, obj, &environmentController);
}

void WorldScript::AddAlpaca(Alpaca* a) {
    EnsureMap();
    alpaca = a;
}

void WorldScript::AddBlockButt(BlockButt* b) {
    EnsureMap();
    blockButt = b;
}

// ---- creation ---------------------------------------------------------------------------

void WorldScript::Awake() {
    std::string scene = engine::SceneManager::activeSceneName();
    std::smatch m;
    static const std::regex digits("\\d+");
    // The first run of digits is the level: "Level12b3" gives 12. A name without digits leaves
    // level at 0.
    if (std::regex_search(scene, m, digits)) {
        level = std::stoi(m.str());
    } else {
        engine::Debug::Log("WorldScript: scene '" + scene + "' has no level number");
    }
    engine::GameObject* persistent = engine::Objects::Find("PersistentObjects(DontDestroy)");
    auto* record = persistent ? persistent->GetComponent<currentLevelName>() : nullptr;
    if (record)
        record->currentLevelNameString = scene;
    else
        engine::Debug::Log("WorldScript: no PersistentObjects(DontDestroy) record");
    engine::PlayerPrefs::SetString("lastLoadedScene", scene);
    EnsureMap();
    // The array order matters: index i is the quadrant number that clickedWhere holds, and
    // HighlightQuadrant indexes with it.
    engine::GameObject* quads[4] = {quadrant_0.get(), quadrant_1.get(), quadrant_2.get(), quadrant_3.get()};
    for (int i = 0; i < 4; ++i) {
        if (!quads[i]) continue;
        if (auto* rt = quads[i]->GetComponent<engine::RectTransform>())
            rt->sizeDelta = {engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f};
        quadrants[i] = quads[i]->GetComponent<engine::Image>();
        if (quadrants[i]) quadrants[i]->SetEnabled(false);
    }
    // Both start equal, so a first tap towards 2 walks at once; MoveOnClick only turns when they
    // differ.
    lastClickedWhere = clickedWhere = 2;
    // Passes the address of the owning pointer, not the map itself, so ownership stays with the
    // driver.
    if (EnvironmentController* env = environmentController.get()) env->SetMap(&map);
    if (level != GoHome::numLevels) {
        if (engine::GameObject* pb = engine::Objects::Find("Pan Butt"))
            pan_ctrlr = pb->GetComponentByName("PanButtonController");
    }
}

// ---- queries ------------------------------------------------------------------------------

Block* WorldScript::GetBlockAt(Vec3 loc) const { return map ? map->GetBlock(loc) : nullptr; }

// Rounding up handles heights between cells: y 3 looks in cell 2, while y 3.4 looks in cell 3.
Block* WorldScript::GetBlockBelow(Vec3 loc) const {
    if (!map) return nullptr;
    return map->GetBlock({loc.x, std::ceil(loc.y - 1), loc.z});
}

// Same rounding as GetBlockBelow: y 3 looks in cell 4, and y 3.4 in cell 5.
Block* WorldScript::GetBlockAbove(Vec3 loc) const {
    if (!map) return nullptr;
    return map->GetBlock({loc.x, std::ceil(loc.y + 1), loc.z});
}

Block* WorldScript::GetBlockAlpacaFacing() const {
    Alpaca* a = alpaca.get();
    if (!a || !map) return nullptr;
    return map->GetBlock(a->GetCurrAlpacaDest(clickedWhere));
}

// ---- per frame ------------------------------------------------------------------------------

void WorldScript::Update() {
    // Goes before input so that a win timer started in this frame already makes ClickedNow false.
    ProcessCurrBlock();
    ProcessInput();
}

void WorldScript::ProcessCurrBlock() {
    Alpaca* a = alpaca.get();
    if (!a) return;
    Block* b = GetBlockBelow(a->GetCurrAlpacaLocation());
    if (!b) return;
    if (b->b_type == BlockKind::WIN) {
        // A fall of three or more kills wherever it lands, on the star too: no win for a dead alpaca.
        if (a->IsDead() || a->squash) return;
        // The timer is still zero only as the win begins, which keeps the sound from starting
        // again on later frames.
        if (end_timer == 0)
            if (auto* s = winSound.get()) s->Play();
        end_timer += engine::Time::deltaTime();
        // The result waits for more than a quarter second: with frames of 0.1 s it comes on the
        // third, at about 0.3.
        if (end_timer > 0.25f) {
            if (level == GoHome::numLevels) {
                if (auto* sc = scoreboardController.get()) sc->processFinalScore(level);
                // The ending lives on the driver's object or on the level's "FinalSequence" extra.
                engine::Component* f = gameObject()->GetComponentByName("FinalWinBlockController");
                if (!f)
                    if (engine::GameObject* fs = engine::Objects::Find("FinalSequence"))
                        f = fs->GetComponentByName("FinalWinBlockController");
                // The method is looked up by name at run time, so the driver needs no header for
                // that class; if it is absent, nothing is called.
                if (f)
                    if (const engine::MethodInfo* m = f->type()->Method("BeatFinalLevel"))
                        m->call(f, engine::BindArg{});
            } else if (engine::GameObject* screen = levelCompleteScreen.get()) {
                if (auto* lcs = screen->GetComponent<LevelCompleteScreen>())
                    lcs->CompletedLevel(level, scoreboardController.get());
                screen->SetActive(true);
            }
            // Saved progress only goes up: replaying level 3 after passing 7 leaves 7.
            if (engine::PlayerPrefs::GetInt("LevelPassed") < level) engine::PlayerPrefs::SetInt("LevelPassed", level);
            // Changing the kind keeps this branch from running again next frame and reporting the
            // win twice. end_timer stays above zero, so clicks and undo remain refused.
            b->b_type = BlockKind::NONE;
        }
    } else if (b->b_type == BlockKind::LAVA) {
        a->SetFlamed();
    }
}

// True on each frame the button is held, not just on the press; ProcessInput finds the release by
// comparing with didClick. A pointer over the interface does not count.
bool WorldScript::ClickedNow() const {
    return engine::Input::GetMouseButton(0) && !engine::EventSystem::IsPointerOverGameObject() && end_timer == 0;
}

// Reads clickPos, so callers store the mouse position first. A result of -1 means no quadrant.
int WorldScript::ClickedWhere() const {
    return gridpuzzle::QuadrantAt(clickPos.x, clickPos.y, middle_x, middle_y, padding);
}

void WorldScript::ClearHighlights() {
    for (auto& q : quadrants)
        if (auto* img = q.get()) img->SetEnabled(false);
}

void WorldScript::HighlightQuadrant() {
    ClearHighlights();
    // The range test leaves all four dark when clickedWhere is -1.
    if (clickedWhere >= 0 && clickedWhere < 4)
        if (auto* img = quadrants[clickedWhere].get()) img->SetEnabled(true);
}

// The modes are tried in order, and each returns early: panning, death, a pick-up in progress,
// then ordinary taps. In ordinary play a release walks or turns, while schemes 0 and 1 also use a
// long hold to pick up or place.
void WorldScript::ProcessInput() {
    Alpaca* a = alpaca.get();
    float dt = engine::Time::deltaTime();
    if (PanControl* p = pan(); p && p->getIsPanning()) {
        if (ClickedNow()) {
            clickPos = engine::Input::mousePosition();
            clickedWhere = ClickedWhere();
            HighlightQuadrant();
            p->MoveCamera(clickedWhere);
        } else {
            ClearHighlights();  // the corner lights only while it is held
        }
        wasPanning_ = true;
        return;
    }
    if (wasPanning_) {
        // Pan mode went off (its button, or a zoom in): no corner stays lit from it.
        ClearHighlights();
        wasPanning_ = false;
    }
    if (!a) return;  // a level without an alpaca takes no input
    if (a->IsDead()) {
        // Taps count only after the timer drops below zero, half a second after death, so the
        // press that led there does not reload the level at once.
        death_timer -= dt;
        if (ClickedNow() && death_timer < 0) {
            clickPos = engine::Input::mousePosition();
            clickedWhere = ClickedWhere();
            engine::SceneManager::LoadSceneAsync(engine::SceneManager::activeSceneName());
        }
        return;
    }
    // Once begun, the pick-up runs its 0.3 s even if the button is let go, and other input waits
    // for it.
    if (get) {
        tilPickup += dt;
        if (tilPickup > 0.3f) {
            a->StopWalk();
            get = false;
            AttemptPickUpOrPlaceBlock();
            // Marks the hold as used up: the coming release fails the "< 100" test below and so
            // does not also walk.
            lastTimeClicked = 999;
        }
        return;
    }
    bool now = ClickedNow();
    // Up now but down last frame: this is the release.
    if (!now && didClick) {
        if (control_scheme == 1) {
            clickPos = engine::Input::mousePosition();
            clickedWhere = ClickedWhere();
            HighlightQuadrant();
            a->SetFacingDirection(clickedWhere);
        }
        // In schemes 0 and 1 a tap of 0.1 s passes, but a hold that ended in a pick-up carries 999
        // and does not.
        if (control_scheme == 2 || lastTimeClicked < 100) {
            MoveOnClick();
            // Goes straight to the map, because the driver's own LoadTryHoldBlock returns early in
            // scheme 2.
            map->LoadTryHoldBlock({0, 0, 0}, false);
        }
        lastTimeClicked = 0;
        ClearHighlights();
        // Arms the long hold again; it is cleared when a pick-up starts, so one hold starts just
        // one.
        flag = true;
        lastClickedWhere = clickedWhere;
    } else if (now) {
        if (control_scheme == 0 || control_scheme == 2) {
            clickPos = engine::Input::mousePosition();
            int d = ClickedWhere();
            // Leaves before didClick is updated. A press that slides off the quadrants still acts
            // on release with the last valid one, while a press that began outside does nothing.
            if (d == -1) return;
            clickedWhere = d;
            HighlightQuadrant();
        }
        lastTimeClicked += dt;
        // A hold passes 0.25 s here and then waits the 0.3 s above, so the block changes hands
        // after about 0.55 s.
        if (control_scheme != 2 && lastTimeClicked > 0.25f && flag) {
            map->PreviewBlock(a->GetCurrAlpacaDest(clickedWhere));
            LoadTryHoldBlock(true);
            flag = false;
            get = true;
            tilPickup = 0;
        }
    }
    HandleFrontBlockHighlight();
    if (control_scheme == 2 && blockButt) UpdateBlockButt();
    didClick = ClickedNow();
}

// A tap in a new direction only turns the alpaca; the next tap the same way walks. The target is
// then one cell up, level, or down a drop of any depth.
void WorldScript::MoveOnClick() {
    Alpaca* a = alpaca.get();
    if (!a || !map) return;
    int d = clickedWhere;
    if (d != lastClickedWhere) {
        a->SetFacingDirection(d);
        lastClickedWhere = d;
        return;
    }
    Vec3 loc = a->GetCurrAlpacaLocation();
    Vec3 t = a->GetCurrAlpacaDest(d);
    Vec3 target;
    // Climbing needs free cells above both the alpaca and the block in front: from y 1, a block at
    // y 1 gives a target at y 2.
    if (Block* front = map->GetBlock(t)) {
        if (GetBlockAbove(loc) || GetBlockAbove(t) || front->b_type == BlockKind::WALL) return;
        if (auto* s = jumpSound.get()) s->Play();
        target = {t.x, t.y + 1, t.z};
    } else if (!GetBlockBelow(t)) {
        // Nothing to stand on next door, so the alpaca drops onto the highest block further down:
        // one at y 0 gives a landing at y 1. With no block at all the step is refused.
        Block* b = map->GetHighestBlockBelow(t);
        if (!b || b->b_type == BlockKind::WALL) return;
        target = {static_cast<float>(b->p_x), static_cast<float>(b->p_y + 1), static_cast<float>(b->p_z)};
    } else {
        if (GetBlockBelow(t)->b_type == BlockKind::WALL) return;
        target = t;
    }
    // Placed after every refusal, so a blocked tap adds neither an undo step nor a move, and
    // before Move, so the snapshot holds the old cell.
    RecordUndo();
    a->Move(target);
    if (auto* sc = scoreboardController.get()) sc->incrementNumMoves();
}

bool WorldScript::AttemptPickUpOrPlaceBlock() {
    Alpaca* a = alpaca.get();
    if (!a || !map) return false;
    Vec3 t = a->GetCurrAlpacaDest(clickedWhere);
    // A block with a movable one on top can't be taken, nor can one be put in beneath it.
    if (Block* above = GetBlockAbove(t); above && above->b_type == BlockKind::MOVEABLE) return false;
    bool result;
    // Must precede the attempt, which changes the map when it succeeds. The alpaca and map tests
    // above guarantee that a snapshot is pushed, so the pop_back on failure removes this one.
    RecordUndo();
    if (map->TryHoldOrPlaceBlock(t)) {
        // Asking after the action tells the two cases apart: true follows a pick-up, false a
        // placement.
        a->SetBlock(map->IsBlockHeld());
        if (auto* sc = scoreboardController.get()) sc->incrementNumMoves();
        result = true;
    } else {
        undoHistory.pop_back();  // nothing happened
        map->LoadTryHoldBlock(t, false);
        result = false;
        if (control_scheme == 2 && map->IsBlockHeld())
            if (BlockButt* b = blockButt.get()) b->Refuse();
    }
    if (control_scheme == 2) {
        UpdateBlockButt();
        a->StopWalk();
    }
    return result;
}

bool WorldScript::CanDropInFront() const {
    Alpaca* a = alpaca.get();
    if (!a || !map || !map->IsBlockHeld()) return false;
    Vec3 t = a->GetCurrAlpacaDest(clickedWhere);
    // The same tests as a drop: no movable block above the spot, room there, ground below.
    if (Block* above = GetBlockAbove(t); above && above->b_type == BlockKind::MOVEABLE) return false;
    return map->CanPlaceHeldBlock(t);
}

void WorldScript::ClickBlockButt() { AttemptPickUpOrPlaceBlock(); }

void WorldScript::FlagControlScheme(engine::Text* t) {
    // Cycles 2, 0, 1 and back to 2.
    int next = control_scheme == 2 ? 0 : (control_scheme == 0 ? 1 : 2);
    // Done while the old scheme is still set: UpdateBlockButt ignores the button outside scheme 2,
    // so it would keep its last look.
    if (control_scheme == 2)
        if (auto* b = blockButt.get()) b->SetNoBlock();
    control_scheme = next;
    if (t) t->text = std::to_string(control_scheme);
}

bool WorldScript::LoadTryHoldBlock(bool set) {
    if (control_scheme == 2) return false;
    Alpaca* a = alpaca.get();
    if (!a || !map) return false;
    Vec3 t = a->GetCurrAlpacaDest(clickedWhere);
    if (Block* above = GetBlockAbove(t); above && above->b_type == BlockKind::MOVEABLE) return false;
    return map->LoadTryHoldBlock(t, set);
}

void WorldScript::UpdateBlockButt() {
    BlockButt* button = blockButt.get();
    Alpaca* a = alpaca.get();
    if (!button || control_scheme != 2 || !a || !map) return;
    // The old highlight goes first, since the facing cell or the load may have changed since the
    // last call.
    if (lastHighlightBlock) {
        lastHighlightBlock->Unhighlight();
        lastHighlightBlock = nullptr;
    }
    if (map->IsBlockHeld()) {
        button->SetDrop(CanDropInFront());
        return;
    }
    Vec3 t = a->GetCurrAlpacaDest(clickedWhere);
    Block* above = GetBlockAbove(t);
    if (!above || above->b_type != BlockKind::MOVEABLE) {
        lastHighlightBlock = map->GetBlock(t);
        if (lastHighlightBlock && lastHighlightBlock->b_type == BlockKind::MOVEABLE) {
            lastHighlightBlock->Highlight();
            button->SetPickUp();
            return;
        }
    }
    button->SetNoBlock();
}

void WorldScript::HandleFrontBlockHighlight() {
    // The mark is taken off and worked out afresh each frame, so it follows turns and moves. It
    // shows only while carrying, on the highest block below the facing cell, and not when that
    // cell is filled.
    if (highlighted) highlighted->Unhighlight();
    Alpaca* a = alpaca.get();
    if (!a || !a->HasBlock() || !map) return;
    Vec3 t = a->GetCurrAlpacaDest(clickedWhere);
    highlighted = map->GetHighestBlockBelow(t);
    if (highlighted && !map->GetBlock(t)) highlighted->Highlight();
}

// False once the win timer has started, and also without a scoreboard or before the first counted
// move.
bool WorldScript::MovesAtStake() const {
    if (end_timer > 0) return false;
    ScoreboardController* sc = scoreboardController.get();
    return sc && sc->numMoves() > 0;
}
