/*
 * Keeps a PhysicsWorld in step with collider components and carries its answers back to them. A
 * collider registers when first enabled; from then on the service compares its transform and
 * settings with the copy last sent and pushes the differences. FixedStep syncs, steps contacts and
 * calls the handlers, while the static queries sync first if automatic syncing is on. World
 * results carry an opaque owner value that is turned back into a component, or into null once that
 * component is gone. Anything that changes the world's view of a collider must keep pushedPose_
 * and pushedDesc_ in agreement with it.
 */
#include "platform/physics_components.h"
#include "platform/engine.h"

#include <algorithm>

namespace engine {

namespace {

// Exact comparison without tolerance, so even the smallest movement is sent to the world.
bool SamePose(const PoseTRS& a, const PoseTRS& b) {
    return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

PoseTRS PoseOf(const Transform* t) { return {t->position(), t->rotation(), t->lossyScale()}; }

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// Box around a local box (centre, half size) after scale, rotation and translation.
Bounds WorldBox(const Transform* t, Vec3 center, Vec3 half) {
    Quat r = t->rotation();
    Vec3 s = Abs(t->lossyScale());
    Vec3 ax = r * Vec3{1, 0, 0}, ay = r * Vec3{0, 1, 0}, az = r * Vec3{0, 0, 1};
    Vec3 h = Scale(half, s);
    // Each rotated axis adds its absolute share to every world extent. A unit box turned 45
    // degrees about y has half sizes 0.5, so x becomes 0.707 * 0.5 + 0.707 * 0.5 = 0.707 while y
    // stays 0.5.
    Vec3 e = Abs(ax) * h.x + Abs(ay) * h.y + Abs(az) * h.z;
    Bounds b;
    b.center = t->TransformPoint(center);
    b.extents = e;
    return b;
}

// Calls fn on every live component of the object (a handler may add or destroy some).
template <class F> void ForEachComponent(GameObject* go, F&& fn) {
    if (!go || go->destroyed()) return;
    // The list is copied as Refs because a handler may change the object's own component list
    // during the loop. Components added meanwhile are not called this time, and destroyed ones
    // resolve to null and are skipped.
    std::vector<Ref<Component>> list;
    list.reserve(go->components().size());
    for (auto& c : go->components()) list.emplace_back(c.get());
    for (auto& r : list)
        if (Component* c = r.get()) fn(c);
}

// The objects that hear about a contact of `c`: its own, and that of its rigid body.
template <class F> void ForEachListener(Collider* c, F&& fn) {
    GameObject* own = c->gameObject();
    ForEachComponent(own, fn);
    // A body on the collider's own object was already served by the call above; without this test
    // its components would hear the contact twice.
    if (Rigidbody* rb = c->attachedRigidbody())
        if (rb->gameObject() != own) ForEachComponent(rb->gameObject(), fn);
}

}  // namespace

// ---- Collider ----------------------------------------------------------------------------

void* Collider::owner() const {
    // Slot and generation: an owner read back after the collider died resolves to nothing.
    uint64_t v = (uint64_t(generation()) << 32) | slot();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(v));
}

// Reverses owner(): the low 32 bits are the slot, the high 32 the generation. Slot 7 of generation
// 3 travels as 0x0000000300000007. Null means no owner, and an object that is not a Collider also
// gives null through the dynamic_cast.
Collider* Collider::FromOwner(void* owner) {
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner));
    if (v == 0) return nullptr;
    Object* o = Object::Resolve(static_cast<uint32_t>(v & 0xFFFFFFFFu), static_cast<uint32_t>(v >> 32));
    return dynamic_cast<Collider*>(o);
}

// The parent search is cached and repeated only when the service's epoch differs from the one
// stored here or the cached body has died. Epoch 0, also used when there is no service, turns the
// cache off, so each call searches.
Rigidbody* Collider::attachedRigidbody() const {
    PhysicsService* s = service_ ? service_ : PhysicsService::Get();
    uint64_t epoch = s ? s->rigidbodyEpoch() : 0;
    if (epoch == 0 || epoch != rigidbodyEpoch_ || rigidbody_.dangling()) {
        rigidbody_ = gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
        rigidbodyEpoch_ = epoch;
    }
    return rigidbody_.get();
}

