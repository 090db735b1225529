// The state JSON that `alpaca run` prints and tests read.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/component.h"

namespace app {

nlohmann::ordered_json DumpState(engine::Engine& e);
// DumpState as one line of text. Names and paths come from files and folders that need not
// be UTF-8: such bytes are replaced rather than thrown on.
std::string DumpStateText(engine::Engine& e);

}  // namespace app
