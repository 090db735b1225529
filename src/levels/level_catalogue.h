// The game's levels, as content/levels.json lists them, with the facts about them that live in
// code: how many there are, the par move count of each and where each stands on the map.
// Everything that asks "which levels, which board, which par" asks here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

namespace levels {

// The number of levels; scenes "B1".."B<kLevelCount>" have build indices 1..kLevelCount.
inline constexpr int kLevelCount = 26;

// Par move count of each level, index level - 1 (999: no par to beat).
inline constexpr std::array<int32_t, kLevelCount> kLevelPars = {
    999, 999, 999, 999, 10, 46, 15, 24, 116, 104, 62, 9, 18, 35, 48, 50, 56, 25, 144, 65, 205, 47, 98, 114, 129, 999};

// Where the map level select's cursor stands for each level, in world units, index level - 1.
inline constexpr std::array<engine::Vec3, kLevelCount> kMapStations = {{
    {-280, -14, 93},        {-302.5f, -48, 93},  {-314, -82, 93},     {-332.5f, -103, 93},    {-358, -114, 93},
    {-395, -117, 93},       {-405, -132.5f, 93}, {-369.5f, -128, 93}, {-336.5f, -131.5f, 93}, {-302, -126.5f, 93},
    {-278.5f, -88.5f, 93},  {-247, -68.5f, 93},  {-223, -81, 93},     {-197, -109, 93},       {-239, -108, 93},
    {-288.5f, -147.5f, 93}, {-312.5f, -161, 93}, {-338, -161.5f, 93}, {-369, -161.5f, 93},    {-402.5f, -154.5f, 93},
    {-379, -175, 93},       {-300, -175, 93},    {-258.5f, -161, 93}, {-224, -147, 93},       {-187, -157, 93},
    {-215, -180, 93},
}};

// The par of level n; 0 outside 1..kLevelCount.
inline int LevelPar(int level) { return level >= 1 && level <= kLevelCount ? kLevelPars[level - 1] : 0; }

// One entry of levels.json.
struct LevelEntry {
    int level = 0;
    std::string title;
    std::string board;     // path under the content folder ("boards/B1.board"); empty: no board
    std::string solution;  // a script path under the content folder, or the script itself
    std::string idea;
    std::vector<std::string> extras;  // object templates added to the level
    // Every other key of the entry, as JSON text, so later keys are read without a change here.
    std::map<std::string, std::string> more;

    // Another key's value: a string, or an integer; `fallback` when absent or of another type.
    std::string MoreString(const std::string& key, const std::string& fallback = "") const;
    int MoreInt(const std::string& key, int fallback = 0) const;
};

class LevelCatalogue {
public:
    // Reads `contentDir`/levels.json. A missing file is an empty catalogue; a malformed or
    // wrongly typed one fails with one line naming the file, the place in it and what was expected.
    bool Read(const std::string& contentDir, std::string& error);

    // The catalogue of a content folder, read once and kept (read again only when the file
    // changes). Null with the line in `error` when the file is bad.
    static std::shared_ptr<const LevelCatalogue> Of(const std::string& contentDir, std::string& error);
    // The same, for code that only looks things up: a bad file reads as an empty catalogue.
    static std::shared_ptr<const LevelCatalogue> Of(const std::string& contentDir);

    const std::string& contentDir() const { return contentDir_; }
    const std::string& file() const { return file_; }
    // In the order of the file.
    const std::vector<LevelEntry>& levels() const { return levels_; }
    const LevelEntry* Find(int level) const;
    // Full paths under the content folder; empty when the level or the path is not there.
    std::string BoardPath(int level) const;
    std::string SolutionPath(const LevelEntry& e) const;

    static constexpr int count() { return kLevelCount; }

private:
    std::string contentDir_, file_;
    std::vector<LevelEntry> levels_;
};

// The board file of level n named in `contentDir`/levels.json; empty when it has none.
inline std::string LevelBoardFile(const std::string& contentDir, int level) {
    return LevelCatalogue::Of(contentDir)->BoardPath(level);
}

}  // namespace levels
