// Made-up SDL events through the input mapping, as the window loop feeds them.
#include "platform/backend/sdl_input.h"

#include <gtest/gtest.h>

#include "platform/frame_state.h"

namespace engine {
namespace {

// Builds SDL events by hand, applies them to an SdlInput and reads the InputState it writes. Held
// flags last until a release, while down and up edges last until EndFrame. Apply returns false for
// a release that comes in the frame of its press: the state is unchanged, and the caller must
// apply the same event again after EndFrame. The mapper remembers fingers and stick directions
// between events, so one mapper and one state stay together through a sequence, and the table
// tests take a fresh pair for each row.
SDL_Event MouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
// An ordinary mouse has id 0 here. SDL_TOUCH_MOUSEID as the id marks a motion that SDL made from a
// finger.
SDL_Event MouseMove(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}
SDL_Event Key(bool down, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    return e;
}
// SDL gives finger positions as fractions of the window from its top left, not in window units
// like the mouse, so 0.25 across a window 540 wide is 135.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event PadButtonEvent(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}
// The value is a signed 16-bit number with 0 at rest; left and up are negative.
SDL_Event Stick(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

class SdlInputTest : public ::testing::Test {
protected:
    // Window and pixel sizes are equal, so the scale is 1 and the numbers in these tests convert
    // directly. The mapper needs the size before it can place a pointer or a finger.
    void SetUp() override { map.SetWindowSize(540, 960, 540, 960); }
    // What the engine does at the end of a frame.
    void EndFrame() { in.EndFrame(); }
    bool Held(KeyCode k) const { return in.held[static_cast<size_t>(k)]; }
    bool Down(KeyCode k) const { return in.down[static_cast<size_t>(k)]; }
    bool Up(KeyCode k) const { return in.up[static_cast<size_t>(k)]; }

    SdlInput map;
    InputState in;
};

TEST_F(SdlInputTest, PointerPositionsAreFlippedToTheBottomLeftAndScaledToPixels) {
    struct Case {
        int windowW, windowH, pixelW, pixelH;
        int x, y;
        Vec2 want;
    };
    // For (100, 900) at two pixels per unit, x is 100 * 2 = 200 and y is (960 - 900) * 2 = 120.
    // The corners show that the flip uses the full height: the top left gives y 960 and the bottom
    // right gives y 0.
    for (Case c : {Case{540, 960, 540, 960, 0, 0, {0, 960}}, Case{540, 960, 540, 960, 100, 900, {100, 60}},
                   // A high-DPI screen draws two pixels per window unit.
                   Case{540, 960, 1080, 1920, 100, 900, {200, 120}}, Case{540, 960, 1080, 1920, 540, 960, {1080, 0}}}) {
        SCOPED_TRACE(std::to_string(c.pixelW) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        SdlInput m;
        InputState s;
        m.SetWindowSize(c.windowW, c.windowH, c.pixelW, c.pixelH);
        m.Apply(MouseMove(c.x, c.y), s);
        EXPECT_FLOAT_EQ(s.mousePosition.x, c.want.x);
        EXPECT_FLOAT_EQ(s.mousePosition.y, c.want.y);
        // Moves the pointer away first, or the press below would pass on the position left by the
        // earlier motion.
        m.Apply(MouseMove(0, 0), s);
        m.Apply(MouseButton(true, c.x, c.y), s);  // a press carries its own position
        EXPECT_FLOAT_EQ(s.mousePosition.x, c.want.x);
        EXPECT_FLOAT_EQ(s.mousePosition.y, c.want.y);
    }
}

TEST_F(SdlInputTest, MouseButtonsMapLeftRightMiddleWithEdges) {
    // SDL numbers the middle button 2 and the right one 3, while the state keeps right at index 1
    // and middle at 2, so the index is not simply the SDL number less one.
    EXPECT_TRUE(map.Apply(MouseButton(true, 10, 10, SDL_BUTTON_RIGHT), in));
    EXPECT_TRUE(in.mouseHeld[1] && in.mouseDown[1]);
    EXPECT_FALSE(in.mouseHeld[0]);
    EndFrame();
    EXPECT_TRUE(in.mouseHeld[1]);
    EXPECT_FALSE(in.mouseDown[1]);
    // The press was in an earlier frame, so this release is applied at once and leaves its up
    // edge.
    map.Apply(MouseButton(false, 10, 10, SDL_BUTTON_RIGHT), in);
    EXPECT_FALSE(in.mouseHeld[1]);
    EXPECT_TRUE(in.mouseUp[1]);
    map.Apply(MouseButton(true, 10, 10, SDL_BUTTON_LEFT), in);
    map.Apply(MouseButton(true, 10, 10, SDL_BUTTON_MIDDLE), in);
    EXPECT_TRUE(in.mouseHeld[0] && in.mouseHeld[2]);
    map.Apply(MouseButton(true, 10, 10, SDL_BUTTON_X1), in);  // ignored, and no crash
}

TEST_F(SdlInputTest, AReleaseInTheFrameOfItsPressWaitsForTheNextFrame) {
    // A click quicker than a frame: the user interface must still see the button held.
    EXPECT_TRUE(map.Apply(MouseButton(true, 20, 30), in));
    EXPECT_FALSE(map.Apply(MouseButton(false, 20, 30), in));
    EXPECT_TRUE(in.mouseHeld[0]);
    EndFrame();
    // The same release handed in again, as the caller must do after a false; now it is taken and
    // gives the up edge.
    EXPECT_TRUE(map.Apply(MouseButton(false, 20, 30), in));
    EXPECT_FALSE(in.mouseHeld[0]);
    EXPECT_TRUE(in.mouseUp[0]);
    // The same for keys.
    EndFrame();
    EXPECT_TRUE(map.Apply(Key(true, SDLK_SPACE), in));
    EXPECT_FALSE(map.Apply(Key(false, SDLK_SPACE), in));
    EXPECT_TRUE(Held(KeyCode::Space));
    EndFrame();
    EXPECT_TRUE(map.Apply(Key(false, SDLK_SPACE), in));
    EXPECT_TRUE(Up(KeyCode::Space));
}

TEST_F(SdlInputTest, KeysMapToTheGameKeysWithEdges) {
    struct Case {
        SDL_Keycode sdl;
        KeyCode key;
    };
    for (Case c :
         {Case{SDLK_w, KeyCode::W}, Case{SDLK_a, KeyCode::A}, Case{SDLK_s, KeyCode::S}, Case{SDLK_d, KeyCode::D},
          Case{SDLK_r, KeyCode::R}, Case{SDLK_SPACE, KeyCode::Space}, Case{SDLK_RETURN, KeyCode::Return},
          Case{SDLK_KP_ENTER, KeyCode::Return}, Case{SDLK_UP, KeyCode::UpArrow}, Case{SDLK_DOWN, KeyCode::DownArrow},
          Case{SDLK_LEFT, KeyCode::LeftArrow}, Case{SDLK_RIGHT, KeyCode::RightArrow},
          Case{SDLK_ESCAPE, KeyCode::Escape}, Case{SDLK_F11, KeyCode::F11}, Case{SDLK_z, KeyCode::Z},
          Case{SDLK_h, KeyCode::H}, Case{SDLK_BACKSPACE, KeyCode::Backspace}}) {
        SCOPED_TRACE(KeyName(c.key));
        InputState s;
        SdlInput m;
        m.Apply(Key(true, c.sdl), s);
        EXPECT_TRUE(s.held[static_cast<size_t>(c.key)]);
        EXPECT_TRUE(s.down[static_cast<size_t>(c.key)]);
        // Clears the down edge, so that the repeat below is seen not to set it again, and puts the
        // release in a later frame than the press, where it is not held back.
        s.EndFrame();
        m.Apply(Key(true, c.sdl, /*repeat=*/true), s);  // auto-repeat is not a new press
        EXPECT_FALSE(s.down[static_cast<size_t>(c.key)]);
        m.Apply(Key(false, c.sdl), s);
        EXPECT_FALSE(s.held[static_cast<size_t>(c.key)]);
        EXPECT_TRUE(s.up[static_cast<size_t>(c.key)]);
    }
    // A key the game does not use maps to None, and pressing it must not mark any entry as held.
    EXPECT_EQ(KeyFromSdl(SDLK_q), KeyCode::None);
    map.Apply(Key(true, SDLK_q), in);
    for (bool h : in.held) EXPECT_FALSE(h);
}

TEST_F(SdlInputTest, AFingerIsATouchAndThePrimaryPointer) {
    map.Apply(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f), in);
    ASSERT_EQ(in.touches.size(), 1u);
    EXPECT_EQ(in.touches[0].fingerId, 7);
    EXPECT_EQ(in.touches[0].phase, Touch::Began);
    EXPECT_FLOAT_EQ(in.touches[0].position.x, 135);
    EXPECT_FLOAT_EQ(in.touches[0].position.y, 720);  // a quarter down is three quarters up
    EXPECT_TRUE(in.mouseHeld[0] && in.mouseDown[0]);
    EXPECT_FLOAT_EQ(in.mousePosition.y, 720);
    // The mouse events SDL makes from the same finger change nothing.
    map.Apply(MouseMove(500, 10, SDL_TOUCH_MOUSEID), in);
    EXPECT_FLOAT_EQ(in.mousePosition.x, 135);
    EndFrame();
    // The end of a frame turns Began into Stationary, so a resting finger stays in the list
    // without any new event.
    EXPECT_EQ(in.touches[0].phase, Touch::Stationary);

    // A second finger is a touch but does not take the pointer.
    map.Apply(Finger(SDL_FINGERDOWN, 9, 0.75f, 0.5f), in);
    // Finger 7 at half of 540 gives 270, while finger 9 at three quarters would give 405, so the
    // pointer position below tells which finger steers it.
    map.Apply(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f), in);
    ASSERT_EQ(in.touches.size(), 2u);
    EXPECT_EQ(in.touches[0].phase, Touch::Moved);
    EXPECT_EQ(in.touches[1].phase, Touch::Began);
    EXPECT_FLOAT_EQ(in.mousePosition.x, 270);
    EndFrame();
    // Finger 9 never held the pointer, so lifting it leaves the button down. The button goes up
    // with finger 7, the first one.
    map.Apply(Finger(SDL_FINGERUP, 9, 0.75f, 0.5f), in);
    EXPECT_TRUE(in.mouseHeld[0]);
    map.Apply(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f), in);
    EXPECT_FALSE(in.mouseHeld[0]);
    EXPECT_TRUE(in.mouseUp[0]);
    // An ended touch stays in the list for the rest of its frame so that the game can see the
    // phase; EndFrame then removes it.
    EXPECT_EQ(in.touches[0].phase, Touch::Ended);
    EndFrame();
    EXPECT_TRUE(in.touches.empty());
}

TEST_F(SdlInputTest, AFingerLiftedInTheFrameItWentDownWaits) {
    EXPECT_TRUE(map.Apply(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), in));
    // The whole event is refused: neither the touch nor the mouse button that follows it changes
    // until it is applied again.
    EXPECT_FALSE(map.Apply(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f), in));
    EXPECT_EQ(in.touches.at(0).phase, Touch::Began);
    EXPECT_TRUE(in.mouseHeld[0]);
    EndFrame();
    EXPECT_TRUE(map.Apply(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f), in));
    EXPECT_EQ(in.touches.at(0).phase, Touch::Ended);
    EXPECT_FALSE(in.mouseHeld[0]);
}

