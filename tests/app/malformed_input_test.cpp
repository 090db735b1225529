// Broken, hostile or merely odd input, through the real `alpaca run` binary on a copy of the
// content folder: every case is answered with exit 2 and one line naming the file and what was
// expected, or is played through with the damage contained; none crashes or hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using binary_run::Quote;
using binary_run::ReadFile;
using binary_run::RunResult;
using binary_run::WriteFile;

// Each test breaks something under dir_, the scratch folder from the base class, then starts the
// binary and judges it by exit code, output and the files it wrote. The shipped content is only
// read or copied, so a damaged file cannot leak into another case.
class MalformedInputTest : public binary_run::BinaryTest {
protected:
    MalformedInputTest() : BinaryTest("alpaca-malformed") {}
    // A fresh copy of the shipped content, for one case to break.
    fs::path FreshContent() {
        // The counter goes up before use, giving content1, content2 and so on. A repeated name
        // would make fs::copy throw, since by default it refuses to overwrite existing files.
        fs::path c = dir_ / ("content" + std::to_string(++copies_));
        fs::copy(fs::path(ALPACA_SOURCE_DIR) / "content", c, fs::copy_options::recursive);
        return c;
    }
    // `alpaca run ARGS` with standard input from `stdinFrom` (a path), output captured.
    RunResult Run(const std::vector<std::string>& args, const std::string& stdinFrom = "/dev/null") {
        return RunTool("run", args, stdinFrom);
    }
    // The same call for commands other than `run`. Standard input defaults to /dev/null, so a
    // command that reads it sees the end at once and does not wait on a terminal.
    RunResult RunTool(const std::string& command, const std::vector<std::string>& args,
                      const std::string& stdinFrom = "/dev/null") {
        return RunBinary(command, args, stdinFrom);
    }
    std::string Board() const { return std::string(ALPACA_SOURCE_DIR) + "/content/boards/B1.board"; }
    // The tests' own content folder, with a bare "Test Scene" that loads in no time.
    static std::string TestContent() { return std::string(ALPACA_SOURCE_DIR) + "/tests/data/content"; }

    int copies_ = 0;
};

// The contract for refused input: exit 2, nothing on standard output and a single line on standard
// error holding every one of `parts`, in whatever order they come.
void ExpectOneLine(const RunResult& r, const std::vector<std::string>& parts) {
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // With one newline in total and the last character left out of the control byte check below,
    // that newline has to be the last character: anywhere else it would be caught as a byte under
    // 0x20. The cast to unsigned lets UTF-8 bytes of 0x80 and above pass where char is signed.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& p : parts) EXPECT_NE(r.err.find(p), std::string::npos) << p << " in: " << r.err;
    // Raw control bytes of the input never reach the terminal.
    for (char c : r.err.substr(0, r.err.empty() ? 0 : r.err.size() - 1))
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << "control byte in: " << r.err;
}

