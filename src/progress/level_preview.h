// The level selects' preview pictures, drawn from the levels themselves: the level is
// built in an engine of its own, its user interface hidden, the camera pulled back until
// the board fills the frame, and the frame drawn by the screenshot path.
//
// That engine lives in a child process. An engine is the one current per process, and
// components keep class-wide handles (singletons, the map cursor); a level built beside the
// running game would share them all, and the game's engine could not be made current again.
// The child has a copy of everything, changes nothing of the game and hands back pixels.
//
// A preview is made the first time a level select asks for it, then kept: as the sprite
// "previews/B<n>" of the asking engine, for the rest of the process, and as a PNG in the
// data folder (previews/B<n>-<key>.png, the key a hash of the board file's text, so an edited
// board is drawn again).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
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

// The preview sprite of level n for the current engine: already registered, else read from
// the data folder, else drawn (and stored). Null when the level has no board, or drawing
// failed (the line is in the engine's log).
const engine::Sprite* EnsureLevelPreview(int level);

// Draws level n of `contentDir` in a child process, so the engine that asks, its scene and
// the class-wide handles of the game's components are left exactly as they were.
bool RenderLevelPreview(const std::string& contentDir, int level, int width, int height, Picture& out,
                        std::string& error);

// Draws level n of `contentDir` in this process: a game of its own is made and destroyed
// around it. Only for a process without a game (the `previews` command): it fails while an
// engine is current, which could not be made current again afterwards.
bool RenderLevelPreviewHere(const std::string& contentDir, int level, int width, int height, Picture& out,
                            std::string& error);

// Turns the current scene of `e` (a level, in an engine made for the purpose) into its
// preview: hides every canvas, centres the main camera on the board and zooms it to fit
// (the backdrop that rides with the camera keeps its look), then draws at the engine's
// screen size. `e` must be Engine::current().
bool DrawLevelPicture(engine::Engine& e, Picture& out, std::string& error);

// The board file of level n named in `contentDir`/levels.json; empty when it has none.
std::string LevelBoardFile(const std::string& contentDir, int level);
// Where the data folder keeps level n's preview of a board with this text.
std::string PreviewCacheFile(const std::string& dataDir, int level, const std::string& boardText, int width,
                             int height);

// PNG files of pictures; false with a message when the file cannot be read or written.
bool SavePicturePng(const Picture& p, const std::string& path, std::string& error);
bool LoadPicturePng(const std::string& path, Picture& out, std::string& error);

// `alpaca previews --out DIR [--level N]... [--size WxH]`: writes B<n>.png for the levels
// (every level with a board by default) and how long each took.
int RunPreviewsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                       std::ostream& err);

}  // namespace progress
