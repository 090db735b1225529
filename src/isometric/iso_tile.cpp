/*
 * Answers which sprites a tile carries, which tiles lie next to it and what box it fills, and, for
 * a bulk, which of its child tiles stand at given grid coordinates. A tile's neighbour questions
 * go through its cached bulk and coordinates into the bulk's stepping search, which runs the
 * single-place search at every step. Both searches compare the coordinates stored in
 * GridCoordinates, not transform positions, so a tile is found where it was last recorded. Awake
 * on both types adds components that these lookups read, if they are missing.
 */
#include "isometric/iso_tile.h"
#include "platform/engine.h"

#include <algorithm>

#include "isometric/collider_helper.h"
#include "isometric/regular_collider.h"
#include "isometric/sorting.h"
#include "platform/physics_components.h"

namespace Zephra::Isometric {

using engine::Bounds;
using Type = Iso2DObject::Type;

// ---- IsoTile ----------------------------------------------------------------------------------

GridCoordinates* IsoTile::coordinates() {
    if (!_coordinates) _coordinates = GetComponent<GridCoordinates>();
    return _coordinates.get();
}

// Only the direct parent is asked, and a miss is not kept, so a tile that is parented later still
// finds its bulk.
IsoTileBulk* IsoTile::Bulk() {
    if (!_bulk)
        if (engine::Transform* p = transform()->parent()) _bulk = p->gameObject()->GetComponent<IsoTileBulk>();
    return _bulk.get();
}

AttachedIso2Ds IsoTile::AttachedList() {
    AttachedIso2Ds list;
    list.Init(gameObject(), 0, -1);
    return list;
}

Iso2DObject* IsoTile::GetSideObject(Type _type) {
    for (auto& a : AttachedList().childList)
        if (Iso2DObject* o = a.get(); o && o->_Type == _type) return o;
    return nullptr;
}

std::vector<Iso2DObject*> IsoTile::GetSideObjects(const std::vector<Type>& _types) {
    static const std::vector<Type> kAllButThrough{Type::Obstacle, Type::Overlay, Type::Side_Union,
                                                  Type::Side_X,   Type::Side_Y,  Type::Side_Z};
    const std::vector<Type>& types = _types.empty() ? kAllButThrough : _types;
    std::vector<Iso2DObject*> out;
    for (auto& a : AttachedList().childList)
        if (Iso2DObject* o = a.get(); o && std::find(types.begin(), types.end(), o->_Type) != types.end())
            out.push_back(o);
    return out;
}

IsoTile* IsoTile::Duplicate() {
    engine::Engine* e = engine::Engine::current();
    if (!e) return nullptr;
    engine::Transform* t = transform();
    engine::Transform* parent = t->parent();
    // The copy starts without a parent, so the local values set below are also its world values
    // until SetParent. Under an unrotated, unscaled parent at (10, 0, 0), a tile at world (11, 0,
    // 0) gives a copy at local (11, 0, 0), which is world (21, 0, 0).
    engine::GameObject* copy = e->Instantiate(gameObject(), nullptr);
    if (!copy) return nullptr;
    engine::Transform* ct = copy->transform();
    ct->SetLocalPosition(t->position());
    ct->SetLocalRotation(t->rotation());
    ct->SetLocalScale(t->lossyScale());
    // Placed under the parent with those values kept as local ones.
    if (parent) ct->SetParent(parent, false);
    return copy->GetComponent<IsoTile>();
}

// Looks a whole tile-length ahead, while NextTile takes a single grid step. If a tile spans 3
// steps and the neighbour is 3 steps away, this returns false although NextTile finds nothing.
// Without a bulk or coordinates the tile counts as the last one.
bool IsoTile::IsLastTile(Vec3 _direction) {
    IsoTileBulk* bulk = Bulk();
    GridCoordinates* gc = coordinates();
    if (!bulk || !gc) return true;
    return bulk->GetTileList_At(gc->_lastXYZ, _direction, false, true).empty();
}

IsoTile* IsoTile::NextTile(Vec3 _direction) {
    IsoTileBulk* bulk = Bulk();
    GridCoordinates* gc = coordinates();
    if (!bulk || !gc) return nullptr;
    std::vector<IsoTile*> found = bulk->GetTileList_At(gc->_lastXYZ, _direction, false, false);
    return found.empty() ? nullptr : found.front();
}

Bounds IsoTile::GetBounds() {
    std::vector<engine::Collider*> cols = GetComponentsInChildren<engine::Collider>();
    if (cols.empty()) return Bounds(transform()->position(), Vec3{0, 0, 0});
    auto boxOf = [](engine::Collider* c) {
        if (auto* box = dynamic_cast<engine::BoxCollider*>(c)) return ColliderHelper::GetStatelessBounds(box);
        return c->bounds();
    };
    // Starts as a point at the first box's centre, so the tile's own position does not widen the
    // result when no collider covers it.
    Bounds b(boxOf(cols[0]).center, Vec3{0, 0, 0});
    for (engine::Collider* c : cols) b.Encapsulate(boxOf(c));
    b.Expand(Grid::fGridTolerance);
    return b;
}

// The tile's position is always inside the result, so with no matching sprite it is a zero-size
// box there. No grid tolerance is added here.
Bounds IsoTile::GetBounds(const std::vector<Type>& _types) {
    Bounds b(transform()->position(), Vec3{0, 0, 0});
    for (Iso2DObject* s : GetSideObjects(_types))
        if (RegularCollider* rc = s->RC()) b.Encapsulate(rc->GlobalBounds());
    return b;
}

Bounds IsoTile::GetBounds_SideOnly() { return GetBounds({Type::Side_Union, Type::Side_X, Type::Side_Y, Type::Side_Z}); }

void IsoTile::Awake() {
    // A tile always has its coordinates, its tile-side collider and its sorting component.
    if (!GetComponent<GridCoordinates>()) gameObject()->AddComponent<GridCoordinates>();
    if (!GetComponent<RegularCollider>()) gameObject()->AddComponent<RegularCollider>();
    if (!GetComponent<IsometricSortingOrder>()) gameObject()->AddComponent<IsometricSortingOrder>();
}

// ---- IsoTileBulk -------------------------------------------------------------------------------

GridCoordinates* IsoTileBulk::coordinates() {
    if (!_coordinates) _coordinates = GetComponent<GridCoordinates>();
    return _coordinates.get();
}

std::vector<IsoTile*> IsoTileBulk::GetTileList_At(Vec3 at) {
    std::vector<IsoTile*> out;
    for (engine::Transform* c : transform()->children()) {
        IsoTile* tile = c->gameObject()->GetComponent<IsoTile>();
        if (!tile) continue;
        GridCoordinates* gc = tile->coordinates();
        if (!gc) continue;
        // Stored coordinates are floats, so they match within a tolerance. Tiles stacked on the
        // same coordinates are all returned.
        if ((at - gc->_lastXYZ).magnitude() < Grid::fGridTolerance) out.push_back(tile);
    }
    return out;
}

std::vector<IsoTile*> IsoTileBulk::GetTileList_At(Vec3 start, Vec3 dir, bool bContinuously, bool bApplyRefTileSize) {
    int count = 1;
    if (bApplyRefTileSize) {
        GridCoordinates* gc = coordinates();
        Grid* g = gc ? gc->grid() : nullptr;
        count = g ? g->CoordinatesCountInTile(dir) : 1;
    }
    std::vector<IsoTile*> out;
    for (;;) {
        bool added = false;
        for (int i = 0; i < count; ++i) {
            // Steps before looking, so the starting place itself is not searched. With count 2 and
            // direction (1, 0, 0) from the origin, the first pass looks at (1, 0, 0) and (2, 0,
            // 0), and a continuous search goes on to (3, 0, 0) and (4, 0, 0). One empty place does
            // not stop it while the same pass finds a new tile elsewhere.
            start = start + dir;
            for (IsoTile* t : GetTileList_At(start))
                if (std::find(out.begin(), out.end(), t) == out.end()) {
                    out.push_back(t);
                    added = true;
                }
        }
        // A pass that finds nothing new ends the search (so a zero direction ends too).
        if (!bContinuously || !added) break;
    }
    return out;
}

void IsoTileBulk::Awake() {
    if (!GetComponent<Grid>()) gameObject()->AddComponent<Grid>();
    if (!GetComponent<GridCoordinates>()) gameObject()->AddComponent<GridCoordinates>();
}

}  // namespace Zephra::Isometric
