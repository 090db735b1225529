#include "gridpuzzle/play_assist.h"

#include <cmath>

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/pan_control.h"
#include "gridpuzzle/world_script.h"
#include "progress/go_home.h"
#include "progress/scoreboard_controller.h"

using engine::Input;
using engine::KeyCode;
using engine::PadButton;

namespace {

const char* const kNoWayOn = "No way on from here: undo or restart";

// The way the screen shows each key: up is the top-right quadrant, and round the clock.
struct DirectionInput {
    KeyCode key;
    PadButton pad;
    int dir;
};
const DirectionInput kDirections[] = {
    {KeyCode::UpArrow, PadButton::DpUp, 1},       {KeyCode::W, PadButton::Count, 1},
    {KeyCode::RightArrow, PadButton::DpRight, 2}, {KeyCode::D, PadButton::Count, 2},
    {KeyCode::DownArrow, PadButton::DpDown, 3},   {KeyCode::S, PadButton::Count, 3},
    {KeyCode::LeftArrow, PadButton::DpLeft, 0},   {KeyCode::A, PadButton::Count, 0},
};

bool PadDown(PadButton b) { return b != PadButton::Count && Input::GetPadButtonDown(b); }
bool PadHeld(PadButton b) { return b != PadButton::Count && Input::GetPadButton(b); }

bool Pressed(const engine::Ref<engine::GameObject>& button) {
    engine::GameObject* go = button.get();
    if (!go || !go->activeInHierarchy()) return false;
    auto* b = go->GetComponent<engine::Button>();
    return b && b->pressed;
}

const char* FixedName(BlockKind k) {
    switch (k) {
        case BlockKind::GRASS: return "grass";
        case BlockKind::LAVA: return "magma";
        case BlockKind::WIN: return "winblock";
        default: return "wall";
    }
}

}  // namespace

WorldScript* PlayAssist::world() const { return gameObject()->GetComponent<WorldScript>(); }

void PlayAssist::Start() {
    startFrame_ = engine::Time::frameCount();
    if (auto* t = hintText.get()) t->SetEnabled(false);
    if (auto* i = hintArrow.get()) i->SetEnabled(false);
    if (engine::GameObject* d = deathUndo.get()) d->SetActive(false);
    if (engine::GameObject* m = hintMark.get()) m->SetActive(false);
}

gridpuzzle::PlayState PlayAssist::CurrentState() const {
    gridpuzzle::PlayState s;
    WorldScript* ws = world();
    if (!ws || !ws->map) return s;
    engine::Vec3 c = ws->AlpacaRestingCell();
    s.alpaca = {engine::RoundToInt(c.x), engine::RoundToInt(c.y), engine::RoundToInt(c.z)};
    s.carrying = ws->map->IsBlockHeld();
    for (const MovableRecord& r : ws->map->SaveMovables()) s.movable.push_back({r.x, r.y, r.z});
    return s;
}

void PlayAssist::Undo() {
    WorldScript* ws = world();
    if (!ws || !ws->isActiveAndEnabled()) return;
    ws->Undo();
}

void PlayAssist::EnsureBoard() {
    WorldScript* ws = world();
    if (!boardKey_.empty() || !ws || !ws->map) return;
    // The blocks that never move; the star keeps its kind until the win.
    for (const auto& [key, col] : ws->map->columns())
        for (const auto& [h, b] : col)
            if (b->b_type != BlockKind::MOVEABLE)
                fixed_.blocks.push_back({FixedName(b->b_type), engine::Vec3(b->p_x, b->p_y, b->p_z)});
    boardKey_ = gridpuzzle::HintService::BoardKey(fixed_);
}

void PlayAssist::CancelSearch() {
    if (ticket_) gridpuzzle::HintService::instance().Cancel(ticket_);
    ticket_ = 0;
    wanted_ = false;
    searchKey_.clear();
}

void PlayAssist::AskHint() {
    WorldScript* ws = world();
    if (!ws || !ws->isActiveAndEnabled() || !ws->map || ws->end_timer > 0) return;
    Alpaca* a = ws->alpaca.get();
    if (!a) return;
    EnsureBoard();
    gridpuzzle::PlayState s = CurrentState();
    askedKey_ = gridpuzzle::HintService::StateKey(s);
    answer_.reset();
    if (a->IsDead()) {
        CancelSearch();
        answer_ = gridpuzzle::HintAnswer{};  // nothing leads on from a death but undo or restart
        return;
    }
    auto& service = gridpuzzle::HintService::instance();
    if (auto known = service.Known(boardKey_, askedKey_)) {
        answer_ = known;
        return;
    }
    // A search already looking ahead from here is the one to wait for.
    if (!ticket_ || searchKey_ != askedKey_) {
        CancelSearch();
        ticket_ = service.Ask(fixed_, s);
        searchKey_ = askedKey_;
    }
    wanted_ = true;
    if (gridpuzzle::HintService::waitForAnswers()) {
        answer_ = service.Wait(ticket_);
        ticket_ = 0;
        wanted_ = false;
        searchKey_.clear();
    }
}

