/*
 * Gathers the engine's scene, clock, settings and log, plus what two level modules add, into one
 * JSON object, and can render it as text.
 */
#include "app/state_dump.h"
#include "platform/engine.h"

#include <nlohmann/json.hpp>
#include "directcontrol/direct_level.h"
#include "gridpuzzle/level_shell.h"

namespace app {

nlohmann::ordered_json DumpState(engine::Engine& e) {
    nlohmann::ordered_json j;
    engine::Scene* s = e.activeScene();
    j["scene"] = s ? s->name() : "";
    j["build_index"] = s ? s->buildIndex() : -1;
    j["frame"] = e.time.frameCount;
    j["time"] = e.time.time;
    // Set to null first, so these keys exist in a fixed order even when neither dump call below
    // fills them.
    j["alpaca"] = nullptr;
    j["moves"] = nullptr;
    j["won"] = nullptr;
    j["complete_screen"] = nullptr;
    j["blocks"] = nullptr;
    j["carried"] = nullptr;
    j["undo"] = nullptr;
    j["hint"] = nullptr;
    j["block_butt"] = nullptr;
    gridpuzzle::DumpLevelState(e, j);
    directcontrol::DumpDirectState(e, j);
    j["settings"] = e.settings.ToJson();
    j["log"] = e.log;
    return j;
}

std::string DumpStateText(engine::Engine& e) {
    return DumpState(e).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace app
