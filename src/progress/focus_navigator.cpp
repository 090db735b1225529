/*
 * Moves a button focus around a menu and presses buttons without a pointer. Each frame Update
 * reads the input, gathers the candidate buttons afresh and does at most one thing: move, press or
 * go back. That list is the common filter: the kept focus, the first choice, the neighbours and
 * the back button must all be in it. Focus stores the selected button and has PlaceRing hang the
 * ring on it or hide the ring.
 */
#include "progress/focus_navigator.h"

#include <algorithm>
#include <cmath>
#include <limits>

using engine::Input;
using engine::KeyCode;
using engine::PadButton;

namespace {

// The RectTransform check here is what lets Centre use the component unchecked.
bool Usable(engine::Button* b) {
    if (!b || !b->interactable || !b->isActiveAndEnabled()) return false;
    auto* rt = b->GetComponent<engine::RectTransform>();
    return rt && rt->canvas();
}

engine::Vec2 Centre(engine::Button* b) { return b->GetComponent<engine::RectTransform>()->screenRect().center(); }

// The walk starts at `go` itself, so a panel that is itself a button counts as inside.
bool IsInside(engine::GameObject* go, engine::GameObject* scope) {
    for (engine::Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject() == scope) return true;
    return false;
}

}  // namespace

engine::GameObject* FocusNavigator::Scope() const {
    engine::GameObject* scope = nullptr;
    for (const auto& p : panels)
        if (engine::GameObject* go = p.get(); go && go->activeInHierarchy()) scope = go;
    return scope;
}

std::vector<engine::Button*> FocusNavigator::Candidates() const {
    std::vector<engine::Button*> out;
    engine::GameObject* scope = Scope();
    // A null scope has two meanings: with no panels set every usable button takes part, with
    // panels set but none active none does.
    if (!panels.empty() && !scope) return out;
    for (engine::Button* b : engine::Objects::FindObjectsOfType<engine::Button>())
        if (Usable(b) && (!scope || IsInside(b->gameObject(), scope))) out.push_back(b);
    return out;
}

engine::Button* FocusNavigator::Neighbour(engine::Button* from, float dx, float dy) const {
    engine::Vec2 c = Centre(from);
    engine::Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (engine::Button* b : Candidates()) {
        if (b == from) continue;
        engine::Vec2 p = Centre(b);
        // `along` is the distance in the asked direction, `across` the offset to its side. Moving
        // right, a button 100 ahead scores 100, while one 60 ahead and 30 up scores 60 + 2.5 * 30
        // = 135 and loses.
        float along = (p.x - c.x) * dx + (p.y - c.y) * dy;
        float across = std::fabs((p.x - c.x) * dy - (p.y - c.y) * dx);
        if (along <= 1) continue;  // not that way
        // Straight ahead beats a nearer button off to the side.
        float score = along + 2.5f * across;
        if (score < bestScore) bestScore = score, best = b;
    }
    return best;
}

void FocusNavigator::Start() {}

void FocusNavigator::OnDestroy() {
    // The ring hangs under a button, not under this component's object, so it is destroyed
    // explicitly.
    if (engine::GameObject* r = ring_.get()) engine::Objects::Destroy(r);
}

void FocusNavigator::Focus(engine::Button* b) {
    focused_ = b;
    PlaceRing();
}

void FocusNavigator::PlaceRing() {
    engine::Button* b = focused_.get();
    engine::GameObject* ring = ring_.get();
    if (!b) {
        if (ring) ring->SetActive(false);
        return;
    }
    if (!ring) {
        ring = engine::Objects::Create("FocusRing");
        ring->AddComponent<engine::RectTransform>();
        auto* img = ring->AddComponent<engine::Image>();
        // The ring lies over its button and would otherwise catch the pointer meant for it.
        img->raycastTarget = false;
        ring_ = ring;
    }
    // A child of the button: drawn over it, moved and hidden with it.
    ring->transform()->SetParent(b->transform(), false);
    ring->SetActive(true);
    auto* rt = ring->GetComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->anchoredPosition = {0, 0};
    // With the anchors on the button's corners this is added to its size: a 200 x 80 button gets a
    // 228 x 108 ring.
    rt->sizeDelta = {28, 28};
    engine::Rect r = b->GetComponent<engine::RectTransform>()->rect();
    bool wide = r.width > 1.4f * r.height;
    if (auto* img = ring->GetComponent<engine::Image>())
        img->sprite = wide && wideRingSprite ? wideRingSprite : ringSprite;
}

void FocusNavigator::Update() {
    const bool keys = !padOnly;
    auto pressed = [&](KeyCode k1, KeyCode k2, PadButton p) {
        return (keys && (Input::GetKeyDown(k1) || Input::GetKeyDown(k2))) || Input::GetPadButtonDown(p);
    };
    float dx = 0, dy = 0;
    if (pressed(KeyCode::UpArrow, KeyCode::W, PadButton::DpUp))
        dy = 1;
    else if (pressed(KeyCode::DownArrow, KeyCode::S, PadButton::DpDown))
        dy = -1;
    else if (pressed(KeyCode::LeftArrow, KeyCode::A, PadButton::DpLeft))
        dx = -1;
    else if (pressed(KeyCode::RightArrow, KeyCode::D, PadButton::DpRight))
        dx = 1;
    bool press = pressed(KeyCode::Return, KeyCode::Space, PadButton::A);
    bool back = Input::GetPadButtonDown(PadButton::B);

    std::vector<engine::Button*> all = Candidates();
    engine::Button* f = focused_.get();
    if (f && std::find(all.begin(), all.end(), f) == all.end()) f = nullptr;  // hidden or gone
    // Done before the return below, so that the ring also goes when no candidate is left.
    if (!f && focused_) Focus(nullptr);
    if (all.empty()) return;

    // Where a player would look first: the scene's choice, else the first button.
    auto first = [&] {
        engine::Button* b = nullptr;
        if (engine::GameObject* g = firstSelected.get()) b = g->GetComponent<engine::Button>();
        return b && std::find(all.begin(), all.end(), b) != all.end() ? b : all.front();
    };
    // A move wins over a press in the same frame.
    if (dx != 0 || dy != 0) {
        if (!f)
            Focus(first());  // the first move shows the ring
        else if (engine::Button* n = Neighbour(f, dx, dy))
            Focus(n);
        return;
    }
    if (press) {
        if (!f) Focus(f = first());
        f->Press();
        return;
    }
    // A "BackButton" outside the active panel is not in `all`, so B leaves it alone.
    if (back)
        for (engine::Button* b : all)
            if (b->gameObject()->name() == "BackButton") {
                b->Press();
                return;
            }
}
