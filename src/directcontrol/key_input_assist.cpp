/*
 * Turns keys and pointer presses into turns, steps, jumps, pickups and drops on a grid of unit
 * cells. Each frame a new press is handled first: it may turn, jump or tint a block, and it
 * decides whether holding the input will walk. Walking then goes to the movement component, either
 * as continuous translation or as queued steps. Questions about cells are answered from an index
 * of tagged blocks, refreshed at least once per frame in which it is used. The block lists are
 * gathered once at start, so the blocks must be in the scene by then. What is carried is recorded
 * on the block itself.
 */
#include "directcontrol/key_input_assist.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "directcontrol/block_highlights.h"
#include "movement/nav_mesh_agent.h"
#include "platform/render_model.h"

namespace Zephra::Isometric {

using engine::GameObject;
using engine::KeyCode;
using engine::RoundHalfEven;

namespace {

// The four tags that fill a cell. Walls are not among them: a wall cell counts as open here, which
// is why callers ask isPosWall separately.
bool Occupies(const GameObject* go) {
    const std::string& t = go->tag();
    return t == "NonInteractable" || t == "FireBlockPos" || t == "Clickable" || t == "StickyBlock";
}

// Snaps a position to its cell, so (1.02, 0.98, 2) gives {1, 1, 2}.
std::array<int, 3> KeyOf(Vec3 p) {
    return {static_cast<int>(RoundHalfEven(p.x)), static_cast<int>(RoundHalfEven(p.y)),
            static_cast<int>(RoundHalfEven(p.z))};
}

// The tolerance is a millionth of the larger value: 3 and 3.000002 are equal, 3.00001 is not.
// Around zero it shrinks to almost nothing, so 0 and 0.000001 differ. Blocks must therefore be
// placed on exact cell positions to be found.
bool FloatNear(float a, float b) {
    float eps = 8 * std::numeric_limits<float>::min();
    return std::fabs(a - b) < std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), eps);
}

// Lets OccupantsNear return a reference for an empty cell too.
const std::vector<GameObject*> kNone;

}  // namespace

KeyInputAssist::KeyInputAssist() {
    // The screen size is asked for only when an engine exists, so the component can be constructed
    // without one.
    if (engine::CurrentEngine()) {
        middle_w = engine::Screen::width() / 2;
        middle_h = engine::Screen::height() / 2;
    }
}

void KeyInputAssist::Awake() { RemoveIfDuplicate(); }

// ---- binding -----------------------------------------------------------------------------

void KeyInputAssist::init() {
    // An existing target is kept. Otherwise a movement component on this object is preferred to
    // one found elsewhere in the scene. If both searches fail the target stays null and Update
    // handles no input.
    if (!target) SetTarget(GetComponent<IsometricMovement>());
    if (!target) SetTarget(engine::Objects::FindObjectOfType<IsometricMovement>());
}

void KeyInputAssist::SetTarget(IsometricMovement* newTarget) {
    // The marker belongs to the path of the previous character, so it goes before the target
    // changes. The agent is then taken from the new target, which keeps the two on the same
    // object.
    ClearAnchor();
    target = newTarget;
    NMAgent = newTarget ? newTarget->GetComponent<IsometricNavMeshAgent>() : nullptr;
}

