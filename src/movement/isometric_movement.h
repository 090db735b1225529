// The grid movement engine: queued grid steps and small direct translations, a jump curve,
// falling where there is no ground, and the death screen. The physics variant drives the
// engine's character controller instead of moving the transform directly.
#pragma once

#include <deque>

#include "directcontrol/block_highlights.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace Zephra::Isometric {

using engine::Vec3;

// Forward declarations are enough here because the class holds these types only behind Ref or as
// returned pointers.
class IsoTileBulk;
class IsometricSortingOrder;
class Grid;

// The numbers carry meaning. Values 1 to 8 go round the compass in steps of 45 degrees, so
// arithmetic on them is a turn, and each rotation is the negative of the move with the same
// heading. Changing a value breaks operator-, AngleOfForward, IsOppositSide and the sideways step
// of the navigation-mesh variant.
enum class InGameDirection : int32_t {
    Jump_Move = 0,
    Right_Move = 1,
    RD_Move = 2,
    Down_Move = 3,
    LD_Move = 4,
    Left_Move = 5,
    LT_Move = 6,
    Top_Move = 7,
    RT_Move = 8,
    Right_Rotate = -1,
    RD_Rotate = -2,
    Down_Rotate = -3,
    LD_Rotate = -4,
    Left_Rotate = -5,
    LT_Rotate = -6,
    Top_Rotate = -7,
    RT_Rotate = -8,
    Dash = 9,
    None = 1000,
    // Shares the value of LD_Move. As a number it is the distance between two opposite moves, half
    // of the eight steps, so a switch cannot have a case for both names.
    OppositeDir = 4,
};

// Turns a move into the rotation with the same heading and back: Down_Move (3) becomes Down_Rotate
// (-3). Jump_Move is 0 and maps to itself, while Dash and None have no named negative.
inline InGameDirection operator-(InGameDirection d) { return static_cast<InGameDirection>(-static_cast<int32_t>(d)); }

// The shared state is the travel still to be made, vHorizontalMovement, together with bOnMoving
// and LastDirection. GetMovementVector yields a displacement and ApplyMovement carries it out, so
// a variant can change how a step is chosen or how the body is moved without replacing both.
class IsometricMovement : public engine::Component {
public:
    static constexpr int deathByFalling = 1;
    static constexpr int deathByFire = 2;
    static inline const char* Name_X_Axis_Param = "X-Dir";
    static inline const char* Name_Z_Axis_Param = "Z-Dir";
    static inline const char* Name_Moving_Param = "OnMoving";
    // The grid travel speed, units per second.
    static constexpr float kStepSpeed = 7;

    bool isMoving = false;
    engine::Ref<::fireBlockCollision> fireBlockCollisionScript;
    engine::Ref<engine::Image> deathImage;
    engine::Ref<engine::AudioSource> deathSong;
    engine::Ref<engine::AudioSource> music;
    bool alive = true;
    // Starts at 0, which is neither of the two death constants above.
    int32_t deathType = 0;
    std::deque<InGameDirection> DirQ;
    uint32_t CollisionLayerMask = 0;
    bool b8DirectionalMovement = false;
    // Snapping takes precedence over _bContinuousMovement: while this is set,
    // bContinuousMovement() is false whatever the other flag says.
    bool bSnapToGroundGrid = true;
    bool bRevertPositionOnCollision = true;
    bool _bContinuousMovement = true;
    bool bJumpWithMove = true;
    float fSpeed = 2;
    float fDashSpeedMultiplier = 4;
    float fMaxDropHeight = 100;
    int32_t iMaxQSize = 2;
    Vec3 vJumpOffset{0, 0, 0};
    engine::AnimationCurve JumpCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    float fJumpingHeightMultiplier = 1;
    float fJumpingDurationMultiplier = 1;
    // Doubles as the jump flag, since isOnJumping() is true exactly while this is above zero.
    float fJumpingTime = 0;
    float fJumpCurveDuration = 1;
    bool bRotateToDirection = false;
    engine::Ref<engine::Collider> characterCollider;
    engine::Ref<engine::Animator> animator;
    bool bUseParameterForAnimator = false;
    bool bUseXAxisFlipAnimation = false;
    InGameDirection LastDirection = InGameDirection::Top_Move;
    engine::Ref<engine::Transform> destination;
    bool bOnMoving = false;
    bool bDashing = false;
    // The part of the current travel that has not been covered yet. The navigation-mesh variant
    // asks for a new step only once its length is down to fMinMovement.
    Vec3 vHorizontalMovement{0, 0, 0};
    Vec3 vDestinationCoordinates{0, 0, 0};
    Vec3 vLastCoordinates{0, 0, 0};
    // Distances up to this count as arrived. The navigation-mesh variant derives it from its
    // agent's stopping distance and fGridTolerance in Start.
    float fMinMovement = 0;
    // Holds the square of the smallest movement, not its root, so it can be compared with
    // sqrMagnitude() directly. It has to change together with fMinMovement: 0.05 there means
    // 0.0025 here.
    float fSqrtMinMovement = 0;
    float fGridTolerance = 0.05f;
    engine::Ref<IsoTileBulk> groundBulk;
    engine::Ref<IsometricSortingOrder> _so;

