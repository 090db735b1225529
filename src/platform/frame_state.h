// The input and the clock of an engine's current frame, for code that reads or sets them
// (the script player, the window, tests) without the whole Engine class.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/facades.h"

namespace engine {

// The input of the current frame. A backend (the window, or the script runner) writes the
// raw state before each frame; the engine derives the pressed/released edges.
struct InputState {
    std::array<bool, static_cast<size_t>(KeyCode::Count)> held{}, down{}, up{};
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    Vec2 mousePosition;  // pixels from the bottom-left
    std::vector<Touch> touches;
    std::array<bool, static_cast<size_t>(PadButton::Count)> padHeld{}, padDown{}, padUp{};
    void SetKey(KeyCode k, bool isDown);
    void SetPadButton(PadButton b, bool isDown);
    void SetMouseButton(int b, bool isDown);
    void EndFrame();  // clears the edges
};

struct TimeState {
    double time = 0;  // seconds since start, advanced once per frame
    float deltaTime = 1.0f / 60.0f;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    long long frameCount = 0;
    double realtimeSinceStartup = 0;
};

}  // namespace engine