void KeyInputAssist::Start() {
    init();
    illegalJump = false;
    playerBlocks.clear();
    for (const char* tag : {"Clickable", "StickyBlock"})
        for (GameObject* go : engine::Objects::FindGameObjectsWithTag(tag)) playerBlocks.push_back(go);
    for (auto& ref : playerBlocks) {
        GameObject* go = ref.get();
        auto* cb = go->AddComponent<clickable_block>();
        if (go->CompareTag("StickyBlock")) cb->isSticky = true;
        // Together with the static blocks below, this brings boardLowestY down to the lowest
        // block. Falls stop at that height, and a block that would come to rest there is taken to
        // have nothing under it.
        boardLowestY = std::min(boardLowestY, go->transform()->position().y);
    }
    nonInteractiveBlocks.clear();
    fireBlocks.clear();
    for (GameObject* go : engine::Objects::FindGameObjectsWithTag("NonInteractable"))
        nonInteractiveBlocks.push_back(go);
    for (GameObject* go : engine::Objects::FindGameObjectsWithTag("FireBlockPos")) fireBlocks.push_back(go);
    for (const char* tag : {"NonInteractable", "FireBlockPos"})
        for (GameObject* go : engine::Objects::FindGameObjectsWithTag(tag))
            if (go->activeInHierarchy()) boardLowestY = std::min(boardLowestY, go->transform()->position().y);
    didFall = false;
    continuousMovement = false;
    lastFacing = Facing::PosX;
    wallBlocks.clear();
    for (GameObject* go : engine::Objects::FindGameObjectsWithTag("Wall")) {
        wallBlocks.push_back(go);
        // Walls are made fully transparent. They take effect through their positions in
        // wallBlocks, not through what is seen.
        if (auto* sr = FirstSprite(go)) sr->color = {1, 1, 1, 0};
    }
    if (auto* src = musicSource.get()) src->clip = soundEffect;
    BoardChanged();
}

// ---- positions ---------------------------------------------------------------------------

Vec3 KeyInputAssist::RoundLocation(Vec3 v) { return {RoundHalfEven(v.x), RoundHalfEven(v.y), RoundHalfEven(v.z)}; }

// The player is the driven character; in the levels it carries this component itself, in the
// character lab the characters come and go under one input object.
engine::Transform* KeyInputAssist::PlayerTransform() const {
    IsometricMovement* t = target.get();
    return t ? t->cTransform() : transform();
}

Vec3 KeyInputAssist::GetCurrAlpacaLocation() const { return RoundLocation(PlayerTransform()->position()); }

bool KeyInputAssist::isTwoPosEqual(Vec3 a, Vec3 b) {
    return FloatNear(a.x, b.x) && FloatNear(a.y, b.y) && FloatNear(a.z, b.z);
}

// One cell further in the given direction: PosX from (2, 1, 3) is (3, 1, 3). The final return is
// reached only by a value outside the four facings.
Vec3 KeyInputAssist::GetLocationInFront(Vec3 c, Facing facing) {
    switch (facing) {
        case Facing::PosZ: return {c.x, c.y, c.z + 1};
        case Facing::NegZ: return {c.x, c.y, c.z - 1};
        case Facing::PosX: return {c.x + 1, c.y, c.z};
        case Facing::NegX: return {c.x - 1, c.y, c.z};
    }
    return {0, 0, 0};
}

// Gives the place where the player should come to rest, 0.22 below the cell's centre. If it is
// still in the cell where the last press found it and nothing is ahead, the step is completed:
// from (2.3, 0.78, 3) with oldLoc (2, 1, 3) and facing PosX the result is (3, 0.78, 3).
Vec3 KeyInputAssist::BoundAlpacaToBlock() {
    Vec3 L = GetCurrAlpacaLocation();
    if ((L - oldLoc).sqrMagnitude() < 1e-10f && !blockInFront(lastFacing)) {
        L = GetLocationInFront(L, lastFacing);
        // The tint is asked for from the cell about to be entered, since the player's transform
        // has not got there yet.
        ShouldHighlightPlayerBlock(lastFacing, true, GetLocationInFront(lastFacing));
    }
    return {L.x, L.y - 0.22f, L.z};
}

// ---- the board index ---------------------------------------------------------------------

void KeyInputAssist::RebuildIndex() {
    // Built from scratch by tag, leaving out inactive and destroyed objects. A cell holds a list
    // because several objects may round to the same key.
    index_.clear();
    for (const char* tag : {"NonInteractable", "FireBlockPos", "Clickable", "StickyBlock"})
        for (GameObject* go : engine::Objects::FindGameObjectsWithTag(tag))
            if (go->activeInHierarchy() && !go->destroyed()) index_[KeyOf(go->transform()->position())].push_back(go);
    indexFrame_ = engine::Time::frameCount();
}