TEST_F(SdlInputTest, LosingTheFocusLetsGoOfEverything) {
    map.Apply(Key(true, SDLK_d), in);
    map.Apply(MouseButton(true, 5, 5), in);
    map.Apply(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f), in);
    // Ends the frame of the presses, so what follows is tested on input that has been held for a
    // while.
    EndFrame();
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    map.Apply(ev, in);
    EXPECT_FALSE(Held(KeyCode::D));
    // The release shows up as an edge as well, so code that waits for the key to go up still hears
    // of it.
    EXPECT_TRUE(Up(KeyCode::D));
    EXPECT_FALSE(in.mouseHeld[0]);
    EndFrame();
    EXPECT_TRUE(in.touches.empty());
    // A new finger takes the pointer again.
    map.Apply(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f), in);
    // This works only if the mapper has also forgotten finger 3. Were it still the pointer, finger
    // 4 would count as a second finger and leave the button alone.
    EXPECT_TRUE(in.mouseHeld[0]);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

bool PadHeld(const InputState& s, PadButton b) { return s.padHeld[static_cast<size_t>(b)]; }
bool PadPressed(const InputState& s, PadButton b) { return s.padDown[static_cast<size_t>(b)]; }

TEST(SdlControllerInput, ButtonsMapWithEdgesAndAQuickPressLastsAFrame) {
    struct Case {
        Uint8 sdl;
        PadButton button;
    };
    for (Case c :
         {Case{SDL_CONTROLLER_BUTTON_A, PadButton::A}, Case{SDL_CONTROLLER_BUTTON_B, PadButton::B},
          Case{SDL_CONTROLLER_BUTTON_X, PadButton::X}, Case{SDL_CONTROLLER_BUTTON_Y, PadButton::Y},
          Case{SDL_CONTROLLER_BUTTON_START, PadButton::Start}, Case{SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
          Case{SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpUp},
          Case{SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpDown},
          Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpLeft},
          Case{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpRight}}) {
        SCOPED_TRACE(PadButtonName(c.button));
        InputState s;
        SdlInput m;
        EXPECT_TRUE(m.Apply(PadButtonEvent(true, c.sdl), s));
        EXPECT_TRUE(PadHeld(s, c.button));
        EXPECT_TRUE(PadPressed(s, c.button));
        // Let go within the frame of the press: that waits for the next frame.
        EXPECT_FALSE(m.Apply(PadButtonEvent(false, c.sdl), s));
        // Moves on to the next frame, where the release refused above is accepted.
        s.EndFrame();
        EXPECT_TRUE(m.Apply(PadButtonEvent(false, c.sdl), s));
        EXPECT_FALSE(PadHeld(s, c.button));
        EXPECT_TRUE(s.padUp[static_cast<size_t>(c.button)]);
    }
    // Count stands for "no such button" here, as None does for keys, so it must not be used as an
    // index without a check.
    EXPECT_EQ(PadFromSdl(SDL_CONTROLLER_BUTTON_GUIDE), PadButton::Count);
}

