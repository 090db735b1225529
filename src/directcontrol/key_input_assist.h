// The direct-control player: keys, screen quadrants and double presses turned into turns,
// walks, climbs, pick-ups and drops over the tagged block objects of the level.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "movement/isometric_movement.h"
#include "platform/audio.h"
#include "util/singleton.h"

// Turns a facing into a neighbouring cell and offers questions and actions about it: the inline
// wrappers get the cell from GetLocationInFront and pass it to isSpaceOpen or isPosWall. Pointer
// input is reduced to the same four facings. Occupied cells are held in a hash index stamped with
// a frame number, and code that moves a block must call BoardChanged before the next look in that
// frame. The fields named in reflect can be filled from scene data; the others keep their initial
// values until code sets them.
class changeFacingDirection;
// Both classes are global; declared inside the namespace below, these names would mean two
// different types. Only Refs and pointers to them appear here, so no full definition is needed.
class clickable_block;

namespace Zephra::Isometric {

class IsometricNavMeshAgent;

class KeyInputAssist : public Zephra::Util::Singleton<KeyInputAssist> {
public:
    // Opposite directions are neighbours in value (0 and 1, 2 and 3). Alpaca::dir counts
    // differently, with 0 for x - 1 and 1 for z + 1, so a number can't pass from one to the other
    // without a conversion.
    enum class Facing : int32_t { PosZ = 0, NegZ = 1, PosX = 2, NegX = 3 };

    engine::Ref<IsometricMovement> target;
    bool bUseDiagonalKey = true;
    std::string AnchorPrefab;  // object template, may be empty
    engine::Ref<engine::GameObject> AnchorInstance;
    float fMaxDashInputInterval = 0.33f;
    float fLastInputTime = 0;
    engine::Ref<IsometricNavMeshAgent> NMAgent;
    bool bUseClickToPathfinding = true;
    std::vector<engine::Ref<engine::GameObject>> playerBlocks;
    std::vector<engine::Ref<engine::GameObject>> wallBlocks;
    std::vector<engine::Ref<engine::GameObject>> nonInteractiveBlocks;
    std::vector<engine::Ref<engine::GameObject>> fireBlocks;
    Facing lastFacing = Facing::PosX;
    float boardLowestY = 0;
    bool didFall = false;
    bool continuousMovement = false;
    bool continuousMovementSecondCheck = false;
    Vec3 oldLoc{0, 0, 0};
    const engine::AudioClip* soundEffect = nullptr;
    engine::Ref<engine::AudioSource> musicSource;
    bool doubleClickDetected = false;
    float doubleClickTimeLimit = 0.25f;
    bool illegalJump = false;
    engine::Ref<changeFacingDirection> CFD;
    int32_t middle_w = 0;
    int32_t middle_h = 0;
    bool prevClicked = false;
    float timeCurrent = 0;
    float timeAtButtonDown = 0;
    float timeAtButtonUp = 0;
    float timeButtonHeld = 0;
    bool draggable = false;
    float timer = 0;

    KeyInputAssist();
    void Awake() override;
    void Start() override;
    void Update() override;

    void init();
    void SetTarget(IsometricMovement* newTarget);
    void DiagonalKey(bool bFlag) { bUseDiagonalKey = bFlag; }

    // Positions.
    static Vec3 RoundLocation(Vec3 vec);
    Vec3 GetCurrAlpacaLocation() const;
    Vec3 GetCurrAlpacaLocationProperty() const { return GetCurrAlpacaLocation(); }
    static bool isTwoPosEqual(Vec3 a, Vec3 b);
    static Vec3 GetLocationInFront(Vec3 currLocation, Facing facing);
    // Starts from the player's present cell; the static overload takes any cell, so it can also
    // look ahead from a place where the player isn't standing.
    Vec3 GetLocationInFront(Facing facing) const { return GetLocationInFront(GetCurrAlpacaLocation(), facing); }
    Vec3 BoundAlpacaToBlock();

    // Cell queries.
    bool isSpaceOpen(Vec3 targetPos);
    // Exact opposite of isSpaceOpen, so whatever makes a cell not open counts as a block here.
    bool blockInFront(Facing newFacing) { return !isSpaceOpen(GetLocationInFront(newFacing)); }
    bool isFalling(Facing newFacing);
    bool isPosWall(Vec3 targetPos) const;
    bool HittingWall(Facing newFacing) { return isPosWall(GetLocationInFront(newFacing)); }
    bool WallBelowAlpaca(Facing newFacing);
    bool isWinBlock(Vec3 targetPos) const;
    float GetLowestDropPossible(Vec3 targetPos);
    float GetStickyDropY(Vec3 targetPos);
    engine::GameObject* getPlayerBlock(Vec3 pos);
    engine::GameObject* getFireBlock(Vec3 pos);
    engine::GameObject* getNonInteractableBlock(Vec3 pos);
    bool isBlockBelowOtherBlocks(engine::GameObject* blockInQuestion);
    bool isPlayerBlockBelowOtherPlayerBlocks(engine::GameObject* blockInQuestion) const;
    bool isAlpacaFacingPlayableBlock(Facing facing, engine::GameObject* playerBlock, bool providedLocation,
                                     Vec3 forceAlpacaLocation) const;
    bool isAlpacaCarryingBlock() const;
    Vec3 getAdjacentBlockDropPos(Facing facing);