// The first question in a frame rebuilds the index. The returned reference is good until the next
// rebuild. Everything within about half a unit shares a key, so callers still compare exact
// positions.
const std::vector<GameObject*>& KeyInputAssist::OccupantsNear(Vec3 pos) {
    if (indexFrame_ != engine::Time::frameCount()) RebuildIndex();
    auto it = index_.find(KeyOf(pos));
    return it == index_.end() ? kNone : it->second;
}

// ---- cell queries --------------------------------------------------------------------------

bool KeyInputAssist::isSpaceOpen(Vec3 p) {
    // Activity and tag are tested again because both can change after the index was built in this
    // frame. A block at height 1.3 is listed under cell 1 but doesn't close it.
    for (GameObject* go : OccupantsNear(p))
        if (go->activeInHierarchy() && Occupies(go) && isTwoPosEqual(go->transform()->position(), p)) return false;
    return true;
}

// True when the cell ahead and the one under it are both empty, so a step that way would find no
// ground at the present level.
bool KeyInputAssist::isFalling(Facing f) {
    Vec3 F = GetLocationInFront(f);
    return isSpaceOpen(F) && isSpaceOpen({F.x, F.y - 1, F.z});
}

bool KeyInputAssist::isPosWall(Vec3 p) const {
    for (auto& w : wallBlocks)
        if (GameObject* go = w.get())
            if ((go->transform()->position() - p).sqrMagnitude() < 1e-10f) return true;
    return false;
}

// Follows the column ahead down to its landing height and asks for a wall one cell below. With the
// lowest block at 0 and an empty column, a player at height 1 gets 0, and the wall is looked for
// at -1.
bool KeyInputAssist::WallBelowAlpaca(Facing f) {
    Vec3 F = GetLocationInFront(f);
    return isPosWall({F.x, GetLowestDropPossible(F) - 1, F.z});
}

// The marker sits in the win block, so p is the cell on top of it.
bool KeyInputAssist::isWinBlock(Vec3 p) const {
    GameObject* win = engine::Objects::FindWithTag("WinBlockPos");
    return win && isTwoPosEqual({p.x, p.y - 1, p.z}, win->transform()->position());
}

// Goes down while the next cell is open. From height 3 with a block at 1 it passes 2 and stops
// there; in an empty column it stops at boardLowestY, which callers read as no support. The
// starting cell itself is not tested.
float KeyInputAssist::GetLowestDropPossible(Vec3 p) {
    float y = p.y;
    while (y > boardLowestY) {
        if (isSpaceOpen({p.x, y - 1, p.z}))
            y -= 1;
        else
            break;
    }
    return y;
}

// One cell down at most: from 3 it gives 2, even when the cells further down are empty as well.
float KeyInputAssist::GetStickyDropY(Vec3 p) { return isSpaceOpen({p.x, p.y - 1, p.z}) ? p.y - 1 : p.y; }

namespace {
// References to destroyed objects give null and are passed over, so the lists need no tidying when
// a block goes away.
template <class Pred> GameObject* FirstAt(const std::vector<engine::Ref<GameObject>>& list, Vec3 pos, Pred notCovered) {
    for (auto& r : list)
        if (GameObject* go = r.get())
            if (KeyInputAssist::isTwoPosEqual(go->transform()->position(), pos) && notCovered(go)) return go;
    return nullptr;
}
}  // namespace

// A block with another on top is not returned, in this and the two lookups below, because nothing
// can land on it.
GameObject* KeyInputAssist::getPlayerBlock(Vec3 pos) {
    return FirstAt(playerBlocks, pos, [this](GameObject* g) { return !isBlockBelowOtherBlocks(g); });
}
GameObject* KeyInputAssist::getFireBlock(Vec3 pos) {
    return FirstAt(fireBlocks, pos, [this](GameObject* g) { return !isBlockBelowOtherBlocks(g); });
}
GameObject* KeyInputAssist::getNonInteractableBlock(Vec3 pos) {
    return FirstAt(nonInteractiveBlocks, pos, [this](GameObject* g) { return !isBlockBelowOtherBlocks(g); });
}

