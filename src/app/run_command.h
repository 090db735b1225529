// `alpaca run` and the script player it shares with tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/options.h"
#include "platform/component.h"
#include "platform/run_script.h"

namespace app {

extern const char* kRunUsage;

// Feeds script commands to an engine as a finger or keyboard would, one frame at a time.
class ScriptPlayer {
public:
    explicit ScriptPlayer(engine::Engine& e) : engine_(e) {}
    // Frames go through the game's frame function.
    explicit ScriptPlayer(Game& g) : engine_(g.engine()), game_(&g) {}
    bool Run(const engine::ScriptCommand& c);
    void Frame();
    std::function<void()> onDump, afterFrame;

private:
    void PointerTo(engine::Vec2 p);
    void TapAt(engine::Vec2 p);
    engine::Engine& engine_;
    Game* game_ = nullptr;
};

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
