#include "platform/settings_store.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace fs = std::filesystem;

namespace {

enum MapIndex { kInts = 0, kFloats = 1, kStrings = 2 };
const char* const kMapNames[3] = {"ints", "floats", "strings"};

// Replaces invalid UTF-8 (bad lead bytes, broken or overlong sequences,
// surrogates, values past U+10FFFF) by U+FFFD, one per offending byte, so the
// JSON writer never has to alter a value behind our back.
bool IsValidUtf8(const std::string& s, std::string* fixed) {
    bool valid = true;
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0, min = 0;
        if (c < 0x80)
            len = 1, cp = c;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07, min = 0x10000;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            if (fixed) fixed->append(s, i, len);
            i += len;
        } else {
            if (!fixed) return false;
            valid = false;
            fixed->append("\xEF\xBF\xBD");
            i += 1;
        }
    }
    return valid;
}

std::string CleanUtf8(const std::string& s) {
    if (IsValidUtf8(s, nullptr)) return s;
    std::string fixed;
    IsValidUtf8(s, &fixed);
    return fixed;
}

// Keys go through the same cleaning as values, or a reload would find a key
// under another name than the one it was set with. No copy in the usual case.
const std::string& KeyOf(const std::string& key, std::string& buf) {
    if (IsValidUtf8(key, nullptr)) return key;
    buf.clear();
    IsValidUtf8(key, &buf);
    return buf;
}

// Rounds d to the nearest float; false when that is an infinity. The short
// decimal of FLT_MAX (3.4028235e+38) lies above FLT_MAX as a double, so a
// plain range check would refuse a value we wrote ourselves.
bool DoubleToFloat(double d, float& out) {
    const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);  // halfway to 2^128
    if (!(std::fabs(d) < limit)) return false;
    const double fmax = std::numeric_limits<float>::max();
    out = std::fabs(d) > fmax ? static_cast<float>(std::copysign(fmax, d)) : static_cast<float>(d);
    return true;
}

// The JSON value to write for f: the double nearest the shortest decimal that
// reads back as f, so the file says 0.1 rather than 0.10000000149011612.
nlohmann::json FloatToJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    float back = 0;
    auto parsed = std::from_chars(buf, res.ptr, d);
    // The check makes the round trip a guarantee rather than a hope.
    if (parsed.ec != std::errc() || !DoubleToFloat(d, back) || std::memcmp(&back, &f, sizeof f) != 0)
        d = static_cast<double>(f);
    return d;
}

// Reads a float entry; false when v is not something FloatToJson writes.
bool FloatFromJson(const nlohmann::json& v, float& out) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "nan")
            out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "inf")
            out = std::numeric_limits<float>::infinity();
        else if (s == "-inf")
            out = -std::numeric_limits<float>::infinity();
        else
            return false;
        return true;
    }
    if (!v.is_number()) return false;
    return DoubleToFloat(v.get<double>(), out);
}

bool IntFromJson(const nlohmann::json& v, int& out) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int>(i);
        return true;
    }
    return false;
}

