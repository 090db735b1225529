/*
 * Walks a character along paths planned by a navigation-mesh agent and swaps the tutorial's
 * characters. A click or a start target becomes an agent destination, GetTDFromPath turns the
 * planned corners into one step at a time, and ApplyMovement passes that step to the agent. With
 * grid snapping on, the agent is held stopped and only plans, while with snapping off it steers
 * itself. Reaching an off-mesh link starts the JumpOver routine, and its handle OffMeshAction
 * blocks horizontal steps until the crossing ends. Keyboard input drops the planned path. Start
 * must run first, because it finds the agent and sets the arrival tolerances used throughout.
 */
#include "movement/nav_mesh_agent.h"

#include <cmath>

#include "directcontrol/key_input_assist.h"
#include "isometric/sorting.h"
#include "movement/vec_steps.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"

namespace Zephra::Isometric {

using engine::NavMeshWorld;
using engine::RoundHalfEven;

namespace {
// Gives the part of v that runs along onto: (3,0,1) on (0,0,2) gives (0,0,1). A vector of almost
// no length has no direction, so it yields zero instead of a division by zero.
Vec3 Project(Vec3 v, Vec3 onto) {
    float d = Dot(onto, onto);
    return d > 1e-12f ? onto * (Dot(v, onto) / d) : Vec3{0, 0, 0};
}
}  // namespace

bool IsometricNavMeshAgent::isOnGround() {
    auto* a = NMAgent.get();
    return a && a->isOnNavMesh();
}

bool IsometricNavMeshAgent::isRemainingDistanceForNMA() {
    auto* a = NMAgent.get();
    return a && a->remainingDistance() > fMinMovement;
}

void IsometricNavMeshAgent::Start() {
    if (!NMAgent) NMAgent = GetComponentInChildren<engine::NavMeshAgent>();
    auto* a = NMAgent.get();
    if (a) {
        // Only one side may carry the character over a link, so the agent's own crossing is
        // switched off when JumpOver does it.
        a->autoTraverseOffMeshLink = !IsCustomTravalOffMesh;
        a->updateRotation = bRotateToDirection;
        // Remembered before any jump raises it. GetMovementVector adds the jump height to this
        // value and jumpReset goes back to it.
        _baseOffset = a->baseOffset;
    }
    IsometricMovement::Start();
    if (a) {
        // The tighter of the two limits wins: a stopping distance of 0.1 and a tolerance of 0.05
        // give 0.05, and 0.0025 squared. This comes after the base Start so that these values are
        // the ones that stand.
        float m = std::min(a->stoppingDistance, fGridTolerance);
        fMinMovement = std::fabs(m);
        fSqrtMinMovement = m * m;
        a->speed = fSpeed;
    }
    // This goes straight to the agent, without the rounding and the bOnMoving flag of this class's
    // own SetDestination. With no usable target the character is put into its arrived state.
    if (a && a->isOnNavMesh() && destination)
        a->SetDestination(destination->position());
    else
        Arrival();
    StopJumpOver();
}

// JumpOver keeps a plain pointer to the agent between frames, so it must not outlive this
// component.
void IsometricNavMeshAgent::OnDestroy() { StopJumpOver(); }

void IsometricNavMeshAgent::StopJumpOver() {
    if (OffMeshAction != engine::Routine::Handle{}) StopRoutine(OffMeshAction);
    // Clearing the handle is what makes isOnCustomOffMeshAction() false again. Without it, steps
    // would stay blocked.
    OffMeshAction = {};
}

// The parameter hides the inherited destination field. It is zeroed at once, so it holds a point
// only when the call returns true, and with snapping on that point is the rounded one.
bool IsometricNavMeshAgent::ClickToMove(Vec3& destination) {
    destination = {0, 0, 0};
    if (!isOnGround()) return false;
    engine::Camera* cam = engine::Camera::main();
    NavMeshWorld* w = NavMeshWorld::Get();
    if (!cam || !w) return false;
    engine::Ray ray = cam->ScreenPointToRay(engine::Input::mousePosition());
    bool found = false;
    float best = INFINITY;
    Vec3 sample;
    for (auto& hit : engine::Physics::RaycastAll(ray.origin, ray.direction, 1000, engine::Physics::AllLayers)) {
        Vec3 p;
        float d;
        // Each hit is matched to the walkable mesh, and the one with the smallest d wins, not the
        // one nearest the camera. With 0.4 for the first hit and 0.1 for the second, the second is
        // taken.
        if (w->SamplePosition(hit.point, 10, p, d) && d < best) {
            best = d;
            sample = p;
            found = true;
        }
    }
    if (!found) return false;
    if (!SetDestination(sample, false)) return false;
    destination = sample;
    return true;
}

// Changes vDest in place when it rounds, so the caller sees the real target. Returns false without
// an agent, when already within tolerance, or when the agent refuses.
bool IsometricNavMeshAgent::SetDestination(Vec3& vDest, bool bDirectly) {
    if (!bDirectly && bSnapToGroundGrid) vDest = RoundVec(vDest);
    auto* a = NMAgent.get();
    if (!a) return false;
    if ((a->nextPosition() - vDest).sqrMagnitude() <= fSqrtMinMovement) return false;
    bOnMoving = true;
    // In grid mode the agent only plans and ApplyMovement moves it. Otherwise it has to be
    // released to follow the path itself.
    a->isStopped = bSnapToGroundGrid;
    // Rounding lifts a top (y + 0.5) to the next whole number; the mesh lies half a unit lower.
    Vec3 onMesh = vDest;
    // This also applies when bDirectly is set, so such a caller must pass a height that is already
    // rounded.
    if (bSnapToGroundGrid) onMesh.y = vDest.y - 0.5f;
    return a->SetDestination(onMesh);
}

void IsometricNavMeshAgent::ResetPath() {
    if (auto* a = NMAgent.get(); a && a->hasPath()) a->ResetPath();
    // The anchor is cleared even if there was no path to drop.
    if (KeyInputAssist* k = KeyInputAssist::instance()) k->ClearAnchor();
}

// True means the way is blocked, and having no navigation world counts as blocked.
bool IsometricNavMeshAgent::RayTest(Vec3 from, Vec3 to) {
    NavMeshWorld* w = NavMeshWorld::Get();
    return !w || w->Raycast(from, to);
}

bool IsometricNavMeshAgent::HorizontalRayCast(Vec3 vTranslate) {
    auto* a = NMAgent.get();
    if (!a) return true;
    Vec3 p = a->nextPosition();
    return RayTest(p, p + Vec3{vTranslate.x, 0, vTranslate.z});
}

// Finds the next step towards the first path corner not yet reached. True means vTranslate is
// usable. False means there is nothing left to walk, and vDestination then holds the last corner,
// or zero if there are no corners.
bool IsometricNavMeshAgent::GetTDFromPath(Vec3& vTranslate, Vec3& vDestination) {
    auto* a = NMAgent.get();
    vTranslate = {0, 0, 0};
    vDestination = {0, 0, 0};
    if (!a) return false;
    Vec3 P = a->nextPosition();
    std::vector<engine::NavCorner> c = a->corners();
    size_t n = c.size();
    if (n == 0) return false;
    vDestination = c[n - 1].position;
    if (n < 2) return false;
    Vec3 X = Normalised({c[1].position.x - P.x, 0, 0});
    Vec3 Z = Normalised({0, 0, c[1].position.z - P.z});
    Vec3 S{0, 0, 0};
    for (size_t i = 1; i < n; ++i) {
        Vec3 prev = i == 1 ? P : c[i - 1].position;
        // The legs add up to the unrounded offset from the agent to corner i, because the first
        // leg starts at the agent and not at corner 0.
        S = S + (c[i].position - prev);
        Vec3 D = RoundVec(c[i].position);
        vDestination = D;
        vTranslate = {D.x - P.x, 0, D.z - P.z};
        // The rounded corner is already reached on the ground plane, so the next one is tried.
        // Height is ignored here.
        if (vTranslate.sqrMagnitude() < fSqrtMinMovement) continue;
        Vec3 M;
        // Beyond one unit only a direction is wanted. If the straight line is blocked, a blocked X
        // axis sends the step along Z and a blocked Z axis sends it along X.
        if (vTranslate.sqrMagnitude() > 1) {
            if (RayTest(P, {D.x, P.y, D.z})) {
                if (RayTest(P, P + X)) {
                    vTranslate = Z;
                    return true;
                }
                if (RayTest(P, P + Z)) {
                    vTranslate = X;
                    return true;
                }
            }
            M = vTranslate;
        } else {
            // Within one unit a clear line is walked exactly: an offset of (0.6,0,0) is returned
            // as it is, which brings the character onto the grid point.
            if (!HorizontalRayCast(vTranslate)) return true;
            // The sign tells on which side of the blocked line the true corner lies, and so which
            // way to sidestep.
            float y = Cross(vTranslate, S).y;
            int dir = static_cast<int>(Convert(vTranslate));
            // Two steps of 45 degrees make the right angle. Moving to base 0 and adding 8 keeps
            // the remainder positive: direction 1 with a negative y gives -2, then 6, then 7
            // (Top_Move), and with a positive y it gives 3 (Down_Move).
            int turned = ((dir - 1 + (y >= 0 ? 2 : -2)) % 8 + 8) % 8 + 1;  // the perpendicular move, wrapped
            InGameDirection side = static_cast<InGameDirection>(turned);
            M = Project(S, HorizontalVector(side));
        }
        vTranslate = HorizontalVector(Convert(M));
        return true;
    }
    return false;
}

Vec3 IsometricNavMeshAgent::GetHorizontalMovementVector() {
    if (isOnCustomOffMeshAction()) return {0, 0, 0};
    Vec3 R{0, 0, 0};
    float dt = engine::Time::deltaTime();
    // A step under way is finished before the path is read again, so the character does not turn
    // between grid points.
    if (bOnMoving && vHorizontalMovement.magnitude() > fMinMovement) return TickStep(dt);
    auto* a = NMAgent.get();
    if (a && bSnapToGroundGrid && a->hasPath() && !a->isPathInvalid() && isRemainingDistanceForNMA()) {
        Vec3 T, D;
        if (!GetTDFromPath(T, D)) {
            // All corners are within tolerance on the plane, yet the path still has several, so it
            // is planned again to the rounded end. With two or fewer the walk is over.
            if (a->corners().size() > 2)
                SetDestination(D, true);
            else
                Arrival();
        } else {
            SetHorizontalMovement(T);
            R = TickStep(dt);
        }
    }
    bool moving = vHorizontalMovement.x != 0 || vHorizontalMovement.z != 0;
    // Arrival needs all of these together: no step left, no path and no remaining distance.
    if (bOnMoving && !moving && !(a && a->hasPath()) && !isRemainingDistanceForNMA()) {
        Arrival();
    } else if (a && a->hasPath() && !bSnapToGroundGrid) {
        Vec3 v = a->desiredVelocity();
        UpdateAnimatorParams(bOnMoving, v.x, v.z);
    }
    return R;
}

Vec3 IsometricNavMeshAgent::GetMovementVector() {
    if (isOnJumping()) {
        // Jump height goes into the agent's base offset rather than the returned vector, so the
        // agent stays on the mesh while the body rises.
        if (auto* a = NMAgent.get()) a->baseOffset = _baseOffset + GetVerticalMovementVector().magnitude();
    }
    return GetHorizontalMovementVector();
}

void IsometricNavMeshAgent::ApplyMovement(Vec3 v) {
    auto* a = NMAgent.get();
    if (!a) return;
    if (!(v.x == 0 && v.y == 0 && v.z == 0)) {
        a->Move(v);
        auto c = a->corners();
        if (!c.empty() && (a->nextPosition() - c.back().position).magnitude() < fMinMovement) ResetPath();
    }
    // Tested even when there was no movement, since a character can be standing on a link.
    if (a->isOnOffMeshLink()) {
        if (!IsCustomTravalOffMesh) {
            // SetDestination stops the agent in grid mode, and a stopped agent would not make its
            // own crossing.
            if (a->isStopped) a->isStopped = false;
        } else if (!isOnCustomOffMeshAction()) {
            OffMeshAction = StartRoutine(JumpOver());
        }
    }
}

engine::Routine IsometricNavMeshAgent::JumpOver() {
    auto* a = NMAgent.get();
    if (!a) {
        OffMeshAction = {};
        co_return;
    }
    Vec3 start = a->transform()->position();
    Vec3 endOnMesh;
    a->isOnOffMeshLink(&endOnMesh);
    // The link end lies on the mesh, while the transform stands baseOffset above it.
    Vec3 end = endOnMesh + Vec3{0, a->baseOffset, 0};
    float t = 0;
    // Turns seconds into a fraction of the jump. The lower limit avoids a division by zero for a
    // jump without duration.
    float inv = 1.0f / std::max(fTotalJumpingDuration(), 1e-3f);
    for (;;) {
        // With a duration of 1 second and frames of 0.25, positions are set at 0, 0.25, 0.5, 0.75
        // and 1, and the next pass, at 1.25, completes the link.
        if (t > 1) {
            a->CompleteOffMeshLink();
            OffMeshAction = {};
            co_return;
        }
        a->transform()->SetPosition(start + (end - start) * engine::Clamp01(t) -
                                    Normalised(engine::Physics::gravity) * JumpingHeight(t));
        t += engine::Time::deltaTime() * inv;
        co_await engine::NextFrame{};
    }
}

bool IsometricNavMeshAgent::EnQueueDirection(InGameDirection dir) {
    if (!bSnapToGroundGrid && isOnCustomOffMeshAction()) return false;
    // A refused direction leaves the planned path alone. Only an accepted one cancels it.
    if (!IsometricMovement::EnQueueDirection(dir)) return false;
    ResetPath();
    return true;
}

// Replaces the base version without calling it. The path is dropped first, so that it cannot
// overwrite the new movement, which is set only while on the mesh.
void IsometricNavMeshAgent::DirectTranslate(Vec3 v) {
    if (!bSnapToGroundGrid && isOnCustomOffMeshAction()) return;
    ResetPath();
    Vec3 w = v * fSpeed;
    if (isOnGround()) SetHorizontalMovement(w);
}

// The mesh contact decides, so the position and ray length are not used.
bool IsometricNavMeshAgent::Grounding(Vec3, float) { return isOnGround(); }

engine::Bounds IsometricNavMeshAgent::GetBounds() {
    auto* a = NMAgent.get();
    if (!a) return IsometricMovement::GetBounds();
    return engine::Bounds(a->nextPosition(), {a->radius, a->height, a->radius});
}

int IsometricNavMeshAgent::SortingOrder_Adjustment() {
    return IsometricSortingOrderUtility::IsometricSortingOrder(vJumpOffset);
}

void IsometricNavMeshAgent::jumpReset() {
    IsometricMovement::jumpReset();
    if (auto* a = NMAgent.get()) a->baseOffset = _baseOffset;
}

void IsometricNavMeshAgent::Arrival() {
    IsometricMovement::Arrival();
    // Off the mesh, or without an agent, both the path and the key anchor are left as they are.
    if (isOnGround()) ResetPath();
}

// ---- the switcher ----------------------------------------------------------------------------

std::string CCTutorialMGR::CCType() const {
    engine::GameObject* go = ccInstance.get();
    if (!go) return "null";
    // The derived types are tested before IsometricMovement, because a lookup of the base type
    // also finds them.
    if (go->GetComponent<IsometricNavMeshAgent>()) return "IsometricNavMeshAgent";
    if (go->GetComponent<IsometricCharacterController>()) return "IsometricCharacterController";
    if (go->GetComponent<IsometricMovement>()) return "IsometricMovement";
    return "null";
}

void CCTutorialMGR::Create(const std::string& templ) {
    // Gone at the end of the frame: a button press may come in while components are being run.
    if (engine::GameObject* old = ccInstance.get()) engine::Objects::Destroy(old);
    // The old object may last until the end of the frame, so the reference is dropped now and
    // CCType cannot report it.
    ccInstance.reset();
    engine::GameObject* go = templ.empty() ? nullptr : engine::Objects::Instantiate(templ);
    if (go) {
        Vec3 at = startingPoint ? startingPoint->position() : Vec3{0, 0, 0};
        go->transform()->SetPosition(at + Vec3::up() * fDropHeight);
        ccInstance = go;
    }
    // With an empty template name this passes null, so input is detached from the character being
    // removed.
    if (KeyInputAssist* k = inputAssist.get()) k->SetTarget(go ? go->GetComponent<IsometricMovement>() : nullptr);
    if (engine::Text* t = CCTypeText.get()) t->text = CCType();
}

}  // namespace Zephra::Isometric
