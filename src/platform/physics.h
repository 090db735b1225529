// 3D physics for a world of unit blocks: colliders (box, sphere, capsule, triangle mesh), ray
// casts, overlap tests, named layers, trigger/collision contact events and a capsule character
// controller with collide-and-slide.
//
// It knows nothing about scenes or components: the object layer keeps one collider here per
// collider component, pushes poses and flags in, and hands events and hits back to components
// through the `owner` pointer it stored.
//
// Ground rules, chosen so that answers are exact and repeatable:
//  - Broad phase is a hashed grid of unit cells centred on whole numbers, so a unit block at an
//    integer position sits in exactly one cell.
//  - A ray reports a collider only when it passes through its interior: a ray that merely grazes
//    a face, an edge or a corner misses, and a ray starting inside a collider (or on its
//    surface, heading out) does not report it. Meshes are two-sided surfaces without inside.
//  - Overlap tests and contacts treat shapes as closed: touching counts. Two blocks side by side
//    overlap; shrink a query by a hair to leave face neighbours out.
//  - Equal distances are ordered by the order in which colliders were added.
//  - A disabled collider keeps its pose and its world bounds, but no query, contact or character
//    move sees it.
//  - Queries are const but not thread-safe (they share scratch marks); the game uses one thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/bounds.h"
#include "platform/math.h"

namespace engine {

using ColliderId = uint32_t;  // 0 = none

enum class ShapeType { Box, Sphere, Capsule, Mesh };

struct ColliderDesc {
    ShapeType shape = ShapeType::Box;
    Vec3 center{0, 0, 0};         // local centre (box, sphere, capsule; meshes ignore it)
    Vec3 size{1, 1, 1};           // box size, local
    float radius = 0.5f;          // sphere and capsule
    float height = 2.0f;          // capsule, end to end
    int direction = 1;            // capsule axis: 0 local x, 1 local y, 2 local z
    std::vector<Vec3> triangles;  // mesh: three local vertices per triangle
    bool enabled = true;
    bool isTrigger = false;
    int layer = 0;          // 0..31
    void* owner = nullptr;  // back pointer for the object layer, returned in hits and events
    // Rigid body of the collider's object, for the event rules of StepContacts.
    bool hasRigidbody = false;
    bool kinematic = false;
};

// World pose of the collider's object. Scale applies in local axes before the rotation.
// Spheres scale by the largest axis, capsules' radius by the larger of the two cross axes.
struct PoseTRS {
    Vec3 position{0, 0, 0};
    Quat rotation{};
    Vec3 scale{1, 1, 1};
};

struct RaycastHit {
    ColliderId collider = 0;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};  // surface normal at the point, facing the ray
    float distance = 0;    // along the normalised direction
    void* owner = nullptr;
};

// Whether a query sees trigger colliders: the world's default, never, or always.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