bool KeyInputAssist::isBlockBelowOtherBlocks(GameObject* block) {
    if (!block) return false;
    Vec3 p = block->transform()->position();
    return !isSpaceOpen({p.x, p.y + 1, p.z});
}

// Counts only other player blocks, unlike isBlockBelowOtherBlocks. It decides which block of a
// stack may be tinted for picking up.
bool KeyInputAssist::isPlayerBlockBelowOtherPlayerBlocks(GameObject* block) const {
    if (!block) return false;
    Vec3 p = block->transform()->position();
    Vec3 above{p.x, p.y + 1, p.z};
    for (auto& r : playerBlocks)
        if (GameObject* go = r.get())
            if (isTwoPosEqual(go->transform()->position(), above)) return true;
    return false;
}

// The last argument counts only when providedLocation is true; otherwise the player's current cell
// is used.
bool KeyInputAssist::isAlpacaFacingPlayableBlock(Facing facing, GameObject* playerBlock, bool providedLocation,
                                                 Vec3 forceAlpacaLocation) const {
    if (!playerBlock) return false;
    Vec3 L = providedLocation ? forceAlpacaLocation : GetCurrAlpacaLocation();
    switch (facing) {
        case Facing::PosZ: L.z += 1; break;
        case Facing::NegZ: L.z -= 1; break;
        case Facing::PosX: L.x += 1; break;
        case Facing::NegX: L.x -= 1; break;
    }
    return isTwoPosEqual(playerBlock->transform()->position(), L);
}

// Gives null for a null object as well, so callers can pass a list entry straight in and test the
// result once.
clickable_block* KeyInputAssist::Clickable(GameObject* go) const {
    return go ? go->GetComponent<clickable_block>() : nullptr;
}

bool KeyInputAssist::isAlpacaCarryingBlock() const {
    bool carrying = false;
    for (auto& r : playerBlocks)
        if (auto* cb = Clickable(r.get()))
            if (cb->isSelected) carrying = true;
    return carrying;
}

// Returns the block that would hold the drop, not the landing cell: ahead (3, 2, 1), landing at
// height 1, gives (3, 0, 1). A height of boardLowestY - 1 is the signal that no drop is possible
// there.
Vec3 KeyInputAssist::getAdjacentBlockDropPos(Facing facing) {
    Vec3 F = GetLocationInFront(facing);
    float y = GetLowestDropPossible(F);
    if (FloatNear(y, boardLowestY) || !isSpaceOpen(F)) return {0, boardLowestY - 1, F.z};
    return {F.x, y - 1, F.z};
}

// ---- the frame ---------------------------------------------------------------------------

IsometricMovement* KeyInputAssist::OwnMovement() const {
    IsometricMovement* t = target.get();
    return t ? t : GetComponent<IsometricMovement>();
}

// With a navigation target a press picks a destination; it is not also a quadrant press,
// which would queue a step that cancels or outlasts the path.
bool KeyInputAssist::PointerSteers() const { return !(NMAgent && bUseClickToPathfinding); }

// The screen is split into four at its middle. On 800 by 600, a press at (600, 100) is right of
// 400 and below 300, so PosX. A point exactly on a middle line belongs to no quadrant. A pending
// double click suppresses steering, so that it acts on a block instead.
bool KeyInputAssist::Quadrant(Facing f) const {
    if (!PointerSteers() || !engine::Input::GetMouseButton(0) || doubleClickDetected) return false;
    engine::Vec2 p = engine::Input::mousePosition();
    float w = static_cast<float>(middle_w), h = static_cast<float>(middle_h);
    switch (f) {
        case Facing::PosZ: return p.x > w && p.y > h;
        case Facing::NegZ: return p.x < w && p.y < h;
        case Facing::PosX: return p.x > w && p.y < h;
        case Facing::NegX: return p.x < w && p.y > h;
    }
    return false;
}

