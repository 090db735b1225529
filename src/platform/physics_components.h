// The physics world seen from scene objects: collider components, rigid bodies, the
// character controller, contact events delivered to components, and the static query
// facade `Physics`.
//
// Every collider component keeps one collider in the engine's PhysicsWorld (the
// PhysicsService). Poses are pushed in by comparing each collider's world pose with the one
// it last pushed, never through Transform::hasChanged, which belongs to the components that
// consume it (depth sorting, lights). That comparison runs before each fixed step and before
// each query while Physics::autoSyncTransforms is set (the default); with it cleared, queries
// see the poses of the last fixed step or of the last Physics::SyncTransforms().
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bounds.h"
#include "platform/component.h"
#include "platform/physics.h"

namespace engine {

class Rigidbody;
class PhysicsService;

// Base of every collider. Its enabled switch is the component's own (SetEnabled).
class Collider : public Component {
public:
    bool isTrigger = false;

    // World box of the shape; valid also while the collider is disabled or inactive.
    Bounds bounds() const;
    // The rigid body on this object or the nearest ancestor that has one.
    Rigidbody* attachedRigidbody() const;
    // This collider's shape in the space of its object.
    virtual ColliderDesc Describe() const = 0;
    ColliderId id() const { return id_; }

    // The collider a world query or event reported (none once it was destroyed).
    static Collider* FromOwner(void* owner);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void reflect(Reflector<Collider>& r) { r.field("isTrigger", &Collider::isTrigger); }

protected:
    friend class PhysicsService;
    // World box computed from the transform alone, for colliders the world does not hold.
    virtual Bounds ComputeBounds() const = 0;
    // Whether the shape fields still equal those of `d` (checked without building a desc).
    virtual bool SameShape(const ColliderDesc& d) const = 0;
    ColliderDesc FullDesc() const;  // shape plus trigger, layer, rigid body and owner
    void* owner() const;

    ColliderId id_ = 0;
    PhysicsService* service_ = nullptr;
    Transform* transform_ = nullptr;  // cached while registered
    bool ownBody_ = false;            // counts as a kinematic body by itself (a controller)
    size_t index_ = 0;                // place in the service's list
    // What was last pushed into the world.
    PoseTRS pushedPose_{};
    ColliderDesc pushedDesc_{};
    mutable Ref<Rigidbody> rigidbody_;
    mutable uint64_t rigidbodyEpoch_ = 0;
};

class BoxCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    ColliderDesc Describe() const override;
    static void reflect(Reflector<BoxCollider>& r) {
        r.base<Collider>().field("center", &BoxCollider::center).field("size", &BoxCollider::size);
    }

protected:
    Bounds ComputeBounds() const override;
    bool SameShape(const ColliderDesc& d) const override;
};

class SphereCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;

    ColliderDesc Describe() const override;
    static void reflect(Reflector<SphereCollider>& r) {
        r.base<Collider>().field("center", &SphereCollider::center).field("radius", &SphereCollider::radius);
    }

protected:
    Bounds ComputeBounds() const override;
    bool SameShape(const ColliderDesc& d) const override;
};

class CapsuleCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z (local axes)

    ColliderDesc Describe() const override;
    static void reflect(Reflector<CapsuleCollider>& r) {
        r.base<Collider>()
            .field("center", &CapsuleCollider::center)
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .field("direction", &CapsuleCollider::direction);
    }

protected:
    Bounds ComputeBounds() const override;
    bool SameShape(const ColliderDesc& d) const override;
};

// A two-sided triangle surface: three local vertices per triangle.
class MeshCollider : public Collider {
public:
    std::vector<Vec3> triangles;

    ColliderDesc Describe() const override;
    static void reflect(Reflector<MeshCollider>& r) { r.base<Collider>().field("triangles", &MeshCollider::triangles); }

protected:
    Bounds ComputeBounds() const override;
    bool SameShape(const ColliderDesc& d) const override;
};

// Marks an object (and the colliders under it) as a body for the contact rules of
// PhysicsWorld::StepContacts. There is no rigid-body dynamics: a body moves only when code
// moves it, so `useGravity` and `velocity` are settings for the code that does.
class Rigidbody : public Component {
public:
    bool isKinematic = false;
    bool useGravity = true;
    float mass = 1;
    Vec3 velocity{0, 0, 0};

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void reflect(Reflector<Rigidbody>& r) {
        r.field("isKinematic", &Rigidbody::isKinematic)
            .field("useGravity", &Rigidbody::useGravity)
            .field("mass", &Rigidbody::mass);
    }
};