ColliderDesc Collider::FullDesc() const {
    ColliderDesc d = Describe();
    d.isTrigger = isTrigger;
    // Keeps the layer within 0..31, the range of a 32-bit layer mask; layer 33 would become 1.
    d.layer = gameObject()->layer & 31;
    d.owner = owner();
    d.enabled = isActiveAndEnabled();
    // A shape that brings its own body, such as the character capsule, counts as kinematic. A
    // Rigidbody found on the object or a parent then overrides that with its own isKinematic. Push
    // repeats this rule without building a description, so the two must change together.
    d.hasRigidbody = d.kinematic = ownBody_ || d.hasRigidbody;
    if (Rigidbody* rb = attachedRigidbody()) {
        d.hasRigidbody = true;
        d.kinematic = rb->isKinematic;
    }
    return d;
}

// A registered collider is synced first, even when automatic syncing is off, so the box matches
// the current transform. Before registration and after Unregister, when id_ is 0, the box is
// computed from the component itself.
Bounds Collider::bounds() const {
    if (id_ && service_) {
        service_->SyncOne(const_cast<Collider*>(this));
        return service_->world.WorldBounds(id_);
    }
    return ComputeBounds();
}

// The first enable adds the collider to the world; later ones reuse the same id. Without an engine
// there is no service, and the collider stays unregistered until a later enable.
void Collider::OnEnable() {
    if (!service_) service_ = PhysicsService::Get();
    if (!service_) return;
    if (!id_) {
        service_->Register(this);
    } else {
        service_->world.SetEnabled(id_, true);
        // OnDisable left pushedDesc_.enabled false, so this Push sees a difference and sends a
        // full, current description.
        service_->Push(this, false);
    }
}

void Collider::OnDisable() {
    // Kept in the world (with its pose and bounds) but seen by nothing.
    if (id_ && service_) {
        service_->world.SetEnabled(id_, false);
        // Mirrors the call above, so the next Push finds no change in the enabled flag and does
        // not resend the description.
        pushedDesc_.enabled = false;
    }
}

void Collider::OnDestroy() {
    if (id_ && service_) service_->Unregister(this);
}

// ---- shapes ------------------------------------------------------------------------------

ColliderDesc BoxCollider::Describe() const {
    ColliderDesc d;
    d.shape = ShapeType::Box;
    d.center = center;
    d.size = size;
    return d;
}

// The SameShape overrides compare just the fields their Describe fills in. A new shape setting has
// to be added to both, or changing it would not reach the world.
bool BoxCollider::SameShape(const ColliderDesc& d) const {
    return d.shape == ShapeType::Box && d.center == center && d.size == size;
}

Bounds BoxCollider::ComputeBounds() const { return WorldBox(transform(), center, Abs(size) * 0.5f); }

ColliderDesc SphereCollider::Describe() const {
    ColliderDesc d;
    d.shape = ShapeType::Sphere;
    d.center = center;
    d.radius = radius;
    return d;
}

bool SphereCollider::SameShape(const ColliderDesc& d) const {
    return d.shape == ShapeType::Sphere && d.center == center && d.radius == radius;
}

Bounds SphereCollider::ComputeBounds() const {
    // The largest scale axis wins, as PoseTRS prescribes: radius 0.5 under scale (1, 3, 2) gives
    // 1.5.
    float r = std::fabs(radius) * MaxAbs(transform()->lossyScale());
    Bounds b;
    b.center = transform()->TransformPoint(center);
    b.extents = {r, r, r};
    return b;
}

