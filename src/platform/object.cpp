/*
 * Implements object handles, the transform tree, components with their routines and delayed calls,
 * and game objects. An object takes a slot in its engine's handle table, and a handle resolves
 * only while the slot's generation matches. Transforms store local values and cache world values,
 * which a change marks stale throughout the subtree and the next read recomputes. Game objects own
 * their components; changes of parent, active state or enabled state are recorded here first, and
 * the engine is then told if the object is in a scene and its effective state is affected.
 */
#include "platform/object.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace engine {

// ---- handle tables ----------------------------------------------------------------

// One per engine, plus one for objects made while no engine is current. A table lives as
// long as its engine or its last object, whichever goes later: objects owned by statics
// may die after their engine.
struct HandleTable {
    // `gen` changes whenever the slot is released, so a handle to the former object does not match
    // the next one to use the slot.
    struct Entry {
        Object* ptr = nullptr;
        uint32_t gen = 0;
    };
    std::vector<Entry> entries{Entry{}};  // slot 0 means "no object"
    std::vector<uint32_t> free;
    uint32_t genBase = 0;  // the engine's serial, in the high bits of every generation
    size_t objects = 0;
    bool orphaned = false;  // its engine is gone

    // The low 20 bits count and the high 12 stay fixed. After 0xFFFFF the count wraps to 1,
    // skipping 0: with a base of 0x300000, 0x3FFFFF is followed by 0x300001.
    uint32_t NextGen(uint32_t g) const {
        uint32_t low = (g + 1) & kGenMask;
        return genBase | (low ? low : 1);
    }
    static constexpr uint32_t kGenMask = (1u << 20) - 1;
};

namespace {
HandleTable& Detached() {
    // Never destroyed, for the same reason.
    static HandleTable* t = new HandleTable;
    return *t;
}
}  // namespace

HandleTable* NewHandleTable(uint32_t serial) {
    auto* t = new HandleTable;
    // Only the low 12 bits of the serial fit, so serials 4096 apart share a base.
    t->genBase = (serial & 0xFFFu) << 20;
    return t;
}

void OrphanHandleTable(HandleTable* t) {
    t->orphaned = true;
    // With objects still alive the table stays, and the destructor of the last one deletes it.
    if (t->objects == 0) delete t;
}

Object::Object() {
    engine_ = Engine::current();
    table_ = engine_ ? engine_->handles_ : &Detached();
    auto& t = *table_;
    if (!t.free.empty()) {
        // A reused slot already has a new generation, set when it was released.
        slot_ = t.free.back();
        t.free.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(t.entries.size());
        t.entries.push_back({nullptr, t.NextGen(0)});
    }
    t.entries[slot_].ptr = this;
    gen_ = t.entries[slot_].gen;
    ++t.objects;
}

Object::~Object() {
    // Does nothing if the slot was released earlier, when the object was destroyed but its memory
    // kept.
    ReleaseSlot(this);
    HandleTable* t = table_;
    if (--t->objects == 0 && t->orphaned) delete t;
}

Object* Object::Resolve(uint32_t slot, uint32_t gen) {
    Engine* e = Engine::current();
    // Looks in the current engine's table, whichever engine made the handle. The serial in the
    // generation keeps a handle from another engine from matching by slot number alone.
    const HandleTable& t = e ? *e->handles_ : Detached();
    if (slot >= t.entries.size()) return nullptr;
    const auto& en = t.entries[slot];
    return en.gen == gen ? en.ptr : nullptr;
}

// Cuts every handle to `o` at once, while its memory lives on until the frame ends.
void ReleaseSlot(Object* o) {
    auto& t = *o->table_;
    auto& e = t.entries[o->slot_];
    // By a second call the slot may belong to a newer object, which must not be cut off.
    if (e.ptr == o) {
        e.ptr = nullptr;
        e.gen = t.NextGen(e.gen);
        t.free.push_back(o->slot_);
    }
}

// ---- quaternion to Euler ------------------------------------------------------------

