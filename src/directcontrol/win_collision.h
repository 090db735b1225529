// Reaching the goal in the direct-control mode, and a contact logger.
#pragma once

#include "platform/audio.h"
#include "platform/component.h"

// Handles a goal touch once per component: nextLevel and winSound come from scene data, while
// sceneIndex and levelPassed are filled at the moment of winning.
class WinCollision : public engine::Component {
public:
    std::string nextLevel;
    engine::Ref<engine::AudioSource> winSound;
    int32_t sceneIndex = 0;
    int32_t levelPassed = 0;

    void OnControllerColliderHit(engine::Component* hit) override;

    static void reflect(engine::Reflector<WinCollision>& r) {
        r.field("nextLevel", &WinCollision::nextLevel).field("winSound", &WinCollision::winSound);
    }

private:
    // Nothing sets this back to false, so one component can win only once.
    bool won_ = false;
};

class TouchedFinish : public engine::Component {
public:
    void OnCollisionEnter(engine::Component* other) override;
    static void reflect(engine::Reflector<TouchedFinish>&) {}
};
