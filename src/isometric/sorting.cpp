/*
 * Turns world positions into draw orders for the sprites and particle renderers of a hierarchy.
 * The sorting component caches those renderers in update_Child, then numbers them from
 * CalcSortingOrder, which asks an active basis first and otherwise uses the transform's position.
 * Update reacts to the transform's hasChanged flag and runs the registered callbacks after the
 * sprites are ordered and before the particles. A basis picks a point in its bounds, adds the
 * offsets of the bases above it and feeds the sum to the same formula. Without an IsoMap instance
 * the component leaves the existing orders as they are.
 */
#include "isometric/sorting.h"

#include <algorithm>
#include <functional>

#include "isometric/iso_2d.h"
#include "isometric/iso_map.h"
#include "isometric/regular_collider.h"
#include "platform/physics_components.h"

namespace Zephra::Isometric {

using engine::Bounds;
using engine::Ref;

namespace {

float OnGroundOffset() {
    IsoMap* m = IsoMap::instance();
    return m ? m->fOnGroundOffset : IsoMap::fOnGroundOffset_Default;
}

Vec3 SettingsTileSize() {
    IsoMap* m = IsoMap::instance();
    Grid* g = m ? m->gGrid() : nullptr;
    return g ? g->TileSize() : Vec3{1, 1, 1};
}

}  // namespace

// ---- the formula ----------------------------------------------------------------------------

int IsometricSortingOrderUtility::IsometricSortingOrder(Vec3 p) {
    // With a resolution of (0, 5, 5), the point (1, 2, 1) gives 0 + 10 - 5 = 5. A larger z
    // therefore lowers the order when its resolution is positive.
    IsoMap* m = IsoMap::instance();
    if (!m || !m->bUseIsometricSorting) return 0;
    Vec3 r = m->fResolutionOfIsometric;
    // x and y terms first, the z term last, each step a 32-bit float.
    float xy = p.x * r.x;
    xy = xy + p.y * r.y;
    float v = xy - p.z * r.z;
    return engine::RoundToInt(v);
}

int IsometricSortingOrderUtility::IsometricSortingOrder(const engine::Transform* t) {
    return t ? IsometricSortingOrder(t->position()) : 0;
}

// ---- IsometricSortingOrder --------------------------------------------------------------------

const std::vector<Ref<engine::SpriteRenderer>>& IsometricSortingOrder::DependentList() {
    // The rebuild happens here only if Corrupt_Child(true) marked the lists stale; otherwise the
    // cached list is returned. The reference shows the live member, so a later rebuild changes
    // what the caller sees.
    update_Child(false);
    return _dependentList;
}

const std::vector<Ref<engine::ParticleSystemRenderer>>& IsometricSortingOrder::ParticleSystemRendererList() {
    update_Child(false);
    return _particleSystemRendererList;
}

const std::vector<Ref<RegularCollider>>& IsometricSortingOrder::RegularColliderList() {
    update_Child(false);
    return _regularColliderList;
}

void IsometricSortingOrder::AddUpdateCallBack(IUpdateSortingOrder* cb) {
    if (!cb) return;
    // A target is registered at most once, so repeated Init calls do not make it run twice per
    // re-sort.
    for (auto& c : _updateCallBack)
        if (c.target == cb) return;
    CallBack entry;
    entry.target = cb;
    // The raw pointer cannot tell whether its target still exists. For a component the handle is
    // kept beside it and tested before the call; any other target has to unregister before it
    // dies.
    if (auto* comp = dynamic_cast<engine::Component*>(cb)) {
        entry.owner = comp;
        entry.isComponent = true;
    }
    _updateCallBack.push_back(entry);
}

void IsometricSortingOrder::RemoveUpdateCallBack(IUpdateSortingOrder* cb) {
    auto it = std::find_if(_updateCallBack.begin(), _updateCallBack.end(),
                           [cb](const CallBack& c) { return c.target == cb; });
    if (it != _updateCallBack.end()) _updateCallBack.erase(it);
}

void IsometricSortingOrder::update_Child(bool bJustDoIt) {
    // Without force, only a stale mark leads to a new search of the hierarchy, which keeps the
    // per-frame calls cheap.
    if (!bJustDoIt && !bCorrupted) return;
    bCorrupted = false;
    _particleSystemRendererList.clear();
    for (auto* p : GetComponentsInChildren<engine::ParticleSystemRenderer>())
        _particleSystemRendererList.emplace_back(p);
    // This list runs parallel to _particleSystemRendererList: the same index means the same
    // renderer, so both must be refilled together.
    _particleLastPositionList.assign(_particleSystemRendererList.size(), Vec3{0, 0, 0});
    _regularColliderList.clear();
    for (auto* rc : GetComponentsInChildren<RegularCollider>()) _regularColliderList.emplace_back(rc);
    _dependentList.clear();
    for (auto* sr : GetComponentsInChildren<engine::SpriteRenderer>()) {
        // Sprites under a tile-side collider are that collider's to order.
        auto* iso = sr->gameObject()->GetComponent<Iso2DObject>();
        if (iso && iso->RC()) continue;
        _dependentList.emplace_back(sr);
    }
}

void IsometricSortingOrder::update_SortingOrder(bool) {
    IsoMap* m = IsoMap::instance();
    if (!m) return;
    // INT_MIN marks that no order has been calculated; it stays in place while isometric sorting
    // is off.
    iLastSortingOrder = Default_LastSortingOrder;
    if (m->bUseIsometricSorting) iLastSortingOrder = CalcSortingOrder(true);
    update_Child(false);
    if (m->bUseIsometricSorting)
        for (size_t i = 0; i < _dependentList.size(); ++i)
            if (engine::SpriteRenderer* sr = _dependentList[i].get())
                sr->sortingOrder = iLastSortingOrder + 1 + static_cast<int>(i);
    // Tile-side colliders are asked even with isometric sorting off. Passing false keeps each one
    // to its own sprites, since the nested colliders are already in this list.
    for (size_t i = 0; i < _regularColliderList.size(); ++i)
        if (RegularCollider* rc = _regularColliderList[i].get()) rc->Update_SortingOrder(false);
}

void IsometricSortingOrder::update_particleSortingOrder(bool bJustDoIt) {
    IsoMap* m = IsoMap::instance();
    if (!m || !m->bUseIsometricSorting) return;
    update_Child(false);
    for (size_t i = 0; i < _particleSystemRendererList.size(); ++i) {
        engine::ParticleSystemRenderer* prr = _particleSystemRendererList[i].get();
        if (!prr) continue;
        // Each particle renderer is sorted from its own position, not from that of this component.
        Vec3 p = prr->transform()->position();
        // The limit is on the squared distance, so moves shorter than 0.00001 units are ignored
        // unless the pass is forced.
        if (!bJustDoIt && (p - _particleLastPositionList[i]).sqrMagnitude() < 1e-10f) continue;
        _particleLastPositionList[i] = p;
        prr->sortingOrder = _iExternAdd + iParticleSortingAdd + IsometricSortingOrderUtility::IsometricSortingOrder(p);
    }
}

// The sprites come first because callbacks such as the masks read the new sortingOrder values and
// iLastSortingOrder.
void IsometricSortingOrder::Update_Transform_SortingOrder() {
    update_SortingOrder(false);
    // A callback may register or remove others; run over the list as it was.
    std::vector<CallBack> calls = _updateCallBack;
    for (auto& c : calls) {
        // A callback earlier in this run may have destroyed this component, and the copied list
        // would still hold its pointer.
        if (c.isComponent && !c.owner) continue;
        c.target->UpdateSortingOrder();
    }
    // Cleared last, so a callback that touches this transform does not cause another re-sort on
    // the next Update.
    transform()->hasChanged = false;
}

void IsometricSortingOrder::Update_SortingOrder(bool bJustDoIt) {
    update_SortingOrder(bJustDoIt);
    update_particleSortingOrder(bJustDoIt);
}

int IsometricSortingOrder::CalcSortingOrder(bool bWithBasis) {
    ISOBasis* b = _ISOBasis.get();
    // The order of an active basis is returned as it is; _iExternAdd goes only into the order
    // taken from the transform's position.
    if (bWithBasis && b && b->bActivated) return b->CalcSortingOrder();
    return IsometricSortingOrderUtility::IsometricSortingOrder(transform()->position()) + _iExternAdd;
}

int IsometricSortingOrder::setParticleArray(engine::ParticleSystem* ps) {
    if (!ps) return 0;
    // The buffer only grows, so repeated calls reuse it. The result is the count GetParticles
    // reports, and entries beyond it may be left over from earlier calls.
    size_t need = static_cast<size_t>(std::max(0, ps->main.maxParticles));
    if (particles.size() < need) particles = std::vector<engine::Particle>(need);
    return ps->GetParticles(particles.data(), static_cast<int>(particles.size()));
}

void IsometricSortingOrder::SetUp(ISOBasis* basis) {
    // A null basis means one is created on this object. It has to be stored before the re-sort,
    // because CalcSortingOrder reads _ISOBasis.
    if (!basis) basis = gameObject()->AddComponent<ISOBasis>();
    _ISOBasis = basis;
    Update_SortingOrder(true);
}

// Only lets go of the basis; the component stays on its object, unlike in DestroyISOBasis.
void IsometricSortingOrder::Remove() {
    _ISOBasis.reset();
    Update_SortingOrder(true);
}

void IsometricSortingOrder::DestroyISOBasis() {
    ISOBasis* b = _ISOBasis.get();
    // A basis marked bDoNotDestroyAutomatically survives and also stays linked, so sorting goes on
    // using it.
    if (!b || b->bDoNotDestroyAutomatically) return;
    engine::Objects::Destroy(b);
    _ISOBasis.reset();
    Update_SortingOrder(true);
}

Bounds IsometricSortingOrder::GetBounds() {
    std::vector<engine::Renderer*> rs = GetComponentsInChildren<engine::Renderer>();
    // With no renderer below, a box of one tile around the position stands in, or of size 1 when
    // there is no grid.
    if (rs.empty()) return Bounds(transform()->position(), SettingsTileSize());
    // The union starts from the first real box; starting from an empty one would pull the world
    // origin into the result.
    Bounds b = rs[0]->bounds();
    for (size_t i = 1; i < rs.size(); ++i) b.Encapsulate(rs[i]->bounds());
    return b;
}

bool IsometricSortingOrder::IsOnGroundObject() {
    // A linked basis decides alone, even when its answer is false; the ancestors are searched only
    // without one.
    if (ISOBasis* b = _ISOBasis.get()) return b->isOnGroundObject;
    // Characters moved by the grid movement engine stand on the ground.
    for (engine::Transform* t = transform(); t; t = t->parent())
        if (t->gameObject()->GetComponentByName("IsometricMovement")) return true;
    return false;
}

void IsometricSortingOrder::OnEnable() {
    // The lists are rebuilt first because the sprite orders follow from the list positions.
    update_Child(true);
    update_SortingOrder(true);
    update_particleSortingOrder(true);
}

void IsometricSortingOrder::OnTransformChildrenChanged() {
    update_Child(true);
    update_SortingOrder(true);
    update_particleSortingOrder(true);
}

// The descendants stay the same under a new parent, so the cached lists are kept and only the
// orders are calculated again.
void IsometricSortingOrder::OnTransformParentChanged() {
    update_SortingOrder(true);
    update_particleSortingOrder(true);
}

void IsometricSortingOrder::Update() {
    // A still object without particle renderers has nothing to do: only the flag is tested.
    bool moved = transform()->hasChanged;
    if (!moved && !bCorrupted && _particleSystemRendererList.empty()) return;
    IsoMap* m = IsoMap::instance();
    // Leaving here does not clear hasChanged, so a move made while sorting is off is still pending
    // when it is turned on.
    if (!m || !m->bUseIsometricSorting) return;
    if (moved) Update_Transform_SortingOrder();
    update_particleSortingOrder(false);
}

// ---- ISOBasis -----------------------------------------------------------------------------------

std::vector<IISOBasis*> ISOBasis::ISOTarget() {
    std::vector<IISOBasis*> out;
    for (auto& r : _ISOTarget)
        if (auto* t = dynamic_cast<IISOBasis*>(r.get())) out.push_back(t);
    // One surviving target is enough to keep the cache. The components are searched again only
    // when none is left, so a sortable component added later is not noticed until then.
    if (!out.empty()) return out;
    _ISOTarget.clear();
    for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
        if (auto* t = dynamic_cast<IISOBasis*>(c)) {
            _ISOTarget.emplace_back(c);
            out.push_back(t);
        }
    return out;
}

ISOBasis* ISOBasis::Parent() const {
    engine::Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<ISOBasis>() : nullptr;
}

// The source of the box is chosen in order: a tile-side collider among the targets, then the union
// of the non-trigger colliders on this object, then the union of the targets' own bounds. Targets
// exist at that stage, so boxes[0] is always present.
Bounds ISOBasis::GetBounds() {
    std::vector<IISOBasis*> targets = ISOTarget();
    if (targets.empty()) return Bounds(transform()->position(), Vec3{0, 0, 0});
    for (IISOBasis* t : targets)
        if (auto* rc = dynamic_cast<RegularCollider*>(t)) return rc->GetBounds();
    std::vector<Bounds> boxes;
    for (engine::Collider* c : gameObject()->GetComponents<engine::Collider>())
        if (!c->isTrigger) boxes.push_back(c->bounds());
    if (boxes.empty())
        for (IISOBasis* t : targets) boxes.push_back(t->GetBounds());
    Bounds b = boxes[0];
    for (size_t i = 1; i < boxes.size(); ++i) b.Encapsulate(boxes[i]);
    return b;
}

// The offset is a fraction of the box size measured from its centre: a box 2 high centred at y 3
// with an offset of -0.5 gives y 2. Only a basis without a parent is lifted here.
Vec3 ISOBasis::getSortingOrderBasis(const Bounds& b) {
    Vec3 s = b.size();
    Vec3 p = b.center + Vec3{_ISO_Offset.x * s.x, _ISO_Offset.y * s.y, _ISO_Offset.z * s.z};
    if (!Parent() && isOnGroundObject) p += Vec3{0, OnGroundOffset(), 0};
    return p;
}

// Walks up the chain of bases, adding how far each parent's sorting point lies from the centre of
// its box. A parent box 2 high with the default offset adds -1 in y. The topmost basis ends the
// recursion with its ground lift or zero.
Vec3 ISOBasis::GetOffsetViaParentRC() {
    ISOBasis* q = Parent();
    if (!q) return isOnGroundObject ? Vec3{0, OnGroundOffset(), 0} : Vec3{0, 0, 0};
    Bounds qb = q->GetBounds();
    return q->getSortingOrderBasis(qb) - qb.center + q->GetOffsetViaParentRC();
}

int ISOBasis::CalcSortingOrder() {
    // A basis on the ground without a parent is lifted twice: once in the point, once in
    // the offset.
    Vec3 p = getSortingOrderBasis(GetBounds());
    Vec3 o = GetOffsetViaParentRC();
    return IsometricSortingOrderUtility::IsometricSortingOrder(p + o);
}

engine::Collider* ISOBasis::GetCollider() {
    for (IISOBasis* t : ISOTarget())
        if (auto* rc = dynamic_cast<RegularCollider*>(t)) return rc->BC();
    return GetComponent<engine::Collider>();
}

// Pushing moves a transform towards the viewer, against the depth fudge direction.
float ISOBasis::applyDepthToTranforms(engine::Transform* t, float f) {
    if (t) t->SetPosition(t->position() - IsoMap::vDepthFudge(f));
    return f;
}

float ISOBasis::applyFudgeToTranforms(engine::Transform* t) { return applyDepthToTranforms(t, OnGroundOffset()); }

void ISOBasis::revertDepthedTransforms(engine::Transform* t, float f) {
    if (t) t->SetPosition(t->position() + IsoMap::vDepthFudge(f));
}

void ISOBasis::AutoSetup_DepthTransforms() {
    std::vector<engine::Transform*> bare;
    // Every transform of the hierarchy without a collider...
    std::vector<engine::Transform*> all;
    // Inactive objects are skipped together with everything below them.
    std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
        if (!t->gameObject()->activeInHierarchy()) return;
        all.push_back(t);
        for (engine::Transform* c : t->children()) walk(c);
    };
    walk(transform());
    for (engine::Transform* t : all)
        if (!t->gameObject()->GetComponent<engine::Collider>()) bare.push_back(t);
    // ...that has no other such transform above it.
    transforms.clear();
    for (engine::Transform* t : bare) {
        bool covered = false;
        for (engine::Transform* p = t->parent(); p && !covered; p = p->parent())
            covered = std::find(bare.begin(), bare.end(), p) != bare.end();
        if (!covered) transforms.emplace_back(t);
    }
    // Entries no longer listed are moved back before the new ones are pushed; false leaves
    // transforms that stay listed where they are.
    RevertDepth_Transforms(false);
    ApplyDepth_Transforms();
}

