// Reading what the game is handed and writing what it produces: one answer for whatever sits
// at a path, and files that are whole or untouched.
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Reads with the standard library rather than the engine's own reader, so expected contents do not
// depend on the code under test. A path that cannot be opened gives an empty string, not an
// exception.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets its own fixture object and so its own new folder, which lets tests reuse names
// such as "fifo" and count entries from zero.
class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-fileio-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer; dir_ is taken from it only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // With an error_code, remove_all reports failure instead of throwing, so a failed cleanup
        // does not fail the test. It removes symlinks themselves and does not follow them.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Put(const std::string& name, const std::string& text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed back.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    // Counts direct children only: a folder is one entry whatever it holds, and a symlink is one
    // entry too.
    size_t Entries() const { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); }
    fs::path dir_;
};

TEST(Printable, EscapesControlAndInvalidBytesKeepsTheRest) {
    // The literal after \xfe is split because 'a' is a hex digit and would otherwise be read as
    // part of the escape.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"tab\there", "tab\\x09here"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 stays as it is
        {"gr\xff\xfe"
         "ass",
         "gr\\xff\\xfeass"},                  // bytes that are not UTF-8
        {"\xC3", "\\xc3"},                    // a sequence cut short
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"del\x7f", "del\\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::Printable(c.in), c.out) << c.in;
    std::string longText(1000, 'a');
    // The dots come on top of the limit: 1000 letters cut at 10 give 13 characters.
    std::string cut = engine::Printable(longText, 10);
    EXPECT_EQ(cut, std::string(10, 'a') + "...");
}

