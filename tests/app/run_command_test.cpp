// `alpaca run` end to end, through the real binary: bad input fails with exit 2 and one
// line on standard error; a good run prints the state JSON with every key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using binary_run::Quote;
using binary_run::ReadFile;
using binary_run::RunResult;

// Starts the program through the fixture's Run and judges it by exit code, standard output and
// standard error. Scripts and standard input are first written as files in the fixture's folder,
// and their paths go on the command line. Good runs print one JSON object per line, which is why
// output is split here before parsing. The frame number in that JSON is the main measure: it tells
// how many frames each option or script command took.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class RunCommandTest : public binary_run::BinaryTest {
protected:
    RunCommandTest() : BinaryTest("alpaca-runtest") {}
    // The stream is a temporary, so the file is flushed and closed before the path is returned and
    // a program started next reads all of it. A second call with the same name replaces the text.
    // Binary mode keeps the bytes as given.
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Runs `alpaca run ARGS` with standard input from `input`.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        // Each run rewrites stdin.txt, so a test can't keep a file of its own under that name.
        // Without `input` the file is empty.
        return RunBinary("run", args, Write("stdin.txt", input).string());
    }
};

// The test content folder: a bare scene with one button, which the game does not ship.
const std::string kTestContent = std::string(ALPACA_SOURCE_DIR) + "/tests/data/content";

// Finds a scene's position, counted from 0, in the content folder's index, where an entry is
// either a plain name or an object with a "name". The type is checked first because value() throws
// on anything but an object. The first match wins, and -1 means the scene isn't listed.
int BuildIndexIn(const std::string& contentDir, const std::string& scene) {
    json index = json::parse(ReadFile(fs::path(contentDir) / "scenes/index.json"));
    const json& list = index["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        if ((e.is_string() && e == scene) || (e.is_object() && e.value("name", "") == scene)) return int(i);
    }
    return -1;
}

TEST_F(RunCommandTest, BadInputExitsTwoWithOneLineNamingIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "SCRIPT" stands for the path of `script`
        // May be null only in rows whose args don't contain "SCRIPT", since Write makes a
        // std::string from it.
        const char* script;
        std::vector<std::string> want;  // parts of the message
    };
    const Case cases[] = {
        {"unknown option", {"--fast"}, nullptr, {"--fast"}},
        {"option without its value", {"--frames"}, nullptr, {"--frames"}},
        {"malformed frame count", {"--frames", "12x"}, nullptr, {"--frames", "12x"}},
        {"malformed frame time", {"--dt", "fast"}, nullptr, {"--dt", "fast"}},
        {"malformed screen size", {"--screen", "wide"}, nullptr, {"--screen", "wide"}},
        {"level without a board", {"--level", "3"}, nullptr, {"--level"}},
        {"unknown scene", {"--scene", "No Such Scene"}, nullptr, {"No Such Scene"}},
        {"scene of the test content in the game's own",
         {"--scene", "Test Scene"},
         nullptr,
         {"unknown scene", "Test Scene"}},
        {"unreadable script", {"--script", "MISSING"}, nullptr, {"missing-script.txt"}},
        {"unknown script command", {"--script", "SCRIPT"}, "wait 1\n# a comment\njump 3\n", {"script.txt:3:", "jump"}},
        {"malformed coordinate", {"--script", "SCRIPT"}, "wait 1\ntap 10 abc\n", {"script.txt:2:", "abc"}},
        {"negative frame count", {"--script", "SCRIPT"}, "wait -1\n", {"script.txt:1:", "-1"}},
        {"unknown key", {"--script", "SCRIPT"}, "\n\nkey Q tap\n", {"script.txt:3:", "Q"}},
        {"script from standard input", {"--script", "-"}, nullptr, {":2:", "hop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chosen by the row's name, so renaming that row means changing this line too. "hop" is on
        // the second line of the text, hence the ":2:" the row wants.
        std::string stdinText = std::string(c.name) == "script from standard input" ? "wait 1\nhop\n" : "";
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            if (a == "SCRIPT")
                args.push_back(Write("script.txt", c.script).string());
            else if (a == "MISSING")
                args.push_back((dir_ / "missing-script.txt").string());
            else
                args.push_back(a);
        }
        RunResult r = Run(args, stdinText);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // One newline in all, and that one at the very end, makes the message exactly one complete
        // line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n') << r.err;
        // Only fragments are looked for, so the wording around them may change.
        for (const std::string& w : c.want) EXPECT_NE(r.err.find(w), std::string::npos) << w << " in: " << r.err;
    }
}

