#include "platform/backend/sdl_vibration.h"

#include <SDL.h>

namespace engine {

std::unique_ptr<SdlVibration> SdlVibration::Open() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    return std::unique_ptr<SdlVibration>(new SdlVibration());
}

SdlVibration::~SdlVibration() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

void SdlVibration::Vibrate() {
    VibrationService::Vibrate();
    // Asked for every frame of a shake: one buzz of 120 ms covers several frames.
    unsigned now = SDL_GetTicks();
    if (lastBuzzMs_ != 0 && now - lastBuzzMs_ < 100) return;
    lastBuzzMs_ = now;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* gc = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!gc) gc = SDL_GameControllerOpen(i);  // kept open for later buzzes; SDL closes it at quit
        if (gc) SDL_GameControllerRumble(gc, 0x5000, 0x9000, 120);
    }
}

}  // namespace engine