void PlayAssist::LookAhead(const gridpuzzle::PlayState& s, const std::string& key) {
    // While the player thinks, the worker searches from where the alpaca stands, so that a hint
    // asked for later is known at once. The scripted runner waits for its answers instead.
    if (gridpuzzle::HintService::waitForAnswers() || ticket_ || answer_ || key == lookedAhead_) return;
    // The level's first frames make its pictures on every core the game may use: a search
    // beside them would make the player wait for the level to show.
    if (engine::Time::frameCount() < startFrame_ + kQuietFrames) return;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A page without threads would search in the frame after every move: it searches only
    // when a hint is asked for.
    return;
#endif
    auto& service = gridpuzzle::HintService::instance();
    if (service.Known(boardKey_, key)) return;
    lookedAhead_ = key;
    ticket_ = service.Ask(fixed_, s);
    searchKey_ = key;
    wanted_ = false;
}

void PlayAssist::ClearHint() {
    CancelSearch();
    answer_.reset();
    askedKey_.clear();
}

void PlayAssist::OnDestroy() {
    // Leaving the level (home, level select, restart) stops what the worker does for it.
    CancelSearch();
}

std::optional<PlayAssist::Shown> PlayAssist::hint() const {
    if (!answer_) return std::nullopt;
    using gridpuzzle::HintAnswer;
    if (answer_->status == HintAnswer::NoWay) return Shown{};
    if (answer_->status != HintAnswer::Found) return std::nullopt;
    WorldScript* ws = world();
    const gridpuzzle::Action& act = answer_->action;
    Shown s;
    s.movesLeft = answer_->movesLeft;
    // A pick-up or put-down toward another way needs the turn first: that quadrant.
    bool button =
        act.kind != gridpuzzle::Action::Step && ws && ws->clickedWhere == act.dir && ws->lastClickedWhere == act.dir;
    s.action = button ? std::string("BlockButt") : "quad " + std::to_string(act.dir);
    return s;
}

void PlayAssist::HandleUndoHold(bool held) {
    float dt = engine::Time::deltaTime();
    if (!held) {
        undoHeld_ = false;
        return;
    }
    if (!undoHeld_) {
        undoHeld_ = true;
        undoHeldFor_ = 0;
        nextRepeat_ = repeatDelay;
        Undo();
        return;
    }
    undoHeldFor_ += dt;
    while (undoHeldFor_ >= nextRepeat_) {
        nextRepeat_ += repeatEvery;
        Undo();
    }
}

void PlayAssist::HandleDirections() {
    WorldScript* ws = world();
    Alpaca* a = ws->alpaca.get();
    if (auto* p = dynamic_cast<PanControl*>(ws->pan_ctrlr.get()); p && p->getIsPanning()) {
        // While looking around, a held direction pans the camera, as a held finger does.
        for (const DirectionInput& d : kDirections)
            if (Input::GetKey(d.key) || PadHeld(d.pad)) {
                p->MoveCamera(d.dir);
                break;
            }
        return;
    }
    int dir = -1;
    for (const DirectionInput& d : kDirections)
        if (Input::GetKeyDown(d.key) || PadDown(d.pad)) dir = d.dir;
    if (dir >= 0) {
        // As a tap released in that quadrant: the first one toward a new way only turns.
        ws->clickedWhere = dir;
        ws->MoveOnClick();
        ws->lastClickedWhere = dir;
        ws->HandleFrontBlockHighlight();
        ws->UpdateBlockButt();
    }
    bool pick = Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return) || PadDown(PadButton::A);
    if (pick && a && !a->IsDead()) {
        BlockButt* b = ws->blockButt.get();
        bool shown = b && b->gameObject()->activeSelf();
        if (ws->control_scheme != 2 || shown) ws->ClickBlockButt();
    }
}

void PlayAssist::OnWin() {
    WorldScript* ws = world();
    const std::string key = "Level" + std::to_string(ws->level) + "HintUsed";
    if (!winSeen_) {
        winSeen_ = true;
        bestBefore_ = engine::PlayerPrefs::GetInt("Level" + std::to_string(ws->level) + "BestScore");
        for (auto* go : {undoButton.get(), hintButton.get(), deathUndo.get()})
            if (go) go->SetActive(false);
        ClearHint();
    }
    ScoreboardController* sc = ws->scoreboardController.get();
    if (winDone_ || !sc || sc->getScore() <= 0) return;
    winDone_ = true;
    // The mark goes with the best score: a better play with a hint sets it, a play as good
    // without one clears it. The score itself is stored as earned.
    int score = sc->getScore();
    if (hintUsed_ && score > bestBefore_)
        engine::PlayerPrefs::SetInt(key, 1);
    else if (!hintUsed_ && score >= bestBefore_ && engine::PlayerPrefs::GetInt(key))
        engine::PlayerPrefs::SetInt(key, 0);
    if (engine::GameObject* m = hintMark.get()) m->SetActive(hintUsed_);
}

