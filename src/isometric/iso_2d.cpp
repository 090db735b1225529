/*
 * Finds the sprites, colliders and tile that belong together around a toolkit sprite, and numbers
 * sprites for drawing. Sorting orders pass depth first: each sprite takes a number, hands the next
 * one to its children and returns the first one left over. Child lists, renderers and parent
 * colliders are kept after the first successful lookup.
 */
#include "isometric/iso_2d.h"

#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/regular_collider.h"

namespace Zephra::Isometric {

// ---- Iso2DBase -------------------------------------------------------------------------------

engine::SpriteRenderer* Iso2DBase::sprr() {
    if (!_sprr) _sprr = GetComponent<engine::SpriteRenderer>();
    return _sprr.get();
}

std::vector<Iso2DBase*> Iso2DBase::findChildIso2D() const {
    std::vector<Iso2DBase*> out;
    for (engine::Transform* c : transform()->children())
        if (auto* i = c->gameObject()->GetComponent<Iso2DBase>()) out.push_back(i);
    return out;
}

std::vector<Iso2DBase*> Iso2DBase::ChildIso2Ds() {
    // The search runs once, even if it finds nothing; children attached later do not show up here,
    // though findChildIso2D sees them. Destroyed ones are left out below.
    if (!_childSearched) {
        _childSearched = true;
        _childIso2Ds.clear();
        for (Iso2DBase* i : findChildIso2D()) _childIso2Ds.emplace_back(i);
    }
    std::vector<Iso2DBase*> out;
    out.reserve(_childIso2Ds.size());
    for (auto& r : _childIso2Ds)
        if (Iso2DBase* i = r.get()) out.push_back(i);
    return out;
}

int Iso2DBase::Update_SortingOrder(int n) {
    if (engine::SpriteRenderer* r = sprr()) r->sortingOrder = n;
    IsoMap* m = IsoMap::instance();
    // With isometric sorting on, a sprite given 10 with two childless children hands out 11 and 12
    // and returns 13. With it off or no map, the step is 0 and all of them share 10.
    int next = n + ((m && m->bUseIsometricSorting) ? 1 : 0);
    for (Iso2DBase* child : ChildIso2Ds()) next = child->Update_SortingOrder(next);
    return next;
}

void Iso2DBase::Awake() {
    if (!GetComponent<engine::SpriteRenderer>()) gameObject()->AddComponent<engine::SpriteRenderer>();
}

// ---- Iso2DObject -----------------------------------------------------------------------------

Vec3 Iso2DObject::GetPosition_WithoutFudge() const {
    return transform()->position() - IsoMap::vDepthFudge(fDepthFudge);
}

RegularCollider* Iso2DObject::RC() {
    if (!_rc)
        if (engine::Transform* p = transform()->parent()) _rc = p->gameObject()->GetComponent<RegularCollider>();
    return _rc.get();
}

SubColliderHelper* Iso2DObject::SC() const {
    engine::Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<SubColliderHelper>() : nullptr;
}

bool Iso2DObject::IsColliderAttachment() {
    if (IsSideOfTile()) return false;
    RegularCollider* rc = RC();
    if (!rc) return false;
    IsoTile* tile = rc->Tile();
    // A collider without a tile counts as attached; one on the tile's own object does not.
    return !tile || rc->gameObject() != tile->gameObject();
}

bool Iso2DObject::IsAttachment() { return IsColliderAttachment() || _Type == Type::Overlay; }

}  // namespace Zephra::Isometric