void ISOBasis::CheckDepth_Transform() {
    RevertDepth_Transforms(false);
    ApplyDepth_Transforms();
}

void ISOBasis::RevertDepth_Transforms(bool bAllClear) {
    for (size_t i = 0; i < _depthedTrasforms.size();) {
        engine::Transform* t = _depthedTrasforms[i].first.get();
        // A destroyed transform counts as not listed, so its entry is dropped and the revert does
        // nothing for it.
        bool listed = std::any_of(transforms.begin(), transforms.end(), [t](auto& r) { return t && r.get() == t; });
        if (bAllClear || !listed) {
            revertDepthedTransforms(t, _depthedTrasforms[i].second);
            // The index stays put after erasing, because the next entry has moved into this slot.
            _depthedTrasforms.erase(_depthedTrasforms.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void ISOBasis::ApplyDepth_Transforms() {
    // Known entries are brought to the current offset first; the ones added below are pushed by
    // that offset at once and need no correction.
    UpdateDepth_Transforms();
    std::vector<Ref<engine::Transform>> kept;
    for (auto& r : transforms) {
        engine::Transform* t = r.get();
        if (!t) continue;
        // A transform listed twice is kept once, in its first place; null entries are dropped.
        if (std::any_of(kept.begin(), kept.end(), [t](auto& k) { return k.get() == t; })) continue;
        kept.emplace_back(t);
    }
    transforms = kept;
    for (auto& r : transforms) {
        engine::Transform* t = r.get();
        bool known = std::any_of(_depthedTrasforms.begin(), _depthedTrasforms.end(),
                                 [t](auto& e) { return e.first.get() == t; });
        if (!known) _depthedTrasforms.emplace_back(Ref<engine::Transform>(t), applyFudgeToTranforms(t));
    }
}

void ISOBasis::UpdateDepth_Transforms() {
    float x = isOnGroundObject ? OnGroundOffset() : 0;
    for (auto& e : _depthedTrasforms) {
        // Only the difference is applied: an entry pushed by 0.2 with a new offset of 0.5 moves by
        // 0.3 more, and 0.5 is stored so that a revert takes back the full amount.
        applyDepthToTranforms(e.first.get(), x - e.second);
        e.second = x;
    }
}

}  // namespace Zephra::Isometric
