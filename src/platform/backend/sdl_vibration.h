// Vibration in the window build: the rumble motors of attached game controllers. A desktop
// without a controller simply does not buzz.
#pragma once

#include <memory>

#include "platform/vibration.h"

namespace engine {

class SdlVibration : public VibrationService {
public:
    ~SdlVibration() override;
    // Null when SDL has no game controller support on this machine.
    static std::unique_ptr<SdlVibration> Open();
    void Vibrate() override;

private:
    SdlVibration() = default;
    unsigned lastBuzzMs_ = 0;
};

}  // namespace engine
