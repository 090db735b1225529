// Where a movable block stood, for code that keeps a play to take back without needing the
// block itself (gridpuzzle/block.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/math.h"

class Block;

// Where a movable block stood, so that a play can be taken back (its object's exact position
// too: a board may place blocks off the whole cells).
struct MovableRecord {
    std::shared_ptr<Block> block;
    int32_t x = 0, y = 0, z = 0;
    engine::Vec3 position;
};
