/*
 * Finds or makes the preview sprite of a level. A request goes through the sprites already
 * registered, then the stored PNG, then the pictures made earlier in this process, and draws only
 * when all of these fail. Whatever is found is remembered for the process and registered with the
 * current engine, so the next request ends at the first step. File names and the process map share
 * one key, made from the board text, the size and the drawing version.
 */
#include "progress/level_preview.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "levels/level_catalogue.h"
#include "platform/engine.h"
#include "platform/render_model.h"

namespace progress {

namespace fs = std::filesystem;
using engine::Engine;

namespace {

// Bump when previews are drawn differently, so pictures stored by an older game are redrawn.
constexpr int kPictureVersion = 2;

// The result ends up in file names, so it has to be the same in every run; changing the constants
// would orphan the stored pictures.
uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    // Unsigned, so bytes above 127 are not sign-extended before the xor.
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string PreviewKey(const std::string& boardText, int width, int height) {
    // For the usual size the salt is "|480x360|v2", so a new size or version gives a new key for
    // the same board.
    std::string salt =
        "|" + std::to_string(width) + "x" + std::to_string(height) + "|v" + std::to_string(kPictureVersion);
    // Sixteen hex digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(Fnv1a(boardText + salt)));
    return buf;
}

// ---- the previews already made ------------------------------------------------------------

struct Made {
    std::shared_ptr<std::vector<uint32_t>> pixels;  // null: drawing failed, not tried again
    int width = 0, height = 0;
};
// By content folder, level and board key: further engines of the process (tests, tools) share them.
std::map<std::string, Made>& MadeInProcess() {
    static std::map<std::string, Made> m;
    return m;
}

// Failures here are only logged; the caller still has the picture in memory and uses it.
void StorePreview(LevelPictureMaker& maker, int level, const std::string& file, const Picture& pic, Engine& e) {
    std::error_code ec;
    fs::path dir = fs::path(file).parent_path();
    fs::create_directories(dir, ec);
    // Earlier pictures of this level were of other boards.
    std::string prefix = "B" + std::to_string(level) + "-";
    // The dash in the prefix keeps level 1 from matching the files of level 12. If the folder
    // cannot be read, the loop has no entries.
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        std::string n = entry.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && entry.path().extension() == ".png" && entry.path() != fs::path(file))
            fs::remove(entry.path(), ec);
    }
    // Written aside and renamed, so a reader never finds half a file.
    std::string tmp = file + ".tmp";
    std::string err;
    if (!maker.Save(pic, tmp, err)) {
        e.Log("level preview B" + std::to_string(level) + ": " + err);
        return;
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        // Logged before the removal below, which overwrites ec.
        e.Log("level preview B" + std::to_string(level) + ": " + file + ": " + ec.message());
        fs::remove(tmp, ec);
    }
}

}  // namespace

// ---- files ----------------------------------------------------------------------------------

std::string PreviewCacheFile(const std::string& dataDir, int level, const std::string& boardText, int width,
                             int height) {
    return dataDir + "/previews/B" + std::to_string(level) + "-" + PreviewKey(boardText, width, height) + ".png";
}

// ---- the level selects' previews ------------------------------------------------------------

const engine::Sprite* EnsureLevelPreview(int level) {
    Engine* e = Engine::current();
    auto* rs = e ? e->service<engine::RenderService>() : nullptr;
    if (!rs) return nullptr;
    auto* maker = e->service<LevelPictureMaker>();
    std::string name = "previews/B" + std::to_string(level);
    // Matched by level name alone, so a board edited while this engine runs keeps its present
    // preview.
    if (const engine::Sprite* s = rs->sprites.Find(name)) return s;
    const std::string& contentDir = e->config().contentDir;
    std::string board = LevelBoardFile(contentDir, level);
    std::string text;
    if (board.empty() || !engine::ReadTextFile(board, text)) return nullptr;
    const int w = kPreviewWidth, h = kPreviewHeight;

    Made made;
    std::string err;
    // Without a data folder the path stays empty, and nothing is read from or written to disk.
    std::string file = e->config().dataDir.empty() ? "" : PreviewCacheFile(e->config().dataDir, level, text, w, h);
    Picture pic;
    // A file that cannot be read or has another size is logged and then ignored; the steps below
    // replace it.
    if (maker && !file.empty() && fs::exists(file)) {
        if (maker->Load(file, pic, err) && pic.width == w && pic.height == h)
            made = {std::make_shared<std::vector<uint32_t>>(std::move(pic.pixels)), w, h};
        else
            e->Log("level preview B" + std::to_string(level) + ": " + (err.empty() ? file + ": not a preview" : err));
    }
    std::string key = contentDir + "\n" + std::to_string(level) + "\n" + PreviewKey(text, w, h);
    auto& known = MadeInProcess();
    if (!made.pixels) {
        auto it = known.find(key);
        if (it != known.end()) {
            if (!it->second.pixels) return nullptr;  // failed before; the log said why
            made = it->second;
        } else if (!maker) {
            return nullptr;  // a game without drawing (the solver's tools) has no previews
        } else if (maker->Draw(contentDir, level, w, h, pic, err)) {
            // The pixels are copied, not moved, because StorePreview() still needs them in pic.
            made = {std::make_shared<std::vector<uint32_t>>(pic.pixels), w, h};
            if (!file.empty()) StorePreview(*maker, level, file, pic, *e);
        } else {
            e->Log(err);
            // An entry without pixels marks the failure, so later requests do not draw and log
            // again.
            known[key] = Made{};
            return nullptr;
        }
    }
    known[key] = made;
    engine::Sprite s;
    s.name = name;
    s.width = made.width;
    s.height = made.height;
    s.pivot = {made.width * 0.5f, made.height * 0.5f};
    s.pixelsPerUnit = 128;
    // The pixel buffer is shared with the process map and the sprites of other engines, so it must
    // not be changed in place.
    s.pixels = made.pixels;
    return rs->sprites.Add(std::move(s));
}

}  // namespace progress
