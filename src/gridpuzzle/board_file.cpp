/*
 * Reads a board from text, line by line, and stops at the first bad line with a message naming it.
 * Each line loses its comment, is split into fields and has its three coordinates checked before
 * it becomes the alpaca's cell or a block. The result is built in a local board and handed over
 * only at the end, which keeps the caller's board intact on failure.
 */
#include "gridpuzzle/board_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/file_io.h"

namespace gridpuzzle {
namespace {

// Runs of spaces and tabs count as one separator, and blanks at either end give no empty fields.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Plain decimals only ("1", "-0.5", "+2.25"); no hex, no exponents, no inf or nan, and
// nothing beyond a million cells out, so a typo never turns into a far-away block.
bool ParseNumber(const std::string& s, float& v) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false, point = false;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9')
            digits = true;
        else if (s[j] == '.' && !point)
            point = true;
        else
            return false;
    }
    // Refuses "", "-" and "."; it also guarantees that s[0] exists for the next line.
    if (!digits) return false;
    // from_chars takes a leading minus but not a plus, so the plus is stepped over.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v, std::chars_format::fixed);
    // The whole string must have been used and the value be in range: "1000000" passes, "1000001"
    // does not.
    return ec == std::errc() && ptr == s.data() + s.size() && std::fabs(v) <= 1e6f;
}

}  // namespace

bool ParseBoard(const std::string& text, const std::string& fileName, Board& out, std::string& error) {
    Board board;
    int alpacaLine = 0;
    std::istringstream in(text);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        auto where = [&] { return engine::Printable(fileName) + ":" + std::to_string(lineNo) + ": "; };
        // Cut before splitting, so "grass 1 0 2 # start" still has four fields. A '#' inside a
        // name cuts the line there as well.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // getline leaves the carriage return of a CRLF file on the line, where it would spoil the
        // last number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f = SplitFields(line);
        // Blank and comment-only lines are skipped but still counted, so reported numbers match
        // the file.
        if (f.empty()) continue;
        if (f.size() != 4) {
            error = where() + "expected 'NAME X Y Z'";
            return false;
        }
        float xyz[3];
        for (int k = 0; k < 3; ++k) {
            if (!ParseNumber(f[k + 1], xyz[k])) {
                error = where() + "bad number '" + engine::Printable(f[k + 1]) + "', expected 'NAME X Y Z'";
                return false;
            }
        }
        engine::Vec3 pos{xyz[0], xyz[1], xyz[2]};
        if (f[0] == "alpaca") {
            if (board.hasAlpaca) {
                error = where() + "second alpaca line (the first is line " + std::to_string(alpacaLine) + ")";
                return false;
            }
            board.alpaca = pos;
            board.hasAlpaca = true;
            alpacaLine = lineNo;
        } else {
            // Tested before adding, so block 10000 is accepted and block 10001 is refused. The
            // alpaca doesn't count.
            if (board.blocks.size() >= kMaxBoardBlocks) {
                error = where() + "more than " + std::to_string(kMaxBoardBlocks) + " blocks";
                return false;
            }
            board.blocks.push_back({f[0], pos});
        }
    }
    out = std::move(board);
    return true;
}

bool LoadBoardFile(const std::string& path, Board& out, std::string& error) {
    std::string text;
    if (!engine::ReadInputFile(path, text, error, kMaxBoardFileBytes)) {
        // A missing board says so as it always did; the rest names what is wrong.
        if (error == engine::Printable(path) + ": no such file")
            error = engine::Printable(path) + ": cannot open board file";
        return false;
    }
    return ParseBoard(text, path, out, error);
}

}  // namespace gridpuzzle