Vec3 Quat::eulerAngles() const {
    // Inverse of Y * X * Z.
    const float rad2deg = 180.0f / 3.14159265358979f;
    float sinX = 2.0f * (w * x - y * z);
    // Rounding can push the value slightly past 1, where asin would return NaN.
    sinX = Clamp(sinX, -1.0f, 1.0f);
    float ex, ey, ez;
    // Within about 0.26 degrees of straight up or down, y and z turn about the same axis and
    // cannot be told apart. z is set to 0 and y takes the whole turn.
    if (std::fabs(sinX) > 0.99999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * rad2deg;
        ez = 0;
    } else {
        ex = std::asin(sinX) * rad2deg;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * rad2deg;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * rad2deg;
    }
    // Brings an angle into [0, 360), so -45 becomes 315. Values from 359.9995 up become 0, so that
    // a tiny negative rounding error does not read as nearly a full turn.
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a < 0) a += 360.0f;
        if (a >= 359.9995f) a = 0;
        return a;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

// ---- Transform ---------------------------------------------------------------------

void Transform::MarkChanged() {
    worldDirty_ = true;
    hasChanged = true;
    for (Transform* c : children_) c->MarkChanged();
}

void Transform::SetLocalPosition(Vec3 p) {
    localPos_ = p;
    MarkChanged();
}
void Transform::SetLocalRotation(Quat q) {
    localRot_ = q;
    MarkChanged();
}
void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkChanged();
}

void Transform::UpdateWorld() const {
    if (!worldDirty_) return;
    if (parent_) {
        // The parent's cached values are used directly below, so they must be brought up to date
        // first.
        parent_->UpdateWorld();
        worldRot_ = parent_->worldRot_ * localRot_;
        worldScale_ = Scale(parent_->worldScale_, localScale_);
        // The parent's scale acts before its rotation. With an unrotated parent at (1, 0, 0) and
        // scale 2, a local (1, 0, 0) ends at (3, 0, 0).
        worldPos_ = parent_->worldPos_ + parent_->worldRot_ * Scale(parent_->worldScale_, localPos_);
    } else {
        worldRot_ = localRot_;
        worldScale_ = localScale_;
        worldPos_ = localPos_;
    }
    worldDirty_ = false;
}

Vec3 Transform::position() const {
    UpdateWorld();
    return worldPos_;
}
Quat Transform::rotation() const {
    UpdateWorld();
    return worldRot_;
}
Vec3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale_;
}

// An axis with scale 0 gives 0 instead of infinity or NaN; the original coordinate cannot be
// recovered there.
static Vec3 SafeDiv(Vec3 a, Vec3 b) {
    return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0, b.z != 0 ? a.z / b.z : 0};
}

void Transform::SetPosition(Vec3 p) {
    if (parent_) {
        SetLocalPosition(parent_->InverseTransformPoint(p));
    } else {
        SetLocalPosition(p);
    }
}
// World rotation is parent times local, so the parent's inverse goes on the left.
void Transform::SetRotation(Quat q) { SetLocalRotation(parent_ ? parent_->rotation().inverse() * q : q); }

Vec3 Transform::TransformPoint(Vec3 local) const {
    UpdateWorld();
    return worldPos_ + worldRot_ * Scale(worldScale_, local);
}
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    UpdateWorld();
    // Undoes TransformPoint in reverse order: move, rotate, then scale.
    return SafeDiv(worldRot_.inverse() * (world - worldPos_), worldScale_);
}

