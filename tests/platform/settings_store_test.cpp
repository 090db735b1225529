/*
 * Checks a store of ints, floats and strings kept in one settings.json inside a data folder, along
 * with the choice of the default folder. The usual path is to open a store on a temporary folder,
 * set values, save, then open a second store on the same folder and compare what it reads. The
 * fixture owns that folder, so a test can also plant damaged text before opening or read the raw
 * bytes after saving. Setters and deletes raise a dirty flag, a successful Save lowers it, and a
 * failed one leaves it up.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using engine::SettingsStore;

namespace {

// Each case gets its own fresh data folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir
        // can be taken from it only after the call. A failed assertion in SetUp makes GoogleTest
        // skip the test body, so no case runs without its folder.
        std::string tmpl = (fs::temp_directory_path() / "alpaca-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        file = (fs::path(dir) / "settings.json").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The owner's rights come back first, since a test that made the folder read-only and
        // stopped early would leave files that remove_all cannot delete. The error_code overloads
        // report trouble without throwing.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Gives an empty string for an empty file and also for one that cannot be opened, so tests
    // that care about existence ask for it separately.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is complete before
        // a store opens the file. Earlier content is replaced.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A second store reading the folder, as the next run of the game would.
    SettingsStore Reopen(std::string* log = nullptr) {
        SettingsStore s;
        std::string line;
        // ASSERT_TRUE works only in functions returning void, so a failed open is recorded here
        // and the caller still receives the store.
        EXPECT_TRUE(s.Open(dir, &line));
        if (log) *log = line;
        return s;
    }

    // The folder, and the settings.json path inside it. Tests reach the store's side files by
    // appending ".tmp" or ".bad" to the second.
    std::string dir, file;
};

// Compares bytes instead of values: with == a NaN would differ from itself, and -0.0f would pass
// for 0.0f.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What ToJson gives for a store without keys: the three maps are present even when they hold
// nothing.
const nlohmann::json kEmpty = {
    {"ints", nlohmann::json::object()}, {"floats", nlohmann::json::object()}, {"strings", nlohmann::json::object()}};

TEST_F(SettingsStoreTest, EveryKindSurvivesSaveAndReopenExactly) {
    const std::pair<const char*, int> ints[] = {
        {"zero", 0}, {"LevelPassed", 26}, {"neg", -1}, {"min", INT_MIN}, {"max", INT_MAX}};
    // Floats whose shortest decimal is far from their exact value, the extremes,
    // negative zero, a subnormal, and what JSON cannot spell as a number.
    const std::pair<const char*, float> floats[] = {{"tenth", 0.1f},         {"Level1BestTime", 75.5f},
                                                    {"tiny", 1e-7f},         {"negative", -325.125f},
                                                    {"third", 1.0f / 3.0f},  {"negzero", -0.0f},
                                                    {"fmax", FLT_MAX},       {"flowest", -FLT_MAX},
                                                    {"subnormal", 1e-45f},   {"minnormal", FLT_MIN},
                                                    {"big", 16777216.0f},    {"inf", INFINITY},
                                                    {"minusinf", -INFINITY}, {"nan", NAN}};
    // The "nul" entry passes its length of 3, because a string built from the bare literal would
    // stop at the zero byte and hold just "a".
    const std::pair<const char*, std::string> strings[] = {
        {"lastLoadedScene", "B12"},      {"empty", ""},
        {"accents", "crème brûlée"},     {"cjk", "日本語"},
        {"emoji", "alpaca \U0001F999"},  {"escapes", "quote \" backslash \\ newline \n tab \t"},
        {"nul", std::string("a\0b", 3)}, {"päth/ключ", "key itself not ASCII"}};

    SettingsStore s;
    std::string log;
    ASSERT_TRUE(s.Open(dir, &log));
    // A folder without a settings file is an ordinary first run, so nothing is logged.
    EXPECT_EQ(log, "");
    for (auto& [k, v] : ints) s.SetInt(k, v);
    for (auto& [k, v] : floats) s.SetFloat(k, v);
    for (auto& [k, v] : strings) s.SetString(k, v);
    std::string err;
    ASSERT_TRUE(s.Save(&err)) << err;

    std::string reopenLog;
    SettingsStore r = Reopen(&reopenLog);
    EXPECT_EQ(reopenLog, "");
    // The fallback 12345 is none of the stored values, so a lost key fails the check. With the
    // usual fallback of 0, losing "zero" would go unnoticed.
    for (auto& [k, v] : ints) EXPECT_EQ(r.GetInt(k, 12345), v) << k;
    for (auto& [k, v] : floats)
        EXPECT_TRUE(SameBits(r.GetFloat(k, 12345.f), v)) << k << ": " << r.GetFloat(k) << " vs " << v;
    for (auto& [k, v] : strings) EXPECT_EQ(r.GetString(k, "default"), v) << k;
    // Comparing the whole content also catches keys that appeared from nowhere, which the lookups
    // by name above cannot see.
    EXPECT_EQ(r.ToJson(), s.ToJson());
    EXPECT_FALSE(r.Dirty());
}

TEST_F(SettingsStoreTest, FileHoldsTheShortDecimalOfAFloat) {
    // Writing (double)0.1f would put 0.10000000149011612 in the file; it reads
    // back right but is not what a person wrote or expects to see.
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    s.SetFloat("a", 0.1f);
    s.SetFloat("b", 75.5f);
    ASSERT_TRUE(s.Save());
    nlohmann::json j = nlohmann::json::parse(Read(file));
    // The text 0.1 parses to the double 0.1, while the float 0.1f widened to double is a slightly
    // different number, so comparing as doubles tells the two spellings apart.
    EXPECT_EQ(j["floats"]["a"].get<double>(), 0.1);
    EXPECT_EQ(j["floats"]["b"].get<double>(), 75.5);
    // This prefix matches the widened form and also a padded "0.100000", so neither may be
    // written.
    EXPECT_EQ(Read(file).find("0.100000"), std::string::npos);
}

TEST_F(SettingsStoreTest, AbsentKeysReadTheDefaults) {
    SettingsStore s;
    s.OpenInMemory();
    s.SetInt("present", 7);
    // Without a second argument a missing key reads as the zero of its kind.
    EXPECT_EQ(s.GetInt("absent"), 0);
    EXPECT_EQ(s.GetFloat("absent"), 0.0f);
    EXPECT_EQ(s.GetString("absent"), "");
    EXPECT_EQ(s.GetInt("absent", -4), -4);
    EXPECT_EQ(s.GetFloat("absent", 2.5f), 2.5f);
    EXPECT_EQ(s.GetString("absent", "x"), "x");
    // The reads above must not have created the key as a side effect.
    EXPECT_FALSE(s.HasKey("absent"));
    // A key of another kind is absent for this kind.
    EXPECT_EQ(s.GetFloat("present", 9.f), 9.f);
    EXPECT_EQ(s.GetString("present"), "");
    EXPECT_TRUE(s.HasKey("present"));
}

// A key lives in one map at a time, so each setter has to take it out of the other two. Here "k"
// goes from the int 3 to the float 1.5 to the string "s". If an old entry stayed behind, GetInt
// would still answer 3 and the saved file would hold the key twice.
TEST_F(SettingsStoreTest, SettingAnotherKindMovesTheKey) {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    s.SetInt("k", 3);
    s.SetFloat("k", 1.5f);
    EXPECT_EQ(s.GetInt("k"), 0);
    EXPECT_EQ(s.GetFloat("k"), 1.5f);
    s.SetString("k", "s");
    EXPECT_EQ(s.GetFloat("k"), 0.0f);
    EXPECT_EQ(s.GetString("k"), "s");
    nlohmann::json expected = kEmpty;
    expected["strings"]["k"] = "s";
    EXPECT_EQ(s.ToJson(), expected);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Reopen().ToJson(), expected);
}

TEST_F(SettingsStoreTest, ToJsonHasTheThreeMapsWithSortedKeys) {
    SettingsStore s;
    s.OpenInMemory();
    EXPECT_EQ(s.ToJson(), kEmpty);
    // "b" goes in before "a", yet the dump lists "a" first. The exact text can be compared because
    // nlohmann's default object type keeps its keys sorted, which also puts "floats" ahead of
    // "ints".
    s.SetInt("b", 2);
    s.SetInt("a", 1);
    s.SetFloat("y", 0.5f);
    s.SetString("x", "v");
    EXPECT_EQ(s.ToJson().dump(), R"({"floats":{"y":0.5},"ints":{"a":1,"b":2},"strings":{"x":"v"}})");
}

TEST_F(SettingsStoreTest, DirtyOnlyWhenSomethingChanged) {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    EXPECT_FALSE(s.Dirty());
    s.SetInt("a", 1);
    EXPECT_TRUE(s.Dirty());
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(s.Dirty());

    s.SetInt("a", 1);        // same value
    s.DeleteKey("missing");  // nothing to delete
    EXPECT_FALSE(s.Dirty());
    s.SetFloat("f", NAN);
    ASSERT_TRUE(s.Save());
    s.SetFloat("f", NAN);  // same bits, although NaN != NaN
    EXPECT_FALSE(s.Dirty());
    s.SetFloat("f", 0.0f);
    ASSERT_TRUE(s.Save());
    s.SetFloat("f", -0.0f);  // equal as numbers, yet a different value to keep
    EXPECT_TRUE(s.Dirty());
    ASSERT_TRUE(s.Save());

    // A clean store does not touch the disk.
    fs::remove(file);
    // The file was removed behind the store's back, so a Save that wrote regardless of the dirty
    // flag would bring it back. Having nothing to write counts as success.
    EXPECT_TRUE(s.Save());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsStoreTest, DeletesArePersisted) {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    s.SetInt("a", 1);
    s.SetFloat("b", 2);
    s.SetString("c", "3");
    ASSERT_TRUE(s.Save());
    s.DeleteKey("b");
    EXPECT_TRUE(s.Dirty());
    ASSERT_TRUE(s.Save());
    SettingsStore r = Reopen();
    EXPECT_TRUE(r.HasKey("a"));
    EXPECT_FALSE(r.HasKey("b"));
    EXPECT_TRUE(r.HasKey("c"));

    // The store still holds "a" and "c", so there is something to delete and Save must rewrite the
    // file. Otherwise the reopened store would show both keys.
    s.DeleteAll();
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Reopen().ToJson(), kEmpty);
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheGoodFileAndStaysDirty) {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    s.SetInt("LevelPassed", 4);
    ASSERT_TRUE(s.Save());
    const std::string good = Read(file);

    // The temporary file cannot be created: a folder sits in its place.
    fs::create_directory(file + ".tmp");
    // The inner folder makes the obstacle harder to clear: a plain remove deletes an empty folder
    // but refuses one with content.
    fs::create_directory(file + ".tmp/inside");
    s.SetInt("LevelPassed", 5);
    std::string err;
    EXPECT_FALSE(s.Save(&err));
    EXPECT_NE(err.find("settings.json.tmp"), std::string::npos) << err;
    EXPECT_EQ(Read(file), good);
    EXPECT_TRUE(s.Dirty());
    // Memory and disk differ at this point: the first store holds 5, and a fresh one still reads
    // 4.
    EXPECT_EQ(Reopen().GetInt("LevelPassed"), 4);

    // Once the way is clear the pending write goes through.
    fs::remove_all(file + ".tmp");
    // No setter runs between the two saves, so the dirty flag left by the failed one is what makes
    // this one write.
    ASSERT_TRUE(s.Save(&err)) << err;
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(Reopen().GetInt("LevelPassed"), 5);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(SettingsStoreTest, ReadOnlyFolderLeavesTheGoodFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    s.SetString("lastLoadedScene", "B3");
    ASSERT_TRUE(s.Save());
    const std::string good = Read(file);
    // Read and execute rights stay so that the folder can still be entered. Without the write
    // right no file can be created, renamed or removed in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    s.SetString("lastLoadedScene", "B4");
    EXPECT_FALSE(s.Save());
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(file), good);
    EXPECT_TRUE(s.Dirty());
}

TEST_F(SettingsStoreTest, OpenCreatesMissingFolders) {
    std::string nested = dir + "/a/b/alpaca";
    SettingsStore s;
    ASSERT_TRUE(s.Open(nested, nullptr));
    // Path names the file itself, not the folder that was passed to Open.
    EXPECT_EQ(s.Path(), nested + "/settings.json");
    s.SetInt("x", 1);
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(fs::is_regular_file(nested + "/settings.json"));
}

TEST_F(SettingsStoreTest, UnusableFolderFailsOpenAndSave) {
    // A regular file stands where a parent folder is needed, so the folders cannot be created
    // whatever rights the user has, root included.
    Write(dir + "/plainfile", "x");
    SettingsStore s;
    std::string log;
    EXPECT_FALSE(s.Open(dir + "/plainfile/alpaca", &log));
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), std::string::npos);
    s.SetInt("a", 1);
    EXPECT_EQ(s.GetInt("a"), 1);  // the game goes on in memory
    std::string err;
    EXPECT_FALSE(s.Save(&err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(s.Dirty());
}

TEST_F(SettingsStoreTest, InMemoryStoreWritesNothing) {
    SettingsStore s;
    s.OpenInMemory();
    s.SetInt("a", 1);
    // Saving in memory succeeds and clears the dirty flag, so a caller needs no branch of its own
    // for this mode. The empty Path shows that there is no file behind it.
    EXPECT_TRUE(s.Save());
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(s.Path(), "");
    EXPECT_TRUE(fs::is_empty(dir));
}

// One damaged file. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores. The content is a std::string because it may contain zero bytes.
struct DamagedCase {
    const char* name;
    std::string bytes;
};

class DamagedSettingsFile : public SettingsStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSettingsFile, IsMovedAsideAndTheStoreStartsEmpty) {
    const std::string bytes = GetParam().bytes;
    Write(file, bytes);
    SettingsStore s;
    std::string log;
    ASSERT_TRUE(s.Open(dir, &log));
    EXPECT_EQ(s.ToJson(), kEmpty);
    EXPECT_NE(log.find("settings.json.bad"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), std::string::npos) << log;
    // The damaged file is moved, not copied, which leaves its place free for the save further
    // down.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Read(file + ".bad"), bytes);

    // The game goes on and saves a healthy file.
    s.SetInt("LevelPassed", 1);
    ASSERT_TRUE(s.Save());
    std::string again;
    EXPECT_EQ(Reopen(&again).GetInt("LevelPassed"), 1);
    EXPECT_EQ(again, "");
    EXPECT_EQ(Read(file + ".bad"), bytes);
}

// The first four cases are not valid JSON. The others parse but have the wrong shape: a root that
// is no object, or a map that is an array, a number or null. A null map counts as damage, while an
// absent one is accepted, as MissingMapsAreEmpty shows. The explicit length of "Garbage" keeps its
// leading zero byte, without which the string would be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSettingsFile,
    ::testing::Values(DamagedCase{"Garbage", std::string("\x00\xff\xfe\x01 not json", 14)}, DamagedCase{"Empty", ""},
                      DamagedCase{"Truncated", R"({"ints": {"LevelPassed": 3}, "floats": {"Level1Be)"},
                      DamagedCase{"TrailingJunk", R"({"ints": {}} x)"}, DamagedCase{"Array", R"([{"ints": {}}])"},
                      DamagedCase{"BareString", R"("ints")"},
                      DamagedCase{"MapIsArray", R"({"ints": [1, 2], "floats": {}, "strings": {}})"},
                      DamagedCase{"MapIsNumber", R"({"ints": {}, "floats": 3, "strings": {}})"},
                      DamagedCase{"MapIsNull", R"({"strings": null})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, SettingsFileThatIsAFolderIsMovedAside) {
    fs::create_directory(file);
    SettingsStore s;
    std::string log;
    ASSERT_TRUE(s.Open(dir, &log));
    EXPECT_FALSE(log.empty());
    // The folder is renamed as a damaged file would be, so the path is free and the Save below can
    // put a regular file there.
    EXPECT_TRUE(fs::is_directory(file + ".bad"));
    s.SetInt("a", 1);
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(Reopen().GetInt("a"), 1);
}

TEST_F(SettingsStoreTest, EarlierDamagedCopiesAreKept) {
    Write(file + ".bad", "first");
    Write(file + ".bad.1", "second");
    Write(file, "third");
    SettingsStore s;
    std::string log;
    ASSERT_TRUE(s.Open(dir, &log));
    // The suffix counts up until a name is free: ".bad" and ".bad.1" are taken, so the third copy
    // becomes ".bad.2".
    EXPECT_NE(log.find("settings.json.bad.2"), std::string::npos) << log;
    EXPECT_EQ(Read(file + ".bad"), "first");
    EXPECT_EQ(Read(file + ".bad.1"), "second");
    EXPECT_EQ(Read(file + ".bad.2"), "third");
}

TEST_F(SettingsStoreTest, MissingMapsAreEmpty) {
    Write(file, R"({"ints": {"LevelPassed": 2}})");
    std::string log;
    SettingsStore s = Reopen(&log);
    EXPECT_EQ(log, "");
    EXPECT_EQ(s.GetInt("LevelPassed"), 2);
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

TEST_F(SettingsStoreTest, WrongTypedEntriesAreDroppedAndTheOriginalKept) {
    // 3000000000 exceeds INT_MAX (2147483647) and 1e300 exceeds FLT_MAX (about 3.4e38). Neither is
    // clamped, 1.5 is not rounded to an int, and true is not read as 1: an entry that does not fit
    // its map is dropped.
    const std::string text = R"({
      "ints": {"keptInt": -5, "stringInInts": "7", "halfInt": 1.5, "hugeInt": 3000000000,
               "boolInt": true},
      "floats": {"keptFloat": 2.5, "intFloat": 3, "textFloat": "fast", "hugeFloat": 1e300},
      "strings": {"keptString": "ok", "numberString": 5, "objectString": {}},
      "extraMember": 1
    })";
    Write(file, text);
    std::string log;
    SettingsStore s = Reopen(&log);

    nlohmann::json expected = kEmpty;
    expected["ints"]["keptInt"] = -5;
    expected["floats"]["keptFloat"] = 2.5;
    expected["floats"]["intFloat"] = 3.0;  // a whole number is a fine float
    expected["strings"]["keptString"] = "ok";
    EXPECT_EQ(s.ToJson(), expected);

    EXPECT_EQ(log.find('\n'), std::string::npos) << log;
    for (const char* dropped : {"stringInInts", "halfInt", "hugeInt", "boolInt", "textFloat", "hugeFloat",
                                "numberString", "objectString", "extraMember"})
        EXPECT_NE(log.find(dropped), std::string::npos) << dropped << " in " << log;
    // find looks for substrings, so this check holds only while no kept name is part of a dropped
    // one.
    for (const char* kept : {"keptInt", "keptFloat", "intFloat", "keptString"})
        EXPECT_EQ(log.find(kept), std::string::npos) << kept << " in " << log;

    // The whole original is kept aside, for the next save rewrites the file
    // without the dropped entries; until then it stays where it is.
    EXPECT_EQ(Read(file + ".bad"), text);
    EXPECT_EQ(Read(file), text);
    // Loading leaves the store dirty here because its content no longer matches the file. If it
    // were clean, Save would skip the write and each later run would find the same bad entries
    // again.
    EXPECT_TRUE(s.Dirty());
    ASSERT_TRUE(s.Save());
    std::string again;
    EXPECT_EQ(Reopen(&again).ToJson(), expected);
    EXPECT_EQ(again, "");
    EXPECT_FALSE(fs::exists(file + ".bad.1"));
}

// Ints win over floats, and floats over strings, when maps share a key. "k" stays the int 1, the
// other kinds read their fallbacks, and the log mentions the loss.
TEST_F(SettingsStoreTest, KeyInTwoMapsKeepsTheFirst) {
    Write(file, R"({"ints": {"k": 1}, "floats": {"k": 2.0}, "strings": {"k": "3"}})");
    std::string log;
    SettingsStore s = Reopen(&log);
    EXPECT_EQ(s.GetInt("k"), 1);
    EXPECT_EQ(s.GetFloat("k", -1.f), -1.f);
    EXPECT_EQ(s.GetString("k", "none"), "none");
    EXPECT_FALSE(log.empty());
}

TEST_F(SettingsStoreTest, InvalidUtf8ReadsTheSameBeforeAndAfterReload) {
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir, nullptr));
    // The literals are split because a hex escape takes in all hex digits that follow: "\xffc"
    // would be read as one escape, swallowing the letter c.
    const std::string broken =
        "ab\xff"
        "c\xe2\x82";  // stray byte, cut-off sequence
    s.SetString("s", broken);
    s.SetInt("k\xc0", 9);  // overlong lead byte in a key
    // The repair is already visible before any save, so a running game sees the same text as the
    // next run. By default nlohmann's dump throws on invalid UTF-8, which makes the repair
    // necessary before writing.
    const std::string value = s.GetString("s");
    // Each bad byte becomes one U+FFFD, spelled EF BF BD: one for the stray byte and two for the
    // cut-off pair.
    EXPECT_EQ(value,
              "ab\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\xEF\xBF\xBD");
    // Lookups repair the key in the same way as setters, so the raw spelling still finds the
    // entry, here and after reloading.
    EXPECT_EQ(s.GetInt("k\xc0"), 9);
    std::string err;
    ASSERT_TRUE(s.Save(&err)) << err;
    SettingsStore r = Reopen();
    EXPECT_EQ(r.GetString("s"), value);
    EXPECT_EQ(r.GetInt("k\xc0"), 9);
}

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
    // An absent value unsets the variable, which differs from setting it to an empty string. The
    // old value is copied first, since setenv may invalidate the pointer getenv returned.
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that did not exist before is removed again instead of being left empty.
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultDataDir, FollowsXdgThenHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    // XDG_DATA_HOME counts only when it holds an absolute path. Unset, empty and relative values
    // all fall back to .local/share under HOME.
    const Case cases[] = {
        {"/data/xdg", "/home/p", "/data/xdg/alpaca"},
        {std::nullopt, "/home/p", "/home/p/.local/share/alpaca"},
        {"", "/home/p", "/home/p/.local/share/alpaca"},
        {"relative/dir", "/home/p", "/home/p/.local/share/alpaca"},  // ignored, as XDG asks
    };
    for (const Case& c : cases) {
        // The environment belongs to the whole process, so both objects live for one turn of the
        // loop and restore it before the next case begins.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(engine::DefaultDataDir(), c.expected) << c.xdg.value_or("(unset)");
    }
}

}  // namespace
