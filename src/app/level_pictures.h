// Drawing the levels' preview pictures: a level is built in an engine of its own, in this
// process, beside whatever engine asks, and drawn off screen with the window's renderer.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "progress/level_preview.h"

namespace engine {
class Engine;
}

namespace app {

// Gives the engine's level selects their pictures (the LevelPictureMaker service).
void InstallLevelPictures(engine::Engine& e);

// Draws level n of `contentDir`: a game of its own is made and destroyed around it; the
// engine that was current before is current again afterwards, its scene untouched.
bool RenderLevelPreview(const std::string& contentDir, int level, int width, int height, progress::Picture& out,
                        std::string& error);

// Turns the current scene of `e` (a level, in an engine made for the purpose) into its
// preview: hides every canvas, centres the main camera on the board and zooms it to fit
// (the backdrop that rides with the camera keeps its look), then draws at the engine's
// screen size.
bool DrawLevelPicture(engine::Engine& e, progress::Picture& out, std::string& error);

// PNG files of pictures; false with a message when the file cannot be read or written.
bool SavePicturePng(const progress::Picture& p, const std::string& path, std::string& error);
bool LoadPicturePng(const std::string& path, progress::Picture& out, std::string& error);

// `alpaca previews --out DIR [--level N]... [--size WxH]`: writes B<n>.png for the levels
// (every level with a board by default) and how long each took.
int RunPreviewsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                       std::ostream& err);

}  // namespace app
