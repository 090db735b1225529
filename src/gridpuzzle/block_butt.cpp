#include "gridpuzzle/block_butt.h"

#include "gridpuzzle/quadrant.h"

#include "gridpuzzle/world_script.h"
#include "progress/player_settings.h"

// ---- BlockButt ---------------------------------------------------------------------------

void BlockButt::Start() {
    if (engine::GameObject* w = engine::Objects::FindWithTag("WORLD"))
        if (auto* ws = w->GetComponent<WorldScript>()) ws->AddBlockButt(this);
    SetNoBlock();
    orange = {1, 0.8666f, 0.4f, 1};
    lightOrange = {1, 0.8666f, 0.4f, 0.5f};
    lightWhite = {1, 1, 1, 0.6f};
    pickUp = false;
}

void BlockButt::Update() {
    if (!pickUp) return;
    float dt = engine::Time::deltaTime();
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
    SetColor(orange);
    gameObject()->SetActive(true);
}

void BlockButt::SetDrop() {
    pickUp = false;
    SetColor(lightWhite);
    gameObject()->SetActive(true);
}

void BlockButt::SetNoBlock() {
    pickUp = false;
    gameObject()->SetActive(false);
}

// ---- ArrowQuadrantsController -------------------------------------------------------------

ArrowQuadrantsController::ArrowQuadrantsController()
    : padding(engine::Screen::height() / 12), middle_x(engine::Screen::width() / 2),
      middle_y(engine::Screen::height() / 2) {}

void ArrowQuadrantsController::Awake() { SetUseArrows(PlayerSettingsController::useArrows); }

void ArrowQuadrantsController::SetUseArrows(bool set) {
    engine::Debug::Log(std::string("SetUseArrows() ") + (set ? "True" : "False"));
    ClearHighlights();
    if (auto* img = allArrowsImage.get()) img->SetEnabled(set);
}

bool ArrowQuadrantsController::ClickedNow() const {
    return engine::Input::GetMouseButton(0) && !engine::EventSystem::IsPointerOverGameObject();
}

int ArrowQuadrantsController::ClickedWhere(engine::Vec3 p) const {
    return gridpuzzle::QuadrantAt(p.x, p.y, middle_x, middle_y, padding);
}

void ArrowQuadrantsController::HighlightQuadrant(int d) {
    ClearHighlights();
    if (d >= 0 && d < 4)
        if (auto* img = arrowQuadrants[d].get()) img->SetEnabled(true);
}

void ArrowQuadrantsController::ClearHighlights() {
    for (auto& a : arrowQuadrants)
        if (auto* img = a.get()) img->SetEnabled(false);
}

void ArrowQuadrantsController::Update() {
    if (!PlayerSettingsController::useArrows) return;
    if (!ClickedNow()) {
        ClearHighlights();
        return;
    }
    engine::Vec2 m = engine::Input::mousePosition();
    HighlightQuadrant(ClickedWhere({m.x, m.y, 0}));
}
