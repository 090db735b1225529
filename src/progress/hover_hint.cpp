/*
 * Shows a hint picture for the button under the pointer. Entering a button looks up its name, and
 * for some buttons its current sprite, in a table, takes the picture from a holder object and
 * moves the one shared image below the button. Leaving, or lifting a finger, moves that image away
 * again.
 */
#include "progress/hover_hint.h"

#include <string_view>

namespace {

// "ui/music_on" gives "music_on"; a name without a slash comes back whole.
std::string_view BaseName(std::string_view s) {
    size_t slash = s.rfind('/');
    return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// Rows with the same button are told apart by the sprite, so one button can have a different hint
// for each state.
struct HintRow {
    const char* button;
    const char* sprite;  // the button image's sprite, or null for any
    const char* holder;
};

constexpr HintRow kHints[] = {
    {"Reset Butt", nullptr, "reset_text"},
    {"Zoom Butt", nullptr, "zoom_text"},
    {"Music Butt", "music_on", "mute_text"},
    {"Music Butt", "music_off", "unmute_text"},
    {"Home Butt", nullptr, "home_text"},
    {"PreviousLevelButton", nullptr, "back"},
    // Our shell has the level select where the previous-level button stood.
    {"Levels Butt", nullptr, "levels_text"},
};

}  // namespace

engine::Vec3 UiPosition(const engine::GameObject* go) {
    auto* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return go ? go->transform()->position() : engine::Vec3{};
    engine::Rect r = rt->rect();
    return {r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y, 0};
}

void SetUiPosition(engine::GameObject* go, engine::Vec3 p) {
    auto* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) {
        if (go) go->transform()->SetPosition(p);
        return;
    }
    engine::Vec3 now = UiPosition(go);
    // Shifts by the difference instead of assigning, so the anchors need not be known: from x 100
    // to x 130 adds 30 to the anchored x.
    rt->anchoredPosition = rt->anchoredPosition + engine::Vec2{p.x - now.x, p.y - now.y};
}

void displayTextWhenHover::OnPointerEnter() {
    engine::Debug::Log("mouseover.");
    engine::GameObject* hint = engine::Objects::Find("HoverText");
    hoverTextImage = hint ? hint->GetComponent<engine::Image>() : nullptr;
    auto* own = GetComponent<engine::Image>();
    std::string_view spriteName = own && own->activeSprite() ? BaseName(own->activeSprite()->name) : std::string_view{};
    for (const HintRow& row : kHints) {
        if (gameObject()->name() != row.button) continue;
        if (row.sprite && spriteName != row.sprite) continue;
        engine::GameObject* holder = engine::Objects::Find(row.holder);
        auto* sr = holder ? holder->GetComponent<engine::SpriteRenderer>() : nullptr;
        if (engine::Image* img = hoverTextImage.get()) {
            img->sprite = sr ? sr->sprite : nullptr;
            // The offset is subtracted, so the default of 45 puts the hint below the button.
            SetUiPosition(img->gameObject(), UiPosition(gameObject()) - mouseOffset);
        }
    }
}

void displayTextWhenHover::OnPointerExit() {
    // The image stays enabled and is only moved aside; the next enter brings it back.
    if (engine::GameObject* hint = engine::Objects::Find("HoverText")) SetUiPosition(hint, {1000, 0, 0});
}

void displayTextWhenHover::OnPointerUp() {
    // A mouse release reports no ended touch, so the hint stays while the mouse still rests on the
    // button.
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        engine::Touch t = engine::Input::GetTouch(i);
        if (t.phase == engine::Touch::Ended || t.phase == engine::Touch::Canceled) {
            OnPointerExit();
            return;
        }
    }
}
