/*
 * Translates SDL events into changes of an InputState, one Apply call per event. Keys, mouse,
 * fingers and game controllers each have their branch; the first finger also drives the mouse
 * position and button 0, and the left stick doubles as the D-pad. Buttons and stick are remembered
 * apart and merged in SetPad, so letting go of one does not cancel the other. A release arriving
 * in the same frame as its press is refused with false and must be offered again, in order, on a
 * later frame. SetWindowSize has to be kept current, because pointer positions are scaled by it.
 */
#include "platform/backend/sdl_input.h"

#include "platform/engine.h"

#include <algorithm>

namespace engine {

// Works on key symbols, not physical positions, so W is wherever the keyboard layout puts it. Both
// Enter keys give Return.
KeyCode KeyFromSdl(SDL_Keycode k) {
    switch (k) {
        case SDLK_w: return KeyCode::W;
        case SDLK_a: return KeyCode::A;
        case SDLK_s: return KeyCode::S;
        case SDLK_d: return KeyCode::D;
        case SDLK_r: return KeyCode::R;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_F11: return KeyCode::F11;
        case SDLK_z: return KeyCode::Z;
        case SDLK_h: return KeyCode::H;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        default: return KeyCode::None;
    }
}

// Count doubles as "no button". It equals the size of padButtons_ and stick_, so callers must test
// for it before indexing.
PadButton PadFromSdl(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
        case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpRight;
        default: return PadButton::Count;
    }
}

SdlInput::~SdlInput() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

// A direction is held while either the button or the stick holds it: with D-pad left down,
// centring the stick changes nothing. Only a change against in is passed on.
void SdlInput::SetPad(PadButton b, InputState& in) {
    size_t i = static_cast<size_t>(b);
    bool held = padButtons_[i] || stick_[i];
    if (held != in.padHeld[i]) in.SetPadButton(b, held);
}

bool SdlInput::ApplyStick(int axis, int value, InputState& in) {
    // A deflection past half way holds that direction; it lets go below a third, so a stick
    // resting near the threshold does not chatter.
    PadButton neg, pos;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        neg = PadButton::DpLeft, pos = PadButton::DpRight;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        neg = PadButton::DpUp, pos = PadButton::DpDown;
    else
        return true;
    float v = static_cast<float>(value) / 32767.0f;
    size_t n = static_cast<size_t>(neg), p = static_cast<size_t>(pos);
    // The threshold depends on whether the direction is already held. Pushing right, 17000 (0.52)
    // presses it, 12000 (0.37) keeps it, and 10000 (0.31) lets it go.
    bool wantNeg = stick_[n] ? v < -0.33f : v < -0.5f;
    bool wantPos = stick_[p] ? v > 0.33f : v > 0.5f;
    // A direction pressed this frame is let go on the next one at the earliest.
    if ((!wantNeg && stick_[n] && in.padDown[n]) || (!wantPos && stick_[p] && in.padDown[p])) return false;
    // Stored only after the waiting test above, so a refused event meets the same state when it is
    // applied again.
    stick_[n] = wantNeg;
    stick_[p] = wantPos;
    SetPad(neg, in);
    SetPad(pos, in);
    return true;
}

// Sizes are kept at 1 or more, because FromWindow divides by the window size.
void SdlInput::SetWindowSize(int windowW, int windowH, int pixelW, int pixelH) {
    windowW_ = std::max(1, windowW);
    windowH_ = std::max(1, windowH);
    pixelW_ = std::max(1, pixelW);
    pixelH_ = std::max(1, pixelH);
}

// With an 800x600 window over 1600x1200 pixels, (100, 50) becomes (200, 1200 - 100) = (200, 1100).
Vec2 SdlInput::FromWindow(float x, float y) const {
    float sx = static_cast<float>(pixelW_) / windowW_, sy = static_cast<float>(pixelH_) / windowH_;
    return {x * sx, pixelH_ - y * sy};
}

// Finger positions run from 0 to 1 over the window, from the top: (0.25, 0.25) on 1600x1200 pixels
// is (400, 900).
Vec2 SdlInput::FromNormalized(float x, float y) const { return {x * pixelW_, (1 - y) * pixelH_}; }

