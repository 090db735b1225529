/*
 * Adjusts rectangles to the screen's shape: shrinking a group until it fits, switching between
 * portrait and landscape values, and sizing a picture to cover its parent. Each adjustment is
 * derived again in LateUpdate, so a resized screen is picked up without a notification. The
 * fitting and landscape code start from values captured before their first change, so repeated
 * runs do not add up. Both also remember the position they last set; a different one found later
 * counts as a move by other code and is adopted.
 */
#include "platform/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {
// Uses the parent object's rectangle, then the root canvas, then the same fallback size as
// RectTransform::rect.
Rect ParentRect(const RectTransform& rt) {
    Transform* pt = rt.transform()->parent();
    if (RectTransform* prt = pt ? pt->gameObject()->GetComponent<RectTransform>() : nullptr) return prt->rect();
    if (Canvas* c = rt.canvas()) return c->rect();
    return {0, 0, 1080, 1920};
}
// The box around a rectangle and every shown rectangle below it, unscaled.
Rect Drawn(const RectTransform& rt) {
    Rect r = rt.rect();
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        for (Transform* ch : t->children()) {
            // A child switched off is skipped with everything below it. One without a rectangle
            // adds nothing itself, but its children are still measured.
            if (!ch->gameObject()->activeSelf()) continue;
            if (RectTransform* c = ch->gameObject()->GetComponent<RectTransform>()) {
                Rect cr = c->rect();
                x0 = std::min(x0, cr.x), y0 = std::min(y0, cr.y);
                x1 = std::max(x1, cr.x + cr.width), y1 = std::max(y1, cr.y + cr.height);
            }
            walk(ch);
        }
    };
    walk(rt.transform());
    return {x0, y0, x1 - x0, y1 - y0};
}
// The tolerance of a thousandth of a unit per axis keeps rounding noise from passing for a move.
bool Same(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; }
}  // namespace

// ---- fit on screen ---------------------------------------------------------------------------

void FitOnScreen::LateUpdate() {
    // Captured on the first run that finds a live rectangle, before anything is changed. An empty
    // item list means the object's own rectangle.
    if (authored_.empty()) {
        if (items.empty()) items.push_back(Ref<RectTransform>(GetComponent<RectTransform>()));
        for (auto& i : items)
            if (RectTransform* rt = i.get())
                authored_.push_back({i, rt->anchoredPosition, rt->transform()->localScale(), rt->anchoredPosition});
    }
    // Positions changed by others (a slide-in) become the new authored ones.
    for (auto& a : authored_)
        if (RectTransform* rt = a.rt.get(); rt && !Same(rt->anchoredPosition, a.placed))
            a.position = rt->anchoredPosition;
    // Extents from the parent's centre at the authored layout.
    float k = 1;
    for (auto& a : authored_) {
        RectTransform* rt = a.rt.get();
        if (!rt || !rt->gameObject()->activeInHierarchy()) continue;
        Rect parent = ParentRect(*rt);
        Vec2 c = parent.center();
        Vec2 saved = rt->anchoredPosition;
        // Measures at the authored position for a moment; measuring where the last run put the
        // item would feed the earlier shrinking back into the result.
        rt->anchoredPosition = a.position;
        Rect r = rt->rect();
        Rect u = Drawn(*rt);  // with what sticks out of it, such as a banner over a panel
        rt->anchoredPosition = saved;
        Vec2 p{r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height};
        float sx = std::fabs(a.scale.x), sy = std::fabs(a.scale.y);
        // Applies the authored scale about the pivot, as the measured box leaves scales out.
        float x0 = p.x + (u.x - p.x) * sx, x1 = p.x + (u.x + u.width - p.x) * sx;
        float y0 = p.y + (u.y - p.y) * sy, y1 = p.y + (u.y + u.height - p.y) * sy;
        // The farther edge counts, because the group shrinks towards the parent's centre.
        float dx = std::max(std::fabs(x0 - c.x), std::fabs(x1 - c.x)),
              dy = std::max(std::fabs(y0 - c.y), std::fabs(y1 - c.y));
        float roomX = parent.width * 0.5f - margin, roomY = parent.height * 0.5f - margin;
        // The factor starts at 1 and only falls, so nothing is enlarged. With a parent 1080 wide
        // and a margin of 20 there is room for 520 each side; an edge 650 from the centre gives
        // 0.8.
        if (dx > 0 && roomX > 0) k = std::min(k, roomX / dx);
        if (dy > 0 && roomY > 0) k = std::min(k, roomY / dy);
    }
    fit_ = k;
    // A second pass is needed because the smallest factor is known only after all items are
    // measured. Sharing it keeps their arrangement, and items hidden now are placed as well.
    for (auto& a : authored_) {
        RectTransform* rt = a.rt.get();
        if (!rt) continue;
        Rect parent = ParentRect(*rt);
        Vec2 c = parent.center();
        rt->anchoredPosition = a.position;
        Rect r = rt->rect();
        Vec2 p{r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height};
        Vec2 moved{c.x + (p.x - c.x) * k, c.y + (p.y - c.y) * k};
        // Only the pivot's shift is added, so this holds for any anchors: at 0.8 a pivot 300 right
        // of the centre moves to 240, changing the position by -60.
        rt->anchoredPosition = {a.position.x + moved.x - p.x, a.position.y + moved.y - p.y};
        // Remembered so that the next run can tell this placement from a move by other code.
        a.placed = rt->anchoredPosition;
        Vec3 s{a.scale.x * k, a.scale.y * k, a.scale.z};
        if (rt->transform()->localScale() != s) rt->transform()->SetLocalScale(s);
    }
}

