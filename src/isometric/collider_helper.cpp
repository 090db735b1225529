/*
 * Answers questions about a box's bounds and the ground under a point, and shifts objects by a
 * fixed step. The collider and tile forms of DropToFloor find the bounds and the object, then hand
 * over to the form that does the shift. Both fAboveGround forms share one downward ray search.
 */
#include "isometric/collider_helper.h"

#include <algorithm>

#include "isometric/iso_tile.h"
#include "platform/physics_components.h"

namespace Zephra::Isometric {

using engine::Bounds;
using engine::Vec3;

// An active box reports its own bounds; otherwise they are built from the transform, growing from
// the centre to two opposite corners.
Bounds ColliderHelper::GetStatelessBounds(engine::BoxCollider* box) {
    if (!box) return Bounds();
    if (box->isActiveAndEnabled()) return box->bounds();
    engine::Transform* t = box->transform();
    Bounds b(t->TransformPoint(box->center), Vec3{0, 0, 0});
    b.Encapsulate(t->TransformPoint(box->center - box->size * 0.5f));
    b.Encapsulate(t->TransformPoint(box->center + box->size * 0.5f));
    return b;
}

engine::Collider* ColliderHelper::fAboveGround(engine::GameObject* pass, Vec3 position, float& fMaxOut,
                                               float _fMaxHeight, engine::QueryTriggers q) {
    // Written as a negation so that NaN is refused along with zero and negative heights.
    if (!(_fMaxHeight > 0)) return nullptr;
    std::vector<engine::PhysicsHit> hits =
        engine::Physics::RaycastAll(position, Vec3{0, -1, 0}, _fMaxHeight, engine::Physics::AllLayers, q);
    // Nearest first, because the loop returns the first hit it accepts.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    for (const engine::PhysicsHit& h : hits) {
        // Skips the object being tested, so it is not taken for its own ground.
        if (!h.collider || h.collider->gameObject() == pass) continue;
        // Only ever raised, so a caller can keep the largest over several points: 2 stays 2 after
        // a hit at 1.5 and becomes 3 after one at 3.
        fMaxOut = std::max(fMaxOut, h.distance);
        return h.collider;
    }
    return nullptr;
}

engine::Collider* ColliderHelper::fAboveGround(engine::Collider* passCollider, Vec3 position, float& fMaxOut,
                                               float _fMaxHeight, engine::QueryTriggers q) {
    return fAboveGround(passCollider ? passCollider->gameObject() : nullptr, position, fMaxOut, _fMaxHeight, q);
}

float ColliderHelper::DropToFloor(const Bounds&, engine::GameObject* _go, float, bool bDontMove,
                                  engine::QueryTriggers) {
    // The returned value is the same whether or not the object is moved.
    if (!bDontMove && _go) _go->transform()->Translate(_go->transform()->up() * 0.1f);
    return -0.1f;
}

float ColliderHelper::DropToFloor(engine::Collider* _col, engine::GameObject* _go, float _fMaxHeight, bool bDontMove,
                                  engine::QueryTriggers q) {
    if (!_col) return 0;
    // Without a given object, the whole hierarchy moves from its root.
    if (!_go) _go = _col->transform()->root()->gameObject();
    return DropToFloor(_col->bounds(), _go, _fMaxHeight, bDontMove, q);
}

float ColliderHelper::DropToFloor(IsoTile* _tile, float _fMaxHeight, bool bDontMove, engine::QueryTriggers q) {
    engine::Ref<IsoTile> alive(_tile);
    if (!alive || _tile->gameObject()->destroyed()) return 0;
    float r = DropToFloor(_tile->GetBounds_SideOnly(), _tile->gameObject(), _fMaxHeight, bDontMove, q);
    // r is fixed before the snap, so it leaves out any grid correction.
    if (GridCoordinates* gc = _tile->coordinates()) gc->Apply_SnapToGrid();
    return r;
}

}  // namespace Zephra::Isometric
