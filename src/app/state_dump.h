// The state JSON that `alpaca run` prints and tests read.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace app {

nlohmann::ordered_json DumpState(engine::Engine& e);

}  // namespace app
