// Navigation over the walkable tops of blocks: a navigation mesh built with Recast and
// queried with Detour, and the agent component that plans paths on it.
//
// The mesh is made from unit squares (the uncovered tops of blocks) plus two-way off-mesh
// links between neighbouring tops one level apart, so a path may climb or drop one block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace engine {

struct NavMeshBuildInput {
    std::vector<Vec3> tops;                    // centre of each walkable top face
    std::vector<std::pair<Vec3, Vec3>> links;  // two-way off-mesh links, end to end
    float agentRadius = 0.15f;
    float agentHeight = 0.6f;
};

// One point of a planned path; `offMeshStart` marks the start of a link crossing.
struct NavCorner {
    Vec3 position;
    bool offMeshStart = false;
};

class NavMeshWorld {
public:
    NavMeshWorld();
    ~NavMeshWorld();
    NavMeshWorld(const NavMeshWorld&) = delete;
    NavMeshWorld& operator=(const NavMeshWorld&) = delete;

    bool Build(const NavMeshBuildInput& in, std::string* error);
    void Clear();
    bool built() const;
    // The nearest point of the mesh within maxDistance of p.
    bool SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const;
    // True when an edge of the walkable surface blocks the straight way from `from` to `to`.
    bool Raycast(Vec3 from, Vec3 to) const;
    // Corners from `from` (the first corner) to `to`; false when no way leads there.
    bool FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const;

    // The running game's mesh (made on first use).
    static NavMeshWorld* Get();

private:
    struct Mesh;  // what the navigation backend built
    std::unique_ptr<Mesh> m_;
};

// Walkable tops and one-level links of every box collider on the given layers.
NavMeshBuildInput NavInputFromColliders(uint32_t layerMask);

// An agent on the navigation mesh. The agent plans; whoever owns it moves the transform
// (through Move or by setting the position), except across links when it traverses them itself.
class NavMeshAgent : public Component {
public:
    float speed = 2, radius = 0.15f, height = 0.6f, stoppingDistance = 0.01f, baseOffset = 0;
    bool isStopped = false;
    bool autoTraverseOffMeshLink = true;
    bool updateRotation = false;

    bool SetDestination(Vec3 target);
    Vec3 destination() const { return destination_; }
    void ResetPath();
    bool hasPath() const { return hasPath_; }
    bool pathPending() const { return false; }
    bool isPathInvalid() const { return hasPath_ && !complete_; }
    // Corners from the agent's position to the destination, planned afresh.
    std::vector<NavCorner> corners() const;
    float remainingDistance() const;
    Vec3 desiredVelocity() const;
    Vec3 nextPosition() const;
    void Move(Vec3 offset);
    bool isOnNavMesh() const;
    // Standing at the start of a link of the path: its far end.
    bool isOnOffMeshLink(Vec3* end = nullptr) const;
    void CompleteOffMeshLink();
    void Update() override;

    static void reflect(Reflector<NavMeshAgent>& r) {
        r.field("speed", &NavMeshAgent::speed)
            .field("radius", &NavMeshAgent::radius)
            .field("height", &NavMeshAgent::height)
            .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
            .field("baseOffset", &NavMeshAgent::baseOffset)
            .field("autoTraverseOffMeshLink", &NavMeshAgent::autoTraverseOffMeshLink);
    }

private:
    Vec3 destination_{0, 0, 0};
    bool hasPath_ = false;
    bool complete_ = false;
};

}  // namespace engine