ColliderDesc CapsuleCollider::Describe() const {
    ColliderDesc d;
    d.shape = ShapeType::Capsule;
    d.center = center;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

bool CapsuleCollider::SameShape(const ColliderDesc& d) const {
    return d.shape == ShapeType::Capsule && d.center == center && d.radius == radius && d.height == height &&
           d.direction == direction;
}

Bounds CapsuleCollider::ComputeBounds() const {
    Vec3 s = Abs(transform()->lossyScale());
    int axis = std::clamp(direction, 0, 2);
    float along = axis == 0 ? s.x : (axis == 1 ? s.y : s.z);
    float across = axis == 0 ? std::max(s.y, s.z) : (axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
    float r = std::fabs(radius) * across;
    // Clamped at zero: a capsule no taller than its diameter is bounded as a sphere.
    float half = std::max(std::fabs(height) * along * 0.5f - r, 0.0f);
    Vec3 dirLocal = axis == 0 ? Vec3{1, 0, 0} : (axis == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
    Vec3 d = transform()->rotation() * dirLocal;
    Vec3 c = transform()->TransformPoint(center);
    Bounds b;
    b.center = c;
    b.extents = Abs(d) * half + Vec3{r, r, r};
    return b;
}

ColliderDesc MeshCollider::Describe() const {
    ColliderDesc d;
    d.shape = ShapeType::Mesh;
    d.triangles = triangles;
    return d;
}

bool MeshCollider::SameShape(const ColliderDesc& d) const {
    return d.shape == ShapeType::Mesh && d.triangles == triangles;
}

Bounds MeshCollider::ComputeBounds() const {
    if (triangles.empty()) {
        Bounds b;
        b.center = transform()->position();
        return b;
    }
    Bounds b;
    // Seeded with a real vertex; starting from a default box could draw in a point that is not
    // part of the mesh.
    b.center = transform()->TransformPoint(triangles[0]);
    for (const Vec3& v : triangles) b.Encapsulate(transform()->TransformPoint(v));
    return b;
}

// ---- rigid body ----------------------------------------------------------------------------

void Rigidbody::OnEnable() {
    if (PhysicsService* s = PhysicsService::Get()) s->RigidbodiesChanged();
}
void Rigidbody::OnDisable() {
    if (PhysicsService* s = PhysicsService::Get()) s->RigidbodiesChanged();
}
void Rigidbody::OnDestroy() {
    if (PhysicsService* s = PhysicsService::Get()) s->RigidbodiesChanged();
}

// ---- character controller -------------------------------------------------------------------

ColliderDesc CharacterControllerComponent::Describe() const {
    engine::CharacterController cc;
    cc.height = height;
    cc.radius = radius;
    cc.center = center;
    return ControllerColliderDesc(cc);
}

bool CharacterControllerComponent::SameShape(const ColliderDesc& d) const {
    return d.shape == ShapeType::Capsule && d.center == center && d.radius == radius && d.height == height;
}

Bounds CharacterControllerComponent::ComputeBounds() const {
    // The capsule is never lower than its two end caps: height 0.6 with radius 0.5 gives a half
    // height of 0.5, not 0.3.
    float half = std::max(height * 0.5f, radius);
    Bounds b;
    b.center = transform()->position() + center;
    b.extents = {radius, half, radius};
    return b;
}

// Copies the settings into a plain controller, lets MoveCharacter do the sweep, then writes back
// position, flags and velocity before telling handlers, so they see the finished move. An inactive
// or unregistered controller does not move and returns its previous flags.
uint32_t CharacterControllerComponent::Move(Vec3 motion) {
    hits_.clear();
    if (!isActiveAndEnabled() || !service_ || !id_) return collisionFlags;
    // Obstacles where they are now (or as of the last sync when automatic syncing is off),
    // this capsule included.
    if (Physics::autoSyncTransforms)
        service_->Sync();
    else
        service_->SyncOne(this);
    engine::CharacterController cc;
    cc.height = height;
    cc.radius = radius;
    cc.skinWidth = skinWidth;
    cc.minMoveDistance = minMoveDistance;
    cc.slopeLimit = slopeLimit;
    cc.stepOffset = stepOffset;
    cc.center = center;
    cc.position = transform()->position();
    // The previous state matters to the sweep: steps are climbed only when grounded, and a motion
    // below minMoveDistance returns the old flags.
    cc.isGrounded = isGrounded;
    cc.collisionFlags = collisionFlags;
    cc.self = id_;
    Vec3 before = cc.position;
    std::vector<ControllerHit> raw;
    MoveCharacter(service_->world, cc, motion, &raw);
    // A move too short to happen must not mark the transform as moved.
    if (!(cc.position == before)) {
        transform()->SetPosition(cc.position);
        // Sends the new pose at once, so world queries find the capsule in its new place even with
        // automatic syncing off.
        service_->SyncOne(this);
    }
    isGrounded = cc.isGrounded;
    collisionFlags = cc.collisionFlags;
    float dt = Engine::current() ? Engine::current()->time.deltaTime : 0;
    // Velocity comes from the distance really covered, not from the requested motion, so a blocked
    // move gives zero. The test on dt avoids a division by zero.
    velocity = dt > 0 ? (cc.position - before) / dt : Vec3{};
    for (const ControllerHit& h : raw) {
        ControllerColliderHit out;
        out.collider = Collider::FromOwner(h.owner);
        out.point = h.point;
        out.normal = h.normal;
        out.moveDirection = h.moveDirection;
        out.moveLength = h.moveLength;
        if (out.collider) hits_.push_back(out);
    }
    // Handlers may destroy what was hit; each is looked up again before its call.
    std::vector<Ref<Collider>> touched;
    // Handlers are driven from this local list because one of them may call Move again, which
    // clears hits_.
    for (auto& h : hits_) touched.emplace_back(h.collider);
    Ref<CharacterControllerComponent> self(this);
    for (auto& t : touched) {
        if (!self) break;
        if (Collider* c = t.get()) ForEachComponent(gameObject(), [c](Component* k) { k->OnControllerColliderHit(c); });
    }
    return collisionFlags;
}

// ---- the service -------------------------------------------------------------------------------

PhysicsService::PhysicsService(Engine&) {}

// Installs the service on first use, so callers need no setup; null only when there is no current
// engine.
PhysicsService* PhysicsService::Get() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* s = e->service<PhysicsService>()) return s;
    return Install(*e);
}

// Can be called repeatedly: an existing service is returned before the hook is added, so FixedStep
// is not hooked in twice. The hook holds a bare pointer, so the service has to outlive the
// engine's use of its hooks.
PhysicsService* PhysicsService::Install(Engine& e) {
    if (auto* s = e.service<PhysicsService>()) return s;
    auto* s = e.AddService(std::make_unique<PhysicsService>(e));
    e.fixedStepHooks.push_back([s] { s->FixedStep(); });
    return s;
}

// service_ is set first because FullDesc looks up the rigid body through it. The pose and
// description are stored in the pushed copies and those same copies go to the world, so the next
// Push starts from equal states.
void PhysicsService::Register(Collider* c) {
    c->service_ = this;
    c->transform_ = c->transform();
    c->ownBody_ = c->Describe().hasRigidbody;
    c->pushedPose_ = PoseOf(c->transform());
    c->pushedDesc_ = c->FullDesc();
    c->id_ = world.Add(c->pushedDesc_, c->pushedPose_);
    c->index_ = colliders_.size();
    colliders_.push_back(c);
}

void PhysicsService::Unregister(Collider* c) {
    world.Remove(c->id_);
    c->id_ = 0;
    size_t i = c->index_;
    if (i < colliders_.size() && colliders_[i] == c) {
        // Fills the gap with the last entry, avoiding a shift of the rest: removing A from [A, B,
        // C] leaves [C, B] with C's index_ set to 0. If c is itself last, it is assigned to itself
        // and then popped.
        colliders_[i] = colliders_.back();
        colliders_[i]->index_ = i;
        colliders_.pop_back();
    }
}

// Sends the pose and the description separately, each only if it differs from the last one sent,
// or both when forced. An object that merely moves therefore costs one SetPose and no new
// description.
void PhysicsService::Push(Collider* c, bool force) {
    if (!c->id_) return;
    const Transform* t = c->transform_;
    PoseTRS p{t->position(), t->rotation(), t->lossyScale()};
    if (force || !SamePose(p, c->pushedPose_)) {
        world.SetPose(c->id_, p);
        c->pushedPose_ = p;
    }
    // Settings are compared where they are; a description is built only when one differs.
    const ColliderDesc& was = c->pushedDesc_;
    bool body = c->ownBody_, kinematic = c->ownBody_;
    if (Rigidbody* rb = c->attachedRigidbody()) {
        body = true;
        kinematic = rb->isKinematic;
    }
    // The shape test comes last since a mesh compares its whole triangle list; any cheaper
    // difference ends the chain before it. An unchanged mesh still pays for that comparison on
    // each Push.
    bool same = !force && was.enabled == c->isActiveAndEnabled() && was.isTrigger == c->isTrigger &&
                was.layer == (c->gameObject()->layer & 31) && was.hasRigidbody == body && was.kinematic == kinematic &&
                c->SameShape(was);
    if (same) return;
    ColliderDesc d = c->FullDesc();
    world.Update(c->id_, d);
    if (d.enabled != was.enabled) world.SetEnabled(c->id_, d.enabled);
    // Has to stay last: `was` refers to pushedDesc_, and the enabled comparison above needs the
    // old value.
    c->pushedDesc_ = std::move(d);
}

// Also covers disabled colliders, which remain in the list, so their pose and bounds stay current.
void PhysicsService::Sync() {
    world.gravity = Physics::gravity;
    world.queriesHitTriggers = Physics::queriesHitTriggers;
    for (size_t i = 0; i < colliders_.size(); ++i) Push(colliders_[i], false);
}

void PhysicsService::SyncOne(Collider* c) { Push(c, false); }

// Syncs regardless of autoSyncTransforms, so contacts are judged on current poses. The world
// returns exits before enters, and handlers are called in that order.
void PhysicsService::FixedStep() {
    Sync();
    std::vector<PhysicsWorld::ContactEvent> events = world.StepContacts();
    for (const auto& ev : events) {
        if (ev.kind == PhysicsWorld::ContactEvent::CollisionExit) continue;  // no component hears it
        Ref<Collider> a(Collider::FromOwner(ev.ownerA)), b(Collider::FromOwner(ev.ownerB));
        if (!a || !b) continue;  // a side was destroyed: nobody is told
        // Both sides hear it, each with the other collider; a handler may destroy either.
        auto tell = [&ev](Collider* to, const Ref<Collider>& other) {
            ForEachListener(to, [&](Component* k) {
                Collider* o = other.get();
                if (!o) return;
                if (ev.kind == PhysicsWorld::ContactEvent::TriggerEnter)
                    k->OnTriggerEnter(o);
                else if (ev.kind == PhysicsWorld::ContactEvent::TriggerExit)
                    k->OnTriggerExit(o);
                else
                    k->OnCollisionEnter(o);
            });
        };
        tell(a.get(), b);
        // Looked up again because a handler of the first side may have destroyed the second;
        // `tell` checks the other side in the same way before each component.
        if (Collider* second = b.get()) tell(second, a);
    }
}

// ---- facade ----------------------------------------------------------------------------------

namespace {
// Common entry of the queries. With automatic syncing off they see the poses last pushed.
PhysicsService* QueryService() {
    PhysicsService* s = PhysicsService::Get();
    if (!s) return nullptr;
    if (Physics::autoSyncTransforms) s->Sync();
    // Sync copies this too, but it does not run when automatic syncing is off, and the setting
    // should still apply.
    s->world.queriesHitTriggers = Physics::queriesHitTriggers;
    return s;
}

PhysicsHit Convert(const RaycastHit& h) {
    PhysicsHit out;
    out.collider = Collider::FromOwner(h.owner);
    out.point = h.point;
    out.normal = h.normal;
    out.distance = h.distance;
    return out;
}
}  // namespace

bool Physics::Raycast(Vec3 origin, Vec3 direction, PhysicsHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction q) {
    // Cleared up front, so a miss or an absent engine leaves a default hit and not the result of
    // an earlier call.
    hit = PhysicsHit{};
    PhysicsService* s = QueryService();
    if (!s) return false;
    RaycastHit h;
    if (!s->world.Raycast(origin, direction, h, maxDistance, layerMask, q)) return false;
    hit = Convert(h);
    return hit.collider != nullptr;
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) {
    PhysicsHit h;
    return Raycast(origin, direction, h, maxDistance, layerMask, q);
}

std::vector<PhysicsHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction q) {
    std::vector<PhysicsHit> out;
    PhysicsService* s = QueryService();
    if (!s) return out;
    for (const RaycastHit& h : s->world.RaycastAll(origin, direction, maxDistance, layerMask, q)) {
        PhysicsHit c = Convert(h);
        // Keeps the world's nearest-first order and drops hits whose owner no longer resolves.
        if (c.collider) out.push_back(c);
    }
    return out;
}

std::vector<Collider*> Physics::OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, uint32_t layerMask,
                                           QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    PhysicsService* s = QueryService();
    if (!s) return out;
    // The world answers with ids, so each goes through its description to the owner and from there
    // to the component; the order in which colliders were added is kept.
    for (ColliderId id : s->world.OverlapBox(center, halfExtents, orientation, layerMask, q))
        if (const ColliderDesc* d = s->world.Get(id))
            if (Collider* c = Collider::FromOwner(d->owner)) out.push_back(c);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    PhysicsService* s = QueryService();
    if (!s) return out;
    for (ColliderId id : s->world.OverlapSphere(center, radius, layerMask, q))
        if (const ColliderDesc* d = s->world.Get(id))
            if (Collider* c = Collider::FromOwner(d->owner)) out.push_back(c);
    return out;
}

// For callers that turn autoSyncTransforms off and want moved transforms seen by queries before
// the next fixed step.
void Physics::SyncTransforms() {
    if (PhysicsService* s = PhysicsService::Get()) s->Sync();
}

}  // namespace engine