void KeyInputAssist::Update() {
    timeCurrent = engine::Time::fixedTime();
    if (target) InputProcess();
}

namespace {
struct FacingKeys {
    KeyInputAssist::Facing facing;
    KeyCode letter, arrow;
};
// The loops over this table don't stop at the first match, so when two directions are pressed in
// one frame the later row decides the facing.
const FacingKeys kOrder[4] = {{KeyInputAssist::Facing::PosZ, KeyCode::W, KeyCode::UpArrow},
                              {KeyInputAssist::Facing::NegZ, KeyCode::S, KeyCode::DownArrow},
                              {KeyInputAssist::Facing::PosX, KeyCode::D, KeyCode::RightArrow},
                              {KeyInputAssist::Facing::NegX, KeyCode::A, KeyCode::LeftArrow}};
}  // namespace

void KeyInputAssist::InputProcess() {
    using engine::Input;
    // Comes first because it sets lastFacing and continuousMovement, which the rest of the frame
    // reads.
    KeyPressedOnce();
    HighlightWhereToDrop();
    if (continuousMovement) {
        for (const auto& k : kOrder)
            if (Quadrant(k.facing) || Input::GetKey(k.letter) || Input::GetKey(k.arrow)) MovementKeyPressed(k.facing);
        bool released = false;
        for (const auto& k : kOrder) released = released || Input::GetKeyUp(k.letter) || Input::GetKeyUp(k.arrow);
        // Letting go of a key tints the block ahead again, since walking may have brought the
        // player next to a new one.
        if (released) ShouldHighlightPlayerBlock(lastFacing, false, {0, 0, 0});
    }
    if (Input::GetKeyDown(KeyCode::Space) || doubleClickDetected) {
        AttemptPickOrDropPlayerBlock();
        ShouldHighlightPlayerBlock(lastFacing, false, {0, 0, 0});
        // Cleared as soon as it is used; while it is set, Quadrant ignores the pointer.
        doubleClickDetected = false;
    }
    if (NMAgent && bUseClickToPathfinding) ClickToMove();
}

void KeyInputAssist::KeyPressedOnce() {
    using engine::Input;
    // Keys count on the frame they go down, but a held pointer passes every frame. Its first frame
    // may only turn the player, and the next one, with the facing unchanged, can start the walk.
    for (const auto& k : kOrder)
        if (Quadrant(k.facing) || Input::GetKeyDown(k.letter) || Input::GetKeyDown(k.arrow))
            continuousMovement = !NonMovement(k.facing);
}

// Returns true when the press was spent on something other than walking. Facing PosX, a press of W
// changes the facing, so it only turns; a second W with open ground ahead returns false and the
// walk begins.
bool KeyInputAssist::NonMovement(Facing newFacing) {
    Facing previous = lastFacing;
    // Tried first because it moves the player, and the checks that follow have to be asked from
    // the new cell.
    bool didJump = Jump(newFacing);
    didFall = isFalling(newFacing);
    bool wall = HittingWall(newFacing);
    bool wallBelow = WallBelowAlpaca(newFacing);
    bool staticAhead = isGoingToHitUnjumpableStaticBlock(newFacing, didJump);
    bool faced = false;
    if (!wall && !wallBelow && !staticAhead) faced = ShouldHighlightPlayerBlock(newFacing, false, {0, 0, 0});
    lastFacing = newFacing;
    // Remembers the cell for BoundAlpacaToBlock, which uses it to tell whether the player has got
    // anywhere since this press.
    oldLoc = GetCurrAlpacaLocation();
    // Chooses how a held input walks: smoothly when there is ground and no block ahead, otherwise
    // by queued steps.
    continuousMovementSecondCheck = !isFalling(newFacing) && !blockInFront(newFacing);
    return faced || newFacing != previous || didJump || wallBelow || wall;
}