std::string Quote(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ErrnoText(int err) { return std::strerror(err); }

bool Exists(const std::string& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// First free name of settings.json.bad, .bad.1, .bad.2, ...; older copies of a
// damaged file are never overwritten unless a thousand of them pile up.
std::string AsidePath(const std::string& path) {
    std::string base = path + ".bad";
    if (!Exists(base)) return base;
    for (int i = 1; i < 1000; ++i) {
        std::string p = base + "." + std::to_string(i);
        if (!Exists(p)) return p;
    }
    return base;
}

// Makes a rename inside dir durable. Some file systems refuse fsync on a
// folder; the rename itself has happened then, so that is not a failure.
void SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes text to path and fsyncs it; on failure removes what it wrote.
bool WriteFileSynced(const std::string& path, const std::string& text, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + ErrnoText(errno);
        return false;
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + path + ": " + ErrnoText(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        error = "cannot flush " + path + ": " + ErrnoText(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = "cannot close " + path + ": " + ErrnoText(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Settings are a few kilobytes; a file past this is not ours.
constexpr size_t kMaxSettingsBytes = 4u << 20;

// Whole-file read. Returns 0 on success, else errno (ENOENT: no file; EFBIG: too large;
// EINVAL: not a regular file, such as a FIFO that would block the game).
int ReadFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxSettingsBytes) {
        ::close(fd);
        return EFBIG;
    }
    out.clear();
    char buf[1 << 14];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (r == 0) break;
        if (out.size() + static_cast<size_t>(r) > kMaxSettingsBytes) {
            ::close(fd);
            return EFBIG;
        }
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return 0;
}

// Where a save goes: a settings.json that is a link stays a link, and the file it points
// at is replaced.
std::string SaveTarget(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    if (target.is_relative()) target = fs::path(path).parent_path() / target;
    return target.string();
}

}  // namespace

void SettingsStore::Clear() {
    ints_.clear();
    floats_.clear();
    strings_.clear();
}

void SettingsStore::OpenInMemory() {
    Clear();
    path_.clear();
    dir_.clear();
    backed_ = false;
    openError_.clear();
    dirty_ = false;
}

bool SettingsStore::Open(const std::string& dataDir, std::string* logLine) {
    OpenInMemory();
    if (logLine) logLine->clear();
    dir_ = dataDir.empty() ? std::string(".") : dataDir;
    path_ = (fs::path(dir_) / "settings.json").string();
    auto fail = [&](const std::string& why) {
        openError_ = why;
        if (logLine) *logLine = "settings: " + why;
        return false;
    };

    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_, ec))
        return fail("cannot create the data folder " + dir_ + "; settings will not be saved");

    std::string text;
    int err = ReadFile(path_, text);
    if (err == ENOENT) {
        backed_ = true;
        return true;
    }

    std::string damage;  // why the file as a whole is unusable
    nlohmann::json doc;
    if (err != 0) {
        damage = err == EINVAL  ? "not a regular file"
                 : err == EFBIG ? "larger than " + std::to_string(kMaxSettingsBytes >> 20) + " MB"
                                : "unreadable: " + ErrnoText(err);
    } else {
        doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded())
            damage = "not valid JSON";
        else if (!doc.is_object())
            damage = "not a JSON object";
        else {
            for (const char* name : kMapNames) {
                auto it = doc.find(name);
                if (it != doc.end() && !it->is_object()) {
                    damage = std::string("\"") + name + "\" is not an object";
                    break;
                }
            }
        }
    }

    if (!damage.empty()) {
        std::string aside = AsidePath(path_);
        if (::rename(path_.c_str(), aside.c_str()) != 0)
            return fail(path_ + " is damaged (" + damage + ") and cannot be moved aside: " + ErrnoText(errno) +
                        "; settings will not be saved");
        SyncDir(dir_);
        backed_ = true;
        if (logLine)
            *logLine =
                "settings: " + path_ + " is damaged (" + damage + "); moved to " + aside + ", starting with defaults";
        return true;
    }

    std::vector<std::string> dropped;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& name = it.key();
        if (name != kMapNames[kInts] && name != kMapNames[kFloats] && name != kMapNames[kStrings])
            dropped.push_back(Quote(name) + " (unknown member)");
    }
    for (int m = kInts; m <= kStrings; ++m) {
        auto mit = doc.find(kMapNames[m]);
        if (mit == doc.end()) continue;
        for (auto it = mit->begin(); it != mit->end(); ++it) {
            const std::string& key = it.key();
            std::string where = std::string(kMapNames[m]) + "." + Quote(key);
            if (HasKey(key)) {
                dropped.push_back(where + " (key already set in another map)");
                continue;
            }
            bool ok = false;
            if (m == kInts) {
                int v;
                if ((ok = IntFromJson(*it, v))) ints_[key] = v;
            } else if (m == kFloats) {
                float v;
                if ((ok = FloatFromJson(*it, v))) floats_[key] = v;
            } else if ((ok = it->is_string())) {
                strings_[key] = it->get<std::string>();
            }
            if (!ok) dropped.push_back(where + " (wrong type)");
        }
    }
    backed_ = true;

    if (!dropped.empty()) {
        // The next save rewrites the file without these entries: keep the
        // original as it was.
        std::string aside = AsidePath(path_);
        std::string copyError;
        bool kept = WriteFileSynced(aside, text, copyError);
        if (kept) {
            SyncDir(dir_);
            // Rewrite the file clean at the next save, so the next run neither
            // complains again nor piles up another copy.
            dirty_ = true;
        }
        if (logLine) {
            std::string line = "settings: " + path_ + ": dropped " + std::to_string(dropped.size()) +
                               (dropped.size() == 1 ? " entry: " : " entries: ");
            const size_t shown = 10;  // a hand-edited file may have many; one line stays readable
            for (size_t i = 0; i < dropped.size() && i < shown; ++i) line += (i ? ", " : "") + dropped[i];
            if (dropped.size() > shown) line += ", and " + std::to_string(dropped.size() - shown) + " more";
            line += kept ? "; original kept as " + aside : "; could not keep the original: " + copyError;
            *logLine = line;
        }
    }
    return true;
}