void Transform::DetachChild(Transform* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

// Moves the object between its old parent (or the scene's root list) and the new one, then
// notifies components and updates the active state. A null `p` makes it a root.
void Transform::SetParent(Transform* p, bool worldPositionStays) {
    // Refuses itself and its own descendants: a cycle would make the walks up and down the tree
    // endless.
    if (p == parent_ || p == this || (p && p->IsChildOf(this))) return;
    // Read before the links change, since these values still depend on the old parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    GameObject* go = gameObject_;
    Scene* scene = go->scene_;
    if (parent_) {
        // Detached before the callbacks, so the old parent's components no longer see this child
        // in the list.
        parent_->DetachChild(this);
        for (auto& c : parent_->gameObject_->components_)
            if (!c->destroyed_) c->OnTransformChildrenChanged();
    } else if (scene) {
        auto& r = scene->roots_;
        r.erase(std::remove(r.begin(), r.end(), go), r.end());
    }
    Transform* old = parent_;
    parent_ = p;
    if (p) {
        p->children_.push_back(this);
    } else if (scene) {
        scene->roots_.push_back(go);
    }
    // Solves for the local values that keep the world ones: world x 5 under an unrotated, unscaled
    // parent at x 2 becomes local x 3. Otherwise the local values stay and the object may jump.
    if (worldPositionStays) {
        if (p) {
            localRot_ = p->rotation().inverse() * wr;
            localScale_ = SafeDiv(ws, p->lossyScale());
            localPos_ = p->InverseTransformPoint(wp);
        } else {
            localPos_ = wp;
            localRot_ = wr;
            localScale_ = ws;
        }
    }
    MarkChanged();
    (void)old;
    if (p)
        for (auto& c : p->gameObject_->components_)
            if (!c->destroyed_) c->OnTransformChildrenChanged();
    for (auto& c : go->components_)
        if (!c->destroyed_) c->OnTransformParentChanged();
    // Moving under an inactive parent (or out of one) changes what is active.
    if (scene) {
        bool parentActive = p ? p->gameObject_->activeInHierarchy() : true;
        if (Engine* e = go->engineOrNull()) {
            bool now = parentActive && go->activeSelf();
            // The engine is called only if the effective state differs, so a move between two
            // active parents activates nothing again.
            if (now != go->activeInHierarchy()) {
                if (now)
                    e->ActivateHierarchy(go);
                else
                    e->DeactivateHierarchy(go);
            }
        }
    }
}

// Follows names separated by "/" through the children, one level per part. The first child with a
// matching name is taken without backtracking, so a later sibling of the same name is not tried if
// the rest of the path fails. An empty path gives this transform, and a missing part gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject_->name() == part) {
                next = c;
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform* t) const {
    // Starts at this transform, so it counts as a child of itself.
    for (const Transform* p = this; p; p = p->parent_)
        if (p == t) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    // Roots report 0, whatever their place in the scene's list.
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int i) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal, so `i` counts the other children: with three in the list, 10
    // becomes 2, the last place.
    i = std::clamp(i, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + i, this);
}

// Links the two without callbacks, root list changes or removal from a former parent, so `child`
// must not be in another list yet. Only the child is marked stale, not its descendants.
void TransformSetParentRaw(Transform* child, Transform* parent) {
    child->parent_ = parent;
    parent->children_.push_back(child);
    child->worldDirty_ = true;
}

// ---- Component ---------------------------------------------------------------------

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::typeName() const {
    static const std::string unknown = "Component";
    return type_ ? type_->name : unknown;
}

const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    Engine* eng = engineOrNull();
    // The flag has already changed; the engine is told only when the change has an effect now, on
    // a live object that is active in a scene.
    if (!eng || !gameObject_ || !gameObject_->scene_ || !gameObject_->activeInHierarchy() || destroyed_) return;
    if (e)
        eng->ComponentBecameActive(this);
    else
        eng->ComponentBecameInactive(this);
}

// A coroutine must not be destroyed while it is running, so stopping the current one only leaves a
// flag. The handle is cleared in place and its entry stays in the list, which keeps loops over the
// list valid.
void Component::StopHandle(Routine::Handle& h) {
    Engine* eng = engineOrNull();
    if (eng && eng->runningRoot_ == h)
        eng->killRunning_ = true;  // destroyed by the resumer once it suspends
    else
        Routine::DestroyChain(h);
    h = {};
}

// Takes over the routine and runs its first part before returning. The returned handle is empty if
// the routine could not start, finished at once or was stopped during that part.
Routine::Handle Component::StartRoutine(Routine r) {
    Engine* eng = engineOrNull();
    if (!r.valid() || !eng || !isActiveAndEnabled()) return {};
    Routine::Handle h = r.release();
    if (routines_.empty()) eng->routineOwners_.push_back(this);
    // Listed before the first run, so that the routine can be found and stopped from inside that
    // run.
    routines_.push_back(h);
    // A routine runs at once up to its first wait, as callers expect.
    bool finished = false;
    eng->ResumeRoutine(this, h, finished);
    // Searched again, because the run may have started or stopped other routines and changed the
    // list.
    auto it = std::find(routines_.begin(), routines_.end(), h);
    if (finished) {
        if (it != routines_.end()) {
            Routine::DestroyChain(h);
            routines_.erase(it);
        }
        return {};
    }
    // Stopped from inside (its object deactivated or destroyed): the frame is already gone.
    if (it == routines_.end()) return {};
    return h;
}

void Component::StopRoutine(Routine::Handle h) {
    auto it = std::find(routines_.begin(), routines_.end(), h);
    if (it == routines_.end()) return;
    // Cleared in place: a running routine may stop itself or a sibling.
    StopHandle(*it);
}

void Component::StopAllRoutines() {
    // Entries cleared by an earlier stop may still be in the list and are passed over.
    for (auto& h : routines_)
        if (h) StopHandle(h);
}