// Climbs onto the block ahead by setting the position directly: from (2, 1, 3) facing PosX to (3,
// 2, 3).
bool KeyInputAssist::Jump(Facing newFacing) {
    Vec3 F = GetLocationInFront(newFacing);
    if (!AttemptJump(F)) return false;
    PlayerTransform()->SetPosition({F.x, F.y + 1, F.z});
    if (!isAlpacaCarryingBlock())
        for (auto& r : playerBlocks)
            if (auto* cb = Clickable(r.get())) cb->dropBlock();
    return true;
}

// Needs a block ahead and open cells above both the player and that block. Only the lack of
// headroom over the player is recorded, in illegalJump.
bool KeyInputAssist::AttemptJump(Vec3 F) {
    if (isSpaceOpen(F)) return false;
    Vec3 L = GetCurrAlpacaLocation();
    if (!isSpaceOpen({L.x, L.y + 1, L.z})) {
        illegalJump = true;
        return false;
    }
    if (!isSpaceOpen({F.x, F.y + 1, F.z})) return false;
    for (auto& r : playerBlocks)
        if (GameObject* go = r.get())
            if (isTwoPosEqual(go->transform()->position(), F)) {
                // A player block must already be highlighted unless something is carried.
                // NonMovement tints after trying the jump, so the first press selects the block
                // and a second one climbs it. Static blocks are not in this list and need no such
                // step.
                auto* cb = Clickable(go);
                if (cb && cb->isBlockHighlighted()) return true;
                return isAlpacaCarryingBlock();
            }
    return true;
}

bool KeyInputAssist::isGoingToHitUnjumpableStaticBlock(Facing newFacing, bool didJump) {
    // After a jump the player stands on the block that was ahead, so the question no longer
    // applies.
    if (didJump) return false;
    Vec3 F = GetLocationInFront(newFacing);
    for (GameObject* go : OccupantsNear(F))
        if (go->activeInHierarchy() && go->CompareTag("NonInteractable") &&
            isTwoPosEqual(go->transform()->position(), F))
            return true;
    return false;
}

void KeyInputAssist::MovementKeyPressed(Facing newFacing) {
    // A player block ahead is tinted instead of walked into; movement is passed on only when there
    // is none.
    if (!ShouldHighlightPlayerBlock(newFacing, false, {0, 0, 0})) inputProcess();
}

void KeyInputAssist::inputProcess() {
    using engine::Input;
    // Continuous movement reads held keys and translates every frame. Queued movement reads fresh
    // presses, so one press gives one step.
    auto action = continuousMovementSecondCheck ? &KeyInputAssist::ContinuousMove : &KeyInputAssist::EnQueueTo;
    bool keyHeld = continuousMovementSecondCheck;
    bool pointerDown = Input::GetMouseButtonDown(0) && PointerSteers();
    if (pointerDown) {
        timeAtButtonDown = timeCurrent;
    } else {
        timeAtButtonUp = timeCurrent;
        timeButtonHeld = timeCurrent - timeAtButtonDown;
    }
    keyMacro(InGameDirection::LT_Move, false, keyHeld, pointerDown, action, KeyCode::LeftArrow, KeyCode::A);
    keyMacro(InGameDirection::RD_Move, false, keyHeld, pointerDown, action, KeyCode::RightArrow, KeyCode::D);
    keyMacro(InGameDirection::RT_Move, false, keyHeld, pointerDown, action, KeyCode::UpArrow, KeyCode::W);
    keyMacro(InGameDirection::LD_Move, false, keyHeld, pointerDown, action, KeyCode::DownArrow, KeyCode::S);
    float dt = engine::Time::deltaTime();
    if (timer > 0.1f && timer < 0.4f) {
        timer += dt;
        if (pointerDown) doubleClickDetected = true;
    }
    if (timer < 1)
        timer += dt;
    else
        timer = 0;
}