    // Properties.
    bool bContinuousMovement() const { return !bSnapToGroundGrid && _bContinuousMovement; }
    float fJumpingHeight() const;
    bool isOnJumping() const { return fJumpingTime > 0; }
    // The multiplier stretches the length of the curve, so a curve of 1 second with a multiplier
    // of 0.5 gives a jump of half a second.
    float fTotalJumpingDuration() const { return fJumpCurveDuration * fJumpingDurationMultiplier; }
    engine::Collider* cCollider();
    Grid* groundGrid();
    IsometricSortingOrder* sortingOrder();

    // Virtual operations, in the order the variants replace them.
    virtual void Jump();
    virtual void jumpReset();
    // The plain engine answers true without any test. Variants that can lose their footing have to
    // override this.
    virtual bool isOnGround() { return true; }
    // The transform that stands for the character. The plain engine uses its own, and the
    // character controller variant substitutes another.
    virtual engine::Transform* cTransform() { return transform(); }
    virtual engine::Bounds GetBounds();
    virtual bool Grounding(Vec3 position, float fRayLength);
    virtual int SortingOrder_Adjustment();
    virtual bool EnQueueDirection(InGameDirection dir);
    // Takes a translation rather than a direction, so it does not pass through the step queue's
    // InGameDirection values.
    virtual void DirectTranslate(Vec3 vTranslate);
    virtual Vec3 GetHorizontalMovementVector();
    virtual Vec3 GetMovementVector();
    virtual void ApplyMovement(Vec3 vMovement);
    virtual void Arrival();
    void Start() override;
    void Update() override;

    void ExecuteDir(InGameDirection dir);
    // LastDirection keeps its value after a move has ended, so bOnMoving has to be tested with it.
    bool bMovingDirection(InGameDirection direction) const { return bOnMoving && LastDirection == direction; }
    static Vec3 HorizontalVector(InGameDirection dir);
    // The static form passes false for eightWay and so ignores b8DirectionalMovement. Use
    // HorizontalVectorOf where the setting of this character has to count.
    static Vec3 HorizontalVector(Vec3 vDir) { return HorizontalVector(Convert(vDir, false)); }
    Vec3 HorizontalVectorOf(Vec3 vDir) const { return HorizontalVector(Convert(vDir)); }
    // Applies this character's own four-way or eight-way setting.
    InGameDirection Convert(Vec3 vMoveTo) const { return Convert(vMoveTo, b8DirectionalMovement); }
    static InGameDirection Convert(Vec3 vMoveTo, bool eightWay);
    void SetHorizontalMovement(Vec3 vTmp);
    Vec3 GetRevertVector();
    Vec3 groundGridPos(Vec3 coordinates, bool bSnap);
    Vec3 groundGridCoordinates(Vec3 position, bool bSnap);
    Vec3 groundGridUnSnapedPosition(Vec3 position);
    void UpdateAnimatorParams(bool bMovingFlag, float xDir, float zDir);
    // Expects time as a fraction of the jump, not in seconds. With the default straight curve and
    // a multiplier of 2, the fraction 0.5 gives a height of 1.
    float JumpingHeight(float fNormalizedJumingTime) const {
        return fJumpingHeightMultiplier * JumpCurve.Evaluate(fNormalizedJumingTime);
    }
    // Eight steps of 45 degrees make the circle: Right_Move (1) gives 45, Top_Move (7) gives 315
    // and RT_Move (8) gives 360. Rotation values give the same angles with a negative sign.
    static float AngleOfForward(InGameDirection dir) { return static_cast<float>(static_cast<int>(dir)) * 45.0f; }
    // Opposite headings lie four steps apart: Right_Move (1) and Left_Move (5) differ by -4. Pass
    // two compass moves or two rotations, because mixing the kinds, or passing jump or dash, can
    // also give a difference of 4 without being opposite.
    static bool IsOppositSide(InGameDirection a, InGameDirection b) {
        int d = static_cast<int>(a) - static_cast<int>(b);
        return d == 4 || d == -4;
    }

