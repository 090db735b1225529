/*
 * Starts a game whose data goes by default into a temporary folder, feeds it parsed script
 * commands and returns its state as JSON. Start() must have succeeded before Play() or state(),
 * since both dereference game_.
 */
#include "support/scripted_game.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/engine.h"
#include "platform/run_script.h"

namespace testing_support {

ScriptedGame::ScriptedGame() {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the six X's in place, so it needs this writable buffer, which afterwards
    // holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "alpaca-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
}

ScriptedGame::~ScriptedGame() {
    // The game goes before its folder does, so nothing is still running on files being removed.
    // Passing ec reports a failed removal without throwing from the destructor.
    game_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

State ScriptedGame::Play(const std::string& script) {
    std::vector<engine::ScriptCommand> cmds;
    std::string err;
    if (!engine::ParseRunScript(script, "test", cmds, err)) {
        ADD_FAILURE() << err;
        return {};
    }
    app::ScriptPlayer p(*game_);
    p.afterFrame = afterFrame;
    for (auto& c : cmds) p.Run(c);
    return app::DumpState(*game_);
}

State ScriptedGame::state() { return app::DumpState(*game_); }

bool ScriptedGame::Start(app::GameOptions opt) {
    opt.contentDir = std::string(ALPACA_SOURCE_DIR) + "/content";
    if (opt.dataDir.empty()) opt.dataDir = dir_ + "/data";
    std::string err;
    game_ = app::CreateGame(opt, err);
    if (!game_) ADD_FAILURE() << err;
    return game_ != nullptr;
}

}  // namespace testing_support
