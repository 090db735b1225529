/*
 * Checks ParseRunScript, which turns script text into a list of ScriptCommand values, and
 * FramesOf, which gives the number of frames a command takes. Small builders make the expected
 * commands, and ExpectSame compares them with the parsed ones field by field. Tables of valid and
 * invalid lines drive most tests, each row with its own output vector and error string. The
 * remaining tests cover whole scripts: line counting, input without commands, and stopping at the
 * first error.
 */
#include "platform/run_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::FramesOf;
using engine::ParseRunScript;
using engine::ScriptCommand;

// One accepted line, the command it must give, and the value FramesOf must return for that
// command.
struct ValidCase {
    std::string line;
    ScriptCommand expected;  // line number is checked apart
    int frames;
};

// Sets only the kind and leaves the other fields at their defaults. ExpectSame compares nearly all
// of them, so the parser must also leave fields a command doesn't use at their defaults.
ScriptCommand Make(ScriptCommand::Kind kind) {
    ScriptCommand c;
    c.kind = kind;
    return c;
}
// Inside this namespace a bare Wait is this function, so the enumerator has to be written
// ScriptCommand::Wait. The same goes for Quad, Key, Pad and Click.
ScriptCommand Wait(int n) {
    ScriptCommand c = Make(ScriptCommand::Wait);
    c.frames = n;
    return c;
}
ScriptCommand At(ScriptCommand::Kind kind, float x, float y) {
    ScriptCommand c = Make(kind);
    c.x = x;
    c.y = y;
    return c;
}
ScriptCommand Quad(int k) {
    ScriptCommand c = Make(ScriptCommand::Quad);
    c.quadrant = k;
    return c;
}
ScriptCommand Key(const char* name, ScriptCommand::KeyAction action) {
    ScriptCommand c = Make(ScriptCommand::Key);
    c.key = name;
    c.keyAction = action;
    return c;
}
// Fills the same key and keyAction fields as Key does; only the kind tells a button from a key.
ScriptCommand Pad(const char* name, ScriptCommand::KeyAction action) {
    ScriptCommand c = Make(ScriptCommand::Pad);
    c.key = name;
    c.keyAction = action;
    return c;
}
ScriptCommand Click(const char* path) {
    ScriptCommand c = Make(ScriptCommand::Click);
    c.path = path;
    return c;
}

// Uses EXPECT rather than ASSERT, so one run reports every differing field, with the script line
// in `what` as the label.
void ExpectSame(const ScriptCommand& got, const ScriptCommand& want, const std::string& what) {
    EXPECT_EQ(got.kind, want.kind) << what;
    EXPECT_EQ(got.frames, want.frames) << what;
    // Exact float comparison works because the table's coordinates, such as 10.5 and -3.25, have
    // exact binary forms; a value like 0.1 would need its expected side written as a float. Since
    // -0.0f equals 0.0f, the "-0" row does not check the sign.
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.quadrant, want.quadrant) << what;
    EXPECT_EQ(got.key, want.key) << what;
    // The action has meaning only for keys and buttons, so for other kinds its value is left
    // unchecked.
    if (want.kind == ScriptCommand::Key || want.kind == ScriptCommand::Pad) {
        EXPECT_EQ(got.keyAction, want.keyAction) << what;
    }
    EXPECT_EQ(got.path, want.path) << what;
}

