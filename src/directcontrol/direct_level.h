// The direct-control front-end of the levels: the same boards built as scenes of tagged block
// objects with a player steered by keys and touch, the stored choice between the two ways
// to play, and this mode's part of the state dump.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gridpuzzle/level_shell.h"
#include "platform/component.h"

namespace directcontrol {

// The stored choice: "tap" (the grid puzzle) or "direct" (keys). Absent reads as "tap".
inline const char* kPlayModeKey = "PlayMode";
std::string StoredPlayMode();
void StorePlayMode(const std::string& mode);
// The mode levels are built in: a mode given for this run (--mode) first, else the stored one.
std::string ChosenPlayMode(engine::Engine& e);
void SetRunPlayMode(engine::Engine& e, const std::string& mode);  // "" = follow the stored choice

// The tag a board block gets in this mode ("NonInteractable", "Clickable", ...); empty for
// names the levels skip.
std::string DirectTagFor(const std::string& name);

bool BuildDirectLevel(engine::Engine& e, const gridpuzzle::Board& board, const gridpuzzle::LevelInfo& info,
                      std::string& error);

// Builds the levels in this mode whenever it is the chosen one.
void InstallLevelBuilder();

// The scene "Character Lab": the three movement engines, one at a time, on one board.
void RegisterCharacterLab(engine::Engine& e);

// "mode", and in a direct-control scene "alpaca" and "blocks".
void DumpDirectState(engine::Engine& e, nlohmann::ordered_json& j);

}  // namespace directcontrol
