/*
 * Runs three lessons by polling the input, the alpaca and the camera in Update. The tap hint uses
 * two coroutines, and `didFade` decides which of them may write the picture's alpha. The block and
 * camera lessons are state machines on `step`, which switch prompts on and off as the player gets
 * on. References left empty in the scene are skipped.
 */
#include "tutorials/tutorials.h"

#include <cmath>

#include "gridpuzzle/alpaca.h"
#include "platform/component.h"

using engine::Vec3;

namespace {
// True in each frame the button is held, not just the first; a press over the UI does not count.
bool BoardPressed() { return engine::Input::GetMouseButton(0) && !engine::EventSystem::IsPointerOverGameObject(); }
// The arrow keys, W A S D and the d-pad steer the alpaca as taps do, so for the tap lesson they
// count as the player's first go on the board; otherwise the card stays up over the whole level.
bool SteeredByKeys() {
    using engine::Input;
    using engine::KeyCode;
    using engine::PadButton;
    for (KeyCode k : {KeyCode::UpArrow, KeyCode::RightArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::W,
                      KeyCode::A, KeyCode::S, KeyCode::D})
        if (Input::GetKeyDown(k)) return true;
    for (PadButton b : {PadButton::DpUp, PadButton::DpRight, PadButton::DpDown, PadButton::DpLeft})
        if (Input::GetPadButtonDown(b)) return true;
    return false;
}
// nearbyint rounds halves to the even number in the default rounding mode: 0.5 gives 0, 1.5 gives
// 2.
int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }
void SetActive(const engine::Ref<engine::GameObject>& g, bool on) {
    if (engine::GameObject* o = g.get()) o->SetActive(on);
}
void Enable(const engine::Ref<engine::Image>& i, bool on) {
    if (engine::Image* im = i.get()) im->SetEnabled(on);
}
}  // namespace

// ---- the tap hint ----

void Lvl1Tutorial::Awake() {
    padding = engine::Screen::height() / 12;
    middle_x = engine::Screen::width() / 2;
    middle_y = engine::Screen::height() / 2;
    if (tutImage) {
        // The picture starts clear, or it would show in its scene colour during the wait in
        // FadeIn.
        SetAlpha(0);
        StartRoutine(FadeIn());
    }
}

void Lvl1Tutorial::SetAlpha(float a) {
    if (engine::Image* i = tutImage.get()) i->color = {1, 1, 1, a};
}

engine::Routine Lvl1Tutorial::FadeIn() {
    co_await engine::Seconds{0.2f};
    float a = 0;
    // At 3 per second the fade takes about a third of a second. `didFade` is read in each pass, so
    // a tap stops the writes at once.
    while (a <= 1) {
        if (!didFade) SetAlpha(a);
        co_await engine::NextFrame{};
        a += 3 * engine::Time::deltaTime();
    }
    // A fade-out that began meanwhile owns the picture from here.
    if (!didFade) SetAlpha(1);
}

engine::Routine Lvl1Tutorial::FadeOut() {
    // Set ahead of the wait, so Update starts no second fade-out during it.
    didFade = true;
    co_await engine::Seconds{1};
    float a = 1;
    while (a >= 0) {
        SetAlpha(a);
        co_await engine::NextFrame{};
        a -= engine::Time::deltaTime();
    }
    SetAlpha(0);
}

void Lvl1Tutorial::Update() {
    if (!didFade && (BoardPressed() || SteeredByKeys())) StartRoutine(FadeOut());
}

// ---- the block lesson ----

bool LvlBlockTutorial::SameCell(Vec3 a, Vec3 b) {
    // Halves round to even, so a difference of 0.5 still counts as the same cell and 0.6 does not.
    return RoundHalfEven(a.x - b.x) == 0 && RoundHalfEven(a.z - b.z) == 0;
}

void LvlBlockTutorial::ShowHold(bool on) {
    Enable(background, on);
    Enable(holdLeft, on);
}