    // Lists the settings that are reachable by name. Progress such as DirQ, bOnMoving,
    // fJumpingTime and vHorizontalMovement is left out, so a new setting needs an entry here while
    // run-time state does not.
    static void reflect(engine::Reflector<IsometricMovement>& r) {
        r.field("fireBlockCollisionScript", &IsometricMovement::fireBlockCollisionScript)
            .field("deathImage", &IsometricMovement::deathImage)
            .field("deathSong", &IsometricMovement::deathSong)
            .field("CollisionLayerMask", &IsometricMovement::CollisionLayerMask)
            .field("b8DirectionalMovement", &IsometricMovement::b8DirectionalMovement)
            .field("bSnapToGroundGrid", &IsometricMovement::bSnapToGroundGrid)
            .field("bRevertPositionOnCollision", &IsometricMovement::bRevertPositionOnCollision)
            .field("_bContinuousMovement", &IsometricMovement::_bContinuousMovement)
            .field("bJumpWithMove", &IsometricMovement::bJumpWithMove)
            .field("fSpeed", &IsometricMovement::fSpeed)
            .field("fDashSpeedMultiplier", &IsometricMovement::fDashSpeedMultiplier)
            .field("fMaxDropHeight", &IsometricMovement::fMaxDropHeight)
            .field("iMaxQSize", &IsometricMovement::iMaxQSize)
            .field("JumpCurve", &IsometricMovement::JumpCurve)
            .field("fJumpingHeightMultiplier", &IsometricMovement::fJumpingHeightMultiplier)
            .field("fJumpingDurationMultiplier", &IsometricMovement::fJumpingDurationMultiplier)
            .field("bRotateToDirection", &IsometricMovement::bRotateToDirection)
            .field("animator", &IsometricMovement::animator)
            .field("bUseParameterForAnimator", &IsometricMovement::bUseParameterForAnimator)
            .field("bUseXAxisFlipAnimation", &IsometricMovement::bUseXAxisFlipAnimation)
            .field("destination", &IsometricMovement::destination)
            .field("fGridTolerance", &IsometricMovement::fGridTolerance);
    }

protected:
    void StartBase();         // the start step of the plain engine
    void UpdateBase();        // the per-frame step of the plain engine
    // The navigation-mesh variant calls this both to continue a step and to begin one straight
    // after SetHorizontalMovement.
    Vec3 TickStep(float dt);  // one frame of the travel in progress (also used by the variants)
    // Kept apart from the horizontal part so that a variant can apply height differently. The
    // navigation-mesh agent turns its length into a base offset.
    Vec3 GetVerticalMovementVector();
};

// The movement engine on the physics layer's character controller: falls under gravity,
// stops at the sides of blocks and goes back to its last grid point.
class IsometricCharacterController : public IsometricMovement {
public:
    engine::Ref<engine::CharacterControllerComponent> CC;
    bool bUseCustomColliderSize = false;
    engine::Vec2 CCSize{0, 0};

    void Jump() override;
    bool isOnGround() override;
    engine::Transform* cTransform() override;
    int SortingOrder_Adjustment() override;
    void ApplyMovement(Vec3 vMovement) override;
    void Start() override;
    void Update() override;

    // Registers the inherited settings through base first, so only the fields added by this class
    // are named here.
    static void reflect(engine::Reflector<IsometricCharacterController>& r) {
        r.base<IsometricMovement>()
            .field("CC", &IsometricCharacterController::CC)
            .field("bUseCustomColliderSize", &IsometricCharacterController::bUseCustomColliderSize)
            .field("CCSize", &IsometricCharacterController::CCSize);
    }

private:
    void CheckFireUnderfoot();
    // Where the last move left the capsule: a position set from outside (a climb) is
    // settled onto the ground before anything else happens.
    Vec3 settledAt_{0, 0, 0};
    bool settled_ = false;
};

}  // namespace Zephra::Isometric