TEST(RunScript, EachValidLineGivesItsCommand) {
    const ValidCase cases[] = {
        {"wait 0", Wait(0), 0},
        {"wait 240", Wait(240), 240},
        {"wait 007", Wait(7), 7},
        {"wait 100000000", Wait(100000000), 100000000},  // the longest wait, as long as --frames
        {"down 540 960", At(ScriptCommand::Down, 540, 960), 1},
        {"move 10.5 -3.25", At(ScriptCommand::Move, 10.5f, -3.25f), 1},
        {"move .5 7.", At(ScriptCommand::Move, 0.5f, 7.0f), 1},
        {"move +1 -0", At(ScriptCommand::Move, 1, -0.0f), 1},
        {"up", Make(ScriptCommand::Up), 1},
        {"tap 810 1440", At(ScriptCommand::Tap, 810, 1440), 2},
        {"quad 0", Quad(0), 2},
        {"quad 3", Quad(3), 2},
        {"key W down", Key("W", ScriptCommand::KeyDown), 1},
        {"key Space up", Key("Space", ScriptCommand::KeyUp), 1},
        {"key Return tap", Key("Return", ScriptCommand::KeyTap), 2},
        {"key Left tap", Key("Left", ScriptCommand::KeyTap), 2},
        {"key Z down", Key("Z", ScriptCommand::KeyDown), 1},
        {"key Backspace tap", Key("Backspace", ScriptCommand::KeyTap), 2},
        {"pad a tap", Pad("a", ScriptCommand::KeyTap), 2},
        {"pad dpleft down", Pad("dpleft", ScriptCommand::KeyDown), 1},
        {"pad start up", Pad("start", ScriptCommand::KeyUp), 1},
        {"click BlockButt", Click("BlockButt"), 2},
        {"click Home Butt", Click("Home Butt"), 2},
        {"click /Canvas/Home Butt", Click("/Canvas/Home Butt"), 2},
        {"click   Reset  Butt  ", Click("Reset  Butt"), 2},  // inner spacing is the name's
        {"dump", Make(ScriptCommand::Dump), 0},
        // Spacing, comments and line endings around a command.
        {"  \ttap   1 2\t ", At(ScriptCommand::Tap, 1, 2), 2},
        {"tap 1 2 # the first block", At(ScriptCommand::Tap, 1, 2), 2},
        {"tap 1 2#tight", At(ScriptCommand::Tap, 1, 2), 2},
        {"click Pan Butt # pan", Click("Pan Butt"), 2},
        {"wait 3\r", Wait(3), 3},
    };
    for (const ValidCase& c : cases) {
        std::vector<ScriptCommand> out;
        std::string error;
        // Must be ASSERT, as must the size check: out[0] is read below, and an empty vector there
        // would be undefined behaviour. The cost is that the first rejected row ends the whole
        // test.
        ASSERT_TRUE(ParseRunScript(c.line, "t.script", out, error)) << c.line << ": " << error;
        ASSERT_EQ(out.size(), 1u) << c.line;
        ExpectSame(out[0], c.expected, c.line);
        EXPECT_EQ(out[0].line, 1) << c.line;
        // A wait takes its own count, possibly 0; down, move and up take 1; tap, quad and click
        // take 2; dump takes 0. Keys and buttons take 2 for a tap and 1 for a lone down or up.
        EXPECT_EQ(FramesOf(out[0]), c.frames) << c.line;
    }
}

TEST(RunScript, EveryKeyNameIsKnown) {
    for (const char* name :
         {"W", "A", "S", "D", "R", "Z", "H", "Space", "Return", "Backspace", "Escape", "Up", "Down", "Left", "Right"}) {
        std::vector<ScriptCommand> out;
        std::string error;
        EXPECT_TRUE(ParseRunScript(std::string("key ") + name + " tap", "k", out, error)) << error;
    }
}

TEST(RunScript, EveryControllerButtonIsKnownAndOthersAreNot) {
    for (const char* name : {"a", "b", "x", "y", "start", "back", "dpup", "dpdown", "dpleft", "dpright"}) {
        std::vector<ScriptCommand> out;
        std::string error;
        EXPECT_TRUE(ParseRunScript(std::string("pad ") + name + " tap", "p", out, error)) << error;
    }
    // Button names are case-sensitive and separate from key names: Z is a valid key, yet z is no
    // button. The last three rows have an unknown or missing action, or no arguments at all.
    for (const char* line : {"pad A tap", "pad z tap", "pad a press", "pad a", "pad"}) {
        std::vector<ScriptCommand> out;
        std::string error;
        EXPECT_FALSE(ParseRunScript(line, "p", out, error)) << line;
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this prefix.
        EXPECT_EQ(error.rfind("p:1: ", 0), 0u) << line << ": " << error;
    }
}