// The paths that return false do so before changing anything, which is what allows the event to be
// applied again. Events of no interest return true, so they do not hold up the queue.
bool SdlInput::Apply(const SDL_Event& ev, InputState& in) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat tells nothing new about a key that is already held.
            if (ev.key.repeat) return true;
            KeyCode k = KeyFromSdl(ev.key.keysym.sym);
            if (k == KeyCode::None) return true;
            size_t i = static_cast<size_t>(k);
            bool isDown = ev.type == SDL_KEYDOWN;
            // down marks a press made this frame. If press and release both arrive in frame 10,
            // the release waits and takes effect in frame 11 at the earliest.
            if (!isDown && in.down[i]) return false;
            in.SetKey(k, isDown);
            return true;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return true;  // fingers come as their own events
            // While a finger is the primary pointer, the mouse must not pull the position away
            // from it.
            if (!fingerPrimary_)
                in.mousePosition = FromWindow(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return true;
            int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
                    : ev.button.button == SDL_BUTTON_RIGHT  ? 1
                    : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                            : -1;
            if (b < 0) return true;
            bool isDown = ev.type == SDL_MOUSEBUTTONDOWN;
            if (!isDown && in.mouseDown[b]) return false;
            // Neither a press nor a release of the left mouse button may disturb the button 0 that
            // the finger holds.
            if (b == 0 && fingerPrimary_) return true;  // a finger holds the pointer
            in.mousePosition = FromWindow(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            in.SetMouseButton(b, isDown);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int id = static_cast<int>(ev.tfinger.fingerId);
            Vec2 p = FromNormalized(ev.tfinger.x, ev.tfinger.y);
            auto it =
                std::find_if(in.touches.begin(), in.touches.end(), [&](const Touch& t) { return t.fingerId == id; });
            if (ev.type == SDL_FINGERDOWN) {
                if (it == in.touches.end() || it->phase == Touch::Ended || it->phase == Touch::Canceled) {
                    // The same id is down again while its lift is still listed, so the new touch
                    // waits and the end stays visible.
                    if (it != in.touches.end() && it->phase == Touch::Ended) return false;  // lifted this frame
                    in.touches.push_back({id, p, Touch::Began});
                } else {
                    it->position = p;
                }
                // A finger becomes the pointer only if no other finger is and the left button is
                // not already held. Later fingers are plain touches.
                if (!fingerPrimary_ && !in.mouseHeld[0]) {
                    fingerPrimary_ = true;
                    primary_ = ev.tfinger.fingerId;
                    in.mousePosition = p;
                    in.SetMouseButton(0, true);
                }
                return true;
            }
            if (it == in.touches.end()) return true;  // a finger we never saw go down
            // As with keys, a tap shorter than a frame must still show its beginning.
            if (ev.type == SDL_FINGERUP && it->phase == Touch::Began) return false;
            it->position = p;
            // A finger that moves in its first frame stays Began, with the new position, so its
            // start is not lost.
            if (ev.type == SDL_FINGERUP)
                it->phase = Touch::Ended;
            else if (it->phase != Touch::Began)
                it->phase = Touch::Moved;
            if (fingerPrimary_ && ev.tfinger.fingerId == primary_) {
                in.mousePosition = p;
                // When the primary finger lifts, others still down do not take over; the pointer
                // is free for the next finger to go down.
                if (ev.type == SDL_FINGERUP) {
                    in.SetMouseButton(0, false);
                    fingerPrimary_ = false;
                }
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (!pads_.count(ev.cdevice.which))
                if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which))
                    pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            return true;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(ev.cdevice.which);
            if (it != pads_.end()) {
                SDL_GameControllerClose(it->second);
                pads_.erase(it);
            }
            // With the last controller gone, nothing is left to report the release of what it
            // held.
            if (pads_.empty()) ReleasePads(in);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadButton b = PadFromSdl(ev.cbutton.button);
            if (b == PadButton::Count) return true;
            size_t i = static_cast<size_t>(b);
            bool isDown = ev.type == SDL_CONTROLLERBUTTONDOWN;
            // The release need not wait if the stick holds the same direction, since SetPad then
            // keeps it held anyway.
            if (!isDown && in.padDown[i] && !stick_[i]) return false;
            padButtons_[i] = isDown;
            SetPad(b, in);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: return ApplyStick(ev.caxis.axis, ev.caxis.value, in);
        case SDL_WINDOWEVENT:
            // Releases made while another window has the focus may not arrive here, so keys would
            // stay stuck down.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(in);
            return true;
        default: return true;
    }
}

// Takes effect at once, even for presses made this frame. Touches become Canceled, not Ended, so a
// lost focus can be told from a lifted finger.
void SdlInput::ReleaseAll(InputState& in) {
    for (size_t i = 1; i < in.held.size(); ++i)
        if (in.held[i]) in.SetKey(static_cast<KeyCode>(i), false);
    for (int b = 0; b < 3; ++b)
        if (in.mouseHeld[b]) in.SetMouseButton(b, false);
    for (auto& t : in.touches) t.phase = Touch::Canceled;
    fingerPrimary_ = false;
    ReleasePads(in);
}

// Both arrays are cleared before SetPad runs, because it keeps a button held while either one says
// so.
void SdlInput::ReleasePads(InputState& in) {
    padButtons_.fill(false);
    stick_.fill(false);
    for (size_t i = 0; i < padButtons_.size(); ++i) SetPad(static_cast<PadButton>(i), in);
}

}  // namespace engine
