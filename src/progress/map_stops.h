// The stops of the map level select, marked for the player: each open level shows its number,
// a level already won its number on a gold dot with a star, a level not yet open a lock. The
// marks are user-interface pictures kept over the map's stops as the camera moves.
#pragma once

#include <vector>

#include "platform/render_model.h"
#include "platform/ui.h"

class MapStops : public engine::Component {
public:
    engine::Ref<engine::RectTransform> container;  // an element of the canvas, filling it
    const engine::Sprite* openSprite = nullptr;
    const engine::Sprite* doneSprite = nullptr;
    const engine::Sprite* lockedSprite = nullptr;
    float dotSize = 66;  // canvas units
    int fontSize = 30;
    engine::Rgba numberColor{0.36f, 0.24f, 0.36f, 1};

    enum class Look { Open, Done, Locked };
    // How level n (1..26) looks with `levelPassed` the highest level won.
    static Look LookOf(int level, int levelPassed, int bestScore);

    void Start() override;
    void LateUpdate() override;

    static void reflect(engine::Reflector<MapStops>& r) {
        r.field("container", &MapStops::container)
            .field("openSprite", &MapStops::openSprite)
            .field("doneSprite", &MapStops::doneSprite)
            .field("lockedSprite", &MapStops::lockedSprite)
            .field("dotSize", &MapStops::dotSize)
            .field("fontSize", &MapStops::fontSize)
            .field("numberColor", &MapStops::numberColor);
    }

private:
    std::vector<engine::Ref<engine::RectTransform>> stops_;
};
