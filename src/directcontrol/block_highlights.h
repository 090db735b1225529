// Visible feedback of the direct-control mode: block tints, the player's facing and carrying
// animation, and the record of touching fire.
#pragma once

#include "platform/animation.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"

namespace Zephra::Isometric {
class KeyInputAssist;
class IsometricMovement;
}  // namespace Zephra::Isometric

// The first sprite renderer on an object or below it, the one that tints show on.
engine::SpriteRenderer* FirstSprite(engine::GameObject* go);

// KeyInputAssist::Start adds this component to the objects tagged Clickable or StickyBlock, so the
// board description does not have to name it. The flags are working state for picking up and
// dropping, not just display.
class clickable_block : public engine::Component {
public:
    static constexpr engine::Rgba kPlain{1, 1, 1, 1};
    static constexpr engine::Rgba kCarried{0.78f, 0.8f, 1, 1};
    static constexpr engine::Rgba kCanBeDroppedOn{0.85f, 0.85f, 0.85f, 1};

    // Marks the carried block. KeyInputAssist learns whether the player carries anything by
    // searching the player blocks for this flag, so a block that keeps it by mistake blocks every
    // later pickup.
    bool isSelected = false;
    // A pickup needs both this flag and isBlockHighlighted() to be true.
    bool isPlayerFacing = false;
    // Set from the StickyBlock tag at start. A sticky block goes down at most one cell when
    // dropped, while the others fall until something holds them.
    bool isSticky = false;
    engine::Rgba highlightedColor{0.835f, 0.878f, 1, 1};
    engine::Ref<engine::SpriteRenderer> sr;
    const engine::Sprite* normal = nullptr;
    const engine::Sprite* wSprite = nullptr;
    const engine::Sprite* aSprite = nullptr;
    const engine::Sprite* sSprite = nullptr;
    const engine::Sprite* dSprite = nullptr;

    void Awake() override;
    void Start() override;
    void pickedUpBlock();
    void dropBlock();
    void setPlayerFacing();
    void setPlayerNotFacing();
    bool isBlockHighlighted();
    void setBlockToRegularColor() { SetColor(kPlain); }
    void setCanBeDroppedOnColor() { SetColor(kCanBeDroppedOn); }
    void setNormalSprite();
    void setWASDsprite(int facingVal);

    static void reflect(engine::Reflector<clickable_block>& r) {
        r.field("isSelected", &clickable_block::isSelected)
            .field("isPlayerFacing", &clickable_block::isPlayerFacing)
            .field("isSticky", &clickable_block::isSticky);
    }

private:
    void setBlockToHighlightColor() { SetColor(highlightedColor); }
    void setBlockToSelectedColor() { SetColor(kCarried); }
    void SetColor(engine::Rgba c);
    engine::SpriteRenderer* Renderer();
};

// Counterpart of clickable_block for blocks that can't be carried: BlockObject gives it to the
// NonInteractable and FireBlockPos blocks. Its tint shows where a carried block would land.
class Unclickable : public engine::Component {
public:
    engine::Ref<engine::SpriteRenderer> sr;
    engine::Rgba normalColor{1, 1, 1, 1};
    // Same value as clickable_block::kCanBeDroppedOn, so a landing place looks alike on both kinds
    // of block. Change the two together.
    engine::Rgba canBeDroppedOnColor{0.85f, 0.85f, 0.85f, 1};
    engine::Rgba previewColor{1, 1, 1, 0.5f};
    const engine::Sprite* normal = nullptr;
    const engine::Sprite* wSprite = nullptr;
    const engine::Sprite* aSprite = nullptr;
    const engine::Sprite* sSprite = nullptr;
    const engine::Sprite* dSprite = nullptr;

    void Start() override;
    void setNormalColor() { SetColor(normalColor); }
    void setCanBeDroppedOnColor() { SetColor(canBeDroppedOnColor); }
    void setDropping() { SetColor(previewColor); }
    void setNormalSprite();
    // Takes a facing value as clickable_block does but ignores it, so the sprite stays as it is.
    void setWASDsprite(int) {}

    static void reflect(engine::Reflector<Unclickable>& r) {
        r.field("normal", &Unclickable::normal)
            .field("wSprite", &Unclickable::wSprite)
            .field("aSprite", &Unclickable::aSprite)
            .field("sSprite", &Unclickable::sSprite)
            .field("dSprite", &Unclickable::dSprite);
    }

private:
    void SetColor(engine::Rgba c);
};

class changeFacingDirection : public engine::Component {
public:
    static constexpr float WALK_ANIM_TIME = 0.3f;

    engine::Ref<Zephra::Isometric::KeyInputAssist> k;
    engine::Ref<engine::Animator> animator;
    engine::Ref<Zephra::Isometric::IsometricMovement> IsometricMovementScript;
    // Written by KeyInputAssist: true on a pickup, false once a drop has succeeded.
    bool has_block = false;
    bool has_block_prev = false;
    float pos_y_prev = 0;
    // Either this or the animator's is_falling flag makes the state dump report the player as
    // falling.
    bool started_falling = false;
    float fall_accumulation = 0;
    float walk_countdown_local = 0;
    int32_t middle_w = 0, middle_h = 0;

    changeFacingDirection();
    void Start() override;
    void Update() override;
    bool isStationary() const;

    static void reflect(engine::Reflector<changeFacingDirection>& r) {
        r.field("k", &changeFacingDirection::k)
            .field("animator", &changeFacingDirection::animator)
            .field("IsometricMovementScript", &changeFacingDirection::IsometricMovementScript)
            .field("has_block", &changeFacingDirection::has_block);
    }

private:
    bool KeyToMouse(engine::KeyCode key) const;
    bool splatDue_ = false;
};

// The touch to record comes from the Fire child of a fire block; the block's own collider is
// disabled so that it can't be reported instead.
class fireBlockCollision : public engine::Component {
public:
    bool fireCollision = false;
    bool hasCollided() const { return fireCollision; }
    void OnControllerColliderHit(engine::Component* hit) override;

    static void reflect(engine::Reflector<fireBlockCollision>& r) {
        r.field("fireCollision", &fireBlockCollision::fireCollision);
    }
};
