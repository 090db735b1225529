/*
 * Reads input into memory under a size limit, replaces output files through a temporary copy, and
 * checks text for UTF-8 validity and JSON nesting. Both readers end in one read loop; a path is
 * first opened, checked to be a regular file and measured, while a descriptor goes straight to the
 * loop. Failures return false and leave a one-line message that begins with the name after
 * Printable has escaped it. The text helpers share one decoder, so they agree on what counts as
 * valid UTF-8.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not start one.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) return 1;
    // C0 and C1 are not accepted as lead bytes because they could only spell code points below
    // 0x80, which have a one-byte form.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid, and this test keeps the loop below
    // inside `s`.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // `min` rejects overlong forms, such as E0 80 AF, which decodes to 0x2F in three bytes.
    // Surrogates and values past 0x10FFFF are not characters in UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Rounds down to whole units of 1 << 20 bytes, so 16u << 20 gives "16 MB".
std::string MegaBytes(size_t n) { return std::to_string(n >> 20) + " MB"; }

bool ReadAll(int fd, const std::string& shown, std::string& out, std::string& error, size_t limit) {
    out.clear();
    char buf[1 << 16];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            // A signal interrupted the call before it read anything, so the read is simply
            // repeated.
            if (errno == EINTR) continue;
            error = shown + ": cannot read the file: " + std::strerror(errno);
            return false;
        }
        if (r == 0) return true;
        // Tested before appending, so `out` never grows past `limit`; input of exactly `limit`
        // bytes is accepted.
        if (out.size() + static_cast<size_t>(r) > limit) {
            error = shown + ": larger than " + MegaBytes(limit) + ", not read";
            out.clear();
            return false;
        }
        out.append(buf, static_cast<size_t>(r));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceAt(s, i);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string ValidUtf8(std::string_view s) {
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceAt(s, i);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // One U+FFFD (three bytes) per bad byte. Advancing by a single byte lets a valid
            // sequence right after it be found: "a", FF, "b" becomes five bytes.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string Printable(std::string_view s, size_t maxBytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // The cap is tested before each piece, and pieces are not split, so the result can pass
        // `maxBytes` by up to three bytes before the "..." is added.
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = Utf8SequenceAt(s, i);
        if (n > 1 || (n == 1 && c >= 0x20 && c != 0x7F)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        }
    }
    return out;
}

// Counts brackets without validating the JSON: `[{"a":[]}]` gives 3, and a `]` may close a `{`. It
// uses a loop, not recursion, so deeply nested text cannot exhaust the stack here.
int JsonNestingDepth(std::string_view text, int stopAt) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // A new maximum is stored inside the condition, so the scan ends at the first bracket
            // that reaches `stopAt`.
            if (++depth > deepest && (deepest = depth) >= stopAt) return deepest;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

bool ReadInputStream(int fd, const std::string& name, std::string& out, std::string& error, size_t limit) {
    return ReadAll(fd, Printable(name), out, error, limit);
}

bool ReadInputFile(const std::string& path, std::string& out, std::string& error, size_t limit) {
    std::string shown = Printable(path);
    // Non-blocking open: a FIFO with no writer must not hold the game; regular files ignore it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int err = errno;
        error =
            shown + (err == ENOENT ? ": no such file" : std::string(": cannot read the file: ") + std::strerror(err));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = shown + ": cannot read the file: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = shown + (S_ISDIR(st.st_mode) ? ": is a folder, expected a file" : ": not a regular file");
        ::close(fd);
        return false;
    }
    // Refuses a large file before reading it. ReadAll counts again, since a file can grow
    // meanwhile or report a size of 0, as those under /proc do.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        error = shown + ": larger than " + MegaBytes(limit) + ", not read";
        ::close(fd);
        return false;
    }
    // Non-blocking mode was wanted for the open alone; the reads should wait for data.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    bool ok = ReadAll(fd, shown, out, error, limit);
    ::close(fd);
    return ok;
}

bool WriteOutputFile(const std::string& path, const std::string& data, std::string& error) {
    std::string shown = Printable(path);
    // Returns false so that callers can write `return fail(...)`; an `err` of 0 leaves out the
    // system's text.
    auto fail = [&](const std::string& why, int err) {
        error = shown + ": " + why + (err ? std::string(": ") + std::strerror(err) : std::string());
        return false;
    };
    if (path.empty()) return fail("no file name", 0);
    // Links are followed, so the file they point at is replaced and the link kept.
    std::string target = path;
    std::error_code ec;
    // The hop limit ends the loop when links point at each other.
    for (int hops = 0; hops < 16 && fs::is_symlink(target, ec); ++hops) {
        fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        // A relative link is resolved from the folder that holds the link, not from the working
        // directory.
        if (next.is_relative()) next = fs::path(target).parent_path() / next;
        target = next.string();
    }
    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail("is a folder, expected a file name", 0);

    // Returns 0 or an errno value. write may accept only part of the data, so the loop continues
    // from where it stopped.
    auto writeAll = [&](int fd) -> int {
        const char* p = data.data();
        size_t left = data.size();
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        return 0;
    };

    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: it cannot be replaced, only written to.
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail("cannot open for writing", errno);
        int err = writeAll(fd);
        // These errors mean the target does not support syncing, not that the written data was
        // refused.
        if (!err && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) err = errno;
        if (::close(fd) != 0 && !err) err = errno;
        return err ? fail("cannot write", err) : true;
    }

    fs::path dir = fs::path(target).parent_path();
    // The temporary file sits in the target's folder because rename cannot cross file systems. For
    // "out.json" the template is "./.out.json.XXXXXX", and mkstemp puts the real name into `tmpl`.
    std::string tmpl =
        (dir.empty() ? fs::path(".") : dir).string() + "/." + fs::path(target).filename().string() + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a file beside it", errno);
    int err = writeAll(fd);
    // Flushed before the rename, so the final name does not come to stand for data that is not yet
    // on disk.
    if (!err && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    // A file that existed keeps its permissions; a new one gets the usual ones.
    if (!err) ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpl.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpl.c_str());
        return fail("cannot write", err);
    }
    return true;
}

}  // namespace engine
