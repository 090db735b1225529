/*
 * Computes interface rectangles, turns pointer input into hover, press and click calls, and loads
 * and runs method calls bound in scenes. A rectangle is worked out on demand from its parent's, up
 * to a canvas sized as the screen divided by its scale, so field changes show at the next query.
 * Enabled canvases sign in with the event system, which lists their graphics back to front; hit
 * testing reads that list from the front. Process compares the pointer with state kept from its
 * last run, and a click ends in Button::Press or Toggle::SetIsOn, which invoke bindings.
 */
#include "platform/ui.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include "platform/reflect_fields.h"

namespace engine {

// ---- canvas and rectangles -------------------------------------------------------------

float Canvas::scaleFactor() const {
    if (constantPixelSize) return 1.0f;
    // A square screen does not count as wide, and both wide components must be positive for that
    // reference to replace the normal one.
    bool wide = Screen::width() > Screen::height() && wideReferenceResolution.x > 0 && wideReferenceResolution.y > 0;
    Vec2 ref = wide ? wideReferenceResolution : referenceResolution;
    float sw = Screen::width() / ref.x, sh = Screen::height() / ref.y;
    // On a 1920x1080 screen with a 1080x1920 reference the scales are 1.78 and 0.5625. Expand
    // takes 0.5625, giving a canvas about 3413x1920 that holds the whole reference; Shrink takes
    // 1.78, so the reference overflows in height.
    if (screenMatchMode == ScreenMatchMode::Expand) return std::min(sw, sh);
    if (screenMatchMode == ScreenMatchMode::Shrink) return std::max(sw, sh);
    // Blend in log space, so a screen twice as wide and half as tall keeps the scale.
    float blend = std::pow(2.0f, std::log2(sw) * (1 - matchWidthOrHeight) + std::log2(sh) * matchWidthOrHeight);
    // On a 1080x2400 screen with the default reference and a match of 0.5, the blend is about
    // 1.118 and the canvas only 966 units wide; capping at the width scale of 1 restores 1080.
    return keepReferenceWidth ? std::min(blend, sw) : blend;
}

Rect Canvas::rect() const {
    float s = scaleFactor();
    return {0, 0, Screen::width() / s, Screen::height() / s};
}

void Canvas::OnEnable() {
    Engine* e = Engine::current();
    if (UiSystem* ui = e ? e->service<UiSystem>() : nullptr) ui->AddCanvas(this);
}

void Canvas::OnDisable() {
    Engine* e = Engine::current();
    if (UiSystem* ui = e ? e->service<UiSystem>() : nullptr) ui->RemoveCanvas(this);
}

// Each canvas met on the way up replaces the last, so the outermost one wins. The walk starts at
// this object itself, and the result is null when there is none.
Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

// Recurses through the parents on each call and stores nothing, so a caller may change anchors or
// position and measure again at once.
Rect RectTransform::rect() const {
    Rect parent;
    Transform* pt = transform()->parent();
    RectTransform* prt = pt ? pt->gameObject()->GetComponent<RectTransform>() : nullptr;
    // A canvas object with no rectangle above it covers the screen, and its own anchors and size
    // are ignored. A canvas below another rectangle is laid out like any other child.
    if (auto* own = GetComponent<Canvas>(); own && !prt) return own->rect();
    Canvas* whole = anchorToCanvas ? canvas() : nullptr;
    if (whole) {
        parent = whole->rect();
    } else if (prt) {
        parent = prt->rect();
    } else if (Canvas* c = canvas()) {
        parent = c->rect();
    } else {
        // Without a parent rectangle or canvas, the default reference size stands in, so layout
        // still gives usable numbers.
        parent = {0, 0, 1080, 1920};
    }
    float ax0 = parent.x + parent.width * anchorMin.x, ax1 = parent.x + parent.width * anchorMax.x;
    float ay0 = parent.y + parent.height * anchorMin.y, ay1 = parent.y + parent.height * anchorMax.y;
    // The size is added to the span between the anchors. With both anchors at one point it is the
    // whole size; with anchors 0 and 1 in a parent 1080 wide, a delta of -40 gives 1040.
    float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
    // The position places the pivot, not a corner. In a parent 1080 wide with anchors and pivot at
    // 0.5, position 100 and width 200, the pivot lands at 640 and the left edge at 540.
    float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

Rect RectTransform::screenRect() const {
    Rect r = rect();
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.0f;
    // A scale grows or shrinks everything below its object about that object's pivot,
    // so children move with a scaled parent; the innermost scale applies first.
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    Vec2 about = {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
    for (Transform* t = transform(); t; t = t->parent()) {
        GameObject* g = t->gameObject();
        // The nearest canvas ends the walk, so its own scale and any above it are left out here;
        // the conversion to pixels uses the root canvas's factor.
        if (g->GetComponent<Canvas>()) break;
        // An object without a rectangle has no pivot of its own, so its scale is applied about the
        // last pivot found below it.
        if (RectTransform* rt = g->GetComponent<RectTransform>(); rt && rt != this) {
            Rect pr = rt->rect();
            about = {pr.x + rt->pivot.x * pr.width, pr.y + rt->pivot.y * pr.height};
        }
        Vec3 k = t->localScale();
        if (k.x == 1 && k.y == 1) continue;
        // Edges move away from or towards the pivot: with the pivot at 500 and a scale of 2, an
        // edge at 400 goes to 300.
        x0 = about.x + (x0 - about.x) * k.x;
        x1 = about.x + (x1 - about.x) * k.x;
        y0 = about.y + (y0 - about.y) * k.y;
        y1 = about.y + (y1 - about.y) * k.y;
    }
    // A negative scale swaps the edges, so the lower one is picked again and sizes are made
    // positive; otherwise Contains could never match.
    return {std::min(x0, x1) * s, std::min(y0, y1) * s, std::fabs(x1 - x0) * s, std::fabs(y1 - y0) * s};
}

void Image::SetNativeSize() {
    const Sprite* s = activeSprite();
    // This writes the size delta, so the rectangle matches the sprite only where the anchors
    // coincide. An override sprite takes precedence, and with no sprite the size is left alone.
    if (auto* rt = rectTransform(); rt && s)
        rt->sizeDelta = {static_cast<float>(s->width), static_cast<float>(s->height)};
}

// ---- bindings ----------------------------------------------------------------------------

bool FieldCodec<Binding>::Read(const json& j, Binding& v, LoadContext& c) {
    if (!j.is_object() || !j.contains("target") || !j.contains("method"))
        return c.Fail("a binding needs \"target\", \"component\" and \"method\"");
    v.component = j.value("component", "");
    v.method = j["method"].is_string() ? j["method"].get<std::string>() : "";
    // Type and method are looked up while loading, so a misspelt name fails the load with a
    // message; Invoke would merely do nothing.
    const TypeInfo* type = TypeRegistry::Get().Find(v.component);
    if (!type) return c.Fail("binding names unknown component type '" + v.component + "'");
    const MethodInfo* m = type->Method(v.method);
    if (!m) return c.Fail("binding names unknown method '" + v.component + "." + v.method + "'");
    if (!FieldCodec<Ref<GameObject>>::Read(j["target"], v.target, c)) return false;
    // The argument is optional, and leaving it out keeps the value already in the binding.
    if (j.contains("arg")) {
        const json& a = j["arg"];
        // The registered method, not the JSON, decides which argument type is accepted: 1.5 is
        // refused for a whole number, while 2 is fine for a float.
        switch (m->arg) {
            case MethodInfo::Arg::Int:
                if (!a.is_number_integer()) return c.Fail("binding argument must be a whole number");
                v.arg = a.get<int>();
                break;
            case MethodInfo::Arg::Float:
                if (!a.is_number()) return c.Fail("binding argument must be a number");
                v.arg = a.get<float>();
                break;
            case MethodInfo::Arg::Bool:
                if (!a.is_boolean()) return c.Fail("binding argument must be true or false");
                v.arg = a.get<bool>();
                break;
            case MethodInfo::Arg::String:
                if (!a.is_string()) return c.Fail("binding argument must be a text");
                v.arg = a.get<std::string>();
                break;
            case MethodInfo::Arg::Object:
                // An object argument is kept as a reference and turned into the value the method
                // takes only when the binding is invoked.
                if (!FieldCodec<Ref<GameObject>>::Read(a, v.argObject, c)) return false;
                break;
            case MethodInfo::Arg::None: return c.Fail("method '" + v.method + "' takes no argument");
        }
    }
    return true;
}

json FieldCodec<Binding>::Write(const Binding& v) {
    json j{{"target", FieldCodec<Ref<GameObject>>::Write(v.target)}, {"component", v.component}, {"method", v.method}};
    return j;
}

// Resolves target, component and method by name on each call, so it works on whatever exists at
// that moment. If one of them cannot be found, the call is silently dropped.
void Binding::Invoke() const {
    GameObject* go = target.get();
    if (!go) return;
    Component* c = go->GetComponentByName(component);
    if (!c || !c->type()) return;
    const MethodInfo* m = c->type()->Method(method);
    if (!m) return;
    if (m->arg == MethodInfo::Arg::Object) {
        GameObject* ao = argObject.get();
        // The method's picker turns the object into the argument it expects. If the object is gone
        // or there is no picker, the method is still called, with null.
        m->call(c, BindArg{ao && m->pickArg ? m->pickArg(ao) : nullptr});
    } else {
        m->call(c, arg);
    }
}

// ---- selectables -----------------------------------------------------------------------

void Selectable::LateUpdate() {
    Graphic* g = targetGraphic.get();
    // Without an assigned target, the tint goes to a graphic on the same object.
    if (!g) g = GetComponent<Graphic>();
    if (!g) return;
    // Disabled takes precedence over pressed. The tint is rewritten on each run, so a value set
    // elsewhere does not last.
    g->stateTint = !interactable ? disabledTint : (pressed ? pressedTint : Rgba::white());
}

void Button::Press() {
    if (!interactable || !isActiveAndEnabled()) return;
    // Copies: a handler may load a scene or change the list.
    auto bindings = onClick;
    // Both lists are copied before the first handler runs, so nothing is read from the button
    // afterwards. A listener added during a press is first called on the next one.
    auto extra = listeners;
    for (auto& b : bindings) b.Invoke();
    for (auto& l : extra) l();
}

void Toggle::SetIsOn(bool on) {
    bool changed = on != isOn;
    isOn = on;
    // The graphic is brought in line even when the value stays the same; only the bindings below
    // depend on a real change.
    if (Graphic* g = graphic.get()) g->SetEnabled(on);
    // Stopping here also lets a handler set the same value again without starting an endless round
    // of calls.
    if (!changed) return;
    auto bindings = onValueChanged;
    for (auto b : bindings) {
        // The new state replaces any argument loaded from the scene, but only in this loop's copy
        // of the binding.
        b.arg = on;
        b.Invoke();
    }
}

// Shows or hides the graphic to match the loaded state without invoking the bindings, as nothing
// has changed yet.
void Toggle::Start() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn);
}

// ---- event system -------------------------------------------------------------------------

UiSystem::UiSystem(Engine& e) : engine_(e) {
    // Canvases that were active before the event system came.
    e.ForEachObject([this](GameObject* g) {
        for (auto& c : g->components())
            if (auto* cv = dynamic_cast<Canvas*>(c.get()); cv && cv->isActiveAndEnabled()) AddCanvas(cv);
    });
}

// Duplicates are ignored, as the constructor's scan and a canvas's own OnEnable may both report
// the same one.
void UiSystem::AddCanvas(Canvas* c) {
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

// The list holds plain pointers, so a canvas has to be removed before it is destroyed. Removing
// one that is not listed has no effect.
void UiSystem::RemoveCanvas(Canvas* c) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
}

std::vector<Graphic*> UiSystem::DrawList() const {
    std::vector<Canvas*> canvases;
    for (Canvas* c : canvases_) {
        if (!c->isActiveAndEnabled()) continue;
        // Only root canvases; nested ones draw with their parent.
        bool nested = false;
        // A single canvas anywhere above is enough to count as nested. Such a canvas is reached by
        // its root's walk, so its own sorting order plays no part here.
        for (Transform* p = c->transform()->parent(); p && !nested; p = p->parent())
            nested = p->gameObject()->GetComponent<Canvas>() != nullptr;
        if (!nested) canvases.push_back(c);
    }
    // By sorting order; ties in scene order: the active scene's, then the kept ones, each as made.
    const Scene* kept = engine_.persistentScene();
    std::sort(canvases.begin(), canvases.end(), [kept](Canvas* a, Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        bool ka = a->gameObject()->scene() == kept, kb = b->gameObject()->scene() == kept;
        // When just one of the two is in the kept scene, that one sorts later and so draws on top.
        if (ka != kb) return kb;
        return a->gameObject()->creationSeq() < b->gameObject()->creationSeq();
    });
    std::vector<Graphic*> out;
    // Parents come before their children and siblings follow in order, so later entries cover
    // earlier ones.
    std::function<void(Transform*)> walk = [&](Transform* t) {
        GameObject* g = t->gameObject();
        // An inactive object hides its whole subtree, whereas a disabled graphic drops out alone
        // and its children are still visited.
        if (!g->activeInHierarchy()) return;
        for (auto& c : g->components())
            if (auto* gr = dynamic_cast<Graphic*>(c.get()); gr && gr->isActiveAndEnabled()) out.push_back(gr);
        for (Transform* ch : t->children()) walk(ch);
    };
    for (Canvas* c : canvases) walk(c->transform());
    return out;
}

// Builds a fresh draw list for each call and searches it backwards, so the first match is the
// topmost. The point is in screen pixels, the same space as screenRect.
Graphic* UiSystem::RaycastAt(Vec2 screen) const {
    auto list = DrawList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Graphic* g = *it;
        // Graphics that are not targets let the pointer through to what lies behind them; texts
        // start out this way.
        if (!g->raycastTarget) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        Rect r = rt->screenRect();
        if (r.Contains(screen)) return g;
    }
    return nullptr;
}

