// The engine's readers of JSON and text files, for code that reads content without
// needing the Engine class (platform/engine.h brings this header in too).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// Regular files only, up to a size limit, no deeper than kMaxJsonDepth; false with a
// one-line message naming the file otherwise.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error);
bool ParseJsonText(const std::string& text, const std::string& name, nlohmann::json& out, std::string& error);
bool ReadTextFile(const std::string& path, std::string& out);  // the whole file, as bytes

}  // namespace engine