int SettingsStore::GetInt(const std::string& key, int def) const {
    std::string buf;
    auto it = ints_.find(KeyOf(key, buf));
    return it == ints_.end() ? def : it->second;
}

float SettingsStore::GetFloat(const std::string& key, float def) const {
    std::string buf;
    auto it = floats_.find(KeyOf(key, buf));
    return it == floats_.end() ? def : it->second;
}

std::string SettingsStore::GetString(const std::string& key, const std::string& def) const {
    std::string buf;
    auto it = strings_.find(KeyOf(key, buf));
    return it == strings_.end() ? def : it->second;
}

bool SettingsStore::HasKey(const std::string& rawKey) const {
    std::string buf;
    const std::string& key = KeyOf(rawKey, buf);
    return ints_.count(key) || floats_.count(key) || strings_.count(key);
}

bool SettingsStore::EraseFromOthers(const std::string& key, int keepMap) {
    bool erased = false;
    if (keepMap != kInts) erased |= ints_.erase(key) > 0;
    if (keepMap != kFloats) erased |= floats_.erase(key) > 0;
    if (keepMap != kStrings) erased |= strings_.erase(key) > 0;
    return erased;
}

void SettingsStore::SetInt(const std::string& rawKey, int value) {
    std::string key = CleanUtf8(rawKey);
    bool changed = EraseFromOthers(key, kInts);
    auto [it, inserted] = ints_.try_emplace(key, value);
    if (!inserted && it->second != value) it->second = value, changed = true;
    dirty_ |= changed || inserted;
}

void SettingsStore::SetFloat(const std::string& rawKey, float value) {
    std::string key = CleanUtf8(rawKey);
    bool changed = EraseFromOthers(key, kFloats);
    auto [it, inserted] = floats_.try_emplace(key, value);
    // Compare bits: NaN never equals itself, and 0 and -0 are different values to keep.
    if (!inserted && std::memcmp(&it->second, &value, sizeof value) != 0) it->second = value, changed = true;
    dirty_ |= changed || inserted;
}

void SettingsStore::SetString(const std::string& rawKey, const std::string& rawValue) {
    std::string key = CleanUtf8(rawKey);
    std::string value = CleanUtf8(rawValue);
    bool changed = EraseFromOthers(key, kStrings);
    auto [it, inserted] = strings_.try_emplace(key, value);
    if (!inserted && it->second != value) it->second = std::move(value), changed = true;
    dirty_ |= changed || inserted;
}

void SettingsStore::DeleteKey(const std::string& key) {
    std::string buf;
    dirty_ |= EraseFromOthers(KeyOf(key, buf), -1);
}

void SettingsStore::DeleteAll() {
    if (ints_.empty() && floats_.empty() && strings_.empty()) return;
    Clear();
    dirty_ = true;
}

nlohmann::json SettingsStore::ToJson() const {
    nlohmann::json ints = nlohmann::json::object(), floats = nlohmann::json::object(),
                   strings = nlohmann::json::object();
    for (const auto& [k, v] : ints_) ints[k] = v;
    for (const auto& [k, v] : floats_) floats[k] = FloatToJson(v);
    for (const auto& [k, v] : strings_) strings[k] = v;
    nlohmann::json out = nlohmann::json::object();
    out["ints"] = std::move(ints);
    out["floats"] = std::move(floats);
    out["strings"] = std::move(strings);
    return out;
}

bool SettingsStore::Save(std::string* error) {
    if (!dirty_) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = "settings: " + why;
        return false;
    };
    if (!backed_) {
        if (!openError_.empty()) return fail(openError_);
        dirty_ = false;  // in memory: nothing to write
        return true;
    }

    // The folder may have been removed under us; recreating it is harmless.
    std::error_code ec;
    fs::create_directories(dir_, ec);

    std::string text = ToJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string target = SaveTarget(path_);
    std::string tmp = target + ".tmp";
    std::string why;
    if (!WriteFileSynced(tmp, text, why)) return fail(why);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("cannot replace " + target + ": " + ErrnoText(err));
    }
    SyncDir(target == path_ ? dir_ : fs::path(target).parent_path().string());
    dirty_ = false;
    ++writes_;
    return true;
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/alpaca";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = ".";
    return h + "/.local/share/alpaca";
}

}  // namespace engine
