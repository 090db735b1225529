// The pick-up and drop button, and the overlay of the four quadrant arrows.
#pragma once

#include <array>

#include "platform/audio.h"
#include "platform/ui.h"
#include "progress/player_settings.h"

// The setters choose what the button offers and Update animates it. pickUp and dropping_ are never
// both true: each setter writes both, and both are false while the button is hidden.
class BlockButt : public engine::Component {
public:
    engine::Ref<engine::Image> buttImg, buttImgBg;
    // Start assigns these three colours again, so a new default has to be changed there too.
    engine::Rgba orange{1, 0.8666f, 0.4f, 1};
    engine::Rgba lightOrange{1, 0.8666f, 0.4f, 0.5f};
    engine::Rgba lightWhite{1, 1, 1, 0.6f};
    bool pickUp = false;
    float timer = 0;
    float timer_duration = 0.5f;
    // While carrying: whether the block can be put down in front. The button looks pressable
    // (steady orange) when it can and dimmed when it cannot; a press refused shakes it with a
    // soft sound.
    bool canDrop = false;
    engine::Ref<engine::AudioSource> refuseSound;
    // Length of the shake in seconds and its widest sideways offset, in the units of
    // anchoredPosition.
    float shakeDuration = 0.35f, shakeWidth = 18;

    void Start() override;
    void Update() override;
    void SetPickUp();
    void SetDrop(bool canPut = true);
    void SetNoBlock();
    void Refuse();
    bool shaking() const { return shakeTimer_ > 0; }
    bool dropping() const { return dropping_; }

    static void reflect(engine::Reflector<BlockButt>& r) {
        r.field("buttImg", &BlockButt::buttImg)
            .field("buttImgBg", &BlockButt::buttImgBg)
            .field("timer_duration", &BlockButt::timer_duration)
            .field("refuseSound", &BlockButt::refuseSound)
            .field("shakeDuration", &BlockButt::shakeDuration)
            .field("shakeWidth", &BlockButt::shakeWidth);
    }

private:
    void SetColor(engine::Rgba c) {
        if (auto* i = buttImgBg.get()) i->color = c;
    }
    // Changes only the alpha, so the icon keeps its own tint.
    void SetIconAlpha(float a) {
        if (auto* i = buttImg.get()) i->color.a = a;
    }
    void Shake(float dt);
    bool dropping_ = false;
    // Time left in the shake; above 0 means one is running.
    float shakeTimer_ = 0;
    // Holds the button's home x only while shakeTimer_ is above 0; Refuse fills it.
    float restX_ = 0;
};

// Shows the arrow overlay while the arrows setting is on and lights the quadrant under a held
// mouse button.
class ArrowQuadrantsController : public engine::Component, public FollowsArrowsSetting {
public:
    engine::Ref<engine::Image> allArrowsImage;
    // Indexed by the number ClickedWhere returns, so the order of the images must match
    // QuadrantAt.
    std::array<engine::Ref<engine::Image>, 4> arrowQuadrants{};
    // Derived from the screen size in the constructor: a height of 720 gives padding 60 and
    // middle_y 360.
    int32_t padding, middle_x, middle_y;

    ArrowQuadrantsController();
    void SetUseArrows(bool set) override;
    bool ClickedNow() const;
    int ClickedWhere(engine::Vec3 clickPos) const;
    void HighlightQuadrant(int clickedWhere);
    void ClearHighlights();

    void Awake() override;
    void Update() override;

    static void reflect(engine::Reflector<ArrowQuadrantsController>& r) {
        r.field("allArrowsImage", &ArrowQuadrantsController::allArrowsImage)
            .field("arrowQuadrants", &ArrowQuadrantsController::arrowQuadrants)
            .method("SetUseArrows", &ArrowQuadrantsController::SetUseArrows);
    }
};
