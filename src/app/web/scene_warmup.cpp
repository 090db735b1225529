/*
 * Walks the scene's objects and hands the renderer each picture with the pixel size it would be
 * drawn at. World sprites take that size from the main camera's placement, interface images from
 * their screen rectangle. Both get their candidate frames from one helper and pass through one
 * filter that drops repeats; texts go to the renderer directly.
 */
#include "app/web/scene_warmup.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/animation.h"
#include "platform/backend/renderer.h"
#include "platform/engine.h"
#include "platform/render_model.h"
#include "platform/ui.h"

namespace app {

namespace {

// The sprites an object's animator may show, the one it shows now first.
std::vector<const engine::Sprite*> SpritesOf(engine::Engine& e, engine::GameObject* go, const engine::Sprite* shown) {
    std::vector<const engine::Sprite*> out;
    if (shown) out.push_back(shown);
    auto* anim = go->GetComponent<engine::Animator>();
    auto* library = e.service<engine::AnimationService>();
    auto* render = e.service<engine::RenderService>();
    if (!anim || !render) return out;
    // An animator on an object that was never active has not read its controller yet.
    const engine::AnimatorController* ctrl = anim->controllerData();
    if (!ctrl && library && !anim->controller.empty()) ctrl = library->Find(anim->controller, nullptr);
    if (!ctrl) return out;
    // Frames of every state count, not just the current one. Repeats may stay in the list, since
    // the caller filters them; names without a sprite are skipped.
    for (const engine::AnimState& st : ctrl->states)
        for (const std::string& name : st.frames)
            if (const engine::Sprite* s = render->sprites.Find(name)) out.push_back(s);
    return out;
}

}  // namespace

WarmCount WarmScene(engine::Engine& e, engine::Renderer2D& r) {
    engine::Engine::Scope scope(e);
    WarmCount n;
    engine::Camera* cam = engine::Camera::main();
    // Keyed by sprite and rounded size: widths of 99.6 and 100.4 both become 100, so the second is
    // skipped.
    std::set<std::pair<const engine::Sprite*, std::pair<int, int>>> done;
    auto warm = [&](const engine::Sprite* s, float w, float h) {
        if (!s || s->pixels || w < 1 || h < 1) return;
        if (!done.insert({s, {static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))}}).second) return;
        ++n.seen;
        n.pictures += r.Warm(s, w, h);
    };
    std::vector<engine::GameObject*> objects;
    e.ForEachObject([&](engine::GameObject* go) { objects.push_back(go); });
    for (engine::GameObject* go : objects) {
        // Without a main camera only this part is skipped; texts and images are still warmed.
        if (auto* sr = go->GetComponent<engine::SpriteRenderer>(); sr && cam) {
            for (const engine::Sprite* s : SpritesOf(e, go, sr->sprite)) {
                engine::DrawEntry d;
                if (!engine::PlaceOnScreen(*cam, *sr->transform(), s, e.screenHeight, d)) continue;
                // A mirrored sprite may have a negative scale: 200 pixels at -0.5 must give 100,
                // as -100 would fail the size test in warm.
                warm(s, s->width * std::fabs(d.scaleX), s->height * std::fabs(d.scaleY));
            }
        }
        if (auto* text = go->GetComponent<engine::Text>()) {
            r.Warm(*text);
            ++n.texts;
        }
        auto* img = go->GetComponent<engine::Image>();
        engine::RectTransform* rt = img ? img->rectTransform() : nullptr;
        if (!rt) continue;
        const engine::Rect rect = rt->screenRect();
        if (rect.width < 1 || rect.height < 1) continue;
        for (const engine::Sprite* s : SpritesOf(e, go, img->activeSprite())) {
            // Fresh copies for each sprite, so that fitting one frame's shape leaves the box whole
            // for the next.
            float x = 0, y = 0, w = rect.width, h = rect.height;
            if (img->preserveAspect) engine::FitToAspect(*s, x, y, w, h);
            warm(s, w, h);
        }
    }
    return n;
}

}  // namespace app
