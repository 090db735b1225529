// Board files: one object a line, "alpaca X Y Z" for the alpaca's cell and "NAME X Y Z" for a
// block object at a world position; '#' starts a comment.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"

namespace gridpuzzle {

struct BoardEntry {
    std::string name;
    engine::Vec3 pos;
};

struct Board {
    engine::Vec3 alpaca;
    bool hasAlpaca = false;
    std::vector<BoardEntry> blocks;  // in file order; a later block in the same cell wins
};

// A board is a puzzle of some dozens of blocks; these bound a broken or hostile file.
constexpr size_t kMaxBoardFileBytes = 1u << 20;
constexpr size_t kMaxBoardBlocks = 10000;

// Errors are one line: "<fileName>:<line>: <what>". `out` is left untouched on failure.
bool ParseBoard(const std::string& text, const std::string& fileName, Board& out, std::string& error);
bool LoadBoardFile(const std::string& path, Board& out, std::string& error);

}  // namespace gridpuzzle
