// The level selects' preview pictures, drawn from the levels themselves: the level is
// built in an engine of its own beside the asking one, its user interface hidden, the camera
// pulled back until the board fills the frame, and the frame drawn by the screenshot path.
// The drawing itself needs the window's backend, so the game (app/) provides it as the
// engine's LevelPictureMaker; a game without one (the tools) shows no previews.
//
// A preview is made the first time a level select asks for it, then kept: as the sprite
// "previews/B<n>" of the asking engine, for the rest of the process, and as a PNG in the
// data folder (previews/B<n>-<key>.png, the key a hash of the board file's text, so an edited
// board is drawn again).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levels/level_catalogue.h"

namespace engine {
struct Sprite;
}  // namespace engine

namespace progress {

// The size previews are drawn at: the map level select shows them 1:1 on a 1080-wide screen.
constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 360;

// A picture as generated sprites hold it: 0xRRGGBBAA, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// What previews need from below the game: drawing a level, and PNG files. An engine service.
class LevelPictureMaker {
public:
    virtual ~LevelPictureMaker() = default;
    // Draws level n of `contentDir` at the size given, leaving the asking engine as it was.
    virtual bool Draw(const std::string& contentDir, int level, int width, int height, Picture& out,
                      std::string& error) = 0;
    virtual bool Save(const Picture& p, const std::string& path, std::string& error) = 0;
    virtual bool Load(const std::string& path, Picture& out, std::string& error) = 0;
};

// The preview sprite of level n for the current engine: already registered, else read from
// the data folder, else drawn (and stored). Null when the level has no board, the engine
// draws nothing, or drawing failed (the line is in the engine's log).
const engine::Sprite* EnsureLevelPreview(int level);

using levels::LevelBoardFile;

// Where the data folder keeps level n's preview of a board with this text.
std::string PreviewCacheFile(const std::string& dataDir, int level, const std::string& boardText, int width,
                             int height);

}  // namespace progress
