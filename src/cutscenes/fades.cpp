#include "cutscenes/fades.h"

#include <cmath>

namespace {
// Closes the fraction rate x frame time of the gap each frame, so the fade is exponential.
float StepAlpha(float a, float target, float rate) {
    return a + (target - a) * engine::Clamp01(rate * engine::Time::deltaTime());
}
}  // namespace

void FadeImage::Start() {
    if (fadeRate <= 0) fadeRate = 5;
    image = GetComponent<engine::Image>();
    if (image) targetAlpha = image->color.a;
}

void FadeImage::Update() {
    engine::Image* img = image.get();
    if (!img) return;
    float a = img->color.a;
    if (std::fabs(a - targetAlpha) > alphaCutoff)
        img->color.a = StepAlpha(a, targetAlpha, fadeRate);
    else if (fadeOutEngaged)
        img->SetEnabled(false);
}

void FadeOutWSprite::Start() {
    if (fadeRate <= 0) fadeRate = 5;
    image = GetComponent<engine::SpriteRenderer>();
    if (image) targetAlpha = image->color.a;
}

void FadeOutWSprite::Update() {
    engine::SpriteRenderer* sr = image.get();
    if (!sr) return;
    float a = sr->color.a;
    if (std::fabs(a - targetAlpha) > alphaCutoff)
        sr->color.a = StepAlpha(a, targetAlpha, fadeRate);
    else if (fadeOutEngaged)
        sr->SetEnabled(false);
}

void FadeSyncer::Start() {
    if (engine::GameObject* m = fadeMaster.get()) fadeMasterFIScript = m->GetComponent<FadeImage>();
    FIScript = GetComponent<FadeImage>();
}

void FadeSyncer::Update() {
    FadeImage* master = fadeMasterFIScript.get();
    if (master && master->fadeOutEngaged)
        if (FadeImage* own = FIScript.get()) own->FadeOut();
}

void FollowImage::Start() {
    own_.clear();
    for (engine::Graphic* g : gameObject()->GetComponents<engine::Graphic>())
        if (g != image.get()) own_.push_back({g, g->color.a});
    if (engine::Image* img = image.get()) imageAlpha_ = img->color.a;
    LateUpdate();
}

void FollowImage::LateUpdate() {
    engine::Image* img = image.get();
    if (!img) return;
    bool shown = img->isActiveAndEnabled();
    float k = imageAlpha_ > 0 ? engine::Clamp01(img->color.a / imageAlpha_) : 1.0f;
    for (auto& [ref, alpha] : own_) {
        engine::Graphic* g = ref.get();
        if (!g) continue;
        if (g->enabled() != shown) g->SetEnabled(shown);
        g->color.a = alpha * k;
    }
}
