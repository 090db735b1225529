// The level catalogue: what levels.json says about each level, keys it does not know kept
// readable, and a wrongly typed file answered with one line that says where and what.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include "levels/level_catalogue.h"

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using levels::LevelCatalogue;

// Each test gets its own temporary directory, writes a levels.json into it and checks what the
// catalogue makes of it. Two ways in are used: Read fills a local catalogue and reports through
// err, while Of hands out a catalogue shared per directory. The tests outside this fixture run
// against the shipped content folder and the built binary instead.
class CatalogueFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-catalogue-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and the real name
        // is known only after it returns.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // The temporary stream truncates the old file and closes at the end of the statement, so the
    // text is on disk before the next read.
    void Write(const std::string& text) { std::ofstream(dir_ + "/levels.json") << text; }
    std::string dir_;
};

TEST_F(CatalogueFile, ReadsEveryKnownKeyAndKeepsTheOthers) {
    // Level 2 mixes known keys with act, mood and tags, which end up in more; level 9 shows that a
    // level and a title are enough.
    Write(R"({"levels": [
        {"level": 2, "title": "Two", "board": "boards/B2.board", "solution": "solutions/B2.script",
         "idea": "why", "extras": ["Tutorial A", "Tutorial B"], "act": 3, "mood": "calm", "tags": [1, 2]},
        {"level": 9, "title": "Nine"}]})");
    LevelCatalogue c;
    std::string err;
    ASSERT_TRUE(c.Read(dir_, err)) << err;
    ASSERT_EQ(c.levels().size(), 2u);
    const levels::LevelEntry* two = c.Find(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->title, "Two");
    EXPECT_EQ(two->board, "boards/B2.board");
    EXPECT_EQ(c.BoardPath(2), dir_ + "/boards/B2.board");
    EXPECT_EQ(c.SolutionPath(*two), dir_ + "/solutions/B2.script");
    EXPECT_EQ(two->idea, "why");
    EXPECT_EQ(two->extras, (std::vector<std::string>{"Tutorial A", "Tutorial B"}));
    EXPECT_EQ(two->MoreInt("act"), 3);
    EXPECT_EQ(two->MoreString("mood"), "calm");
    EXPECT_EQ(two->MoreInt("mood", -1), -1) << "a key of another type reads as the fallback";
    // Unknown values are kept as compact JSON text, so the [1, 2] of the file comes back without
    // its space.
    EXPECT_EQ(two->more.at("tags"), "[1,2]");
    EXPECT_EQ(c.BoardPath(9), "") << "a level without a board has no board path";
    EXPECT_EQ(c.Find(3), nullptr);
}

TEST_F(CatalogueFile, WrongTypesAnswerOneLineNamingThePlaceAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* where;     // the JSON path in the message
        const char* expected;  // what the message says was expected
    } cases[] = {
        {R"([1, 2])", "(top)", "expected an object"},
        {R"({"levels": {}})", "levels", "expected a list"},
        {R"({"levels": [7]})", "levels[0]", "expected an object"},
        {R"({"levels": [{"title": "x"}]})", "levels[0]", "\"level\""},
        {R"({"levels": [{"level": "3"}]})", "levels[0].level", "expected a level number, found a string"},
        {R"({"levels": [{"level": 1}, {"level": 2.5}]})", "levels[1].level", "expected a level number"},
        {R"({"levels": [{"level": 1, "title": 5}]})", "levels[0].title", "expected a string, found an integer"},
        {R"({"levels": [{"level": 1, "board": null}]})", "levels[0].board", "expected a string, found null"},
        {R"({"levels": [{"level": 1, "extras": "Tutorial"}]})", "levels[0].extras", "expected a list"},
        {R"({"levels": [{"level": 1, "extras": ["a", 4]}]})", "levels[0].extras[1]", "expected a template name"},
        {R"({"levels": [)", "", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        LevelCatalogue cat;
        std::string err;
        EXPECT_FALSE(cat.Read(dir_, err));
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
        // rfind from position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(err.rfind(dir_ + "/levels.json: ", 0), 0u) << err;
        // The leading separator ties the match to the start of a path, but a longer path passes
        // too: levels[0] would also match levels[0].level.
        EXPECT_NE(err.find(std::string(": ") + c.where), std::string::npos) << err;
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        // Nothing is kept from a failed read, even when earlier entries were good, as level 1 is
        // in the case where 2.5 follows it.
        EXPECT_TRUE(cat.levels().empty());
    }
}