void PlayAssist::ShowHint() {
    WorldScript* ws = world();
    float dt = engine::Time::deltaTime();
    pulse_ += dt;
    std::optional<Shown> s = hint();
    engine::Image* arrow = hintArrow.get();
    engine::Text* text = hintText.get();
    BlockButt* bb = ws->blockButt.get();
    bool showArrow = false, pulseButton = false, noWay = false;
    if (s) {
        if (!s->action)
            noWay = true;
        else if (*s->action == "BlockButt")
            pulseButton = true;
        else
            showArrow = true;
    }
    float wave = 0.5f + 0.5f * std::sin(pulse_ * 6.0f);
    if (arrow) {
        arrow->SetEnabled(showArrow);
        if (showArrow) {
            int k = answer_->action.dir & 3;
            if (arrowSprites[k]) arrow->sprite = arrowSprites[k];
            arrow->color = {1, 0.78f, 0.25f, 0.55f + 0.45f * wave};
        }
    }
    if (text) {
        text->SetEnabled(noWay);
        if (noWay) text->text = kNoWayOn;
    }
    if (bb) {
        float scale = pulseButton ? 1.0f + 0.14f * wave : 1.0f;
        bb->transform()->SetLocalScale({scale, scale, 1});
    }
}

void PlayAssist::Update() {
    WorldScript* ws = world();
    if (!ws || !ws->isActiveAndEnabled()) return;
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetPadButtonDown(PadButton::Start)) {
        // Escape answers an open question with "no"; otherwise it leads home, asking first
        // when moves would be lost.
        if (auto* home = engine::Objects::FindObjectOfType<GoHome>()) {
            if (home->ConfirmOpen())
                home->closeConfirm();
            else
                home->goHome();
        }
        return;
    }
    if (ws->end_timer > 0) {
        OnWin();
        ShowHint();
        return;
    }
    // A question on screen (restart? level select?) takes the keys for its own buttons.
    if (auto* home = engine::Objects::FindObjectOfType<GoHome>())
        if (engine::GameObject* panel = home->confirmScreen.get(); panel && panel->activeInHierarchy()) return;
    Alpaca* a = ws->alpaca.get();
    bool dead = a && a->IsDead();
    if (engine::GameObject* d = deathUndo.get()) d->SetActive(dead && ws->UndoCount() > 0);

    HandleUndoHold(Input::GetKey(KeyCode::Z) || Input::GetKey(KeyCode::Backspace) ||
                   Input::GetPadButton(PadButton::B) || Pressed(undoButton) || Pressed(deathUndo));
    if (Input::GetKeyDown(KeyCode::H) || Input::GetPadButtonDown(PadButton::Y) ||
        (hintButton && Pressed(hintButton) && !hintHeld_))
        AskHint();
    hintHeld_ = Pressed(hintButton);

    a = ws->alpaca.get();
    dead = a && a->IsDead();
    if (dead) {
        // The keys' "tap to try again", after the same half second.
        bool again = Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return) ||
                     Input::GetPadButtonDown(PadButton::A);
        if (again && ws->death_timer < 0) engine::SceneManager::LoadSceneAsync(engine::SceneManager::activeSceneName());
    } else if (a) {
        HandleDirections();
    }

    if (ticket_) {
        if (auto got = gridpuzzle::HintService::instance().Poll(ticket_)) {
            const bool wanted = wanted_;
            ticket_ = 0;
            wanted_ = false;
            searchKey_.clear();
            if (wanted && got->status != gridpuzzle::HintAnswer::Cancelled) answer_ = got;
            if (wanted && got->status == gridpuzzle::HintAnswer::GaveUp) engine::Debug::Log("hint: the search gave up");
        }
    }
    // A hint holds for the state it was asked in; any action or undo ends it, and stops a
    // search for the state left behind.
    const gridpuzzle::PlayState now = CurrentState();
    const std::string key = gridpuzzle::HintService::StateKey(now);
    if (ticket_ && searchKey_ != key) CancelSearch();
    if (answer_ && askedKey_ != key) ClearHint();
    EnsureBoard();
    a = ws->alpaca.get();
    if (a && !a->IsDead()) LookAhead(now, key);
    if (answer_ && answer_->status == gridpuzzle::HintAnswer::Found) hintUsed_ = true;
    ShowHint();
}
