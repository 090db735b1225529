/*
 * Turns box colliders into input for the navigation mesh and moves agents along paths over it.
 * Blocks become integer cells, from which come the uncovered tops and the links between neighbours
 * one level apart. An agent stores its destination and path flags but not the corners: each query
 * plans again from where it stands, so moving the transform from outside needs no repair of the
 * path. Without a current engine there is no mesh, and planning fails.
 */
#include "platform/navigation.h"
#include "platform/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>

#include "platform/physics_components.h"

namespace engine {

// The engine owns the mesh as a service, so the pointer should not be kept beyond that engine. A
// newly made mesh is still unbuilt here.
NavMeshWorld* NavMeshWorld::Get() {
    Engine* e = Engine::current();
    if (!e) return nullptr;
    if (auto* w = e->service<NavMeshWorld>()) return w;
    return e->AddService(std::make_unique<NavMeshWorld>());
}

NavMeshBuildInput NavInputFromColliders(uint32_t layerMask) {
    NavMeshBuildInput in;
    Engine* e = Engine::current();
    if (!e) return in;
    // Unit blocks by cell; a top is walkable when nothing stands on it.
    std::set<std::array<int, 3>> cells;
    e->ForEachObject([&](GameObject* go) {
        if (!go->activeInHierarchy() || !(layerMask & (1u << go->layer))) return;
        for (auto* box : go->GetComponents<BoxCollider>()) {
            if (box->isTrigger || !box->isActiveAndEnabled()) continue;
            Bounds b = box->bounds();
            // Boxes narrower than 0.9 in x or z are left out, so they neither offer a top nor
            // cover the block beneath them.
            if (b.size().x < 0.9f || b.size().z < 0.9f) continue;
            Vec3 c = b.center;
            // Centres are rounded to whole cells, and boxes that round to the same cell count
            // once.
            cells.insert({RoundToInt(c.x), RoundToInt(c.y), RoundToInt(c.z)});
        }
    });
    auto has = [&](int x, int y, int z) { return cells.count({x, y, z}) > 0; };
    for (auto& c : cells)
        if (!has(c[0], c[1] + 1, c[2])) in.tops.push_back({float(c[0]), c[1] + 0.5f, float(c[2])});
    for (auto& c : cells) {
        if (has(c[0], c[1] + 1, c[2])) continue;
        // Links toward +x and +z only; each is two-way.
        for (auto [dx, dz] : {std::pair{1, 0}, std::pair{0, 1}}) {
            int x = c[0] + dx, z = c[2] + dz;
            // A step up needs the neighbour's top uncovered and a second free cell above this
            // block. Cells (0, 0, 0) and (1, 1, 0) give a link from (0, 0.5, 0) to (1, 1.5, 0).
            if (has(x, c[1] + 1, z) && !has(x, c[1] + 2, z) && !has(c[0], c[1] + 2, c[2]))
                in.links.push_back({{float(c[0]), c[1] + 0.5f, float(c[2])}, {float(x), c[1] + 1.5f, float(z)}});
            if (has(x, c[1] - 1, z) && !has(x, c[1], z))
                in.links.push_back({{float(c[0]), c[1] + 0.5f, float(c[2])}, {float(x), c[1] - 0.5f, float(z)}});
        }
    }
    return in;
}

// ---- the agent -------------------------------------------------------------------------------

Vec3 NavMeshAgent::nextPosition() const { return transform()->position() - Vec3{0, baseOffset, 0}; }

bool NavMeshAgent::SetDestination(Vec3 target) {
    NavMeshWorld* w = NavMeshWorld::Get();
    std::vector<NavCorner> c;
    // Stored even when planning fails, so destination() reports the last request.
    destination_ = target;
    if (!w || !w->FindPath(nextPosition(), target, c)) {
        hasPath_ = false;
        return false;
    }
    hasPath_ = true;
    // The path may end short of the target. If its last corner is 0.6 or more away, the agent
    // still has a path but isPathInvalid() reports true.
    complete_ = (c.back().position - target).magnitude() < 0.6f;
    return true;
}

void NavMeshAgent::ResetPath() { hasPath_ = false; }

std::vector<NavCorner> NavMeshAgent::corners() const {
    std::vector<NavCorner> c;
    if (!hasPath_) return c;
    // Each call runs a path search, so keep the result when several values are needed from it.
    if (NavMeshWorld* w = NavMeshWorld::Get()) w->FindPath(nextPosition(), destination_, c);
    return c;
}

float NavMeshAgent::remainingDistance() const {
    auto c = corners();
    // Infinity means a path is set but planning now finds none; 0 means no path is set.
    if (c.empty()) return hasPath_ ? INFINITY : 0;
    float d = 0;
    Vec3 prev = nextPosition();
    for (auto& k : c) {
        d += (k.position - prev).magnitude();
        prev = k.position;
    }
    return d;
}

Vec3 NavMeshAgent::desiredVelocity() const {
    auto c = corners();
    if (c.size() < 2 || isStopped) return {0, 0, 0};
    // Corner 0 is the agent's own position, so corner 1 is the one to head for.
    Vec3 d = c[1].position - nextPosition();
    float m = d.magnitude();
    return m > 1e-5f ? d * (speed / m) : Vec3{0, 0, 0};
}

void NavMeshAgent::Move(Vec3 offset) { transform()->SetPosition(transform()->position() + offset); }

bool NavMeshAgent::isOnNavMesh() const {
    NavMeshWorld* w = NavMeshWorld::Get();
    Vec3 hit;
    float d;
    return w && w->SamplePosition(nextPosition(), 0.6f, hit, d) && std::fabs(hit.y - nextPosition().y) < 0.3f;
}

bool NavMeshAgent::isOnOffMeshLink(Vec3* end) const {
    auto c = corners();
    Vec3 p = nextPosition();
    // Looks at the first two corners only: the link may start where the agent stands or at the
    // next corner. The bound on i + 1 ensures that a far end exists.
    for (size_t i = 0; i + 1 < c.size() && i < 2; ++i)
        if (c[i].offMeshStart) {
            Vec3 d = c[i].position - p;
            if (d.x * d.x + d.z * d.z < 0.05f * 0.05f && std::fabs(d.y) < 0.3f) {
                if (end) *end = c[i + 1].position;
                return true;
            }
        }
    return false;
}

void NavMeshAgent::CompleteOffMeshLink() {
    // The path is planned from where the agent stands, so the crossed link drops out by itself.
}

// Free walking for agents that nobody else moves: along the path at `speed`, links included.
void NavMeshAgent::Update() {
    if (!hasPath_ || isStopped) return;
    Vec3 end;
    // Tested before walking. The link is crossed in one frame by a jump to its far end, with
    // baseOffset added because corners lie on the surface.
    if (isOnOffMeshLink(&end) && autoTraverseOffMeshLink) {
        transform()->SetPosition(end + Vec3{0, baseOffset, 0});
        return;
    }
    auto c = corners();
    if (c.size() < 2) {
        hasPath_ = false;
        return;
    }
    Vec3 p = nextPosition();
    // Stops at the next corner at the latest, so a frame does not cut a bend. At speed 2 and a
    // frame of 1/60 s the step is about 0.033.
    Vec3 step = MoveTowards(p, c[1].position, speed * Time::deltaTime()) - p;
    Move(step);
    // The floor of 0.01 lets the agent arrive even when stoppingDistance is 0.
    if ((nextPosition() - destination_).magnitude() <= std::max(stoppingDistance, 0.01f)) hasPath_ = false;
}

}  // namespace engine
