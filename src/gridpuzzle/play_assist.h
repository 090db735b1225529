// Beside the level driver, on the same object: undo (button, Z and Backspace, held to repeat,
// also from the death picture), the hint (button and H, answered by the solver on a worker
// thread), and play with the keys or a game controller in the tap mode.
//
// Keys: the arrows and W A S D turn and walk the way the screen shows them (up = top right,
// right = bottom right, down = bottom left, left = top left), a first press toward a new way
// only turning, as a tap does; Space and Return press the pick-up button; Escape goes home.
// Controller: d-pad or left stick as the arrows, A the pick-up button, B undo, Y hint, Start home.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "gridpuzzle/hint_search.h"
#include "platform/ui.h"

class WorldScript;

class PlayAssist : public engine::Component {
public:
    engine::Ref<engine::GameObject> undoButton;  // "Undo Butt"
    engine::Ref<engine::GameObject> hintButton;  // "Hint Butt"
    engine::Ref<engine::GameObject> deathUndo;   // the "undo" offered on the death picture
    engine::Ref<engine::Image> hintArrow;        // drawn over the quadrant to tap
    std::array<const engine::Sprite*, 4> arrowSprites{};
    engine::Ref<engine::Text> hintText;        // "No way on from here: undo or restart"
    engine::Ref<engine::GameObject> hintMark;  // on the level complete screen
    float repeatDelay = 0.45f, repeatEvery = 0.12f;

    // What the hint says now, as the state JSON spells it: action "quad K", "BlockButt" or
    // none (no way on); nullopt before a hint was asked for this state.
    struct Shown {
        std::optional<std::string> action;
        std::optional<int> movesLeft;
    };
    std::optional<Shown> hint() const;
    bool hintPending() const { return ticket_ != 0 && wanted_; }
    // Whether the worker is searching ahead from the current state (asked for or not).
    bool searching() const { return ticket_ != 0; }
    // It looks ahead only once the level's first frames are shown.
    static constexpr long long kQuietFrames = 4;
    bool hintUsed() const { return hintUsed_; }
    const std::string& boardKey() const { return boardKey_; }
    const std::string& askedFor() const { return askedKey_; }

    // Bound to the buttons.
    void Undo();
    void AskHint();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void reflect(engine::Reflector<PlayAssist>& r) {
        r.field("undoButton", &PlayAssist::undoButton)
            .field("hintButton", &PlayAssist::hintButton)
            .field("deathUndo", &PlayAssist::deathUndo)
            .field("hintArrow", &PlayAssist::hintArrow)
            .field("arrowSprites", &PlayAssist::arrowSprites)
            .field("hintText", &PlayAssist::hintText)
            .field("hintMark", &PlayAssist::hintMark)
            .field("repeatDelay", &PlayAssist::repeatDelay)
            .field("repeatEvery", &PlayAssist::repeatEvery)
            .method("Undo", &PlayAssist::Undo)
            .method("AskHint", &PlayAssist::AskHint);
    }

private:
    WorldScript* world() const;
    gridpuzzle::PlayState CurrentState() const;
    void HandleUndoHold(bool held);
    void HandleDirections();
    void ShowHint();
    void OnWin();
    void ClearHint();
    void EnsureBoard();
    void CancelSearch();
    void LookAhead(const gridpuzzle::PlayState& s, const std::string& key);

    gridpuzzle::Board fixed_;
    std::string boardKey_;
    gridpuzzle::HintService::Ticket ticket_ = 0;
    std::string askedKey_;     // the state the hint is for
    std::string searchKey_;    // the state the worker searches from, for ticket_
    std::string lookedAhead_;  // the last state searched without being asked
    bool wanted_ = false;      // the player asked for searchKey_'s answer
    std::optional<gridpuzzle::HintAnswer> answer_;
    bool hintUsed_ = false;
    bool undoHeld_ = false, hintHeld_ = false;
    float undoHeldFor_ = 0, nextRepeat_ = 0;
    bool winSeen_ = false, winDone_ = false;
    int bestBefore_ = 0;
    float pulse_ = 0;
    long long startFrame_ = 0;
};
