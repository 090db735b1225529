/*
 * Sorts block names into kinds by the words they contain and spells kinds out as text; NONE can be
 * spelled but never comes from a name.
 */
#include "gridpuzzle/block_kind.h"

namespace {
bool Has(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }
}  // namespace

std::optional<BlockKind> KindFromName(const std::string& name) {
    // The order matters: "winblock_spinning" is a win block, "arrow_grass" is grass.
    if (Has(name, "grass") || Has(name, "start")) return BlockKind::GRASS;
    // Kinds are tested before the decoration words, so "magma_arrow" is LAVA and not skipped.
    if (Has(name, "magma")) return BlockKind::LAVA;
    if (Has(name, "interactable") || Has(name, "poof")) return BlockKind::MOVEABLE;
    if (Has(name, "winblock")) return BlockKind::WIN;
    if (Has(name, "spinning") || Has(name, "arrow") || Has(name, "tut") || Has(name, "Bulk")) return std::nullopt;
    return BlockKind::WALL;
}

const char* BlockKindName(BlockKind kind) {
    switch (kind) {
        case BlockKind::GRASS: return "GRASS";
        case BlockKind::LAVA: return "LAVA";
        case BlockKind::MOVEABLE: return "MOVEABLE";
        case BlockKind::WIN: return "WIN";
        case BlockKind::NONE: return "NONE";
        case BlockKind::WALL: return "WALL";
    }
    // Reached only by a number cast to the enum that matches none of its values.
    return "?";
}