void Component::Invoke(const std::string& method, float delay) {
    Engine* eng = engineOrNull();
    if (!eng) return;
    if (invokes_.empty()) eng->invokeOwners_.push_back(this);
    // Stores an absolute due time on the game clock: at time 10 a delay of 1.5 is due at 11.5.
    // Nothing is called here, even with a delay of 0.
    invokes_.push_back({method, eng->time.time + delay});
}

void Component::CancelInvoke() { invokes_.clear(); }

bool Component::IsInvoking(const std::string& method) const {
    for (auto& i : invokes_)
        if (i.method == method) return true;
    return false;
}

// ---- GameObject ---------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(std::make_unique<Transform>(this)) {
    // Objects and components draw from the same counter, so the numbers give their order of
    // creation within an engine.
    if (Engine* e = engineOrNull()) seq_ = e->nextSeq_++;
}

GameObject::~GameObject() = default;

void GameObject::SetName(const std::string& n) {
    Engine* e = engineOrNull();
    bool indexed = scene_ && e && !destroyed_;
    // Removed under the old name and added again under the new one; changing the name first would
    // leave the index entry under a name the object no longer has.
    if (indexed) e->UnindexObject(this);
    name_ = n;
    if (indexed) e->IndexObject(this);
}

void GameObject::SetTag(const std::string& t) {
    Engine* e = engineOrNull();
    bool indexed = scene_ && e && !destroyed_;
    // The tag follows the same order as the name: out of the index, change, back in.
    if (indexed) e->UnindexObject(this);
    tag_ = t;
    if (indexed) e->IndexObject(this);
}

void GameObject::SetActive(bool a) {
    if (a == activeSelf_ || destroyed_) return;
    activeSelf_ = a;
    Engine* e = engineOrNull();
    if (!scene_ || !e) return;
    Transform* p = transform_->parent();
    bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
    // Under an inactive parent nothing takes effect yet; activeSelf_ keeps the choice for when the
    // parent becomes active.
    if (!parentActive) return;
    if (a)
        e->ActivateHierarchy(this);
    else
        e->DeactivateHierarchy(this);
}

// Takes ownership and returns a plain pointer, which stays good when the list grows, because only
// the owning pointers move. Owner, type and sequence number are set before the engine hears of the
// component, so it can rely on them.
Component* GameObject::AttachComponent(std::unique_ptr<Component> c, const TypeInfo* type) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->type_ = type;
    if (Engine* e = engineOrNull()) raw->seq_ = e->nextSeq_++;
    components_.push_back(std::move(c));
    if (scene_)
        if (Engine* e = engineOrNull()) e->ComponentAttached(raw);
    return raw;
}

Component* GameObject::AddComponent(const std::string& typeName) {
    const TypeInfo* info = TypeRegistry::Get().Find(typeName);
    // An unregistered name, or a type without a create function, gives null and leaves the object
    // unchanged.
    if (!info || !info->create) return nullptr;
    return AttachComponent(info->create(), info);
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
    // An exact type match is sought over the whole list first, so it wins over a derived component
    // attached earlier.
    for (auto& c : components_)
        if (!c->destroyed_ && c->type_ && c->type_->name == typeName) return c.get();
    // A base type name finds derived components too.
    const TypeInfo* info = TypeRegistry::Get().Find(typeName);
    if (info && info->isInstance)
        for (auto& c : components_)
            if (!c->destroyed_ && info->isInstance(c.get())) return c.get();
    return nullptr;
}

void GameObject::Destroy(Component* c, bool immediate) {
    // Does nothing for a null component or one without an engine.
    if (Engine* e = c ? c->engineOrNull() : nullptr) e->DestroyComponent(c, immediate);
}

std::string GameObject::Path() const {
    std::string p;
    // Built from the leaf upward by putting each name in front: "Hand" under "Player" gives
    // "/Player/Hand".
    for (const Transform* t = transform_.get(); t; t = t->parent()) p = "/" + t->gameObject()->name() + p;
    return p;
}

// Recomputes the state down the subtree and appends the objects that changed, parents before
// children. It calls no component code, so the caller can act on `changed` once the states are
// settled. A destroyed object counts as inactive, and so do its descendants.
void GameObject::UpdateActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed) {
    bool now = parentActive && activeSelf_ && !destroyed_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        changed.push_back(this);
    }
    for (Transform* c : transform_->children()) c->gameObject()->UpdateActiveInHierarchy(now, changed);
}

}  // namespace engine