// The keys are tried first and the pointer only if neither passes, so one call performs the action
// once at most, even with both in use.
bool KeyInputAssist::keyMacro(InGameDirection direction, bool bShift, bool keyHeldTest, bool pointerTest,
                              bool (KeyInputAssist::*action)(InGameDirection), KeyCode k0, KeyCode k1) {
    using engine::Input;
    auto passes = [&](KeyCode k) { return keyHeldTest ? Input::GetKey(k) : Input::GetKeyDown(k); };
    InGameDirection d = bShift ? -direction : direction;
    if (passes(k0) || passes(k1)) {
        (this->*action)(d);
        return true;
    }
    if (!pointerTest) return false;
    engine::Vec2 p = Input::mousePosition();
    float w = static_cast<float>(middle_w), h = static_cast<float>(middle_h);
    bool inQuadrant = false;
    // The letter key also names the screen quadrant, so k1 has to be one of A, D, S or W for the
    // pointer to work.
    switch (k1) {
        case KeyCode::A: inQuadrant = p.x < w && p.y > h; break;
        case KeyCode::D: inQuadrant = p.x > w && p.y < h; break;
        case KeyCode::S: inQuadrant = p.x < w && p.y < h; break;
        case KeyCode::W: inQuadrant = p.x > w && p.y > h; break;
        default: break;
    }
    if (!inQuadrant) return false;
    (this->*action)(d);
    return true;
}

bool KeyInputAssist::EnQueueTo(InGameDirection direction) {
    fLastInputTime = engine::Time::time();
    return target && target->EnQueueDirection(direction);
}

bool KeyInputAssist::ContinuousMove(InGameDirection direction) {
    if (!target) return false;
    InGameDirection a = static_cast<int>(direction) < 0 ? -direction : direction;
    // Scaled by the frame time, so the speed doesn't depend on the frame rate.
    target->DirectTranslate(IsometricMovement::HorizontalVector(a) * engine::Time::deltaTime());
    return true;
}

// ---- carrying ----------------------------------------------------------------------------

void KeyInputAssist::AttemptPickOrDropPlayerBlock() {
    for (auto& r : playerBlocks) {
        GameObject* go = r.get();
        auto* cb = Clickable(go);
        if (!cb) continue;
        // The carried block gets an attempt to drop it. Any other block is picked up only with
        // free hands and when it is both faced and highlighted.
        if (cb->isSelected)
            AttemptDropBlock(go);
        else if (!isAlpacaCarryingBlock() && cb->isPlayerFacing && cb->isBlockHighlighted())
            PickUpBlock(go);
    }
}

void KeyInputAssist::PickUpBlock(GameObject* block) {
    if (auto* cb = Clickable(block)) cb->pickedUpBlock();
    if (auto* src = musicSource.get()) src->Play();
    // Parked far from the board so that its old cell reads as open. The index must be told
    // afterwards, or later questions in this frame would still use the old position.
    block->transform()->SetPosition({100, 100, 100});
    BoardChanged();
    if (auto* c = CFD.get()) c->has_block = true;
}

// A refused drop changes nothing and the block stays carried. The cell ahead must be open, and the
// player alive and not in the middle of a step.
void KeyInputAssist::AttemptDropBlock(GameObject* block) {
    Vec3 F = GetLocationInFront(lastFacing);
    IsometricMovement* own = OwnMovement();
    if (!isSpaceOpen(F) || !own || own->isMoving || !own->alive) return;
    // Without the win marker nothing can be said about the cell: no drop.
    if (!engine::Objects::FindWithTag("WinBlockPos") || isWinBlock(F)) return;
    DropBlock(block, F);
}

void KeyInputAssist::DropBlock(GameObject* block, Vec3 F) {
    auto* cb = Clickable(block);
    if (!cb) return;
    float y = cb->isSticky ? GetStickyDropY(F) : GetLowestDropPossible(F);
    // Refuses a landing with no block under it or one directly above a wall. With the lowest block
    // at 0, an ordinary block dropped over it lands at 1 and is accepted, while over an empty
    // column the result is 0 and is refused.
    if (FloatNear(y, boardLowestY) || isPosWall({F.x, y - 1, F.z})) return;
    block->transform()->SetPosition({F.x, y, F.z});
    BoardChanged();
    cb->dropBlock();
    if (auto* src = musicSource.get()) src->Play();
    if (auto* c = CFD.get()) c->has_block = false;
}