TEST_F(CatalogueFile, IsReadAgainWhenTheFileChanges) {
    Write(R"({"levels": [{"level": 1, "title": "Old"}]})");
    auto first = LevelCatalogue::Of(dir_);
    ASSERT_NE(first->Find(1), nullptr);
    EXPECT_EQ(first->Find(1)->title, "Old");
    EXPECT_EQ(LevelCatalogue::Of(dir_), first) << "read once while the file stays";
    // The new text differs in length too, so the change shows in the file's size even if both
    // writes get the same timestamp.
    Write(R"({"levels": [{"level": 1, "title": "New and longer"}]})");
    auto second = LevelCatalogue::Of(dir_);
    ASSERT_NE(second->Find(1), nullptr);
    EXPECT_EQ(second->Find(1)->title, "New and longer");
    Write(R"({"levels": [{"level": "one"}]})");
    std::string err;
    // The overload taking err returns null on a bad file, while the one without it still returns a
    // catalogue that can be dereferenced.
    EXPECT_EQ(LevelCatalogue::Of(dir_, err), nullptr);
    EXPECT_NE(err.find("levels[0].level"), std::string::npos) << err;
    EXPECT_TRUE(LevelCatalogue::Of(dir_)->levels().empty()) << "lookups see an empty catalogue";
}

TEST(ShippedCatalogue, CoversTheCountParsAndStations) {
    auto c = LevelCatalogue::Of(std::string(ALPACA_SOURCE_DIR) + "/content");
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(c->levels().empty());
    for (const levels::LevelEntry& e : c->levels()) {
        SCOPED_TRACE(e.level);
        EXPECT_GE(e.level, 1);
        EXPECT_LE(e.level, LevelCatalogue::count());
        EXPECT_TRUE(fs::exists(c->BoardPath(e.level)));
        EXPECT_TRUE(fs::exists(c->SolutionPath(e)));
        EXPECT_GT(levels::LevelPar(e.level), 0);
    }
    // Par is 0 just outside both ends of the range, which sets those numbers apart from the
    // shipped levels, whose par is above 0.
    EXPECT_EQ(levels::LevelPar(0), 0);
    EXPECT_EQ(levels::LevelPar(LevelCatalogue::count() + 1), 0);
    // Neighbouring stations of the map are apart, so the cursor visibly moves.
    for (int i = 1; i < levels::kLevelCount; ++i) EXPECT_NE(levels::kMapStations[i], levels::kMapStations[i - 1]);
}

// The commands answer a wrongly typed levels.json with that line and exit 2.
TEST(ShippedCatalogue, CommandsAnswerABadFileWithExitTwo) {
    // The game reads the content folder next to its binary first: a linked copy of the binary
    // beside a content folder whose levels.json is broken.
    std::string tmpl = (fs::path(ALPACA_BINARY).parent_path() / "catalogue-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    std::string content = std::string(ALPACA_SOURCE_DIR) + "/content";
    fs::create_directory(tmpl + "/content");
    // Everything but levels.json is linked to the shipped content, so that file is the one
    // difference. The link targets have to be absolute, since a relative one would resolve from
    // the link's own folder.
    for (auto& f : fs::directory_iterator(content))
        if (f.path().filename() != "levels.json")
            fs::create_symlink(f.path(), tmpl + "/content/" + f.path().filename().string());
    std::ofstream(tmpl + "/content/levels.json") << R"({"levels": [{"level": 1, "extras": [3]}]})";
    std::error_code linked;
    // A hard link has no target path leading back to the original folder, but it needs the same
    // filesystem, hence the directory beside the binary. Where linking fails, a copy does the same
    // job.
    fs::create_hard_link(ALPACA_BINARY, tmpl + "/alpaca", linked);
    if (linked) fs::copy_file(ALPACA_BINARY, tmpl + "/alpaca");
    for (std::string cmd : {std::string("run --scene B1"), std::string("levels")}) {
        SCOPED_TRACE(cmd);
        std::string errFile = tmpl + "/err.txt";
        // The redirection truncates err.txt on each run, so the second command is not judged by
        // the first one's message.
        std::string line = tmpl + "/alpaca " + cmd + " >/dev/null 2>" + errFile;
        int rc = std::system(line.c_str());
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512. WEXITSTATUS has a meaning only if the process exited normally.
        EXPECT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2) << text.str();
        EXPECT_NE(text.str().find("levels.json: levels[0].extras[0]: expected a template name"), std::string::npos)
            << text.str();
    }
    std::error_code ec;
    // remove_all deletes the symbolic links themselves without following them, so the shipped
    // content stays.
    fs::remove_all(tmpl, ec);
}

}  // namespace
