#include "app/state_dump.h"

#include "gridpuzzle/level_shell.h"
#include "platform/reflect.h"

namespace app {

nlohmann::ordered_json DumpState(engine::Engine& e) {
    nlohmann::ordered_json j;
    engine::Scene* s = e.activeScene();
    j["scene"] = s ? s->name() : "";
    j["build_index"] = s ? s->buildIndex() : -1;
    j["frame"] = e.time.frameCount;
    j["time"] = e.time.time;
    j["alpaca"] = nullptr;
    j["moves"] = nullptr;
    j["won"] = nullptr;
    j["complete_screen"] = nullptr;
    j["blocks"] = nullptr;
    j["carried"] = nullptr;
    gridpuzzle::DumpLevelState(e, j);
    j["settings"] = e.settings.ToJson();
    j["log"] = e.log;
    return j;
}

}  // namespace app
