// `alpaca run` and the script player it shares with tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/run_script.h"

namespace app {

extern const char* kRunUsage;

// Feeds script commands to an engine as a finger or keyboard would, one frame at a time.
class ScriptPlayer {
public:
    explicit ScriptPlayer(engine::Engine& e) : engine_(e) {}
    bool Run(const engine::ScriptCommand& c);
    void Frame();
    std::function<void()> onDump, afterFrame;

private:
    void PointerTo(engine::Vec2 p);
    void TapAt(engine::Vec2 p);
    engine::Engine& engine_;
};

bool ParseScreenSize(const std::string& s, int& w, int& h);
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