TEST(RunScript, CommentsAndBlankLinesAreSkippedButCounted) {
    const std::string text =
        "# solve B1\n"
        "\n"
        "wait 30   # let the level settle\n"
        "   \t\n"
        "quad 1\r\n"
        "#quad 2\n"
        "click Home Butt\n"
        "dump";  // no newline at the end
    std::vector<ScriptCommand> out;
    std::string error;
    ASSERT_TRUE(ParseRunScript(text, "b1.script", out, error)) << error;
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].kind, ScriptCommand::Wait);
    EXPECT_EQ(out[0].line, 3);
    EXPECT_EQ(out[1].kind, ScriptCommand::Quad);
    EXPECT_EQ(out[1].line, 5);
    EXPECT_EQ(out[2].kind, ScriptCommand::Click);
    EXPECT_EQ(out[2].line, 7);
    EXPECT_EQ(out[3].kind, ScriptCommand::Dump);
    EXPECT_EQ(out[3].line, 8);
    int total = 0;
    for (const auto& c : out) total += FramesOf(c);
    // Waiting 30, quad 2, click 2 and dump 0 add up to 34 frames.
    EXPECT_EQ(total, 30 + 2 + 2 + 0);
}

TEST(RunScript, ScriptsWithoutCommandsAreFine) {
    // In the last row the three mark bytes come before the '#', so the parser must skip them to
    // see a comment; only "up" then counts.
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"\n\n", 0},
        {"# nothing\n", 0},
        {"  # indented comment", 0},
        {"\xEF\xBB\xBF# saved with a byte order mark\nup\n", 1},
    };
    for (const auto& [text, count] : cases) {
        std::vector<ScriptCommand> out{Wait(9), Wait(9)};  // stale entries must go
        std::string error;
        EXPECT_TRUE(ParseRunScript(text, "e", out, error)) << error;
        EXPECT_EQ(out.size(), count) << text;
    }
}

// An invalid line and the text its error message has to contain, either the offending word or the
// usage form.
struct BadCase {
    std::string line;
    std::string mentions;  // a word the message must contain
};

TEST(RunScript, BadLinesNameFileAndLine) {
    // The wait rows probe the limit from several sides: 100000001 is one too many, 2147483647
    // still fits a 32-bit int but exceeds the limit, and 99999999999 does not fit one at all.
    const BadCase cases[] = {
        {"jump", "jump"},
        {"Wait 5", "Wait"},  // commands are lower case
        {"waitt 5", "waitt"},
        {"wait", "wait N"},
        {"wait 1 2", "wait N"},
        {"wait -1", "-1"},
        {"wait 1.5", "1.5"},
        {"wait five", "five"},
        {"wait 99999999999", "99999999999"},
        {"wait 100000001", "at most 100000000"},
        {"wait 2147483647", "at most 100000000"},
        {"down 1", "down X Y"},
        {"down 1 2 3", "down X Y"},
        {"move x 2", "'x'"},
        {"tap 1 2a", "2a"},
        {"tap 1e3 2", "1e3"},
        {"tap 1..2 2", "1..2"},
        {"tap - 2", "'-'"},
        {"tap . 2", "'.'"},
        {"tap inf 2", "inf"},
        {"tap nan 2", "nan"},
        {"up 5", "up"},
        {"quad", "quad K"},
        {"quad 4", "4"},
        {"quad -1", "-1"},
        {"quad 1.0", "1.0"},
        {"quad 0 1", "quad K"},
        {"key", "key NAME"},
        {"key W", "key NAME"},
        {"key W tap now", "key NAME"},
        {"key w tap", "'w'"},  // key names are exact
        {"key Q tap", "'Q'"},
        {"key Enter down", "Enter"},
        {"key W press", "press"},
        {"key W Down", "Down"},
        {"click", "click"},
        {"click    # only a comment", "click"},
        {"dump now", "dump"},
    };
    for (const BadCase& c : cases) {
        // Two lines before the bad one, so the number must be counted, not assumed.
        const std::string text = "wait 1\n# warm up\n" + c.line + "\ndump\n";
        std::vector<ScriptCommand> out;
        std::string error;
        EXPECT_FALSE(ParseRunScript(text, "moves.script", out, error)) << c.line;
        EXPECT_EQ(error.rfind("moves.script:3: ", 0), 0u) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.line << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.line << " -> " << error;
        // The "wait 1" on the first line is valid, so this shows that a failure leaves no partial
        // list behind.
        EXPECT_TRUE(out.empty()) << c.line;
    }
}

TEST(RunScript, StopsAtTheFirstBadLine) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_FALSE(ParseRunScript("up\nup\nup\nbogus 1\nalso bogus\n", "-", out, error));
    EXPECT_EQ(error, "-:4: unknown command 'bogus'");
}

}  // namespace
