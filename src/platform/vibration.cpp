/*
 * Both calls look the service up anew through the running engine, so without an engine they also
 * do nothing or return 0.
 */
#include "platform/vibration.h"

#include "platform/engine.h"

namespace engine {

void Handheld::Vibrate() {
    Engine* e = Engine::current();
    if (VibrationService* v = e ? e->service<VibrationService>() : nullptr) v->Vibrate();
}

int64_t Handheld::Requests() {
    Engine* e = Engine::current();
    VibrationService* v = e ? e->service<VibrationService>() : nullptr;
    return v ? v->requests : 0;
}

}  // namespace engine