// ---- tints -------------------------------------------------------------------------------

bool KeyInputAssist::ShouldHighlightPlayerBlock(Facing facing, bool providedLocation, Vec3 forceAlpacaLocation) {
    if (isAlpacaCarryingBlock()) return false;
    for (auto& r : playerBlocks) {
        GameObject* go = r.get();
        auto* cb = Clickable(go);
        if (!cb) continue;
        if (isAlpacaFacingPlayableBlock(facing, go, providedLocation, forceAlpacaLocation) &&
            !isPlayerBlockBelowOtherPlayerBlocks(go)) {
            // The other blocks are cleared first, including those further down the list that the
            // loop won't reach, so a single block is left as the faced one.
            UnhighlightAllPlayerBlocks();
            cb->setPlayerFacing();
            return true;
        }
        cb->setPlayerNotFacing();
    }
    return false;
}

void KeyInputAssist::UnhighlightAllPlayerBlocks() {
    for (auto& r : playerBlocks)
        if (auto* cb = Clickable(r.get())) cb->setPlayerNotFacing();
}

void KeyInputAssist::HighlightWhereToDrop() {
    // Last frame's tints go before the new one is set, so the mark follows the player as it turns
    // or walks.
    UnHighlightDropHelperBlocks();
    if (!isAlpacaCarryingBlock()) return;
    Vec3 P = getAdjacentBlockDropPos(lastFacing);
    // An exact comparison works here because the signal height comes from the same expression.
    if (P.y != boardLowestY - 1) HighlightDropHelperBlock(P);
}

void KeyInputAssist::UnHighlightDropHelperBlocks() {
    for (auto* list : {&nonInteractiveBlocks, &fireBlocks})
        for (auto& r : *list)
            if (GameObject* go = r.get())
                if (auto* u = go->GetComponent<Unclickable>()) u->setNormalColor();
    // While something is carried, player blocks can bear the drop tint as well and must be cleared
    // too. With free hands their tint belongs to the facing highlight and is left alone.
    if (isAlpacaCarryingBlock()) UnhighlightAllPlayerBlocks();
}

void KeyInputAssist::HighlightDropHelperBlock(Vec3 P) {
    // The support may be of any kind, so all three lists are asked; a position without a match in
    // a list is simply skipped.
    if (GameObject* go = getNonInteractableBlock(P))
        if (auto* u = go->GetComponent<Unclickable>()) u->setCanBeDroppedOnColor();
    if (GameObject* go = getFireBlock(P))
        if (auto* u = go->GetComponent<Unclickable>()) u->setCanBeDroppedOnColor();
    if (GameObject* go = getPlayerBlock(P))
        if (auto* cb = Clickable(go)) cb->setCanBeDroppedOnColor();
}

// ---- navigation marker -------------------------------------------------------------------

void KeyInputAssist::ClickToMove() {
    if (!engine::Input::GetMouseButtonDown(0)) return;
    IsometricNavMeshAgent* agent = NMAgent.get();
    Vec3 destination;
    // The marker is placed only when the agent reports success and has filled in the destination.
    if (agent && agent->ClickToMove(destination)) AddAnchor(destination);
}

void KeyInputAssist::AddAnchor(Vec3 p) {
    // Removing the old marker first keeps it to one at a time, and clears it even when no prefab
    // is set.
    ClearAnchor();
    if (AnchorPrefab.empty()) return;
    GameObject* a = engine::Objects::Instantiate(AnchorPrefab);
    if (!a) return;
    // The prefab's own position serves as an offset: with (0, 0.1, 0) and a destination of (2, 0,
    // 3) the marker stands at (2, 0.1, 3).
    a->transform()->SetPosition(p + a->transform()->localPosition());
    AnchorInstance = a;
}

void KeyInputAssist::ClearAnchor() {
    if (GameObject* a = AnchorInstance.get()) engine::Objects::Destroy(a);
    AnchorInstance.reset();
}

}  // namespace Zephra::Isometric
