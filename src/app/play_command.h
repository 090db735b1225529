// `alpaca` / `alpaca play`: the game in a window, with sound, mouse, touch and keyboard.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace app {

extern const char* kPlayUsage;

// Exit 0 when the window was closed (or the process was asked to stop); 2 for bad
// arguments, a game that cannot start, or no display to open a window on.
// Whether a GL renderer's name is that of a rasterizer running on the CPU (Mesa's llvmpipe,
// softpipe, swrast): SDL's own software renderer is faster there.
bool IsSoftwareRasterizer(const std::string& glRenderer);

int PlayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
