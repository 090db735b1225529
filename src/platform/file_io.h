// Reading and writing the files the game is handed: content, boards, scripts, settings and
// the outputs of the command line. Whatever sits at a path (a folder, a FIFO, /dev/zero, a
// huge or half-written file) gets one clear answer instead of a hang or a crash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Content and input files are small; anything past this is a mistake, not a level.
constexpr size_t kMaxInputFileBytes = 16u << 20;
// JSON nesting past this is refused before anything walks the value.
constexpr int kMaxJsonDepth = 200;

// The whole file as bytes. Only regular files (after following links) up to `limit` bytes;
// otherwise false with error = "<path>: <why>", the path shown printable.
bool ReadInputFile(const std::string& path, std::string& out, std::string& error, size_t limit = kMaxInputFileBytes);
// Standard input up to `limit` bytes; false with error = "<name>: <why>" past it.
bool ReadInputStream(int fd, const std::string& name, std::string& out, std::string& error,
                     size_t limit = kMaxInputFileBytes);

// `s` for a message: control bytes and bytes that are not UTF-8 are written \xNN, and a
// very long text is cut with "...".
std::string Printable(std::string_view s, size_t maxBytes = 240);
// `s` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view s);
bool IsValidUtf8(std::string_view s);

// Deepest nesting of arrays and objects in JSON text (strings skipped); stops counting
// once past `stopAt`.
int JsonNestingDepth(std::string_view text, int stopAt = kMaxJsonDepth + 1);

// Writes `data` to `path` so that the file is either the old one or the whole new one:
// a temporary file beside it, flushed and renamed over it. A device or FIFO (/dev/stdout,
// /dev/full) is written in place and every write checked. False with error =
// "<path>: <why>" when anything fails; no temporary file is left behind.
bool WriteOutputFile(const std::string& path, const std::string& data, std::string& error);

}  // namespace engine