TEST(SdlControllerInput, TheLeftStickHoldsTheDpadPastHalfWayAndLetsGoBelowAThird) {
    InputState s;
    SdlInput m;
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTX, 12000), s);  // about 0.37: not yet
    EXPECT_FALSE(PadHeld(s, PadButton::DpRight));
    // 20000 of 32767 is about 0.61, past the half, so the direction goes down with a press edge
    // like a real button.
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTX, 20000), s);
    EXPECT_TRUE(PadHeld(s, PadButton::DpRight));
    EXPECT_TRUE(PadPressed(s, PadButton::DpRight));
    s.EndFrame();
    // The same value gives a different answer on the way back, because the result depends on
    // whether the direction is already held. With a single limit, a stick trembling around it
    // would press again and again.
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTX, 12000), s);  // back to 0.37: still held
    EXPECT_TRUE(PadHeld(s, PadButton::DpRight));
    EXPECT_FALSE(PadPressed(s, PadButton::DpRight)) << "no second press while held";
    // About 0.15, below a third, so the direction is let go.
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTX, 5000), s);
    EXPECT_FALSE(PadHeld(s, PadButton::DpRight));
    // Up on the stick is negative y; the other axes change nothing.
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTY, -30000), s);
    EXPECT_TRUE(PadHeld(s, PadButton::DpUp));
    EXPECT_FALSE(PadHeld(s, PadButton::DpDown));
    m.Apply(Stick(SDL_CONTROLLER_AXIS_RIGHTX, 30000), s);
    EXPECT_FALSE(PadHeld(s, PadButton::DpRight));
    // The stick and the d-pad hold the same direction together: both must let go.
    s.EndFrame();
    m.Apply(PadButtonEvent(true, SDL_CONTROLLER_BUTTON_DPAD_UP), s);
    // Puts the d-pad press in an earlier frame; otherwise its release below would be held back and
    // the direction would stay down.
    s.EndFrame();
    // The stick is back at rest, but the d-pad still holds the direction, so the mapper has to
    // keep track of the two sources separately.
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTY, 0), s);
    EXPECT_TRUE(PadHeld(s, PadButton::DpUp));
    m.Apply(PadButtonEvent(false, SDL_CONTROLLER_BUTTON_DPAD_UP), s);
    EXPECT_FALSE(PadHeld(s, PadButton::DpUp));
}

TEST(SdlControllerInput, LosingTheFocusLetsGoOfTheController) {
    InputState s;
    SdlInput m;
    m.Apply(PadButtonEvent(true, SDL_CONTROLLER_BUTTON_A), s);
    m.Apply(Stick(SDL_CONTROLLER_AXIS_LEFTX, -30000), s);
    // Called in the same frame as the presses: unlike a release event, it does not wait for the
    // next frame. It covers both the button and the direction held by the stick.
    m.ReleaseAll(s);
    EXPECT_FALSE(PadHeld(s, PadButton::A));
    EXPECT_FALSE(PadHeld(s, PadButton::DpLeft));
}

}  // namespace
}  // namespace engine
