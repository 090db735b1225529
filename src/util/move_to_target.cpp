/*
 * Steps by speed times frame time and stops within 0.01 of the target; arrival can destroy this
 * component's object, which need not be the one moved.
 */
#include "util/move_to_target.h"

void MoveToTarget::Update() {
    if (!go) return;
    engine::Transform* t = movingObject.get();
    if (!t) return;
    t->SetPosition(engine::MoveTowards(t->position(), target, moveSpeed * engine::Time::deltaTime()));
    if (engine::Distance(t->position(), target) < 0.01f) {
        go = false;
        if (destroyOnArrival) engine::Objects::Destroy(gameObject());
    }
}
