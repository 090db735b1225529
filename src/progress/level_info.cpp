/*
 * Helpers that turn names into level numbers, level numbers into titles and pictures, and screen
 * positions into canvas offsets. Each lookup gives an empty or null result when the engine,
 * service or entry is absent, so callers need no checks of their own before asking.
 */
#include "progress/level_info.h"

#include "levels/level_catalogue.h"
#include "platform/engine.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/level_preview.h"

namespace progress {

namespace {
// Reads from index i up to the first character that is not a digit.
int DigitsAt(const std::string& s, size_t i) {
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 1000000000) return 1000000000;  // no level is that high; keeps the value in range
    }
    return static_cast<int>(v);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int FirstNumber(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (IsDigit(s[i])) return DigitsAt(s, i);
    return 0;
}

// Walks back over the digits first, then reads forward: for "B26" i stops at 1 and the result is
// 26. "B0 - Menu" ends in a letter and gives 0.
int TrailingNumber(const std::string& s) {
    size_t i = s.size();
    while (i > 0 && IsDigit(s[i - 1])) --i;
    return i == s.size() ? 0 : DigitsAt(s, i);
}

std::string LevelTitle(int level) {
    engine::Engine* e = engine::Engine::current();
    if (!e) return "";
    auto catalogue = levels::LevelCatalogue::Of(e->config().contentDir);
    const levels::LevelEntry* entry = catalogue->Find(level);
    return entry ? entry->title : "";
}

// A level without a title gets just "Level 5", with no colon.
std::string LevelLabel(int level) {
    std::string title = LevelTitle(level);
    return "Level " + std::to_string(level) + (title.empty() ? "" : ": " + title);
}

const engine::Sprite* FindSprite(const std::string& name) {
    engine::Engine* e = engine::Engine::current();
    auto* rs = e ? e->service<engine::RenderService>() : nullptr;
    return rs ? rs->sprites.Find(name) : nullptr;
}

// A picture in the art set wins; otherwise the level is drawn on first use and kept.
const engine::Sprite* LevelPreview(int level) {
    if (const engine::Sprite* s = FindSprite("previews/B" + std::to_string(level))) return s;
    return EnsureLevelPreview(level);
}

engine::Vec3 UiWorldPosition(const engine::RectTransform* rt) {
    if (!rt) return {};
    engine::Rect r = rt->screenRect();
    return {r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height, 0};
}

void SetUiWorldPosition(engine::RectTransform* rt, engine::Vec3 p) {
    if (!rt) return;
    engine::Vec3 now = UiWorldPosition(rt);
    engine::Canvas* c = rt->canvas();
    // Positions are in screen pixels but anchoredPosition is in canvas units: at scale 2 a move of
    // 10 pixels adds 5.
    float s = c ? c->scaleFactor() : 1.0f;
    // A canvas scaled to zero has no usable conversion, and the division below would give
    // infinities.
    if (s <= 0) return;
    rt->anchoredPosition.x += (p.x - now.x) / s;
    rt->anchoredPosition.y += (p.y - now.y) / s;
}

void SetTextBelow(engine::GameObject* go, const std::string& text) {
    if (!go) return;
    if (auto* t = go->GetComponentInChildren<engine::Text>(true)) t->text = text;
}

}  // namespace progress
