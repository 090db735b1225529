/*
 * Turns a content folder's levels.json into checked LevelEntry records and answers lookups on
 * them. Read passes each list item to ReadEntry and stops at the first wrong one, with a message
 * naming the place in the file. Of keeps one result per content folder in a process-wide cache
 * behind a mutex, and reads again when the file's existence, time stamp or size differs. Callers
 * share ownership of a const catalogue, so one they already hold stays whole when the cache
 * replaces it.
 */
#include "levels/level_catalogue.h"

#include "platform/json_file.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace levels {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The phrases complete "found ..." in Expected. The JSON library stores 5 as unsigned and -5 as
// signed, so both integer kinds share one phrase.
const char* TypeName(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number with a fraction";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "something else";
    }
}

// "levels.json: levels[3].title: expected a string, found an integer"
std::string Expected(const std::string& file, const std::string& path, const char* what, const json& found) {
    return file + ": " + path + ": expected " + what + ", found " + TypeName(found);
}

// On failure `out` may be half filled; Read discards it.
bool ReadEntry(const json& l, const std::string& file, const std::string& at, LevelEntry& out, std::string& error) {
    if (!l.is_object()) {
        error = Expected(file, at, "an object", l);
        return false;
    }
    if (!l.contains("level")) {
        error = file + ": " + at + ": expected a \"level\" number";
        return false;
    }
    const json& n = l["level"];
    // The range is tested as long long before the narrowing to int below, so 3000000000 is refused
    // here and never cut down to some other level number.
    if (!n.is_number_integer() || n.get<long long>() < 0 || n.get<long long>() > 1000000) {
        error = Expected(file, at + ".level", "a level number", n);
        // For an integer out of range the type alone would explain nothing, so the line is rebuilt
        // with the value: "found -3".
        if (n.is_number_integer()) error = file + ": " + at + ".level: expected a level number, found " + n.dump();
        return false;
    }
    out.level = n.get<int>();
    struct Text {
        const char* key;
        std::string* into;
    } texts[] = {{"title", &out.title}, {"board", &out.board}, {"solution", &out.solution}, {"idea", &out.idea}};
    // An absent key leaves its field empty, but a key set to null is present and not a string, so
    // it fails the file.
    for (auto& [key, into] : texts) {
        if (!l.contains(key)) continue;
        if (!l[key].is_string()) {
            error = Expected(file, at + "." + key, "a string", l[key]);
            return false;
        }
        *into = l[key].get<std::string>();
    }
    if (l.contains("extras")) {
        const json& x = l["extras"];
        if (!x.is_array()) {
            error = Expected(file, at + ".extras", "a list of template names", x);
            return false;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            if (!x[i].is_string()) {
                error = Expected(file, at + ".extras[" + std::to_string(i) + "]", "a template name", x[i]);
                return false;
            }
            out.extras.push_back(x[i].get<std::string>());
        }
    }
    for (auto it = l.begin(); it != l.end(); ++it) {
        const std::string& k = it.key();
        if (k == "level" || k == "title" || k == "board" || k == "solution" || k == "idea" || k == "extras") continue;
        // The value keeps its JSON form: a string is stored with its quotes, and MoreString and
        // MoreInt parse it back.
        out.more[k] = it.value().dump();
    }
    return true;
}

}  // namespace

std::string LevelEntry::MoreString(const std::string& key, const std::string& fallback) const {
    auto it = more.find(key);
    if (it == more.end()) return fallback;
    // With exceptions switched off, text that does not parse gives a discarded value, which is not
    // a string and so ends in the fallback.
    json j = json::parse(it->second, nullptr, false);
    return j.is_string() ? j.get<std::string>() : fallback;
}

int LevelEntry::MoreInt(const std::string& key, int fallback) const {
    auto it = more.find(key);
    if (it == more.end()) return fallback;
    json j = json::parse(it->second, nullptr, false);
    // 3 is returned, while 3.0 is a float in JSON and gives the fallback.
    return j.is_number_integer() ? j.get<int>() : fallback;
}

