// The input script of `alpaca run`: one command a line, `#` starts a comment.
//
//   wait N              N frames, input unchanged
//   down X Y / move X Y the primary pointer at pixel (X, Y), origin bottom-left
//   up                  the pointer is released
//   tap X Y             down, then up
//   quad K              tap at the centre of screen quadrant K (0..3)
//   key NAME down|up|tap
//   pad BUTTON down|up|tap  a button of a game controller (a b x y start back dpup ...)
//   click PATH          tap the user-interface element PATH (rest of the line)
//   dump                print the state now
//
// Only the text is checked here; what a command does is up to the runner.
#pragma once

#include <string>
#include <vector>

namespace engine {

// A wait longer than this is a typo (the same bound as `--frames`).
constexpr int kMaxScriptWait = 100000000;

struct ScriptCommand {
    enum Kind { Wait, Down, Move, Up, Tap, Quad, Key, Click, Dump, Pad } kind = Wait;
    int frames = 0;      // wait
    float x = 0, y = 0;  // down, move, tap
    int quadrant = 0;    // quad
    std::string key;     // key: one of W A S D R Z H Space Return Backspace Escape Up Down Left Right;
                         // pad: one of a b x y start back dpup dpdown dpleft dpright
    enum KeyAction { KeyDown, KeyUp, KeyTap } keyAction = KeyDown;  // key and pad
    std::string path;  // click: object name or "/Canvas/..." path, may hold spaces
    int line = 0;      // 1-based line in the script, for messages
};

// Parses the whole text into out (replaced). On the first bad line returns
// false, leaves out empty and sets error to "<fileName>:<line>: <message>".
bool ParseRunScript(const std::string& text, const std::string& fileName, std::vector<ScriptCommand>& out,
                    std::string& error);

// Frames a command advances: wait N -> N; down, move, up, key and pad down/up -> 1;
// tap, quad, key tap, pad tap, click -> 2 (down, then up); dump -> 0.
int FramesOf(const ScriptCommand& cmd);

}  // namespace engine