TEST(Printable, ValidUtf8ReplacesEachBadByte) {
    EXPECT_EQ(engine::ValidUtf8("ok \xC3\xA9"), "ok \xC3\xA9");
    // Two bad bytes, a stray \xff and a lead byte with nothing after it, each become the three
    // bytes of U+FFFD, so 4 bytes in give 8 out.
    EXPECT_EQ(engine::ValidUtf8("a\xff"
                                "b\xC3"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // The shape is that of a four-byte sequence, but the bits give 0x140000, so checking lead and
    // continuation bytes alone would let it through.
    EXPECT_FALSE(engine::IsValidUtf8("\xF5\x80\x80\x80"));  // past U+10FFFF
    EXPECT_TRUE(engine::IsValidUtf8("\xF0\x9F\xA6\x99"));
}

TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
    EXPECT_EQ(engine::JsonNestingDepth("1"), 0);
    EXPECT_EQ(engine::JsonNestingDepth("[[{}]]"), 3);
    // The object is level 1 and the array under "b" level 2. The escaped quote does not end the
    // string; if it did, the two brackets after it would count as well.
    EXPECT_EQ(engine::JsonNestingDepth(R"({"a": "[[[[\"[[", "b": [1]})"), 2);
    // None of these brackets is closed, so depth comes from the openings met and not from a
    // successful parse.
    std::string deep(100000, '[');
    EXPECT_EQ(engine::JsonNestingDepth(deep), engine::kMaxJsonDepth + 1) << "counting stops past the limit";
}

TEST_F(FileIoTest, OnlyRegularFilesUpToTheLimitAreRead) {
    fs::create_directories(dir_ / "folder");
    // The FIFO has no writer, so a reader that opened it in blocking mode would hang here instead
    // of failing.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    Put("big", std::string(2000, 'x'));
    Put("fine", "hello");
    fs::create_symlink(dir_ / "fine", dir_ / "link");
    // The limit is inclusive: the 2000-byte file is refused at 1000 and read at 2000. Messages are
    // matched by a part of their text, since the temporary folder's name differs from run to run.
    struct Case {
        std::string path;
        size_t limit;
        bool ok;
        std::string says;
    } cases[] = {
        {(dir_ / "fine").string(), 100, true, ""},
        {(dir_ / "link").string(), 100, true, ""},
        {(dir_ / "missing").string(), 100, false, "missing: no such file"},
        {(dir_ / "folder").string(), 100, false, "folder: is a folder, expected a file"},
        {(dir_ / "fifo").string(), 100, false, "fifo: not a regular file"},
        {"/dev/zero", 100, false, "/dev/zero: not a regular file"},
        {(dir_ / "big").string(), 1000, false, "big: larger than"},
        {(dir_ / "big").string(), 2000, true, ""},
    };
    for (const Case& c : cases) {
        std::string text, error;
        bool ok = engine::ReadInputFile(c.path, text, error, c.limit);
        EXPECT_EQ(ok, c.ok) << c.path << ": " << error;
        if (c.ok) {
            EXPECT_EQ(text, Slurp(c.path));
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

TEST_F(FileIoTest, OutputIsWholeOrNotThereAndLinksStayLinks) {
    std::string error;
    fs::path out = dir_ / "state.json";
    ASSERT_TRUE(engine::WriteOutputFile(out.string(), "first", error)) << error;
    ASSERT_TRUE(engine::WriteOutputFile(out.string(), "second", error)) << error;
    EXPECT_EQ(Slurp(out), "second");
    EXPECT_EQ(Entries(), 1u) << "no temporary file is left";

    fs::create_directories(dir_ / "real");
    // The link dangles at first: only its folder exists, so the write has to create the target
    // through it. Renaming a finished file onto the link's own path would turn the link into a
    // plain file, which the is_symlink check would catch.
    fs::create_symlink(dir_ / "real/target.json", dir_ / "via-link.json");
    ASSERT_TRUE(engine::WriteOutputFile((dir_ / "via-link.json").string(), "through", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "via-link.json"));
    EXPECT_EQ(Slurp(dir_ / "real/target.json"), "through");

    fs::create_directories(dir_ / "a folder");
    EXPECT_FALSE(engine::WriteOutputFile((dir_ / "a folder").string(), "x", error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_FALSE(engine::WriteOutputFile((dir_ / "no/such/dir/f.json").string(), "x", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // /dev/full opens normally and refuses the data with "no space left", so this reaches the
    // write error and not the "cannot create" one above. /dev/null shows that a device as such is
    // not refused.
    EXPECT_FALSE(engine::WriteOutputFile("/dev/full", "x", error));
    EXPECT_NE(error.find("/dev/full: cannot write"), std::string::npos) << error;
    EXPECT_TRUE(engine::WriteOutputFile("/dev/null", "x", error)) << error;
    // The four are state.json, real, via-link.json and "a folder"; target.json lies inside real
    // and is not counted. A temporary file left by any of the failed writes here would raise the
    // number.
    EXPECT_EQ(Entries(), 4u) << "nothing new beside the files written";
}

TEST_F(FileIoTest, SettingsThatAreAFifoOrALinkAreHandledSafely) {
    // A FIFO would block a plain read forever: it is moved aside like any damaged file.
    fs::create_directories(dir_ / "fifo");
    ASSERT_EQ(mkfifo((dir_ / "fifo/settings.json").c_str(), 0600), 0);
    engine::SettingsStore store;
    std::string line;
    // Open still succeeds with an unusable settings file and reports what it found through the
    // line.
    EXPECT_TRUE(store.Open((dir_ / "fifo").string(), &line));
    EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;

    // A link is kept, and the file it points at holds the saved settings.
    fs::create_directories(dir_ / "linked");
    std::ofstream(dir_ / "kept.json") << R"({"ints": {"LevelPassed": 3}})";
    fs::create_symlink(dir_ / "kept.json", dir_ / "linked/settings.json");
    engine::SettingsStore linked;
    ASSERT_TRUE(linked.Open((dir_ / "linked").string(), &line)) << line;
    EXPECT_EQ(linked.GetInt("LevelPassed"), 3);
    linked.SetInt("LevelPassed", 4);
    std::string err;
    ASSERT_TRUE(linked.Save(&err)) << err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "linked/settings.json"));
    // Reads the target directly, so a save that replaced the link would leave the old 3 here. The
    // match includes the space after the colon and so depends on how the store formats its JSON.
    EXPECT_NE(Slurp(dir_ / "kept.json").find("\"LevelPassed\": 4"), std::string::npos) << Slurp(dir_ / "kept.json");
}

}  // namespace
