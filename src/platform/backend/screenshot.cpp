#include "platform/backend/screenshot.h"

namespace engine {

bool WriteScreenshot(Engine&, const std::string& path, std::string* error) {
    if (error) *error = path + ": screenshots are not available in this build";
    return false;
}

}  // namespace engine
