// A data folder that cannot be written (read-only, a full disk): the failure is said once,
// saving is tried again less and less often, the log stays bounded, and once saving works
// again it says so once and the file holds the latest values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "../../fuzz/fuzz_targets.h"
#include "platform/component.h"

namespace {

namespace fs = std::filesystem;

int Count(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(SettingsSaveFailure, SaidOnceRetriedWithBackOffAndSaidAgainWhenItWorks) {
    std::string tmpl = (fs::temp_directory_path() / "alpaca-savefail-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path dir = tmpl;
    engine::EngineConfig cfg;
    cfg.contentDir = std::string(ALPACA_SOURCE_DIR) + "/tests/data/content";
    cfg.dataDir = dir.string();
    {
        engine::Engine e(cfg);
        // A folder where the temporary file goes fails the save whoever runs the test, root too.
        fs::create_directories(dir / "settings.json.tmp");
        const int failingFrames = 20000;
        for (int i = 0; i < failingFrames; ++i) {
            e.settings.SetInt("frame", i);  // a change every frame, as a running level makes
            e.Step();
        }
        EXPECT_EQ(Count(e.log, "settings: "), 1) << (e.log.empty() ? "" : e.log[0]);
        EXPECT_EQ(Count(e.log, "trying again later"), 1);
        EXPECT_TRUE(e.settings.Dirty());
        EXPECT_FALSE(fs::exists(dir / "settings.json"));

        fs::remove_all(dir / "settings.json.tmp");
        for (int i = 0; i < 4000 && e.settings.Dirty(); ++i) e.Step();
        EXPECT_FALSE(e.settings.Dirty()) << "saved within the longest back-off";
        EXPECT_EQ(Count(e.log, "settings: saved again"), 1);
        std::ifstream in(dir / "settings.json");
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_NE(ss.str().find("\"frame\": " + std::to_string(failingFrames - 1)), std::string::npos) << ss.str();
    }
    fs::remove_all(dir);
}

TEST(EngineLog, KeepsTheNewestLinesOnly) {
    engine::EngineConfig cfg;
    cfg.contentDir = std::string(ALPACA_SOURCE_DIR) + "/tests/data/content";
    engine::Engine e(cfg);
    const size_t total = engine::Engine::kMaxLogLines * 3 + 17;
    for (size_t i = 0; i < total; ++i) e.Log("line " + std::to_string(i));
    EXPECT_LE(e.log.size(), engine::Engine::kMaxLogLines);
    EXPECT_GE(e.log.size(), engine::Engine::kMaxLogLines / 2);
    EXPECT_EQ(e.log.back(), "line " + std::to_string(total - 1));
    // What is kept is the newest run of lines, in order.
    size_t first = std::stoul(e.log.front().substr(5));
    EXPECT_EQ(first + e.log.size(), total);
}

// The fuzzers' seed corpus, replayed through the same code in every test run, so that a
// crash once found stays fixed under both test builds.
TEST(FuzzCorpus, EverySeedPassesItsTarget) {
    fs::path root = fs::path(ALPACA_SOURCE_DIR) / "tests/fuzz";
    // Made after the other targets are done: one engine at a time is the current one.
    std::unique_ptr<fuzzing::SceneFuzzer> scenes;
    struct Target {
        const char* name;
        std::function<void(const uint8_t*, size_t)> run;
    } targets[] = {
        {"board", [](const uint8_t* d, size_t n) { fuzzing::FuzzBoard(d, n); }},
        {"script", [](const uint8_t* d, size_t n) { fuzzing::FuzzScript(d, n); }},
        {"settings", [](const uint8_t* d, size_t n) { fuzzing::FuzzSettings(d, n); }},
        {"scene",
         [&](const uint8_t* d, size_t n) {
             if (!scenes) scenes = std::make_unique<fuzzing::SceneFuzzer>();
             scenes->Run(d, n);
         }},
    };
    for (const Target& t : targets) {
        int seeds = 0;
        for (auto& f : fs::directory_iterator(root / t.name)) {
            SCOPED_TRACE(f.path().string());
            std::ifstream in(f.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++seeds;
        }
        EXPECT_GE(seeds, 2) << t.name;
    }
    // The scene seeds load: the corpus starts from inputs that reach past the reader.
    for (const char* seed : {"objects.json", "shipped_template.json"}) {
        std::ifstream in(root / "scene" / seed, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(scenes->Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << seed;
    }
}

}  // namespace
