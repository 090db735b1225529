/*
 * Turns the text of an input script into a list of ScriptCommand values, one for each line that
 * holds more than blanks and a comment. ParseRunScript cuts the text into lines, drops comments
 * and passes the rest to ParseLine, which looks the first word up in kUsages, checks the argument
 * count and hands the arguments to the small parsers above it. A parser that fails returns false
 * with a message in why; ParseRunScript puts the file name and line number in front and stops
 * there. FramesOf works on finished commands and needs nothing from the parser.
 */
#include "platform/run_script.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/file_io.h"

namespace engine {
namespace {

// '\r' counts as a blank, so a script with CRLF line ends parses the same. '\n' is absent because
// ParseRunScript has already split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The returned views point into the text behind s and must not outlive it. Runs of blanks give no
// empty words: "  tap  5" becomes "tap" and "5".
std::vector<std::string_view> Split(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        // Trailing blanks leave start at the end of s; without this test they would add an empty
        // word and upset the argument count.
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain digits only: no sign, no fraction, no exponent.
bool ParseCount(std::string_view t, int& out, std::string& why) {
    // from_chars accepts a minus sign for an int, so signs have to be refused here. After this
    // loop the only failure left is a number that is too large.
    for (char c : t)
        if (!IsDigit(c)) {
            why = "'" + std::string(t) + "' is not a whole number of 0 or more";
            return false;
        }
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // Both tests are needed: 99999999999 does not fit an int and shows up in r.ec, while 200000000
    // fits but exceeds kMaxScriptWait.
    if (r.ec != std::errc() || out > kMaxScriptWait) {
        why = "'" + std::string(t) + "' is too large (at most " + std::to_string(kMaxScriptWait) + " frames)";
        return false;
    }
    return true;
}

// [+-] digits [. digits] or [+-] . digits; exponents, inf and nan are not pixels.
bool ParseCoord(std::string_view t, float& out, std::string& why) {
    // Set ahead of the checks so that the bare return false below already has its message. The
    // text stays in why on success too, so why means something only after a false.
    why = "'" + std::string(t) + "' is not a number";
    std::string_view s = t;
    bool neg = false;
    // from_chars does not take a leading '+', so the sign is cut off here and a minus is applied
    // to the result at the end.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) neg = s[0] == '-', s.remove_prefix(1);
    size_t i = 0, digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // digits counts both sides of the point, so "5." and ".5" pass while "." and "-" fail. An i
    // short of the end means a stray character, such as the e in "1e3".
    if (digits == 0 || i != s.size()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(out)) {
        why = "'" + std::string(t) + "' is out of range";
        return false;
    }
    if (neg) out = -out;
    return true;
}

// Matched exactly, upper and lower case included. The error text in ParseLine spells the names out
// again, so a new key goes in both places.
const char* const kKeyNames[] = {"W",      "A",         "S",      "D",  "R",    "Z",    "H",    "Space",
                                 "Return", "Backspace", "Escape", "Up", "Down", "Left", "Right"};
const char* const kPadNames[] = {"a", "b", "x", "y", "start", "back", "dpup", "dpdown", "dpleft", "dpright"};

// The error text picks "button" or "key" from cmd.kind, so kind must be set before the call.
bool ParsePressAction(std::string_view t, ScriptCommand& cmd, std::string& why) {
    if (t == "down")
        cmd.keyAction = ScriptCommand::KeyDown;
    else if (t == "up")
        cmd.keyAction = ScriptCommand::KeyUp;
    else if (t == "tap")
        cmd.keyAction = ScriptCommand::KeyTap;
    else {
        why = "unknown " + std::string(cmd.kind == ScriptCommand::Pad ? "button" : "key") + " action '" +
              std::string(t) + "' (down, up or tap)";
        return false;
    }
    return true;
}

struct Usage {
    std::string_view name;
    ScriptCommand::Kind kind;
    // Number of words after the command name; ParseLine indexes its words on the strength of this
    // count.
    size_t args;
    const char* text;
};
const Usage kUsages[] = {
    {"wait", ScriptCommand::Wait, 1, "wait N"},
    {"down", ScriptCommand::Down, 2, "down X Y"},
    {"move", ScriptCommand::Move, 2, "move X Y"},
    {"up", ScriptCommand::Up, 0, "up"},
    {"tap", ScriptCommand::Tap, 2, "tap X Y"},
    {"quad", ScriptCommand::Quad, 1, "quad K"},
    {"key", ScriptCommand::Key, 2, "key NAME down|up|tap"},
    {"pad", ScriptCommand::Pad, 2, "pad BUTTON down|up|tap"},
    {"click", ScriptCommand::Click, 0, "click PATH"},  // rest of the line, checked apart
    {"dump", ScriptCommand::Dump, 0, "dump"},
};

// Parses one line without its comment; false with why set on error.
bool ParseLine(std::string_view body, ScriptCommand& cmd, std::string& why) {
    std::vector<std::string_view> tok = Split(body);
    const Usage* use = nullptr;
    // tok[0] exists only because ParseRunScript skips blank lines; body must hold at least one
    // word.
    for (const Usage& u : kUsages)
        if (u.name == tok[0]) use = &u;
    if (!use) {
        why = "unknown command '" + std::string(tok[0]) + "'";
        return false;
    }
    cmd.kind = use->kind;

    if (cmd.kind == ScriptCommand::Click) {
        // The path is the rest of the line: names like "Home Butt" hold spaces.
        std::string_view rest = Trim(body);
        // The first Trim puts the command word at position 0, so its length can be cut off. "
        // click  Home Butt " gives "Home Butt", and blanks inside the path stay as written.
        rest = Trim(rest.substr(tok[0].size()));
        if (rest.empty()) {
            why = "click needs the name or path of an element (click PATH)";
            return false;
        }
        cmd.path = std::string(rest);
        return true;
    }

    size_t got = tok.size() - 1;
    if (got != use->args) {
        why = std::string(use->name) + " takes " + std::to_string(use->args) +
              (use->args == 1 ? " argument" : " arguments") + ", got " + std::to_string(got) + " (" + use->text + ")";
        return false;
    }

    switch (cmd.kind) {
        case ScriptCommand::Wait: return ParseCount(tok[1], cmd.frames, why);
        case ScriptCommand::Down:
        case ScriptCommand::Move:
        case ScriptCommand::Tap: return ParseCoord(tok[1], cmd.x, why) && ParseCoord(tok[2], cmd.y, why);
        case ScriptCommand::Quad:
            if (tok[1].size() != 1 || tok[1][0] < '0' || tok[1][0] > '3') {
                why = "quad takes a quadrant 0 to 3, got '" + std::string(tok[1]) + "'";
                return false;
            }
            cmd.quadrant = tok[1][0] - '0';
            return true;
        case ScriptCommand::Key: {
            bool known = false;
            for (const char* k : kKeyNames) known |= tok[1] == k;
            if (!known) {
                why = "unknown key '" + std::string(tok[1]) +
                      "' (W A S D R Z H Space Return Backspace Escape Up Down Left Right)";
                return false;
            }
            cmd.key = std::string(tok[1]);
            return ParsePressAction(tok[2], cmd, why);
        }
        case ScriptCommand::Pad: {
            bool known = false;
            for (const char* k : kPadNames) known |= tok[1] == k;
            if (!known) {
                why = "unknown button '" + std::string(tok[1]) + "' (a b x y start back dpup dpdown dpleft dpright)";
                return false;
            }
            cmd.key = std::string(tok[1]);
            return ParsePressAction(tok[2], cmd, why);
        }
        default: return true;  // up, dump: no arguments
    }
}

}  // namespace

bool ParseRunScript(const std::string& text, const std::string& fileName, std::vector<ScriptCommand>& out,
                    std::string& error) {
    out.clear();
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // editors' byte order mark
    int lineNo = 0;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Without a newline the last line runs to the end and rest must become empty to end the
        // loop; npos + 1 would wrap to 0 and read the same line again.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        ++lineNo;
        // There is no quoting: a '#' inside a click path also starts a comment.
        std::string_view body = line.substr(0, line.find('#'));
        // Skipped lines have already been counted, so the numbers in messages match the file.
        if (Trim(body).empty()) continue;
        ScriptCommand cmd;
        cmd.line = lineNo;
        std::string why;
        if (!ParseLine(body, cmd, why)) {
            error = Printable(fileName + ":" + std::to_string(lineNo) + ": " + why);
            out.clear();
            return false;
        }
        out.push_back(std::move(cmd));
    }
    return true;
}

int FramesOf(const ScriptCommand& cmd) {
    switch (cmd.kind) {
        case ScriptCommand::Wait: return cmd.frames;
        case ScriptCommand::Down:
        case ScriptCommand::Move:
        case ScriptCommand::Up: return 1;
        case ScriptCommand::Tap:
        case ScriptCommand::Quad:
        case ScriptCommand::Click: return 2;
        case ScriptCommand::Key:
        case ScriptCommand::Pad: return cmd.keyAction == ScriptCommand::KeyTap ? 2 : 1;
        case ScriptCommand::Dump: return 0;
    }
    // The switch has no default, which lets a compiler warn about a Kind without a case; this
    // return covers values outside the enum.
    return 0;
}

}  // namespace engine