TEST_F(RunCommandTest, StatePrintedWithEveryKey) {
    RunResult r = Run({"--content", kTestContent, "--scene", "Test Scene", "--frames", "3", "--dt", "0.25"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = Lines(r.out);
    // Has to stop the test here, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    json state = json::parse(lines[0]);
    for (const char* key : {"scene", "build_index", "frame", "time", "alpaca", "moves", "won", "complete_screen",
                            "blocks", "carried", "settings", "log"})
        EXPECT_TRUE(state.contains(key)) << key;
    EXPECT_EQ(state["scene"], "Test Scene");
    // Worked out from the index file, so reordering the test scenes doesn't break the check.
    EXPECT_EQ(state["build_index"], BuildIndexIn(kTestContent, "Test Scene"));
    EXPECT_EQ(state["frame"], 3);
    // 3 frames of 0.25 seconds; both numbers are exact in binary, so no rounding creeps in.
    EXPECT_DOUBLE_EQ(state["time"].get<double>(), 0.75);
    ASSERT_TRUE(state["settings"].is_object());
    // A missing key reads as null, which is not an object, so absence fails here as well.
    for (const char* key : {"ints", "floats", "strings"}) EXPECT_TRUE(state["settings"][key].is_object()) << key;
    EXPECT_TRUE(state["log"].is_array());
}

TEST_F(RunCommandTest, ScriptCommandsAdvanceTheirFramesAndDumpPrintsOnTheWay) {
    // Up to the dump: wait 2, then 2 frames each for the tap, the key and the click, which makes
    // 8. After it: one each for down, move and up, then 2 for quad.
    fs::path script = Write("script.txt",
                            "wait 2\n"
                            "tap 540 960   # 2 frames\n"
                            "key Space tap\n"
                            "click Hello\n"
                            "dump\n"
                            "down 10 10\nmove 20 20\nup\n"
                            "quad 2\n");
    RunResult r =
        Run({"--content", kTestContent, "--scene", "Test Scene", "--script", script.string(), "--frames", "4"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = Lines(r.out);
    // One line from the script's dump and one for the state at the end.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(json::parse(lines[0])["frame"], 8);
    // The 4 frames of --frames run after the script and add to its own, giving 17.
    EXPECT_EQ(json::parse(lines[1])["frame"], 8 + 3 + 2 + 4);
}

TEST_F(RunCommandTest, ClickOnAMissingElementComplainsAndGoesOn) {
    // One click that finds nothing and one that names its element by full path, with a wait
    // between them to show that the script carries on.
    fs::path script = Write("script.txt", "click Nowhere Butt\nwait 1\nclick /Canvas/Hello\n");
    RunResult r = Run({"--content", kTestContent, "--scene", "Test Scene", "--script", script.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("Nowhere Butt"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Hello"), std::string::npos) << "the second click found its element";
    json state = json::parse(Lines(r.out).at(0));
    // Each click takes 2 frames and the wait 1, so 5 in all; without --frames nothing is added
    // after the script.
    EXPECT_EQ(state["frame"], 2 + 1 + 2) << "the missed click's frames still pass";
}

TEST_F(RunCommandTest, DumpToAFile) {
    fs::path dump = dir_ / "state.json";
    RunResult r = Run({"--content", kTestContent, "--scene", "Test Scene", "--frames", "2", "--dump", dump.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // With --dump the state goes to the file instead of standard output, not to both.
    EXPECT_EQ(r.out, "");
    json state = json::parse(ReadFile(dump));
    EXPECT_EQ(state["frame"], 2);
    EXPECT_EQ(state["scene"], "Test Scene");
}

TEST_F(RunCommandTest, HelpExitsZero) {
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--scene"), std::string::npos);
}

}  // namespace