// Each case breaks one thing (in a content copy, or in the files given), runs the game and
// asserts exit 2 with one line naming the file and what was wrong.
TEST_F(MalformedInputTest, EveryReaderAnswersWithOneLine) {
    // The preparation is a function, not ready data, because it needs the path of a content copy
    // that is made only when the case's turn comes.
    struct Case {
        const char* name;
        // Prepares the case; returns the arguments of `alpaca run`. `c` is a content copy.
        std::function<std::vector<std::string>(const fs::path& c)> setUp;
        // Pieces the error line must contain; their order is not checked.
        std::vector<std::string> want;
    };
    // The brackets balance, so the text is well-formed JSON and its depth is the only thing to
    // object to.
    const std::string deepArray = std::string(100000, '[') + std::string(100000, ']');
    std::string deepTemplate = R"({"name": "n", "children": [)";
    // Each round opens an object and a list inside it, so 20000 rounds come to about 40000 levels.
    // The closing loop must run as often as this one, or the reader would report a syntax error
    // and not the depth.
    for (int i = 0; i < 20000; ++i) deepTemplate += R"({"name": "n", "children": [)";
    for (int i = 0; i < 20000; ++i) deepTemplate += "]}";
    deepTemplate += "]}";
    // Deep enough for the object limit, shallow enough to pass the JSON nesting limit.
    std::string tallTree = R"({"objects": [)";
    // The outer object and list plus two levels for each of the 80 rounds make 162, under the JSON
    // limit of 200, while 80 nested objects are over the hierarchy limit of 64.
    for (int i = 0; i < 80; ++i) tallTree += R"({"name": "n", "children": [)";
    for (int i = 0; i < 80; ++i) tallTree += "]}";
    tallTree += "]}";
    const Case cases[] = {
        {"board that is a folder",
         [&](const fs::path&) {
             fs::create_directories(dir_ / "a folder.board");
             return std::vector<std::string>{"--board", (dir_ / "a folder.board").string()};
         },
         {"a folder.board", "is a folder"}},
        {"board that is a FIFO",
         [&](const fs::path&) {
             // Opening a FIFO for reading normally blocks until someone opens it for writing, and
             // nobody does here. The file's kind therefore has to be checked before an ordinary
             // open, or the run would hang.
             mkfifo((dir_ / "pipe.board").c_str(), 0600);
             return std::vector<std::string>{"--board", (dir_ / "pipe.board").string()};
         },
         {"pipe.board", "not a regular file"}},
        {"board past the size limit",
         [&](const fs::path&) {
             // 2 << 20 is 2097152 bytes, twice the limit the message names.
             WriteFile(dir_ / "huge.board", std::string(2u << 20, '#'));
             return std::vector<std::string>{"--board", (dir_ / "huge.board").string()};
         },
         {"huge.board", "larger than 1 MB"}},
        {"board line with control bytes",
         [&](const fs::path&) {
             WriteFile(dir_ / "ctl.board", "alpaca 0 1 0\ngrass 0 0 \x1b[31m\n");
             return std::vector<std::string>{"--board", (dir_ / "ctl.board").string()};
         },
         {"ctl.board:2:", "\\x1b[31m", "expected 'NAME X Y Z'"}},
        {"script that is /dev/zero",
         [&](const fs::path&) {
             // This device never reaches an end, so it has to be turned away by its kind and not
             // by reading it through.
             return std::vector<std::string>{"--script", "/dev/zero"};
         },
         {"/dev/zero", "not a regular file"}},
        {"wait past the frame limit",
         [&](const fs::path&) {
             // The largest signed 32-bit number still parses as an int, so it is the range check
             // that must refuse it, not the number parser.
             WriteFile(dir_ / "long.script", "wait 2147483647\n");
             return std::vector<std::string>{"--script", (dir_ / "long.script").string()};
         },
         {"long.script:1:", "at most 100000000"}},
        {"script command with invalid bytes",
         [&](const fs::path&) {
             // 0xff and 0xfe never occur in UTF-8 and 0x07 is the bell. All three must come out as
             // hex escapes, and the valid first line shows that the line number is counted.
             WriteFile(dir_ / "bytes.script", "wait 1\n\xff\xfe\x07go\n");
             return std::vector<std::string>{"--script", (dir_ / "bytes.script").string()};
         },
         {"bytes.script:2:", "\\xff\\xfe\\x07go"}},
        {"template whose components are a text",
         [&](const fs::path& c) {
             // The shipped template is parsed, changed in one value and written back, so the rest
             // stays valid and the error can only be about that value. The cases below that edit
             // JSON work the same way.
             json t = json::parse(ReadFile(c / "templates/blocks/grass.json"));
             t["components"] = "IsoTile";
             WriteFile(c / "templates/blocks/grass.json", t.dump());
             return std::vector<std::string>{"--content", c.string(), "--board", Board()};
         },
         {"grass", "components", "expected a list"}},
        {"component type given as a number",
         [&](const fs::path& c) {
             json t = json::parse(ReadFile(c / "templates/blocks/grass.json"));
             t["components"][0]["type"] = 7;
             WriteFile(c / "templates/blocks/grass.json", t.dump());
             return std::vector<std::string>{"--content", c.string(), "--board", Board()};
         },
         {"grass", "needs a \"type\""}},
        {"scene template given as a number",
         [&](const fs::path& c) {
             // The "/X" in the expected line is the path of the object inside the scene, built
             // from its name, which lets a reader find the bad entry.
             WriteFile(c / "scenes/Tile Lab.json", R"({"objects": [{"name": "X", "template": 12}]})");
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"Tile Lab.json", "/X", "template", "expected the name of a template"}},
        {"template that contains itself through a child",
         [&](const fs::path& c) {
             // The file is valid JSON of little depth, so neither nesting limit applies to its
             // text. Without a check for templates already being expanded, loading it would
             // recurse without end.
             WriteFile(c / "templates/loop.json", R"({"name": "Loop", "children": [{"template": "loop"}]})");
             WriteFile(c / "scenes/Tile Lab.json", R"({"objects": [{"template": "loop"}]})");
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"Tile Lab.json", "'loop' contains itself"}},
        {"array nested 100000 deep in a scene",
         [&](const fs::path& c) {
             // The scene has no objects and the deep value sits under a key of its own, so the
             // depth limit has to hold for the whole text and not just for the object tree.
             WriteFile(c / "scenes/Tile Lab.json", R"({"objects": [], "junk": )" + deepArray + "}");
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"Tile Lab.json", "nested deeper than 200"}},
        {"template children nested 20000 deep",
         [&](const fs::path& c) {
             // The scene itself is shallow; the error must name deep.json, the template file it
             // pulls in, and not the scene.
             WriteFile(c / "templates/deep.json", deepTemplate);
             WriteFile(c / "scenes/Tile Lab.json", R"({"objects": [{"template": "deep"}]})");
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"deep.json", "nested deeper than 200"}},
        {"objects nested past the hierarchy limit",
         [&](const fs::path& c) {
             WriteFile(c / "scenes/Tile Lab.json", tallTree);
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"Tile Lab.json", "nested more than 64 deep"}},
        {"sprite file name given as a number",
         [&](const fs::path& c) {
             // The first entry of the sprite list is changed, whichever it is, so the case does
             // not depend on the name of a sprite.
             json s = json::parse(ReadFile(c / "art/sprites.json"));
             s.begin().value()["file"] = 3;
             WriteFile(c / "art/sprites.json", s.dump());
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"sprites.json", ".file", "expected the name of a picture file"}},
        {"sprite pivot of texts",
         [&](const fs::path& c) {
             json s = json::parse(ReadFile(c / "art/sprites.json"));
             // A braced list of two plain strings becomes a JSON array, so the pivot has the right
             // shape and length and only its element type is wrong.
             s.begin().value()["pivot"] = {"left", "top"};
             WriteFile(c / "art/sprites.json", s.dump());
             return std::vector<std::string>{"--content", c.string(), "--scene", "Tile Lab"};
         },
         {"sprites.json", ".pivot", "expected [x, y]"}},
        {"scene name with terminal control bytes",
         [&](const fs::path&) {
             // In many terminals this sequence sets the window title, so echoing the unknown name
             // unescaped would let an argument act on the terminal.
             return std::vector<std::string>{"--scene", "\x1b]0;owned\x07"};
         },
         {"unknown scene", "\\x1b]0;owned\\x07"}},
        {"sound recipe with a text for its length",
         [&](const fs::path& c) {
             // A bad recipe surfaces as an unknown sound; the one line has to carry both that and
             // the reason, so two separate messages would fail the case.
             json r = json::parse(ReadFile(c / "sound/jump.json"));
             r["length"] = "long";
             WriteFile(c / "sound/jump.json", r.dump());
             return std::vector<std::string>{"--content", c.string(), "--board", Board()};
         },
         {"unknown sound 'jump'", "\"length\" must be a number"}},
        {"content folder that is not one",
         [&](const fs::path&) {
             return std::vector<std::string>{"--content", dir_.string()};
         },
         {"--content", "not a content folder"}},
        {"state written to a full disk",
         [&](const fs::path&) {
             // On Linux /dev/full opens normally and fails writes with "no space left on device".
             // The error shows only if the results of writing and flushing are checked, not just
             // that of opening.
             return std::vector<std::string>{"--content",  TestContent(), "--scene",
                                             "Test Scene", "--dump",      "/dev/full"};
         },
         {"/dev/full", "cannot write", "No space left"}},
        {"state written over a folder",
         [&](const fs::path&) {
             fs::create_directories(dir_ / "out");
             return std::vector<std::string>{"--content",  TestContent(), "--scene",
                                             "Test Scene", "--dump",      (dir_ / "out").string()};
         },
         {"out", "is a folder"}},
        {"screenshot written to a full disk",
         [&](const fs::path&) {
             // The state goes to a file because runs without --dump print it on standard output,
             // which ExpectOneLine requires to be empty. Only the picture is meant to fail.
             return std::vector<std::string>{"--content",    TestContent(), "--scene", "Test Scene",
                                             "--screen",     "64x96",       "--dump",  (dir_ / "state.json").string(),
                                             "--screenshot", "/dev/full"};
         },
         {"/dev/full", "cannot write"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is made before setUp runs, as setUp edits it, and anew for each case, so damage
        // never adds up. Cases that ignore it get one too.
        fs::path content = FreshContent();
        std::vector<std::string> args = c.setUp(content);
        RunResult r = Run(args);
        ExpectOneLine(r, c.want);
    }
    // No temporary file was left beside what could not be written.
    for (auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".out."), std::string::npos) << e.path();
}

TEST_F(MalformedInputTest, ScriptFromAnEndlessStandardInputStopsAtTheLimit) {
    // "-" reads the script from standard input, where the refusal of special files seen above does
    // not apply. Since /dev/zero never ends, the run finishes only if reading stops at the limit
    // by itself.
    RunResult r = Run({"--content", TestContent(), "--scene", "Test Scene", "--script", "-"}, "/dev/zero");
    ExpectOneLine(r, {"<stdin>", "larger than 16 MB"});
}

// Names and paths that are not UTF-8 reach the state JSON replaced, never as an exception.
TEST_F(MalformedInputTest, InvalidBytesInNamesAndPathsLeaveTheStateReadable) {
    fs::path board = dir_ / "odd.board";
    // The literal is split after \xfe because a hex escape takes every hex digit that follows:
    // joined up, the "a" of "ass" would become part of the escape. The extra line is added to a
    // good board, so everything else in it loads as usual.
    WriteFile(board, ReadFile(Board()) +
                         "gr\xff\xfe"
                         "ass 9 0 9\n");
    RunResult r = Run({"--board", board.string(), "--level", "1", "--frames", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Parsing is a check in itself: the parser throws on invalid UTF-8, so a raw 0xff in the
    // output would fail the test here.
    json state = json::parse(r.out);
    // EF BF BD is U+FFFD, the replacement character. It is expected twice, once for each bad byte,
    // not once for the pair.
    bool found = false;
    for (auto& b : state["blocks"])
        found |= b["name"] ==
                 "gr\xEF\xBF\xBD\xEF\xBF\xBD"
                 "ass";
    EXPECT_TRUE(found) << state["blocks"].dump();

    // A damaged settings.json in a data folder whose path is not UTF-8: the log line that
    // names the path is printed with the bytes replaced.
    fs::path data = dir_ / "data\xff\xfe";
    WriteFile(data / "settings.json", "{broken");
    fs::path dump = dir_ / "state.json";
    r = Run(
        {"--content", TestContent(), "--scene", "Test Scene", "--data-dir", data.string(), "--dump", dump.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    json s = json::parse(ReadFile(dump));
    // Stops the test before the next line takes element 0 of an empty log.
    ASSERT_FALSE(s["log"].empty());
    std::string line = s["log"][0];
    EXPECT_NE(line.find("data\xEF\xBF\xBD\xEF\xBF\xBD/settings.json is damaged"), std::string::npos) << line;
}

TEST_F(MalformedInputTest, ArtDeclaredHugeIsDrawnAsEmptyWithALogLine) {
    fs::path c = FreshContent();
    fs::path svg = c / "art/ui/btn_home.svg";
    std::string text = ReadFile(svg);
    size_t root = text.find("<svg");
    ASSERT_NE(root, std::string::npos);
    // Only the seven characters of width=" are replaced, and the old value falls to a made-up
    // attribute: width="50" would become width="200000" data-w="50". The SVG stays well-formed, so
    // its declared size is all that is wrong. The search starts at the root tag to skip anything
    // before it.
    text.replace(text.find("width=\"", root), 7, "width=\"200000\" data-w=\"");
    WriteFile(svg, text);
    RunResult r = Run({"--content", c.string(), "--board", Board(), "--level", "1", "--frames", "3", "--screenshot",
                       (dir_ / "shot.png").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    json state = json::parse(r.out);
    int lines = 0;
    for (auto& l : state["log"])
        lines += l.get<std::string>().find("ui/btn_home.svg: larger than 8192x8192") != std::string::npos;
    // Three frames are run, yet the line must appear once: a failed picture may not be tried and
    // logged again on each frame.
    EXPECT_EQ(lines, 1) << state["log"].dump();
    EXPECT_GT(fs::file_size(dir_ / "shot.png"), 1000u);
}

// An animation controller with values of the wrong kind: the level still plays, without that
// animation, and the log names the file.
TEST_F(MalformedInputTest, AnimationOfTheWrongShapeIsLoggedAndTheLevelPlays) {
    fs::path c = FreshContent();
    json a = json::parse(ReadFile(c / "animations/alpaca.json"));
    // A braced list of pairs that start with a string becomes a JSON object, here {"type": 5},
    // with a number where the kind of parameter belongs. It replaces the whole "countdown" entry.
    a["parameters"]["countdown"] = {{"type", 5}};
    WriteFile(c / "animations/alpaca.json", a.dump());
    std::string solution = std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B1.script";
    RunResult r =
        Run({"--content", c.string(), "--board", Board(), "--level", "1", "--script", solution, "--frames", "60"});
    ASSERT_EQ(r.code, 0) << r.err;
    json state = json::parse(r.out);
    // The shipped solution for B1 is played, so a win shows that the game's rules run on without
    // the animation and not merely that the program started.
    EXPECT_EQ(state["won"], true);
    int lines = 0;
    for (auto& l : state["log"])
        lines += l.get<std::string>().find("animations/alpaca.json: wrong kind of value") != std::string::npos;
    EXPECT_EQ(lines, 1) << state["log"].dump();
}

// A wrongly typed levels.json stops `run`, `levels --check` and `previews` alike with the
// line naming the entry; a FIFO or a deep file in its place never blocks or overflows.
TEST_F(MalformedInputTest, LevelListOfTheWrongShapeIsNamedByEveryCommand) {
    struct Case {
        const char* name;
        std::string text;  // empty: a FIFO
        std::vector<std::string> want;
    } cases[] = {
        {"a number where a level belongs", R"({"levels": [5]})", {"levels.json", "levels[0]", "expected an object"}},
        {"a text as the level number",
         R"({"levels": [{"level": "one", "board": "boards/B1.board"}]})",
         {"levels.json", "levels[0].level", "expected a level number"}},
        {"a number as the title",
         R"({"levels": [{"level": 1, "title": 3, "board": "boards/B1.board"}]})",
         {"levels.json", "levels[0].title", "expected a string"}},
        {"nested past the limit",
         R"({"levels": )" + std::string(5000, '[') + std::string(5000, ']') + "}",
         {"levels.json", "nested deeper than 200"}},
        {"a FIFO", "", {"levels.json", "not a regular file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path content = FreshContent();
        // The copied list has to go first, since mkfifo fails when the path already exists.
        fs::remove(content / "levels.json");
        if (c.text.empty())
            ASSERT_EQ(mkfifo((content / "levels.json").c_str(), 0600), 0);
        else
            WriteFile(content / "levels.json", c.text);
        // The list is checked even when a scene or a board is given directly, so both ways of
        // starting must end in the same line.
        ExpectOneLine(Run({"--content", content.string(), "--scene", "Tile Lab"}), c.want);
        ExpectOneLine(Run({"--content", content.string(), "--board", Board(), "--level", "1"}), c.want);
        // This command is held to less than the two runs: exit 2 and the expected pieces on
        // standard error, with no demand for a single line or for an empty standard output.
        RunResult check = RunTool("levels", {"--content", content.string(), "--check"});
        EXPECT_EQ(check.code, 2) << check.out << check.err;
        for (const std::string& w : c.want)
            EXPECT_NE(check.err.find(w), std::string::npos) << w << " in: " << check.err;
    }
}

// A board whose search would outgrow any memory: under a 2 GB address-space limit the solver
// still answers "gave up" with exit 3 before its memory bound, never dies of a failed allocation.
TEST_F(MalformedInputTest, SolverGivesUpWithinTwoGigabytesOfAddressSpace) {
#if defined(ALPACA_UNDER_ASAN)
    GTEST_SKIP() << "the address sanitizer reserves far more than 2 GB of address space";
#endif
    // The floor is 40 by 40 blocks at height 0, and the alpaca starts in a corner one level above
    // it.
    std::string board = "alpaca 0 1 0\n";
    for (int x = 0; x < 40; ++x)
        for (int z = 0; z < 40; ++z) board += "grass " + std::to_string(x) + " 0 " + std::to_string(z) + "\n";
    // 200 movable blocks spread over the floor; the star on a pillar that stairs must reach.
    int placed = 0;
    for (int i = 0; placed < 200; ++i) {
        // Both coordinates stay within 1 to 39, clear of the alpaca at 0, 0. As 7 and 39 share no
        // factor, 39 steps in a row give 39 different x; the i / 39 term then shifts z by one for
        // the next round, so i = 0 gives 1, 1 and i = 39 gives 1, 2. No two of the 200 blocks
        // share a cell.
        int x = 1 + (i * 7) % 39, z = 1 + (i * 13 + i / 39) % 39;
        // This column is kept for the pillar. Skipped steps do not raise `placed`, so the number
        // of blocks written stays 200.
        if (x == 20 && z == 20) continue;
        board += "interactable " + std::to_string(x) + " 1 " + std::to_string(z) + "\n";
        ++placed;
    }
    for (int y = 1; y < 4; ++y) board += "wall_stone 20 " + std::to_string(y) + " 20\n";
    board += "winblock 20 4 20\n";
    WriteFile(dir_ / "huge.board", board);
    // `ulimit -v` counts in units of 1024 bytes, so 2097152 is 2 GB. It is set inside the child
    // shell and binds that shell and the solver, not the test process. Bash is called by name
    // because a plain POSIX sh need not support -v.
    std::string cmd = "ulimit -v 2097152; " + Quote(ALPACA_BINARY) + " solve --board " +
                      Quote((dir_ / "huge.board").string()) + " >" + Quote((dir_ / "out.txt").string()) + " 2>" +
                      Quote((dir_ / "err.txt").string());
    int status = std::system(("bash -c " + Quote(cmd)).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal";
    // A shell that waits on a program killed by a signal exits with 128 plus the signal's number,
    // 134 for an abort. The check above can miss such a death, but it cannot pass as 3.
    EXPECT_EQ(WEXITSTATUS(status), 3) << ReadFile(dir_ / "out.txt") << ReadFile(dir_ / "err.txt");
    // rfind with position 0 looks only at the very start, so this asks whether the output begins
    // with "gave up".
    EXPECT_EQ(ReadFile(dir_ / "out.txt").rfind("gave up", 0), 0u) << ReadFile(dir_ / "out.txt");
    EXPECT_EQ(ReadFile(dir_ / "err.txt").find("bad_alloc"), std::string::npos);
}

// A best time of NaN or infinity and moves or a score no play can make read as no best at
// all: a win replaces them.
TEST_F(MalformedInputTest, ImpossibleStoredBestsAreReplacedByAWin) {
    fs::path data = dir_ / "data";
    // JSON has no way to write NaN, so the time is stored as the text "nan". NaN compares false
    // with every number, so a plain "is the new time smaller" test would keep it forever. The
    // moves are negative and the score of 99 is past the 6 accepted below.
    WriteFile(data / "settings.json",
              R"({"ints": {"LevelPassed": 1, "Level1BestNumMovesMade": -4, "Level1BestScore": 99},
                  "floats": {"Level1BestTime": "nan"}, "strings": {}})");
    std::string solution = std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B1.script";
    RunResult r =
        Run({"--board", Board(), "--level", "1", "--script", solution, "--frames", "240", "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    json state = json::parse(r.out);
    ASSERT_EQ(state["won"], true);
    const json& st = state["settings"];
    // Has to stop the test if the text survived, because reading a JSON string as a double throws.
    ASSERT_TRUE(st["floats"]["Level1BestTime"].is_number()) << st.dump();
    double t = st["floats"]["Level1BestTime"];
    EXPECT_GT(t, 0);
    EXPECT_LT(t, 60);
    // The stored best must equal the moves of this very run, which shows that -4 was not kept as
    // the smaller number.
    EXPECT_EQ(st["ints"]["Level1BestNumMovesMade"], state["moves"]);
    int score = st["ints"]["Level1BestScore"];
    EXPECT_GE(score, 1);
    EXPECT_LE(score, 6);
    std::string best = state["complete_screen"]["best"];
    // The smallest 32-bit int is what converting NaN to int commonly gives on x86, so seeing it
    // would mean that a bad time had reached the text of the complete screen.
    EXPECT_EQ(best.find("-2147483648"), std::string::npos) << best;

    // And infinity the same way, over the scores written just now.
    WriteFile(data / "settings.json",
              R"({"ints": {"LevelPassed": 1}, "floats": {"Level1BestTime": "inf"}, "strings": {}})");
    r = Run({"--board", Board(), "--level", "1", "--script", solution, "--frames", "240", "--data-dir", data.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Assigning a new document destroys the one `st` refers to, so the checks from here on go
    // through `state` again.
    state = json::parse(r.out);
    ASSERT_TRUE(state["settings"]["floats"]["Level1BestTime"].is_number()) << state["settings"].dump();
    EXPECT_LT(state["settings"]["floats"]["Level1BestTime"].get<double>(), 60);
}

}  // namespace
