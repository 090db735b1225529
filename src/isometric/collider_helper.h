// Collider utilities of the toolkit: the box of a box collider whether or not it is enabled,
// a downward probe for the ground below a point, and dropping a tile to the floor.
#pragma once

#include "platform/bounds.h"
#include "platform/physics.h"

namespace engine {
class BoxCollider;
class Collider;
class GameObject;
}  // namespace engine

namespace Zephra::Isometric {

class IsoTile;

struct ColliderHelper {
    // No box: a zero box at the origin. Enabled: the physics world's box. Disabled: grown
    // from the world images of the centre and the two corners centre -/+ size/2.
    static engine::Bounds GetStatelessBounds(engine::BoxCollider* box);

    // The nearest collider below `position` within _fMaxHeight that is not on passGameObject;
    // raises fMaxOut to its distance. None (fMaxOut untouched) when there is none.
    static engine::Collider* fAboveGround(engine::GameObject* passGameObject, engine::Vec3 position, float& fMaxOut,
                                          float _fMaxHeight, engine::QueryTriggers queryTriggerInteraction);
    static engine::Collider* fAboveGround(engine::Collider* passCollider, engine::Vec3 position, float& fMaxOut,
                                          float _fMaxHeight, engine::QueryTriggers queryTriggerInteraction);

    // Lifts _go by 0.1 along its up axis (unless bDontMove) and answers -0.1; it does not
    // look for a floor.
    static float DropToFloor(const engine::Bounds& _bound, engine::GameObject* _go, float _fMaxHeight, bool bDontMove,
                             engine::QueryTriggers queryTriggerInteraction);
    // As above with the collider's box; without _go, the root of the collider's hierarchy.
    static float DropToFloor(engine::Collider* _col, engine::GameObject* _go, float _fMaxHeight, bool bDontMove,
                             engine::QueryTriggers queryTriggerInteraction);
    // As above with the tile's side box and object, then snaps the tile to its grid.
    static float DropToFloor(IsoTile* _tile, float _fMaxHeight, bool bDontMove,
                             engine::QueryTriggers queryTriggerInteraction);
};

}  // namespace Zephra::Isometric
