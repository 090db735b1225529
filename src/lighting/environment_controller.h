// The level environment's hooks that the grid puzzle calls: it is told the level's map
// and which blocks are the star and magma, so it can light them.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

class Map;
class Block;

class EnvironmentController : public engine::Component {
public:
    // The driver's map field, so the environment sees the map the driver creates later.
    std::unique_ptr<Map>* map = nullptr;
    std::vector<Block*> starBlocks, magmaBlocks;

    void SetMap(std::unique_ptr<Map>* m) { map = m; }
    void AddLightsToStarBlock(Block* b) { starBlocks.push_back(b); }
    void AddLightsToMagmaBlock(Block* b) { magmaBlocks.push_back(b); }

    static void reflect(engine::Reflector<EnvironmentController>& r) { (void)r; }
};
