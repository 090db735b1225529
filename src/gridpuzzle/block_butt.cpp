/*
 * Runs two on-screen controls: a button that shows whether a block can be lifted or put down, and
 * an overlay that lights the quadrant being pressed. Callers switch the button between lifting,
 * dropping and hidden; its per-frame update then only animates, pulsing the colour while lifting
 * is offered and playing out the shake after a refused press. The overlay works its highlight out
 * afresh each frame from the arrows setting, the alpaca's death and the mouse.
 */
#include "gridpuzzle/block_butt.h"

#include <algorithm>
#include <cmath>

#include "gridpuzzle/quadrant.h"

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/world_script.h"
#include "progress/player_settings.h"

// ---- BlockButt ---------------------------------------------------------------------------

void BlockButt::Start() {
    if (engine::GameObject* w = engine::Objects::FindWithTag("WORLD"))
        if (auto* ws = w->GetComponent<WorldScript>()) ws->AddBlockButt(this);
    // Ends with the object deactivated, so the button stays hidden until a lift or drop is
    // offered.
    SetNoBlock();
    orange = {1, 0.8666f, 0.4f, 1};
    lightOrange = {1, 0.8666f, 0.4f, 0.5f};
    lightWhite = {1, 1, 1, 0.6f};
    pickUp = false;
}

void BlockButt::Update() {
    float dt = engine::Time::deltaTime();
    // Runs before the pickUp test because a refused drop has pickUp false and must still wobble.
    Shake(dt);
    if (!pickUp) return;
    // With timer_duration 0.5 the button is full orange up to 0.5 s and half transparent up to
    // 0.75 s, then the cycle restarts.
    if (timer < timer_duration) {
        timer += dt;
        SetColor(orange);
    } else if (timer < timer_duration * 1.5f) {
        timer += dt;
        SetColor(lightOrange);
    } else {
        timer = 0;
    }
}

void BlockButt::SetPickUp() {
    pickUp = true;
    dropping_ = false;
    SetColor(orange);
    SetIconAlpha(1);
    gameObject()->SetActive(true);
}

void BlockButt::SetDrop(bool canPut) {
    pickUp = false;
    dropping_ = true;
    canDrop = canPut;
    // Steady orange, like a block to lift, when the drop would go; pale and faded when not.
    SetColor(canPut ? orange : lightWhite);
    SetIconAlpha(canPut ? 1.0f : 0.4f);
    gameObject()->SetActive(true);
}

void BlockButt::SetNoBlock() {
    pickUp = false;
    dropping_ = false;
    canDrop = false;
    // Hiding in mid-shake must put x back first: the timer is zeroed below, so the next Refuse
    // would take the shifted x as the rest position.
    if (shakeTimer_ > 0)
        if (auto* rt = GetComponent<engine::RectTransform>()) rt->anchoredPosition.x = restX_;
    shakeTimer_ = 0;
    gameObject()->SetActive(false);
}

void BlockButt::Refuse() {
    if (auto* s = refuseSound.get()) s->Play();
    auto* rt = GetComponent<engine::RectTransform>();
    if (!rt) return;
    // The rest position is read only when no shake is running; a second refusal in mid-shake
    // restarts the timer but keeps the true home, so the button can't creep sideways.
    if (shakeTimer_ <= 0) restX_ = rt->anchoredPosition.x;
    shakeTimer_ = shakeDuration;
}

// A quick side to side wobble that dies away and leaves the button where it was.
void BlockButt::Shake(float dt) {
    auto* rt = GetComponent<engine::RectTransform>();
    if (!rt) return;
    if (shakeTimer_ <= 0) return;
    shakeTimer_ = std::max(0.0f, shakeTimer_ - dt);
    // The swing shrinks in step with the time left: width 18 with half the duration to go reaches
    // at most 9. Once the timer hits 0 the offset is exactly 0.
    float left = shakeDuration > 0 ? shakeTimer_ / shakeDuration : 0;
    float t = shakeDuration - shakeTimer_;
    rt->anchoredPosition.x = restX_ + (shakeTimer_ > 0 ? shakeWidth * left * std::sin(t * 2 * 3.14159265f * 14) : 0);
}

// ---- ArrowQuadrantsController -------------------------------------------------------------

ArrowQuadrantsController::ArrowQuadrantsController()
    : padding(engine::Screen::height() / 12),
      middle_x(engine::Screen::width() / 2),
      middle_y(engine::Screen::height() / 2) {}

void ArrowQuadrantsController::Awake() { SetUseArrows(PlayerSettingsController::useArrows); }

void ArrowQuadrantsController::SetUseArrows(bool set) {
    engine::Debug::Log(std::string("SetUseArrows() ") + (set ? "True" : "False"));
    // Cleared for both settings, since Update returns early once arrows are off and would leave a
    // lit quadrant showing.
    ClearHighlights();
    if (auto* img = allArrowsImage.get()) img->SetEnabled(set);
}

bool ArrowQuadrantsController::ClickedNow() const {
    // True for as long as the button is held, not just on the press, and false over UI so that
    // pressing a button lights no arrow.
    return engine::Input::GetMouseButton(0) && !engine::EventSystem::IsPointerOverGameObject();
}

int ArrowQuadrantsController::ClickedWhere(engine::Vec3 p) const {
    return gridpuzzle::QuadrantAt(p.x, p.y, middle_x, middle_y, padding);
}

void ArrowQuadrantsController::HighlightQuadrant(int d) {
    ClearHighlights();
    // A number outside 0 to 3 leaves all four arrows dark.
    if (d >= 0 && d < 4)
        if (auto* img = arrowQuadrants[d].get()) img->SetEnabled(true);
}

void ArrowQuadrantsController::ClearHighlights() {
    for (auto& a : arrowQuadrants)
        if (auto* img = a.get()) img->SetEnabled(false);
}

void ArrowQuadrantsController::Update() {
    if (!PlayerSettingsController::useArrows) return;
    // The death picture takes the screen: no walking arrows over it.
    bool dead = false;
    if (auto* ws = GetComponent<WorldScript>())
        if (Alpaca* a = ws->alpaca.get()) dead = a->IsDead();
    if (auto* img = allArrowsImage.get()) img->SetEnabled(!dead);
    if (dead) {
        ClearHighlights();
        return;
    }
    if (!ClickedNow()) {
        ClearHighlights();
        return;
    }
    engine::Vec2 m = engine::Input::mousePosition();
    HighlightQuadrant(ClickedWhere({m.x, m.y, 0}));
}