namespace {
// The nearest object at or above `g` that reacts to presses.
GameObject* PressTarget(GameObject* g) {
    for (Transform* t = g ? g->transform() : nullptr; t; t = t->parent()) {
        GameObject* o = t->gameObject();
        if (o->GetComponent<Selectable>()) return o;
    }
    // With nothing selectable above, the object itself takes the press. The result is therefore
    // null only for a null argument.
    return g;
}
template <class Fn> void ForComponents(GameObject* g, Fn fn) {
    if (!g) return;
    auto& cs = g->components();
    // Goes by index and rereads the size each round, so a handler may add components while the
    // loop runs.
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i]->isActiveAndEnabled()) fn(cs[i].get());
}
}  // namespace

void UiSystem::Process() {
    Vec2 pos = engine_.input.mousePosition;
    bool down = engine_.input.mouseHeld[0];
    over_ = RaycastAt(pos);
    GameObject* hit = over_ ? over_->gameObject() : nullptr;
    // Enter and exit follow the object under the pointer.
    if (hoverObj_.get() != hit) {
        if (GameObject* old = hoverObj_.get()) {
            // The hovered flag belongs to the selectable above, while enter and exit calls go to
            // the object hit. Moving between two children of one button clears the flag and sets
            // it again below.
            if (auto* s = PressTarget(old)->GetComponent<Selectable>()) s->hovered = false;
            ForComponents(old, [](Component* c) { c->OnPointerExit(); });
        }
        hoverObj_ = hit;
        if (hit) {
            if (auto* s = PressTarget(hit)->GetComponent<Selectable>()) s->hovered = true;
            ForComponents(hit, [](Component* c) { c->OnPointerEnter(); });
        }
    }
    // Acts only on the change from up to down, so holding the button and sliding onto another
    // object presses nothing new.
    if (down && !wasDown_) {
        GameObject* target = hit ? PressTarget(hit) : nullptr;
        pressObj_ = target;
        if (target) {
            if (auto* s = target->GetComponent<Selectable>()) s->pressed = true;
            ForComponents(target, [](Component* c) { c->OnPointerDown(); });
        }
    } else if (!down && wasDown_) {
        GameObject* target = pressObj_.get();
        // Cleared before any handler runs, so a press is released just once.
        pressObj_.reset();
        if (target) {
            auto* sel = target->GetComponent<Selectable>();
            // The pressed state ends wherever the pointer is let go, even when no click follows.
            if (sel) sel->pressed = false;
            ForComponents(target, [](Component* c) { c->OnPointerUp(); });
            // A click is a release over the object that was pressed.
            if (hit && PressTarget(hit) == target) {
                // Click handlers may destroy the object, so this handle is checked again before
                // each later use of the target.
                Ref<GameObject> keep(target);
                ForComponents(target, [](Component* c) { c->OnPointerClick(); });
                if (keep)
                    if (auto* b = target->GetComponent<Button>()) b->Press();
                if (keep)
                    if (auto* t = target->GetComponent<Toggle>(); t && t->interactable) t->SetIsOn(!t->isOn);
            }
        }
    }
    // Stored last, since the tests above need the previous state to tell a change from a held
    // button.
    wasDown_ = down;
}

