// Turns SDL events into the engine's input state. No window is needed, so it can be
// tested with made-up events.
//
// Positions are pixels from the bottom-left of the drawable area: window coordinates are
// scaled by drawable size / window size (high-DPI screens) and flipped. A finger is the
// primary pointer too (button 0 held while the first finger is down) besides being a touch.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <map>

#include "platform/component.h"

namespace engine {

struct InputState;

KeyCode KeyFromSdl(SDL_Keycode k);  // KeyCode::None for keys the game does not use
PadButton PadFromSdl(int button);   // PadButton::Count for buttons the game does not use

// Game controllers are opened as they are plugged in (SDL_CONTROLLERDEVICEADDED, which SDL
// also sends for those present at start); all of them act as one.
class SdlInput {
public:
    SdlInput() = default;
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;
    // Window size in window coordinates and the drawable's size in pixels.
    void SetWindowSize(int windowW, int windowH, int pixelW, int pixelH);
    // Applies one event. Returns false when the event must wait for the next frame: a
    // release of a press made this frame, so that a click quicker than a frame still
    // shows the button held for one frame. The caller keeps it (and the events after it)
    // and applies them again after the next Step.
    bool Apply(const SDL_Event& ev, InputState& in);
    // Lets go of every key, button and finger (the window lost the focus).
    void ReleaseAll(InputState& in);

private:
    void SetPad(PadButton b, InputState& in);
    bool ApplyStick(int axis, int value, InputState& in);
    void ReleasePads(InputState& in);
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    std::array<bool, static_cast<size_t>(PadButton::Count)> padButtons_{}, stick_{};
    Vec2 FromWindow(float x, float y) const;
    Vec2 FromNormalized(float x, float y) const;
    int windowW_ = 1, windowH_ = 1, pixelW_ = 1, pixelH_ = 1;
    bool fingerPrimary_ = false;  // the primary pointer follows a finger
    SDL_FingerID primary_ = 0;
};

}  // namespace engine
