// The facts about the levels that live in code: how many there are, the par move count of
// each and where each stands on the map. Headers that size a table by the level count include
// this one; what reads content/levels.json includes levels/level_catalogue.h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/math.h"

namespace levels {

// The number of levels; scenes "B1".."B<kLevelCount>" have build indices 1..kLevelCount.
inline constexpr int kLevelCount = 26;

// Par move count of each level, index level - 1 (999: no par to beat).
inline constexpr std::array<int32_t, kLevelCount> kLevelPars = {
    999, 999, 999, 999, 10, 46, 15, 24, 116, 104, 62, 9, 18, 35, 48, 50, 56, 25, 144, 65, 205, 47, 98, 114, 129, 999};

// Where the map level select's cursor stands for each level, in world units, index level - 1.
inline constexpr std::array<engine::Vec3, kLevelCount> kMapStations = {{
    {-280, -14, 93},        {-302.5f, -48, 93},  {-314, -82, 93},     {-332.5f, -103, 93},    {-358, -114, 93},
    {-395, -117, 93},       {-405, -132.5f, 93}, {-369.5f, -128, 93}, {-336.5f, -131.5f, 93}, {-302, -126.5f, 93},
    {-278.5f, -88.5f, 93},  {-247, -68.5f, 93},  {-223, -81, 93},     {-197, -109, 93},       {-239, -108, 93},
    {-288.5f, -147.5f, 93}, {-312.5f, -161, 93}, {-338, -161.5f, 93}, {-369, -161.5f, 93},    {-402.5f, -154.5f, 93},
    {-379, -175, 93},       {-300, -175, 93},    {-258.5f, -161, 93}, {-224, -147, 93},       {-187, -157, 93},
    {-215, -180, 93},
}};

// The par of level n; 0 outside 1..kLevelCount.
inline int LevelPar(int level) { return level >= 1 && level <= kLevelCount ? kLevelPars[level - 1] : 0; }

}  // namespace levels