void LvlBlockTutorial::ShowDrop(bool on) {
    Enable(background, on);
    Enable(dropLeft, on);
}

void LvlBlockTutorial::Start() {
    Enable(holdLeft, false);
    Enable(dropLeft, false);
    Enable(background, false);
}

void LvlBlockTutorial::Update() {
    Alpaca* a = alpaca.get();
    if (!a) return;
    Vec3 L = a->GetCurrAlpacaLocation();
    bool onLeft = SameCell(L, alpacaApproachLeft), onRight = SameCell(L, alpacaApproachRight);
    switch (step) {
        case 0:
            if (onLeft || onRight) {
                step = 1;
                SetActive(arrowRight, false);
            }
            break;
        case 1:
            if (onLeft || onRight) {
                SetActive(approachShrub, false);
                SetActive(arrowRight, false);
                // Standing on the cell is not enough: the prompt also needs the alpaca to face the
                // block, with `dir` 1 on the left cell or 0 on the right one.
                ShowHold((onLeft && a->dir == 1) || (onRight && a->dir == 0));
            } else if (!a->HasBlock()) {
                SetActive(approachShrub, true);
                SetActive(arrowRight, true);
                ShowHold(false);
            }
            // Comes after the prompts, so a lift made on an approach cell overrides the ShowHold
            // above.
            if (a->HasBlock()) {
                step = 2;
                ShowHold(false);
            }
            break;
        case 2: {
            // The prompt needs the block in hand at y 1, on row z -1 facing 3 or on column x 1
            // facing 2. It is worked out again in each frame, so it goes away when the alpaca
            // turns, walks off or drops the block.
            bool edge = a->HasBlock() && RoundHalfEven(L.y) == 1 &&
                        ((RoundHalfEven(L.z) == -1 && a->dir == 3) || (RoundHalfEven(L.x) == 1 && a->dir == 2));
            ShowDrop(edge);
            break;
        }
        default: break;
    }
}

// ---- the camera lesson ----

void LvlBlockTutorial_2::Start() {
    // The lesson is to zoom out to find the way: the level must open on the close view.
    if (Zoomer* z = zoomer.get()) z->holdCloseView = true;
    SetActive(panText, false);
    SetActive(panBg, false);
}

void LvlBlockTutorial_2::Update() {
    Zoomer* z = zoomer.get();
    PanButtonController* p = panner.get();
    switch (step) {
        case 0:
            SetActive(world, false);
            step = 1;
            break;
        case 1:
            if (z && z->isZoomed()) {
                SetActive(zoomText, false);
                SetActive(zoomBg, false);
                SetActive(panBg, true);
                SetActive(panText, true);
                step = 2;
            }
            break;
        case 2:
            // Panning is tested first, so it ends the lesson even if the zoom is lost in the same
            // frame; losing the zoom alone goes back to step 1 and its prompt.
            if (p && p->getIsPanning()) {
                SetActive(panText, false);
                SetActive(panBg, false);
                SetActive(world, true);
                step = 3;
            } else if (!(z && z->isZoomed())) {
                SetActive(zoomText, true);
                SetActive(zoomBg, true);
                SetActive(panText, false);
                SetActive(panBg, false);
                step = 1;
            }
            break;
        default: break;
    }
}

void LvlBlockTutorial_2::SetAnimForward(bool forward) {
    for (auto* anim : {&alpanim_0, &alpanim_1, &alpanim_2, &alpanim_3})
        if (engine::Animator* a = anim->get()) a->SetFloat("speed", forward ? 1.0f : -1.0f);
}

void LvlBlockTutorial_2::ClearQuadrants() {
    for (auto& q : quadrants) SetActive(q, false);
}

bool LvlBlockTutorial_2::Equals(Vec3 a, Vec3 b) {
    return RoundHalfEven(a.x - b.x) == 0 && RoundHalfEven(a.y - b.y) == 0 && RoundHalfEven(a.z - b.z) == 0;
}

bool LvlBlockTutorial_2::ClickedNow() const { return BoardPressed(); }
