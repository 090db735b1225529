// What each fuzz target does with one input, shared by the libFuzzer programs (fuzz/*_fuzz.cpp)
// and by the test suite, which replays the seed corpus in tests/fuzz/ through the same code.
// Each one feeds the bytes to a reader and, when the reader accepts them, to what comes after
// it (building the level, saving the settings, loading the scene, printing the state), since
// the faults that matter show up there. A rejected input must come with a one-line message.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "app/game.h"
#include "app/state_dump.h"
#include "gridpuzzle/board_file.h"
#include "platform/engine.h"
#include "platform/run_script.h"
#include "platform/settings_store.h"

namespace fuzzing {

namespace fs = std::filesystem;

// A failure the fuzzer reports as a crash: a reader broke its own promise.
[[noreturn]] inline void Broken(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::abort();
}

inline void CheckMessage(const std::string& error) {
    if (error.empty()) Broken("rejected without a message");
    if (error.find('\n') != std::string::npos) Broken("message of more than one line: " + error);
}

// A folder of this process, made on first use and removed at exit. Never freed, so that the
// exit handler still finds the name after static objects are gone.
inline const std::string& ScratchDir() {
    static const std::string* dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) Broken("cannot make a scratch folder");
        auto* kept = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(ScratchDir(), ec);
        });
        return kept;
    }();
    return *dir;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ShippedContent() { return app::DefaultContentDir(); }

// Board text: parsed, and when it holds an alpaca and not too many blocks, built into the
// level shell and printed as the state JSON.
inline int FuzzBoard(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    gridpuzzle::Board board;
    std::string error;
    if (!gridpuzzle::ParseBoard(text, "fuzz.board", board, error)) {
        CheckMessage(error);
        return 0;
    }
    if (!board.hasAlpaca || board.blocks.size() > 64) return 0;
    std::string file = ScratchDir() + "/fuzz.board";
    WriteFile(file, text);
    app::GameOptions opt;
    opt.boardFile = file;
    opt.level = 5;
    opt.screenWidth = 64;
    opt.screenHeight = 96;
    auto game = app::CreateGame(opt, error);
    if (!game) {
        CheckMessage(error);
        return 0;
    }
    for (int i = 0; i < 3; ++i) game->Step();
    (void)app::DumpStateText(*game);
    return 0;
}

// A run script: parsed; every command's frame count must be what the runner may play.
inline int FuzzScript(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<engine::ScriptCommand> cmds;
    std::string error;
    if (!engine::ParseRunScript(text, "fuzz.script", cmds, error)) {
        CheckMessage(error);
        return 0;
    }
    for (const auto& c : cmds) {
        int n = engine::FramesOf(c);
        if (n < 0 || n > engine::kMaxScriptWait) Broken("a command of " + std::to_string(n) + " frames");
        if (c.kind == engine::ScriptCommand::Quad && (c.quadrant < 0 || c.quadrant > 3))
            Broken("quadrant out of range");
    }
    return 0;
}

// settings.json: opened, changed, saved and opened again; what was set must read back.
inline int FuzzSettings(const uint8_t* data, size_t size) {
    std::string dir = ScratchDir() + "/settings";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    WriteFile(dir + "/settings.json", std::string(reinterpret_cast<const char*>(data), size));
    engine::SettingsStore store;
    std::string line;
    store.Open(dir, &line);
    if (line.find('\n') != std::string::npos) Broken("log line of more than one line");
    (void)store.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    store.SetInt("fuzz int", 7);
    store.SetString("fuzz text", "\xff ok");
    std::string err;
    if (!store.Save(&err)) Broken("save failed: " + err);
    engine::SettingsStore again;
    again.Open(dir, &line);
    if (again.GetInt("fuzz int") != 7 || again.GetString("fuzz text") != store.GetString("fuzz text"))
        Broken("a saved value did not read back");
    return 0;
}

// A scene file, and a template it may name as "fuzz": the input up to "\n----\n" is the
// scene, the rest the template. The content folder is a copy of the shipped one with these
// two added, so scenes can use every real template and sprite. One engine serves every input.
class SceneFuzzer {
public:
    SceneFuzzer() {
        content_ = ScratchDir() + "/content";
        std::error_code ec;
        fs::remove_all(content_, ec);
        fs::copy(ShippedContent(), content_, fs::copy_options::recursive, ec);
        if (ec) Broken("cannot copy the content: " + ec.message());
        WriteFile(content_ + "/scenes/index.json", R"({"scenes": ["B0 - Menu", "Fuzz"]})");
        WriteFile(content_ + "/scenes/Fuzz.json", R"({"objects": []})");
        app::GameOptions opt;
        opt.contentDir = content_;
        opt.scene = "Fuzz";
        opt.screenWidth = 64;
        opt.screenHeight = 96;
        std::string error;
        game_ = app::CreateGame(opt, error);
        if (!game_) Broken("the fuzz scene does not load: " + error);
    }

    // Returns the load error, empty when the scene loaded and ran.
    std::string Run(const uint8_t* data, size_t size) {
        std::string text(reinterpret_cast<const char*>(data), size);
        std::string scene = text, tmpl = R"({"name": "Fuzz Template"})";
        if (size_t cut = text.find("\n----\n"); cut != std::string::npos) {
            scene = text.substr(0, cut);
            tmpl = text.substr(cut + 6);
        }
        WriteFile(content_ + "/scenes/Fuzz.json", scene);
        WriteFile(content_ + "/templates/fuzz.json", tmpl);
        std::string error;
        if (!game_->LoadSceneNow("Fuzz", &error)) {
            CheckMessage(error);
        } else {
            game_->Step();
            game_->Step();
            (void)app::DumpStateText(*game_);
        }
        // The next input starts from an empty scene again.
        WriteFile(content_ + "/scenes/Fuzz.json", R"({"objects": []})");
        std::string again;
        if (!game_->LoadSceneNow("Fuzz", &again)) Broken("an empty scene does not load: " + again);
        return error;
    }

private:
    std::string content_;
    std::unique_ptr<engine::Engine> game_;
};

}  // namespace fuzzing
