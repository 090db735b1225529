// The opening of the volcano level: the volcano rumbles, erupts with a bang and shakes the
// picture (and the device) while the level's buttons and taps are held back; when its
// animation is over the level is handed to the player.
#pragma once

#include "platform/audio.h"
#include "platform/math.h"
#include "platform/object.h"

class VolcanoAnimationController : public engine::Component {
public:
    float delay = 0;
    engine::Ref<engine::AudioSource> volcanoExplosionSound;
    float speed = 0.5f;
    engine::Vec3 pos{};
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> canvas;
    engine::Ref<engine::GameObject> uibuttons;
    engine::Ref<engine::GameObject> panoverlay;
    bool soundPlayed = false;
    float timeSinceSceneStart = 0;
    float rs = 1;
    float s = 0.17f;

    void Start() override;
    void Update() override;
    // Whether the opening still holds the level back.
    bool Running() const { return running_; }

    static void reflect(engine::Reflector<VolcanoAnimationController>& r) {
        r.field("delay", &VolcanoAnimationController::delay)
            .field("volcanoExplosionSound", &VolcanoAnimationController::volcanoExplosionSound)
            .field("speed", &VolcanoAnimationController::speed)
            .field("player", &VolcanoAnimationController::player)
            .field("canvas", &VolcanoAnimationController::canvas)
            .field("uibuttons", &VolcanoAnimationController::uibuttons)
            .field("panoverlay", &VolcanoAnimationController::panoverlay)
            .field("s", &VolcanoAnimationController::s);
    }

private:
    void HoldDriver(bool hold);
    bool running_ = false;
};
