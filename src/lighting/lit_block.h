// What the level's environment needs of a grid puzzle block: its scene object. The block
// record itself belongs to the grid puzzle, which builds on the lighting.
#pragma once

#include "platform/object.h"

class LitBlock {
public:
    virtual ~LitBlock() = default;
    virtual engine::GameObject* gameObject() const = 0;
};