    // Actions.
    bool NonMovement(Facing newFacing);
    bool Jump(Facing newFacing);
    bool AttemptJump(Vec3 posInFront);
    bool isGoingToHitUnjumpableStaticBlock(Facing newFacing, bool didJump);
    void MovementKeyPressed(Facing newFacing);
    void AttemptPickOrDropPlayerBlock();
    void PickUpBlock(engine::GameObject* playerBlock);
    void AttemptDropBlock(engine::GameObject* selectedBlock);
    void DropBlock(engine::GameObject* selectedBlock, Vec3 targetPos);
    bool ShouldHighlightPlayerBlock(Facing facing, bool providedLocation, Vec3 forceAlpacaLocation);
    void UnhighlightAllPlayerBlocks();
    void HighlightWhereToDrop();
    void UnHighlightDropHelperBlocks();
    void HighlightDropHelperBlock(Vec3 targetPos);
    void AddAnchor(Vec3 position);
    void ClearAnchor();

    // The tagged blocks that occupy cells, by cell. Kept per frame and after every move this
    // component makes; it answers exactly as a look at every scene object would.
    const std::vector<engine::GameObject*>& OccupantsNear(Vec3 pos);
    // Frame numbers don't go below zero, so -1 marks the index as out of date at once. Without it,
    // a block moved in frame 120 could still be listed in its old cell for the rest of that frame.
    void BoardChanged() { indexFrame_ = -1; }

    static void reflect(engine::Reflector<KeyInputAssist>& r) {
        r.field("target", &KeyInputAssist::target)
            .field("bUseDiagonalKey", &KeyInputAssist::bUseDiagonalKey)
            .field("AnchorPrefab", &KeyInputAssist::AnchorPrefab)
            .field("bUseClickToPathfinding", &KeyInputAssist::bUseClickToPathfinding)
            .field("soundEffect", &KeyInputAssist::soundEffect)
            .field("musicSource", &KeyInputAssist::musicSource)
            .field("CFD", &KeyInputAssist::CFD)
            .method("DiagonalKey", &KeyInputAssist::DiagonalKey);
    }

private:
    void InputProcess();
    void KeyPressedOnce();
    void inputProcess();
    // The action is a member pointer, so one key test can drive either EnQueueTo or
    // ContinuousMove; both have the signature it asks for.
    bool keyMacro(InGameDirection direction, bool bShift, bool keyHeldTest, bool pointerTest,
                  bool (KeyInputAssist::*action)(InGameDirection), engine::KeyCode k0, engine::KeyCode k1);
    bool EnQueueTo(InGameDirection direction);
    bool ContinuousMove(InGameDirection direction);
    void ClickToMove();
    bool Quadrant(Facing f) const;
    bool PointerSteers() const;
    // W is +z, S is -z, D is +x and A is -x. All four go through Quadrant, so a change to how the
    // screen is split belongs there.
    bool ClickedW() const { return Quadrant(Facing::PosZ); }
    bool ClickedS() const { return Quadrant(Facing::NegZ); }
    bool ClickedD() const { return Quadrant(Facing::PosX); }
    bool ClickedA() const { return Quadrant(Facing::NegX); }
    IsometricMovement* OwnMovement() const;
    engine::Transform* PlayerTransform() const;
    clickable_block* Clickable(engine::GameObject* go) const;

    // The standard library has no hash for std::array, so the map needs this one. Negative
    // coordinates wrap round in the cast to size_t, which is well defined. Two cells with the same
    // hash only cost time, because the map still compares the full key.
    struct CellHash {
        size_t operator()(const std::array<int, 3>& k) const {
            return (static_cast<size_t>(k[0]) * 73856093u) ^ (static_cast<size_t>(k[1]) * 19349663u) ^
                   (static_cast<size_t>(k[2]) * 83492791u);
        }
    };
    void RebuildIndex();
    // One cell can list several objects. The pointers don't keep their objects alive, so the index
    // must be rebuilt before use once a listed object has been destroyed.
    std::unordered_map<std::array<int, 3>, std::vector<engine::GameObject*>, CellHash> index_;
    long long indexFrame_ = -1;
};

}  // namespace Zephra::Isometric
