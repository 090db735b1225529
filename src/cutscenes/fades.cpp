#include "cutscenes/fades.h"

#include <cmath>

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
    // A picture that starts transparent (one about to fade in) is followed by its alpha itself.
    float k = imageAlpha_ > 0 ? engine::Clamp01(img->color.a / imageAlpha_) : engine::Clamp01(img->color.a);
    for (auto& [ref, alpha] : own_) {
        engine::Graphic* g = ref.get();
        if (!g) continue;
        if (g->enabled() != shown) g->SetEnabled(shown);
        g->color.a = alpha * k;
    }
}
