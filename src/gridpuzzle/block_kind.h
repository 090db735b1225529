// The kind of a board block, read from its object name the way the column map reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class BlockKind : int32_t { GRASS = 0, LAVA = 1, MOVEABLE = 2, WIN = 3, NONE = 4, WALL = 5 };

// Substring tests, case-sensitive, first match wins: "grass"/"start" GRASS, "magma" LAVA,
// "interactable"/"poof" MOVEABLE, "winblock" WIN; names with "spinning", "arrow", "tut" or
// "Bulk" are decoration and answer nullopt (not part of the map); everything else is a WALL.
std::optional<BlockKind> KindFromName(const std::string& name);

// "GRASS", "LAVA", ... as the state dump spells them.
const char* BlockKindName(BlockKind kind);