// ---- landscape layout ------------------------------------------------------------------------

void LandscapeLayout::Capture() {
    // Must not run again after Apply, or landscape values would be stored as the portrait ones.
    // Without a rectangle the flag stays unset and ApplyForScreen does nothing.
    if (started_) return;
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    portrait_[0] = rt->anchorMin, portrait_[1] = rt->anchorMax, portrait_[2] = rt->pivot,
    portrait_[3] = rt->anchoredPosition;
    portrait_[4] = rt->sizeDelta;
    placedPos_ = rt->anchoredPosition;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        for (Transform* ch : t->children()) {
            // Original label sizes are kept because Apply overwrites them. The walk covers
            // children at any depth, active or not, but not this object's own text.
            if (Text* tx = ch->gameObject()->GetComponent<Text>())
                labels_.push_back({Ref<Text>(tx), tx->fontSize, tx->resizeTextForBestFit});
            walk(ch);
        }
    };
    walk(transform());
    started_ = true;
}

void LandscapeLayout::Start() {
    Capture();
    ApplyForScreen();
}

// Start and OnEnable both capture first, so either may come first; the second capture returns at
// once.
void LandscapeLayout::OnEnable() {
    Capture();
    ApplyForScreen();
}

void LandscapeLayout::Apply(bool wide) {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    // A move made by someone else while in one layout is kept for that layout.
    if (!Same(rt->anchoredPosition, placedPos_)) (landscape_ ? anchoredPosition : portrait_[3]) = rt->anchoredPosition;
    // Changed only after the check above, which needs the old layout to know where a foreign move
    // belongs.
    landscape_ = wide;
    rt->anchorMin = wide ? anchorMin : portrait_[0];
    rt->anchorMax = wide ? anchorMax : portrait_[1];
    rt->pivot = wide ? pivot : portrait_[2];
    rt->anchoredPosition = wide ? anchoredPosition : portrait_[3];
    // A landscape size of 0 x 0 means the size is left alone in both layouts, and the labels then
    // keep their size too.
    bool resize = sizeDelta.x != 0 || sizeDelta.y != 0;
    if (resize) rt->sizeDelta = wide ? sizeDelta : portrait_[4];
    placedPos_ = rt->anchoredPosition;
    // Labels keep their share of the button: scaled as the button grows in its lesser
    // direction, and fitted to it so that a long word never runs over the edge.
    float grow = 1;
    // A button going from 200x100 to 300x120 grows by 1.5 and 1.2; the lesser, 1.2, takes a label
    // from 40 to 48.
    if (wide && resize && portrait_[4].x > 0 && portrait_[4].y > 0)
        grow = std::min(sizeDelta.x / portrait_[4].x, sizeDelta.y / portrait_[4].y);
    for (Label& l : labels_) {
        Text* tx = l.text.get();
        if (!tx) continue;
        bool scaled = std::fabs(grow - 1) > 1e-3f;
        // Computed from the captured size, not the current one, so running each frame does not
        // compound the growth. Back in portrait, the captured value returns.
        tx->fontSize = scaled ? std::max(1, static_cast<int>(std::lround(l.fontSize * grow))) : l.fontSize;
        tx->resizeTextForBestFit = scaled || l.bestFit;
    }
}

void LandscapeLayout::ApplyForScreen() {
    if (!started_) return;
    int w = Screen::width(), h = Screen::height();
    // A ratio equal to the minimum already counts as wide, and a height of zero falls back to
    // portrait without dividing.
    Apply(h > 0 && static_cast<float>(w) / static_cast<float>(h) >= minAspect);
}

void LandscapeLayout::LateUpdate() { ApplyForScreen(); }

// ---- aspect cover ----------------------------------------------------------------------------

void AspectCover::LateUpdate() {
    RectTransform* rt = GetComponent<RectTransform>();
    Image* img = GetComponent<Image>();
    const Sprite* s = img ? img->activeSprite() : nullptr;
    if (!rt || !s || s->width <= 0 || s->height <= 0) return;
    Rect parent = ParentRect(*rt);
    if (parent.width <= 0 || parent.height <= 0) return;
    float aspect = static_cast<float>(s->width) / static_cast<float>(s->height);
    float w = parent.width, h = parent.height;
    // One side matches the parent and the other overhangs: a square sprite in a 1920x1080 parent
    // becomes 1920x1920.
    if (w / h > aspect)
        h = w / aspect;
    else
        w = h * aspect;
    // Offset that brings the focus to the middle, limited so the picture still covers.
    float fx = std::clamp((0.5f - focus.x) * w, -(w - parent.width) * 0.5f, (w - parent.width) * 0.5f);
    // In that example 420 units overhang at top and bottom. A focus of 0.9 asks for a shift of
    // -768 and is held at -420; a side without overhang cannot shift at all.
    float fy = std::clamp((0.5f - focus.y) * h, -(h - parent.height) * 0.5f, (h - parent.height) * 0.5f);
    // Centred anchors make the size delta the full size and the position an offset from the
    // parent's middle, which the numbers above assume.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = {w, h};
    rt->anchoredPosition = {fx, fy};
}

}  // namespace engine
