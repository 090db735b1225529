// Named object layers (0..31). "Default" is layer 0; content may name more.
#pragma once

#include <initializer_list>
#include <string>

namespace engine {

struct Layers {
    static int NameToLayer(const std::string& name);  // -1 when unknown
    static std::string LayerToName(int layer);
    static void Define(int index, const std::string& name);
    static uint32_t GetMask(std::initializer_list<std::string> names);
};

}  // namespace engine
