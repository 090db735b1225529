/*
 * Keeps components in step with something else. One passes a master's fade-out on, one scales its
 * object's graphics by another image's alpha, and one moves a caption into a free part of its
 * picture. The last two record their starting state in Start and work from it in LateUpdate, so
 * nothing drifts between frames.
 */
#include "cutscenes/fades.h"

#include <algorithm>
#include <cmath>

void FadeSyncer::Start() {
    if (engine::GameObject* m = fadeMaster.get()) fadeMasterFIScript = m->GetComponent<FadeImage>();
    FIScript = GetComponent<FadeImage>();
}

void FadeSyncer::Update() {
    FadeImage* master = fadeMasterFIScript.get();
    // FadeIn does not clear the master's flag, so this can run on many frames; repeating FadeOut
    // only writes the same two values.
    if (master && master->fadeOutEngaged)
        if (FadeImage* own = FIScript.get()) own->FadeOut();
}

void FollowImage::Start() {
    own_.clear();
    // The followed image is left out, otherwise its own alpha would be scaled by itself each
    // frame.
    for (engine::Graphic* g : gameObject()->GetComponents<engine::Graphic>())
        if (g != image.get()) own_.push_back({g, g->color.a});
    if (engine::Image* img = image.get()) imageAlpha_ = img->color.a;
    LateUpdate();
}

void FollowImage::LateUpdate() {
    engine::Image* img = image.get();
    if (!img) return;
    bool shown = img->isActiveAndEnabled();
    // A picture that starts transparent (one about to fade in) is followed by its alpha itself.
    float k = imageAlpha_ > 0 ? engine::Clamp01(img->color.a / imageAlpha_) : engine::Clamp01(img->color.a);
    for (auto& [ref, alpha] : own_) {
        engine::Graphic* g = ref.get();
        if (!g) continue;
        if (g->enabled() != shown) g->SetEnabled(shown);
        // Uses the stored alpha, or the factor would compound: 0.8, with the image gone from 0.5
        // to 0.25, gives k = 0.5 and 0.4.
        g->color.a = alpha * k;
    }
}

// ---- captions in the sky -------------------------------------------------------------------

void CaptionInSky::Start() {
    auto* rt = GetComponent<engine::RectTransform>();
    if (!rt) return;
    anchorMin_ = rt->anchorMin, anchorMax_ = rt->anchorMax, pivot_ = rt->pivot, position_ = rt->anchoredPosition;
    captured_ = true;
    LateUpdate();
}

void CaptionInSky::LateUpdate() {
    auto* rt = GetComponent<engine::RectTransform>();
    engine::Transform* pt = transform()->parent();
    auto* picture = pt ? pt->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
    engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
    if (!captured_ || !picture || !canvas) return;
    engine::Rect p = picture->rect(), c = canvas->rect();
    float w = rt->sizeDelta.x, h = rt->sizeDelta.y;
    // The free part of the screen: inside the sides, under the Skip button, over the hint.
    float sx0 = c.x + sideMargin, sx1 = c.x + c.width - sideMargin;
    float sy0 = c.y + bottomBand, sy1 = c.y + c.height - topBand;
    chosen_ = -1;
    for (size_t i = 0; i < skies.size(); ++i) {
        const auto& k = skies[i];
        float x0 = std::max(sx0, p.x + k[0] * p.width), x1 = std::min(sx1, p.x + k[2] * p.width);
        float y0 = std::max(sy0, p.y + k[1] * p.height), y1 = std::min(sy1, p.y + k[3] * p.height);
        if (x1 - x0 < w || y1 - y0 < h) continue;
        chosen_ = static_cast<int>(i);
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0.5f, 0.5f};
        // The offset counts from the lower-left anchor, so the canvas origin is taken off: a span
        // of -400 to 0 with c.x = -960 gives 760.
        rt->anchoredPosition = {(x0 + x1) * 0.5f - c.x, (y0 + y1) * 0.5f - c.y};
        return;
    }
    // Undoes a placement made on an earlier frame when no box fits any more.
    rt->anchorMin = anchorMin_, rt->anchorMax = anchorMax_, rt->pivot = pivot_, rt->anchoredPosition = position_;
}
