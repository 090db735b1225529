// Fades of pictures toward a target alpha: a user-interface image (FadeImage), a world
// sprite (FadeOutWSprite), one fade following another (FadeSyncer), and graphics that come
// and go with an image (FollowImage).
#pragma once

#include <array>

#include <cmath>

#include "platform/render_model.h"
#include "platform/ui.h"

// Fades a picture's alpha toward a target and switches the picture off when a fade-out
// ends; the picture is a user-interface image or a world sprite.
template <class Picture> class AlphaFade : public engine::Component {
public:
    float fadeRate = 0;
    engine::Ref<Picture> image;
    float targetAlpha = 1;
    float alphaCutoff = 0.01f;
    bool fadeOutEngaged = false;

    void FadeOut() {
        targetAlpha = 0;
        fadeOutEngaged = true;
    }
    void FadeIn() { targetAlpha = 1; }
    bool getFadeOutEngaged() const { return fadeOutEngaged; }

    void Start() override {
        if (fadeRate <= 0) fadeRate = 5;
        image = GetComponent<Picture>();
        if (image) targetAlpha = image->color.a;
    }
    void Update() override {
        Picture* p = image.get();
        if (!p) return;
        float a = p->color.a;
        // Closes the fraction rate x frame time of the gap each frame: an exponential fade.
        if (std::fabs(a - targetAlpha) > alphaCutoff)
            p->color.a = a + (targetAlpha - a) * engine::Clamp01(fadeRate * engine::Time::deltaTime());
        else if (fadeOutEngaged)
            p->SetEnabled(false);
    }

    static void reflect(engine::Reflector<AlphaFade>& r) {
        r.field("fadeRate", &AlphaFade::fadeRate)
            .field("alphaCutoff", &AlphaFade::alphaCutoff)
            .method("FadeOut", &AlphaFade::FadeOut)
            .method("FadeIn", &AlphaFade::FadeIn);
    }
};

class FadeImage : public AlphaFade<engine::Image> {
public:
    static void reflect(engine::Reflector<FadeImage>& r) { r.base<AlphaFade<engine::Image>>(); }
};

class FadeOutWSprite : public AlphaFade<engine::SpriteRenderer> {
public:
    static void reflect(engine::Reflector<FadeOutWSprite>& r) { r.base<AlphaFade<engine::SpriteRenderer>>(); }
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
    float imageAlpha_ = 1;                                             // the image's alpha at start
};

// Places a slide's caption in open sky of its picture, whatever part of the picture the
// screen's shape shows: `skies` are boxes of the picture (fractions from its bottom-left,
// x0 y0 x1 y1) where only sky is drawn, in order of choice. The caption's box goes to the
// middle of the first one whose part on screen, clear of the bands kept for the Skip button
// and the hint, holds it; where none does, it keeps its place from the scene.
class CaptionInSky : public engine::Component {
public:
    std::vector<std::array<float, 4>> skies;
    float topBand = 220, bottomBand = 190, sideMargin = 40;  // canvas units

    void Start() override;
    void LateUpdate() override;
    int chosen() const { return chosen_; }  // the sky in use, -1: the scene's place

    static void reflect(engine::Reflector<CaptionInSky>& r) {
        r.field("skies", &CaptionInSky::skies)
            .field("topBand", &CaptionInSky::topBand)
            .field("bottomBand", &CaptionInSky::bottomBand)
            .field("sideMargin", &CaptionInSky::sideMargin);
    }

private:
    bool captured_ = false;
    engine::Vec2 anchorMin_{}, anchorMax_{}, pivot_{}, position_{};
    int chosen_ = -1;
};
