/*
 * Keeps one process-wide table of 32 layer names and converts between names, indices and bit
 * masks. The table is filled with the built-in names on first use, and later definitions overwrite
 * its entries.
 */
#include "platform/layers.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {
std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

int Layers::NameToLayer(const std::string& name) {
    auto& n = Names();
    // Unnamed slots are skipped, so an empty name gives -1; with duplicates the lowest index wins.
    for (int i = 0; i < 32; ++i)
        if (!n[i].empty() && n[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) { return layer >= 0 && layer < 32 ? Names()[layer] : std::string(); }

void Layers::Define(int index, const std::string& name) {
    if (index >= 0 && index < 32) Names()[index] = name;
}

// Unknown names add no bit. "Water" and "UI" give 1 << 4 | 1 << 5, which is 48.
uint32_t Layers::GetMask(std::initializer_list<std::string> names) {
    uint32_t m = 0;
    for (auto& s : names) {
        int i = NameToLayer(s);
        if (i >= 0) m |= 1u << i;
    }
    return m;
}

}  // namespace engine