// What a character move touched; also handed, as the collider, to OnControllerColliderHit.
struct ControllerColliderHit {
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    Vec3 moveDirection{0, 0, 0};
    float moveLength = 0;
};

// The character controller component (registered as "CharacterController"): an upright
// capsule that moves with collision. The name of the plain physics record
// engine::CharacterController is taken by the physics world.
class CharacterControllerComponent : public Collider {
public:
    float height = 2, radius = 0.5f, skinWidth = 0.08f, minMoveDistance = 0.001f;
    float slopeLimit = 45, stepOffset = 0.3f;
    Vec3 center{0, 0, 0};
    bool isGrounded = false;
    uint32_t collisionFlags = CollisionFlag::None;
    Vec3 velocity{0, 0, 0};  // of the last move, per second of frame time

    // Moves the object by `motion` with collision; returns the collision flags of the move.
    // Every collider touched is reported to the components of this object
    // (OnControllerColliderHit) in order of first touch.
    uint32_t Move(Vec3 motion);
    const std::vector<ControllerColliderHit>& lastHits() const { return hits_; }

    ColliderDesc Describe() const override;
    static void reflect(Reflector<CharacterControllerComponent>& r) {
        r.base<Collider>()
            .field("height", &CharacterControllerComponent::height)
            .field("radius", &CharacterControllerComponent::radius)
            .field("skinWidth", &CharacterControllerComponent::skinWidth)
            .field("minMoveDistance", &CharacterControllerComponent::minMoveDistance)
            .field("slopeLimit", &CharacterControllerComponent::slopeLimit)
            .field("stepOffset", &CharacterControllerComponent::stepOffset)
            .field("center", &CharacterControllerComponent::center);
    }

protected:
    Bounds ComputeBounds() const override;
    bool SameShape(const ColliderDesc& d) const override;

private:
    std::vector<ControllerColliderHit> hits_;
};

// The engine service that owns the physics world of the running game.
class PhysicsService {
public:
    // One world per engine; the engine is not kept, only the colliders registered with it.
    explicit PhysicsService(Engine&);
    PhysicsService(const PhysicsService&) = delete;
    PhysicsService& operator=(const PhysicsService&) = delete;

    // The current engine's service, installed on first use.
    static PhysicsService* Get();
    static PhysicsService* Install(Engine& e);

    PhysicsWorld world;

    // Pushes every changed pose and setting into the world.
    void Sync();
    // The same for one collider (cheap; used before reading its bounds).
    void SyncOne(Collider* c);
    // One fixed step: sync, then contact events to the components of both objects.
    void FixedStep();
    // Bumped when a rigid body appears, goes or changes object, so colliders look theirs up again.
    void RigidbodiesChanged() { ++rigidbodyEpoch_; }
    uint64_t rigidbodyEpoch() const { return rigidbodyEpoch_; }

private:
    friend class Collider;
    void Register(Collider* c);
    void Unregister(Collider* c);
    void Push(Collider* c, bool force);

    std::vector<Collider*> colliders_;  // registered, in order of registration
    uint64_t rigidbodyEpoch_ = 1;
};

// A ray hit as game code sees it.
struct PhysicsHit {
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    Transform* transform() const { return collider ? collider->transform() : nullptr; }
};

using QueryTriggerInteraction = QueryTriggers;

// Static queries against the colliders of the loaded scenes. Layer masks are bit masks of
// engine::Layers indices.
struct Physics {
    static constexpr uint32_t AllLayers = ~0u;
    // Every layer but "Ignore Raycast" (2).
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << 2);

    static inline ClassWide<Vec3> gravity{Vec3{0, -9.81f, 0}};
    static inline ClassWide<bool> queriesHitTriggers{true};
    static inline ClassWide<bool> autoSyncTransforms{true};

    static bool Raycast(Vec3 origin, Vec3 direction, PhysicsHit& hit, float maxDistance = INFINITY,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = INFINITY,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Every collider the ray passes through, nearest first.
    static std::vector<PhysicsHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = INFINITY,
                                              uint32_t layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the box / sphere, in the order they were enabled.
    static std::vector<Collider*> OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation = Quat{},
                                             uint32_t layerMask = AllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = AllLayers,
                                                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static void SyncTransforms();
};

}  // namespace engine
