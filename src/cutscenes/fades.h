// Fades of pictures toward a target alpha: a user-interface image (FadeImage), a world
// sprite (FadeOutWSprite), one fade following another (FadeSyncer), and graphics that come
// and go with an image (FollowImage).
#pragma once

#include "platform/render_model.h"
#include "platform/ui.h"

class FadeImage : public engine::Component {
public:
    float fadeRate = 0;
    engine::Ref<engine::Image> image;
    float targetAlpha = 1;
    float alphaCutoff = 0.01f;
    bool fadeOutEngaged = false;

    void FadeOut() {
        targetAlpha = 0;
        fadeOutEngaged = true;
    }
    void FadeIn() { targetAlpha = 1; }
    bool getFadeOutEngaged() const { return fadeOutEngaged; }

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<FadeImage>& r) {
        r.field("fadeRate", &FadeImage::fadeRate)
            .field("alphaCutoff", &FadeImage::alphaCutoff)
            .method("FadeOut", &FadeImage::FadeOut)
            .method("FadeIn", &FadeImage::FadeIn);
    }
};

class FadeOutWSprite : public engine::Component {
public:
    float fadeRate = 0;
    engine::Ref<engine::SpriteRenderer> image;
    float targetAlpha = 1;
    float alphaCutoff = 0.01f;
    bool fadeOutEngaged = false;

    void FadeOut() {
        targetAlpha = 0;
        fadeOutEngaged = true;
    }
    void FadeIn() { targetAlpha = 1; }
    bool getFadeOutEngaged() const { return fadeOutEngaged; }

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<FadeOutWSprite>& r) {
        r.field("fadeRate", &FadeOutWSprite::fadeRate)
            .field("alphaCutoff", &FadeOutWSprite::alphaCutoff)
            .method("FadeOut", &FadeOutWSprite::FadeOut)
            .method("FadeIn", &FadeOutWSprite::FadeIn);
    }
};

class FadeSyncer : public engine::Component {
public:
    engine::Ref<engine::GameObject> fadeMaster;
    engine::Ref<FadeImage> fadeMasterFIScript;
    engine::Ref<FadeImage> FIScript;

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<FadeSyncer>& r) { r.field("fadeMaster", &FadeSyncer::fadeMaster); }
};

// Keeps the graphics of its own object (a caption, a label, a panel) shown only while
// `image` is, and fading as it fades from its own starting alpha: words over a slide, a
// banner or a pop-up fade and vanish with their picture.
class FollowImage : public engine::Component {
public:
    engine::Ref<engine::Image> image;

    void Start() override;
    void LateUpdate() override;

    static void reflect(engine::Reflector<FollowImage>& r) { r.field("image", &FollowImage::image); }

private:
    std::vector<std::pair<engine::Ref<engine::Graphic>, float>> own_;  // graphic, its authored alpha
    float imageAlpha_ = 1;                                              // the image's alpha at start
};
