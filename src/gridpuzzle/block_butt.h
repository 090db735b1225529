// The pick-up and drop button, and the overlay of the four quadrant arrows.
#pragma once

#include <array>

#include "platform/ui.h"
#include "progress/player_settings.h"

class BlockButt : public engine::Component {
public:
    engine::Ref<engine::Image> buttImg, buttImgBg;
    engine::Rgba orange{1, 0.8666f, 0.4f, 1};
    engine::Rgba lightOrange{1, 0.8666f, 0.4f, 0.5f};
    engine::Rgba lightWhite{1, 1, 1, 0.6f};
    bool pickUp = false;
    float timer = 0;
    float timer_duration = 0.5f;

    void Start() override;
    void Update() override;
    void SetPickUp();
    void SetDrop();
    void SetNoBlock();

    static void reflect(engine::Reflector<BlockButt>& r) {
        r.field("buttImg", &BlockButt::buttImg)
            .field("buttImgBg", &BlockButt::buttImgBg)
            .field("timer_duration", &BlockButt::timer_duration);
    }

private:
    void SetColor(engine::Rgba c) {
        if (auto* i = buttImgBg.get()) i->color = c;
    }
};

class ArrowQuadrantsController : public engine::Component, public FollowsArrowsSetting {
public:
    engine::Ref<engine::Image> allArrowsImage;
    std::array<engine::Ref<engine::Image>, 4> arrowQuadrants{};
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
