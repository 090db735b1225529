// The device's vibration motor. A service with a backend where the device has one (a game
// controller's rumble in the window build); without it a vibration does nothing. Every
// request is counted, so a run without a device still shows what was asked for.
#pragma once

#include <cstdint>

namespace engine {

class VibrationService {
public:
    virtual ~VibrationService() = default;
    // One short buzz; called every frame while something shakes.
    virtual void Vibrate() { ++requests; }
    int64_t requests = 0;
};

struct Handheld {
    // Makes the device vibrate; a no-op where there is no vibration service.
    static void Vibrate();
    // How many vibrations were asked for so far (0 without a service).
    static int64_t Requests();
};

}  // namespace engine