struct CharacterController;
struct ControllerHit;

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(PhysicsWorld&&) noexcept;
    PhysicsWorld& operator=(PhysicsWorld&&) noexcept;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Colliders. Ids of removed colliders stay invalid (slots are reused with a new generation).
    // Calls with an invalid id do nothing (getters answer null or a zero box).
    ColliderId Add(const ColliderDesc& desc, const PoseTRS& pose);
    void Remove(ColliderId id);
    void SetPose(ColliderId id, const PoseTRS& pose);
    void SetEnabled(ColliderId id, bool enabled);
    void Update(ColliderId id, const ColliderDesc& desc);  // new shape and flags, `enabled` too
    // Read-only on purpose: changes go through Update/SetEnabled so derived data stays right.
    const ColliderDesc* Get(ColliderId id) const;
    const PoseTRS* GetPose(ColliderId id) const;
    bool IsValid(ColliderId id) const;
    size_t Count() const;
    // World box of the collider's shape; also for a disabled collider. Zero box for an invalid id.
    Bounds WorldBounds(ColliderId id) const;

    // Ray casts. `dir` need not be normalised (a zero direction hits nothing); distances are in
    // world units along it; a hit at exactly maxDistance counts. Only enabled colliders whose
    // layer bit is in layerMask are seen.
    bool Raycast(Vec3 origin, Vec3 dir, RaycastHit& hit, float maxDistance = INFINITY, uint32_t layerMask = ~0u,
                 QueryTriggers triggers = QueryTriggers::UseGlobal) const;
    // Every collider the ray passes through, each once, nearest first.
    std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 dir, float maxDistance = INFINITY, uint32_t layerMask = ~0u,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal) const;

    // Colliders that touch or overlap the box / sphere, in the order they were added.
    // Meshes are tested exactly against spheres and by their world box against boxes.
    std::vector<ColliderId> OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation = Quat{},
                                       uint32_t layerMask = ~0u,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal) const;
    std::vector<ColliderId> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = ~0u,
                                          QueryTriggers triggers = QueryTriggers::UseGlobal) const;

    bool queriesHitTriggers = true;
    Vec3 gravity{0, -9.81f, 0};

    // Layers by name: the engine's one table (platform/layers.h). Index 0 is "Default".
    static int NameToLayer(const std::string& name);                    // -1 when unknown
    static std::string LayerToName(int index);                          // "" when unnamed
    static void DefineLayer(int index, const std::string& name);        // "" clears the name
    static uint32_t GetMask(std::initializer_list<std::string> names);  // unknown names add nothing

    // Contact events. Call once per fixed step after poses changed; it compares the contacts
    // now with those of the previous call. Rules, as common engines have them:
    //  - A trigger pair (at least one side a trigger) raises events only when at least one side
    //    has a rigid body (kinematic or not).
    //  - A solid pair raises collision events only when at least one side has a non-kinematic
    //    rigid body: kinematic-vs-static and kinematic-vs-kinematic stay silent.
    //  - Each pair enters once and exits once; removing or disabling one side (or the pair
    //    separating) exits on the next call. Changing a collider's trigger flag while in contact
    //    exits the old kind of pair and enters the new one.
    // Exits come first, then enters; each group ordered by (lower id, higher id).
    struct ContactEvent {
        enum Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit } kind;
        // For trigger events `a` is the trigger (the lower id when both are); otherwise a < b.
        ColliderId a, b;
        void* ownerA;  // kept from when the contact began, so they survive a removal
        void* ownerB;
    };
    std::vector<ContactEvent> StepContacts();

private:
    struct Impl;
    friend uint32_t MoveCharacter(PhysicsWorld&, CharacterController&, Vec3, std::vector<ControllerHit>*);
    std::unique_ptr<Impl> impl_;
};

// Collision flags of the last character move.
namespace CollisionFlag {
constexpr uint32_t None = 0, Sides = 1, Above = 2, Below = 4;
}

// Character controller: an upright capsule (world y) that the physics moves with collision.
// Its shape is the capsule grown by skinWidth, so it rests skinWidth above a floor.
struct CharacterController {
    float height = 2, radius = 0.5f, skinWidth = 0.08f, minMoveDistance = 0.001f;
    float slopeLimit = 45;    // degrees; steeper surfaces act as walls
    float stepOffset = 0.3f;  // steps up to this high are climbed while grounded
    Vec3 center{0, 0, 0};     // capsule centre relative to position
    Vec3 position{0, 0, 0};   // world position of the object
    bool isGrounded = false;
    uint32_t collisionFlags = CollisionFlag::None;
    ColliderId self = 0;  // the controller's own collider, never collided with
    uint32_t layerMask = ~0u;
};

struct ControllerHit {
    ColliderId collider = 0;
    Vec3 point{0, 0, 0};          // contact point on the collider
    Vec3 normal{0, 0, 0};         // surface normal, pointing at the controller
    Vec3 moveDirection{0, 0, 0};  // direction of the sweep that touched it
    float moveLength = 0;         // distance travelled in this move until the touch
    void* owner = nullptr;
};

// Moves by `motion` (world units) with collide-and-slide against enabled solid colliders of
// layerMask. The move goes up (the rise of the motion, plus stepOffset when grounded and
// moving sideways), then sideways with sliding, then down (the fall of the motion plus the
// step lift taken). Flags: Above when the rise was cut short or a ceiling was met, Below for
// walkable ground (not steeper than slopeLimit) met on the way, Sides for anything steeper,
// which the controller slides along (so it slides off a block edge rather than perching on
// it). Sets
// position, collisionFlags and isGrounded (= Below), fills `hits` (cleared first; one per
// collider, in order of first touch) and returns the flags. A motion shorter than
// minMoveDistance does nothing and returns the previous flags.
uint32_t MoveCharacter(PhysicsWorld& world, CharacterController& cc, Vec3 motion,
                       std::vector<ControllerHit>* hits = nullptr);

// The collider the object layer should register for a controller (a kinematic capsule), so
// that triggers see the character: set its id as `cc.self` (the move then ignores it) and
// SetPose it to cc.position after each move.
ColliderDesc ControllerColliderDesc(const CharacterController& cc);

}  // namespace engine