bool EventSystem::IsPointerOverGameObject() {
    Engine* e = Engine::current();
    UiSystem* ui = e ? e->service<UiSystem>() : nullptr;
    if (!ui) return false;
    // Asked mid-frame: answer for the pointer where it is now.
    return ui->RaycastAt(e->input.mousePosition) != nullptr;
}

}  // namespace engine

namespace engine {

int BestFitFontSize(const std::string& text, int maxSize, int minSize, float maxWidth, float maxHeight,
                    const std::function<float(int, const std::string&)>& lineWidth,
                    const std::function<float(int)>& lineSkip, const std::function<float(int)>& lineHeight) {
    // A minimum above the maximum is lowered to it, and sizes below 1 are ruled out.
    minSize = std::max(1, std::min(minSize, maxSize));
    std::vector<std::string> lines;
    // Empty text gives one empty line, and a trailing line break adds another, which counts
    // towards the height.
    for (size_t start = 0;;) {
        size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto widest = [&](int size) {
        float w = 0;
        for (auto& l : lines) w = std::max(w, l.empty() ? 0.0f : lineWidth(size, l));
        return w;
    };
    auto fits = [&](int size, float w) {
        // Three lines with a skip of 50 and a line height of 60 need 2 * 50 + 60 = 160.
        float h = lineSkip(size) * static_cast<float>(lines.size() - 1) + lineHeight(size);
        return w <= maxWidth && h <= maxHeight;
    };
    float w = widest(maxSize);
    if (fits(maxSize, w)) return maxSize;
    // Text grows about in proportion to its size: start from that guess, then step to the
    // exact answer, so only a few sizes are ever measured.
    float ratio = std::min(
        w > 0 ? maxWidth / w : 1.0f,
        maxHeight / std::max(1.0f, lineSkip(maxSize) * static_cast<float>(lines.size() - 1) + lineHeight(maxSize)));
    // With a maximum of 48, a width of 600 and room for 300, the guess is 24. The first loop steps
    // down while that is too large, the second up while the next size still fits.
    int size = std::clamp(static_cast<int>(static_cast<float>(maxSize) * ratio), minSize, maxSize);
    while (size > minSize && !fits(size, widest(size))) --size;
    while (size < maxSize && fits(size + 1, widest(size + 1))) ++size;
    // The minimum is returned even when the text does not fit at that size.
    return size;
}

}  // namespace engine
