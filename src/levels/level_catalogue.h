// The game's levels, as content/levels.json lists them (titles, boards, solutions), and, through
// levels/level_table.h, the facts about them that live in code. Everything that asks "which
// levels, which board, which par" asks here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "levels/level_table.h"

namespace levels {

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
