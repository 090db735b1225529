// Stored settings: the player's persistent key-value store of 32-bit ints,
// floats and strings, kept in <data dir>/settings.json as
//
//   {"ints": {...}, "floats": {...}, "strings": {...}}
//
// Rules the game relies on:
// - An absent key reads as the default (0, 0.0f, "").
// - A key lives in exactly one of the three maps: setting it as another kind
//   moves it there, so GetInt of a key last set with SetFloat reads the default.
// - Save() is atomic (write settings.json.tmp, flush, fsync, rename, fsync the
//   folder): after a crash either the old or the new file is on disk, whole.
//   When any step fails the old file stays as it was and the store stays dirty.
// - Floats round-trip bit for bit. The file holds the shortest decimal that
//   reads back as the same float (0.1f is written 0.1). NaN and infinities,
//   which JSON cannot hold as numbers, are written as "nan", "inf", "-inf".
// - Strings are UTF-8; invalid byte sequences are replaced by U+FFFD when set,
//   so what a getter returns is what a reload returns.
// - A file that is not JSON, or not an object whose "ints"/"floats"/"strings"
//   members are objects, is damaged: it is moved aside to settings.json.bad
//   (settings.json.bad.1, .2, ... when that exists already) and the store
//   starts empty. Single entries of the wrong type, unknown top-level members
//   and keys repeated in a second map are dropped; a copy of the original
//   file is kept aside the same way, and the store starts dirty so that the
//   next save writes the file clean. Either case reports one log line.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class SettingsStore {
public:
    // dataDir: folder of settings.json, created when missing. Returns false
    // (store empty and not backed by a file; Save then fails) when the folder
    // cannot be created or a damaged file cannot be moved aside, so a damaged
    // file is never overwritten. logLine (may be null) gets one line when
    // something was wrong with the file, and is cleared otherwise.
    bool Open(const std::string& dataDir, std::string* logLine);
    // No file at all; Save() only clears the dirty flag. For tests and tools.
    void OpenInMemory();

    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    bool HasKey(const std::string& key) const;

    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // True when something changed since the last successful save or open.
    // Writing the value a key already holds changes nothing.
    bool Dirty() const { return dirty_; }
    // Writes the file when dirty; a no-op returning true otherwise.
    bool Save(std::string* error = nullptr);

    // {"ints": {...}, "floats": {...}, "strings": {...}}, keys sorted; exactly
    // what Save() writes.
    nlohmann::json ToJson() const;
    // How many times the file was written. A front-end whose files live in memory until it
    // copies them to lasting storage (the browser's) copies after each write.
    unsigned long long writes() const { return writes_; }
    // Path of settings.json; empty for an in-memory store.
    const std::string& Path() const { return path_; }

private:
    void Clear();
    // Removes key from the maps other than the one it is about to be set in.
    bool EraseFromOthers(const std::string& key, int keepMap);

    std::map<std::string, int> ints_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::string> strings_;
    std::string path_;
    std::string dir_;
    bool backed_ = false;    // false: in memory, or Open failed
    std::string openError_;  // why Save cannot write, when Open failed
    bool dirty_ = false;
    unsigned long long writes_ = 0;
};

// $XDG_DATA_HOME/alpaca when that is set to an absolute path, else
// $HOME/.local/share/alpaca.
std::string DefaultDataDir();

}  // namespace engine