bool LevelCatalogue::Read(const std::string& contentDir, std::string& error) {
    contentDir_ = contentDir;
    file_ = contentDir + "/levels.json";
    levels_.clear();
    std::error_code ec;
    if (!fs::exists(file_, ec)) return true;
    // Regular files only, of a sane size and nesting; the line names the file either way.
    json j;
    if (!engine::ReadJsonFile(file_, j, error)) return false;
    if (!j.is_object()) {
        error = Expected(file_, "(top)", "an object {\"levels\": [...]}", j);
        return false;
    }
    if (!j.contains("levels")) {
        error = file_ + ": (top): expected a \"levels\" list";
        return false;
    }
    const json& list = j["levels"];
    if (!list.is_array()) {
        error = Expected(file_, "levels", "a list", list);
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        LevelEntry e;
        if (!ReadEntry(list[i], file_, "levels[" + std::to_string(i) + "]", e, error)) {
            // One bad entry empties the whole list, so a failed Read leaves no partial set of
            // levels.
            levels_.clear();
            return false;
        }
        levels_.push_back(std::move(e));
    }
    return true;
}

// The pointer leads into levels_, so it holds only while this catalogue lives and is not read
// again.
const LevelEntry* LevelCatalogue::Find(int level) const {
    // A later entry for the same level stands over an earlier one.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
        if (it->level == level) return &*it;
    return nullptr;
}

std::string LevelCatalogue::BoardPath(int level) const {
    const LevelEntry* e = Find(level);
    return e && !e->board.empty() ? contentDir_ + "/" + e->board : std::string();
}

std::string LevelCatalogue::SolutionPath(const LevelEntry& e) const {
    // A line break marks the text as the script itself, which has no path.
    if (e.solution.empty() || e.solution.find('\n') != std::string::npos) return "";
    return contentDir_ + "/" + e.solution;
}

namespace {
// The state of the file when it was last read, with the outcome. A failure is kept too, so a bad
// file is not parsed again until it changes.
struct Cached {
    fs::file_time_type stamp{};
    uintmax_t size = 0;
    bool exists = false;
    std::shared_ptr<const LevelCatalogue> catalogue;
    std::string error;
};
}  // namespace

std::shared_ptr<const LevelCatalogue> LevelCatalogue::Of(const std::string& contentDir, std::string& error) {
    static std::mutex mutex;
    // Allocated and never deleted, so the map is still there for code that runs while statics are
    // being destroyed.
    static std::map<std::string, Cached>* cache = new std::map<std::string, Cached>;
    std::string file = contentDir + "/levels.json";
    std::error_code ec;
    // The state is taken before the file is read: if the file is written in between, the next call
    // sees a difference and reads it again.
    Cached now;
    now.exists = fs::exists(file, ec);
    if (now.exists) {
        now.stamp = fs::last_write_time(file, ec);
        now.size = fs::file_size(file, ec);
    }
    // Held through the read as well, so threads asking at the same moment wait for one parse and
    // share its result.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache->find(contentDir);
    if (it == cache->end() || it->second.exists != now.exists || it->second.stamp != now.stamp ||
        it->second.size != now.size) {
        auto c = std::make_shared<LevelCatalogue>();
        // A null catalogue in the cache is the mark of a bad file.
        if (!c->Read(contentDir, now.error)) c.reset();
        now.catalogue = std::move(c);
        it = cache->insert_or_assign(contentDir, std::move(now)).first;
    }
    if (!it->second.catalogue) error = it->second.error;
    return it->second.catalogue;
}

std::shared_ptr<const LevelCatalogue> LevelCatalogue::Of(const std::string& contentDir) {
    std::string error;
    auto c = Of(contentDir, error);
    if (c) return c;
    // Made anew for each call and kept out of the cache; it carries the folder and file names so
    // that contentDir() and file() still answer.
    auto empty = std::make_shared<LevelCatalogue>();
    empty->contentDir_ = contentDir;
    empty->file_ = contentDir + "/levels.json";
    return empty;
}

}  // namespace levels
