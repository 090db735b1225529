// Glides an object in a straight line to a fixed world point at a constant speed.
#pragma once

#include "platform/component.h"

class MoveToTarget : public engine::Component {
public:
    engine::Ref<engine::Transform> movingObject;
    engine::Vec3 target{0, 0, 0};
    float moveSpeed = 0;
    bool go = false;
    bool destroyOnArrival = false;

    void Awake() override {
        if (!movingObject) movingObject = transform();
    }
    void Update() override;

    static void reflect(engine::Reflector<MoveToTarget>& r) {
        r.field("movingObject", &MoveToTarget::movingObject)
            .field("target", &MoveToTarget::target)
            .field("moveSpeed", &MoveToTarget::moveSpeed)
            .field("go", &MoveToTarget::go)
            .field("destroyOnArrival", &MoveToTarget::destroyOnArrival);
    }
};
