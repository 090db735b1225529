/*
 * Moves a character over an isometric ground grid by steps, dashes, glides and jumps, and marks it
 * dead by falling or fire. EnQueueDirection stores a direction, UpdateBase hands it to ExecuteDir,
 * and that leaves the way still to go in vHorizontalMovement. Each frame GetMovementVector takes a
 * slice of this way, adds the vertical part, and ApplyMovement applies the sum; Arrival ends the
 * step. IsometricCharacterController moves through a character controller instead, turns back at
 * side collisions and checks for fire. StartBase must run before the first update, since it sets
 * the tolerances and the jump's duration.
 */
#include "movement/isometric_movement.h"

#include <cmath>

#include "directcontrol/block_highlights.h"
#include "directcontrol/key_input_assist.h"
#include "isometric/grid.h"
#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/sorting.h"
#include "movement/vec_steps.h"
#include "platform/layers.h"

namespace Zephra::Isometric {

using engine::Physics;
using engine::PhysicsHit;
using engine::RoundHalfEven;

float IsometricMovement::fJumpingHeight() const {
    return JumpingHeight(engine::Clamp(fJumpCurveDuration - fJumpingTime, 0, fJumpCurveDuration));
}

// The search goes from the most specific shape to any collider, and the find is kept until its ref
// goes empty.
engine::Collider* IsometricMovement::cCollider() {
    if (auto* c = characterCollider.get()) return c;
    engine::Collider* c = GetComponentInChildren<engine::CapsuleCollider>(true);
    if (!c) c = GetComponentInChildren<engine::CharacterControllerComponent>(true);
    if (!c) c = GetComponentInChildren<engine::Collider>(true);
    characterCollider = c;
    return c;
}

// The grid of the ground last hit by Grounding comes before the map's own. With null, the
// groundGrid helpers fall back to rounding plain coordinates.
Grid* IsometricMovement::groundGrid() {
    if (IsoTileBulk* b = groundBulk.get())
        if (GridCoordinates* gc = b->coordinates()) return gc->grid();
    if (IsoMap* m = IsoMap::instance()) return m->gGrid();
    return nullptr;
}

IsometricSortingOrder* IsometricMovement::sortingOrder() {
    if (!_so) _so = GetComponent<IsometricSortingOrder>();
    return _so.get();
}

// ---- steps -------------------------------------------------------------------------

Vec3 IsometricMovement::HorizontalVector(InGameDirection dir) {
    int d = static_cast<int>(dir);
    if (dir == InGameDirection::None) return {0, 0, 0};
    // Directions are 45 degrees apart, measured from +z towards +x: 2 gives (1, 0, 0). Odd ones
    // are diagonals and are stretched by 1.414, so 1 gives about (1, 0, 1), a whole cell along
    // both axes.
    double theta = d * 45.0 * M_PI / 180.0;
    float scale = 1;
    int a = d < 0 ? -d : d;
    if (a == 1 || a == 3 || a == 5 || a == 7) scale = 1.414f;
    Vec3 v{static_cast<float>(std::sin(theta)), 0, static_cast<float>(std::cos(theta))};
    // Whole steps stay whole: sin and cos of the right angles come out exact.
    auto tidy = [](float f) {
        return std::fabs(f) < 1e-6f ? 0.0f : (std::fabs(std::fabs(f) - 1) < 1e-6f ? std::copysign(1.0f, f) : f);
    };
    v = {tidy(v.x), 0, tidy(v.z)};
    return v * scale;
}

InGameDirection IsometricMovement::Convert(Vec3 v, bool eightWay) {
    using D = InGameDirection;
    if (!eightWay) {
        // The longer axis decides, and a tie goes to x.
        if (std::fabs(v.x) >= std::fabs(v.z)) return v.x > 0 ? D::RD_Move : D::LT_Move;
        return v.z > 0 ? D::RT_Move : D::LD_Move;
    }
    if (v.x * v.z == 0) return v.x > 0 ? D::RD_Move : D::LT_Move;
    // Ratios from 0.5 to 1.5 count as diagonal: (1, 0, -1) has ratio 1 and gives Down_Move, while
    // (2, 0, 1) has ratio 2 and gives RD_Move.
    float r = std::fabs(v.x) / std::fabs(v.z);
    if (r > 1.5f) return v.x > 0 ? D::RD_Move : D::LT_Move;
    if (r < 0.5f) return v.z > 0 ? D::RT_Move : D::LD_Move;
    if (v.x > 0) return v.z > 0 ? D::Right_Move : D::Down_Move;
    return v.z > 0 ? D::Top_Move : D::Left_Move;
}

// A dash is never queued: it runs at once, or is ignored during another dash. For the rest, false
// means a full queue; true does not promise storage, because a direction given while isMoving is
// set is dropped.
bool IsometricMovement::EnQueueDirection(InGameDirection dir) {
    if (dir == InGameDirection::Dash) {
        if (!bDashing) ExecuteDir(InGameDirection::Dash);
        return true;
    }
    if (static_cast<int>(DirQ.size()) >= iMaxQSize) return false;
    if (!isMoving) DirQ.push_back(dir);
    return true;
}

void IsometricMovement::ExecuteDir(InGameDirection dir) {
    using D = InGameDirection;
    isMoving = true;
    D d = dir;
    bool travel = true;
    // A value of zero or below, or a dead character, gives no travel: the sign is dropped to find
    // the facing, and the method returns before a target is worked out.
    if (static_cast<int>(dir) <= 0 || !alive) {
        if (static_cast<int>(dir) <= 0) d = -dir;
        travel = false;
    }
    if (d != D::Dash) {
        if (bOnMoving || (!isOnGround() && !bJumpWithMove)) {
            EnQueueDirection(d);
            return;
        }
    }
    // Here a jump is a step in the last direction with the jump clock started alongside.
    if (!bJumpWithMove && d == D::Jump_Move) {
        fJumpingTime = fJumpCurveDuration;
        d = LastDirection;
    }
    bDashing = d == D::Dash;
    if (bDashing)
        d = LastDirection;
    else
        LastDirection = d;
    if (bRotateToDirection) {
        Vec3 h = HorizontalVector(d);
        UpdateAnimatorParams(false, h.x, h.z);
    }
    if (!travel) return;
    Vec3 v = HorizontalVector(d);
    Vec3 here = cTransform()->position();
    if (!bDashing && bSnapToGroundGrid) {
        // u leads from the character to its nearest grid point. If that point lies within 30
        // degrees of the heading (cosine 0.866), the step ends there and not one cell further. On
        // a unit grid at x = 0.7 heading +x, u is 0.3 and v becomes -0.3, which snaps to no step;
        // the snap of T then gives 1.0, where a full step would have given 2.0.
        Vec3 u = groundGridUnSnapedPosition(here);
        if (u.magnitude() > 0.2f && Dot(Normalised(v), Normalised(u)) > 0.866f) v = u * -1.0f;
    }
    Vec3 T = here + groundGridPos(v, bSnapToGroundGrid);
    // A dash adds its step to what is left of the current one: with 0.4 to go and a step of 1, the
    // way becomes 1.4. For the same reason the destination below is extended and not restarted.
    if (bDashing)
        T = T + vHorizontalMovement;
    else if (bSnapToGroundGrid)
        T = T + groundGridUnSnapedPosition(T);
    // The probe is made at the target before the character sets off, and a hit already makes the
    // target's ground the current one.
    bool grounded = Grounding(T, fMaxDropHeight);
    // The step starts where the character stands now, not where the last step meant it to be:
    // glides move it without steps, and going back on a collision must not undo them.
    if (!bDashing) {
        Vec3 c = groundGridCoordinates(here, true);
        vLastCoordinates = {c.x, 0, c.z};
        vDestinationCoordinates = vLastCoordinates;
    }
    vDestinationCoordinates = vDestinationCoordinates + v;
    SetHorizontalMovement(T - here);
    // Death is decided as the step begins, yet the way is already set, so the character still
    // walks out over the edge. A set illegalJump spares it once and is used up here.
    if (!grounded) {
        deathType = deathByFalling;
        engine::GameObject* player = engine::Objects::FindWithTag("Player");
        KeyInputAssist* k = player ? player->GetComponent<KeyInputAssist>() : nullptr;
        if (!k || !k->illegalJump) alive = false;
        if (k) k->illegalJump = false;
    }
}

void IsometricMovement::SetHorizontalMovement(Vec3 vTmp) {
    LastDirection = Convert(vTmp);
    vHorizontalMovement = {vTmp.x, 0, vTmp.z};
    // fSqrtMinMovement holds the square of the tolerance, to match sqrMagnitude. A shorter way
    // does not start a movement, nor does it clear one already under way.
    if (vHorizontalMovement.sqrMagnitude() >= fSqrtMinMovement) bOnMoving = true;
    UpdateAnimatorParams(bOnMoving, vHorizontalMovement.x, vHorizontalMovement.z);
}

void IsometricMovement::DirectTranslate(Vec3 vTranslate) {
    engine::Bounds b = GetBounds();
    Vec3 n = Normalised(vTranslate);
    Vec3 w = vTranslate * 4.0f;
    // The probe lies past the end of the glide by the mean of the two horizontal half sizes. With
    // a translation of 0.1 and extents of 0.3, the way is 0.4 and the probe 0.7 ahead of the
    // centre; without ground there, the glide is refused.
    Vec3 probe = b.center + w + n * ((b.extents.x + b.extents.z) * 0.5f);
    if (!Grounding(probe, fMaxDropHeight)) return;
    // A glide leaves the grid; going back on a collision takes the character to the grid
    // point it glided from, not to where some earlier step began.
    if (bSnapToGroundGrid && !isMoving) {
        Vec3 c = groundGridCoordinates(cTransform()->position(), true);
        vDestinationCoordinates = vLastCoordinates = {c.x, 0, c.z};
    }
    SetHorizontalMovement(w);
}

void IsometricMovement::Jump() {
    if (!bJumpWithMove || !isOnGround() || isOnJumping())
        EnQueueDirection(InGameDirection::Jump_Move);
    else
        fJumpingTime = fJumpCurveDuration;
}

void IsometricMovement::jumpReset() {
    fJumpingTime = 0;
    vJumpOffset = {0, 0, 0};
}

engine::Bounds IsometricMovement::GetBounds() {
    if (engine::Collider* c = cCollider()) return c->bounds();
    return engine::Bounds(cTransform()->position(), {0, 0, 0});
}

// A hit also replaces groundBulk, with null if the collider belongs to no IsoTileBulk, and so can
// change which grid the steps snap to. A miss leaves it as it was.
bool IsometricMovement::Grounding(Vec3 position, float fRayLength) {
    PhysicsHit hit;
    if (!Physics::Raycast(position, Vec3::down(), hit, fRayLength, CollisionLayerMask, engine::QueryTriggers::Ignore))
        return false;
    groundBulk = hit.collider ? hit.collider->GetComponentInParent<IsoTileBulk>() : nullptr;
    return true;
}

int IsometricMovement::SortingOrder_Adjustment() {
    IsometricSortingOrder* so = sortingOrder();
    return so ? so->iExternAdd() : 0;
}

Vec3 IsometricMovement::GetVerticalMovementVector() {
    float dt = engine::Time::deltaTime();
    Vec3 g = Physics::gravity;
    if (fJumpingTime > 0) {
        // A multiplier of 2 halves the speed of the clock, so the jump takes twice as long.
        fJumpingTime -= dt / fJumpingDurationMultiplier;
        if (!(fJumpingTime > 0)) jumpReset();
        float h = JumpingHeight(engine::Clamp(fJumpCurveDuration - fJumpingTime, 0, fJumpCurveDuration));
        Vec3 vertical = Normalised(g) * -h;
        if (fJumpingTime > 0) {
            // The curve gives a height above the take-off point but the caller needs a
            // displacement: at 0.5 last frame and 0.7 now, the character rises 0.2.
            Vec3 disp = vertical - vJumpOffset;
            vJumpOffset = vertical;
            return disp;
        }
        return vertical;
    }
    // Falling goes at a steady speed, with no velocity carried between frames: a gravity of 9.81
    // gives about 0.16 in a frame of 1/60 s.
    return isOnGround() ? Vec3{0, 0, 0} : g * dt;
}

Vec3 IsometricMovement::TickStep(float dt) {
    float speed = kStepSpeed * (bDashing ? fDashSpeedMultiplier : 1.0f);
    // MoveTowards does not overshoot, so the slices add up to the way that was set: with speed *
    // dt at 0.4, a way of 1 is taken as 0.4, 0.4 and 0.2.
    Vec3 s = engine::MoveTowards({0, 0, 0}, vHorizontalMovement, speed * dt);
    vHorizontalMovement = vHorizontalMovement - s;
    return s;
}

Vec3 IsometricMovement::GetHorizontalMovementVector() {
    if (!bOnMoving) return {0, 0, 0};
    // A remainder no longer than fMinMovement is not walked; Arrival discards it.
    if (vHorizontalMovement.magnitude() > fMinMovement) return TickStep(engine::Time::deltaTime());
    Grounding(cTransform()->localPosition(), 1);
    Arrival();
    return {0, 0, 0};
}

Vec3 IsometricMovement::GetMovementVector() { return GetVerticalMovementVector() + GetHorizontalMovementVector(); }

void IsometricMovement::ApplyMovement(Vec3 v) {
    if (v.x == 0 && v.y == 0 && v.z == 0) return;
    engine::Transform* t = cTransform();
    t->SetPosition(t->position() + v);
}

// Clearing isMoving lets EnQueueDirection store directions again, and clearing bOnMoving lets
// UpdateBase take the next one.
void IsometricMovement::Arrival() {
    isMoving = false;
    vHorizontalMovement = {0, 0, 0};
    bOnMoving = false;
    bDashing = false;
    UpdateAnimatorParams(false, 0, 0);
}

// ---- ground grid ---------------------------------------------------------------------

Vec3 IsometricMovement::groundGridPos(Vec3 c, bool snap) {
    if (Grid* g = groundGrid()) return g->CoordinatesToPosition(c, snap);
    return snap ? RoundVec(c) : c;
}

Vec3 IsometricMovement::groundGridCoordinates(Vec3 p, bool snap) {
    if (Grid* g = groundGrid()) return g->PositionToCoordinates(p, snap);
    return snap ? RoundVec(p) : p;
}

// The result is an offset and not a position: it leads from p to its nearest grid point, so 0.7 on
// a unit grid gives 0.3.
Vec3 IsometricMovement::groundGridUnSnapedPosition(Vec3 p) {
    return groundGridPos(groundGridCoordinates(p, true) - groundGridCoordinates(p, false), false);
}

Vec3 IsometricMovement::GetRevertVector() {
    if (!bSnapToGroundGrid || !bRevertPositionOnCollision) return {0, 0, 0};
    Vec3 here = cTransform()->position();
    Vec3 C = groundGridCoordinates(here, false);
    Vec3 D{vLastCoordinates.x - C.x, vLastCoordinates.y, vLastCoordinates.z - C.z};
    float m = D.magnitude();
    Vec3 from{C.x, 0, C.z};
    // Moving back by the fractional part of the distance leaves a whole number of cells to the
    // last coordinates: from 1.3 with the last at 0, the character returns to 1; from 0.7, to 0.
    Vec3 R = engine::MoveTowards(from, vLastCoordinates, m - std::floor(m));
    vDestinationCoordinates = vLastCoordinates = R;
    return groundGridPos(R, bSnapToGroundGrid) - here;
}

void IsometricMovement::UpdateAnimatorParams(bool moving, float x, float z) {
    engine::Animator* a = animator.get();
    if (!a) return;
    if (bUseParameterForAnimator) {
        a->SetBool(Name_Moving_Param, moving);
        // The axes are written only while moving, so the animator keeps the last facing when the
        // character stops.
        if (moving) {
            a->SetFloat(Name_X_Axis_Param, x);
            a->SetFloat(Name_Z_Axis_Param, z);
        }
    }
    if (bUseXAxisFlipAnimation) {
        engine::Transform* t = a->transform();
        Vec3 s = t->localScale();
        // Mirrors only when the scale and the direction have opposite signs; x = 0, as passed by
        // Arrival, changes nothing.
        if (s.x * x < 0) t->SetLocalScale({-s.x, s.y, s.z});
    }
}

// ---- lifecycle -----------------------------------------------------------------------

void IsometricMovement::StartBase() {
    isMoving = false;
    if (!animator) animator = GetComponent<engine::Animator>();
    if (!animator) animator = GetComponentInChildren<engine::Animator>();
    // jumpInit
    if (!JumpCurve.keys.empty()) fJumpCurveDuration = JumpCurve.keys.back().time - JumpCurve.keys.front().time;
    jumpReset();
    // A mask of zero counts as unset; with it the ground rays would have no layer to hit.
    if (CollisionLayerMask == 0) CollisionLayerMask = engine::PhysicsWorld::GetMask({"Default"});
    fMinMovement = std::fabs(fGridTolerance);
    fSqrtMinMovement = fGridTolerance * fGridTolerance;
    if (engine::GameObject* m = engine::Objects::Find("MusicTime")) music = m->GetComponent<engine::AudioSource>();
}

void IsometricMovement::Start() {
    StartBase();
    Vec3 p = cTransform()->position();
    vDestinationCoordinates = vLastCoordinates = {RoundHalfEven(p.x), 0, RoundHalfEven(p.z)};
}

void IsometricMovement::UpdateBase() {
    // A direction leaves the queue only when no way is left, one per frame, and before the
    // movement below, so its step starts in the same frame.
    if (!bOnMoving && !DirQ.empty()) {
        InGameDirection d = DirQ.front();
        DirQ.pop_front();
        ExecuteDir(d);
    }
    // This runs every frame while dead, so the song starts over when it ends. The movement below
    // goes on, which lets the fall play out.
    if (!alive) {
        if (engine::Image* img = deathImage.get()) img->SetEnabled(true);
        if (engine::AudioSource* s = deathSong.get(); s && !s->isPlaying()) {
            if (engine::AudioSource* m = music.get()) m->SetVolume(0.015f);
            s->Play();
        }
    }
    ApplyMovement(GetMovementVector());
    engine::Transform* t = cTransform();
    IsoMap* map = IsoMap::instance();
    if (t->hasChanged && map && map->bUseIsometricSorting)
        if (IsometricSortingOrder* so = sortingOrder()) so->iExternAdd(SortingOrder_Adjustment());
}

void IsometricMovement::Update() { UpdateBase(); }

// ---- the physics variant -----------------------------------------------------------------

bool IsometricCharacterController::isOnGround() {
    auto* cc = CC.get();
    return cc && cc->isGrounded;
}

engine::Transform* IsometricCharacterController::cTransform() {
    auto* cc = CC.get();
    return cc ? cc->transform() : transform();
}

void IsometricCharacterController::Jump() {
    if (!bJumpWithMove) {
        EnQueueDirection(InGameDirection::Jump_Move);
        return;
    }
    auto* cc = CC.get();
    if (!cc) return;
    // The press is a little over the controller's minimum move, so it takes effect and renews
    // isGrounded before the test below. In the air the jump is dropped, not queued.
    cc->Move({0, -1.25f * cc->minMoveDistance, 0});
    if (cc->isGrounded) fJumpingTime = fJumpCurveDuration;
}

void IsometricCharacterController::Start() {
    if (engine::Image* img = deathImage.get()) img->SetEnabled(false);
    if (!CC) CC = GetComponent<engine::CharacterControllerComponent>();
    auto* cc = CC.get();
    if (cc) cc->SetEnabled(true);
    StartBase();
    if (cc) {
        // Filled in only if both sizes are zero. A radius of 0.3, height of 1 and centre at 0.5
        // give (0.6, 1.5), provided the grid tolerance is smaller.
        if (CCSize.x == 0 && CCSize.y == 0 && bUseCustomColliderSize) {
            CCSize.x = std::max(Grid::fGridTolerance, 2 * cc->radius);
            CCSize.y = std::max(Grid::fGridTolerance, cc->height + cc->center.y);
        }
        // Must come after StartBase, whose tolerances it replaces with the smaller of the two
        // limits.
        float m = std::min(cc->minMoveDistance, fGridTolerance);
        fMinMovement = std::fabs(m);
        fSqrtMinMovement = m * m;
    }
    Vec3 lp = cTransform()->localPosition();
    vDestinationCoordinates = vLastCoordinates = {RoundHalfEven(lp.x), 0, RoundHalfEven(lp.z)};
}

void IsometricCharacterController::ApplyMovement(Vec3 v) {
    auto* cc = CC.get();
    if (!cc) return;
    if (v.x == 0 && v.y == 0 && v.z == 0) return;
    uint32_t flags = cc->Move(v);
    // Noted after each own move, so that Update can tell a position set from outside.
    settledAt_ = cc->transform()->position();
    settled_ = true;
    if (flags & engine::CollisionFlag::Below) Grounding(transform()->localPosition(), 1);
    // Hitting something sideways replaces the rest of the step with the way back to a grid point.
    if ((flags & engine::CollisionFlag::Sides) && bSnapToGroundGrid && bRevertPositionOnCollision)
        SetHorizontalMovement(GetRevertVector());
}

int IsometricCharacterController::SortingOrder_Adjustment() {
    auto* cc = CC.get();
    if (!cc) return IsometricMovement::SortingOrder_Adjustment();
    float h = cc->height, s = cc->skinWidth, r = h * 0.5f + s;
    Vec3 centre = cc->transform()->position() + cc->center;
    float L = 0;
    PhysicsHit hit;
    if (Physics::Raycast(centre, Vec3::down(), hit, r + CCSize.x, CollisionLayerMask, engine::QueryTriggers::Ignore)) {
        float d = hit.distance;
        // L grows as the floor comes nearer and is 0 when the ray finds none. With r and CCSize.x
        // both 0.6 and the floor at 0.6, the clamped part is (0.6 - 0.15) / 0.6 = 0.75, so L is
        // 0.6 * 0.25 = 0.15.
        L = CCSize.x > 0 ? CCSize.x * (1 - engine::Clamp((d - 0.25f * r) / CCSize.x, 0, 1)) : 0;
    }
    Vec3 R = IsoMap::instance() ? IsoMap::instance()->fResolutionOfIsometric : IsoMap::vMAXResolution;
    return static_cast<int>(RoundHalfEven(L * CCSize.x * std::min(R.x, R.z) + R.y * (1 - L) * CCSize.y));
}

// Touching fire kills only from above: a character standing on a magma block burns.
void IsometricCharacterController::CheckFireUnderfoot() {
    auto* cc = CC.get();
    if (!alive || !cc || !cc->isGrounded) return;
    // A normal above 0.5 upwards means a surface tilted less than 60 degrees, so the side of a
    // fire block does not count.
    for (auto& h : cc->lastHits())
        if (h.collider && h.collider->CompareTag("FireBlock") && h.normal.y > 0.5f) {
            alive = false;
            deathType = deathByFire;
            return;
        }
}

void IsometricCharacterController::Update() {
    auto* cc = CC.get();
    // A position set from outside (the climb onto a block) is settled onto what lies below,
    // so the character stands on it, feels it (goal, fire) and is not left hanging.
    if (cc && (!settled_ || (cc->transform()->position() - settledAt_).sqrMagnitude() > 1e-8f)) {
        cc->Move({0, -(cc->skinWidth + 0.5f), 0});
        settledAt_ = cc->transform()->position();
        settled_ = true;
        CheckFireUnderfoot();
    }
    Vec3 before = cc ? cc->transform()->position() : Vec3{};
    UpdateBase();
    // A sideways move skims the floor a skin's width above it and need not touch it; a
    // short press down after every move keeps the character standing on what it walked
    // onto, so it feels the goal and the fire there and knows that it is grounded.
    if (cc && !isOnJumping() && !((cc->transform()->position() - before).sqrMagnitude() < 1e-12f)) {
        cc->Move({0, -2 * cc->skinWidth, 0});
        // Without this the press itself would look like a position set from outside in the next
        // update.
        settledAt_ = cc->transform()->position();
    }
    CheckFireUnderfoot();
}

}  // namespace Zephra::Isometric
