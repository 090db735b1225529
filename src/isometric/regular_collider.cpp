/*
 * Gives the sprites directly below a collider object their sorting order, computed from an
 * attached basis or from the centre of the collider's box. Moving the object, changing its parent
 * or children, or attaching or dropping a basis each lead to Update_SortingOrder, which does
 * nothing unless a settings object exists with isometric sorting on. The sprites and the owning
 * tile are cached, and the hierarchy callbacks clear those caches before sorting again.
 */
#include "isometric/regular_collider.h"

#include "isometric/collider_helper.h"
#include "isometric/iso_2d.h"
#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "platform/physics_components.h"

namespace Zephra::Isometric {

using engine::Bounds;

// ---- SubColliderHelper -------------------------------------------------------------------------

engine::BoxCollider* SubColliderHelper::BC() {
    if (!_box) _box = GetComponent<engine::BoxCollider>();
    return _box.get();
}

Bounds SubColliderHelper::GlobalBounds() { return ColliderHelper::GetStatelessBounds(BC()); }

// ---- RegularCollider ----------------------------------------------------------------------------

std::vector<Iso2DObject*> RegularCollider::findIso2DObject() const {
    std::vector<Iso2DObject*> out;
    for (engine::Transform* c : transform()->children())
        if (auto* i = c->gameObject()->GetComponent<Iso2DObject>()) out.push_back(i);
    return out;
}

// One dead reference discards the whole cache and searches the children again. An empty cache also
// counts as stale, so clearing it is enough to force a new search, and an object without sprites
// searches on every call.
std::vector<Iso2DObject*> RegularCollider::Iso2Ds() {
    std::vector<Iso2DObject*> out;
    bool stale = _iso2DsCash.empty();
    for (auto& r : _iso2DsCash) {
        if (Iso2DObject* i = r.get())
            out.push_back(i);
        else
            stale = true;
    }
    if (!stale) return out;
    _iso2DsCash.clear();
    out = findIso2DObject();
    for (Iso2DObject* i : out) _iso2DsCash.emplace_back(i);
    return out;
}

IsoTile* RegularCollider::Tile() {
    if (!_tile) _tile = GetComponentInParent<IsoTile>();
    return _tile.get();
}

RegularCollider* RegularCollider::ParentRC() const {
    engine::Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<RegularCollider>() : nullptr;
}

Bounds RegularCollider::GetBounds() {
    engine::BoxCollider* box = BC();
    if (box) return ColliderHelper::GetStatelessBounds(box);
    // Without a box the collider is one tile of its tile's grid.
    Vec3 size{1, 1, 1};
    Grid* g = nullptr;
    if (IsoTile* t = Tile())
        if (GridCoordinates* gc = t->coordinates()) g = gc->grid();
    // The settings object's grid stands in when the tile gives none; with neither, the size stays
    // (1, 1, 1).
    if (!g)
        if (IsoMap* m = IsoMap::instance()) g = m->gGrid();
    if (g) size = g->TileSize();
    return Bounds(transform()->position(), size);
}

int RegularCollider::CalcSortingOrder(bool bWithBasis) {
    ISOBasis* b = _ISOBasis.get();
    if (bWithBasis && b && b->bActivated) return b->CalcSortingOrder();
    return IsometricSortingOrderUtility::IsometricSortingOrder(GetBounds().center);
}

void RegularCollider::Update_SortingOrder(bool bChildRC) {
    IsoMap* m = IsoMap::instance();
    if (!m || !m->bUseIsometricSorting) return;
    std::vector<Iso2DObject*> sprites = Iso2Ds();
    if (!sprites.empty()) {
        int a = CalcSortingOrder(true);
        // Each sprite returns the value handed to the next one, so the order of the children
        // affects the result.
        for (Iso2DObject* s : sprites) a = s->Update_SortingOrder(a);
    }
    if (!bChildRC) return;
    for (RegularCollider* rc : GetComponentsInChildren<RegularCollider>())
        if (rc != this) rc->Update_SortingOrder(true);
}

void RegularCollider::SetUp(ISOBasis* basis) {
    if (!basis) basis = gameObject()->AddComponent<ISOBasis>();
    // Stored before the update, because CalcSortingOrder reads the basis from this reference.
    _ISOBasis = basis;
    Update_SortingOrder(true);
}

// Only drops the link and sorts by the box centre again; the basis component stays on its object,
// unlike in DestroyISOBasis.
void RegularCollider::Remove() {
    _ISOBasis.reset();
    Update_SortingOrder(true);
}

void RegularCollider::DestroyISOBasis() {
    ISOBasis* b = _ISOBasis.get();
    if (!b || b->bDoNotDestroyAutomatically) return;
    engine::Objects::Destroy(b);
    _ISOBasis.reset();
    Update_SortingOrder(true);
}

// An attached basis decides alone. Otherwise the collider on the tile object itself is never an
// on-ground object, and for others the first sprite decides, with false when there is none.
bool RegularCollider::IsOnGroundObject() {
    if (ISOBasis* b = _ISOBasis.get()) return b->isOnGroundObject;
    IsoTile* t = Tile();
    if (t && t->gameObject() == gameObject()) return false;
    std::vector<Iso2DObject*> sprites = Iso2Ds();
    return !sprites.empty() && sprites[0]->IsColliderAttachment();
}

void RegularCollider::OnEnable() {
    // Searched again from now on when nothing was found before.
    bool anyLive = false;
    for (auto& r : _iso2DsCash) anyLive = anyLive || static_cast<bool>(r);
    if (!anyLive) _iso2DsCash.clear();
}

void RegularCollider::Update() {
    if (!transform()->hasChanged) return;
    IsoMap* m = IsoMap::instance();
    // Returns with hasChanged still set, so a move made while sorting is off is handled once it is
    // switched on.
    if (!m || !m->bUseIsometricSorting) return;
    Update_SortingOrder(false);
    transform()->hasChanged = false;
}

void RegularCollider::OnTransformParentChanged() {
    // Reset first, since the update may ask for the tile's grid size and must not get it from the
    // former tile.
    _tile.reset();
    Update_SortingOrder(false);
}

void RegularCollider::OnTransformChildrenChanged() {
    // A newly added child leaves the cached references alive, so Iso2Ds would not notice it
    // without this.
    _iso2DsCash.clear();
    Update_SortingOrder(false);
}

}  // namespace Zephra::Isometric
