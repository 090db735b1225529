/*
 * Drives how blocks and the player character look. Blocks keep selection and facing flags and show
 * them through the colour and sprite of the first sprite renderer found on their object. The
 * character's Update turns carried block, height change, death type and direction input into
 * animator parameters, comparing each frame with values saved on the one before. A last component
 * records contact with fire blocks.
 */
#include "directcontrol/block_highlights.h"

#include "directcontrol/key_input_assist.h"
#include "movement/isometric_movement.h"
#include "platform/ui.h"

using engine::Rgba;

engine::SpriteRenderer* FirstSprite(engine::GameObject* go) {
    return go ? go->GetComponentInChildren<engine::SpriteRenderer>(true) : nullptr;
}

namespace {
const engine::Sprite* LoadSprite(const std::string& path) {
    auto* rs = engine::CurrentService<engine::RenderService>();
    return rs ? rs->sprites.Find(path) : nullptr;
}
bool SameColour(Rgba a, Rgba b) {
    // Squared distance over the four channels, so the limit means about 0.00001 in colour units: a
    // difference of 0.001 in one channel gives 0.000001 and already counts as another colour.
    float d =
        (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b) + (a.a - b.a) * (a.a - b.a);
    return d < 1e-10f;
}
}  // namespace

// ---- clickable_block -------------------------------------------------------------------

void clickable_block::Awake() {
    isSelected = false;
    isPlayerFacing = false;
    isSticky = false;
}

engine::SpriteRenderer* clickable_block::Renderer() {
    // Looks the renderer up on demand, so colour and sprite calls also work before Start has run.
    if (!sr) sr = FirstSprite(gameObject());
    return sr.get();
}

void clickable_block::Start() {
    highlightedColor = {0.835f, 0.878f, 1, 1};
    sr = FirstSprite(gameObject());
    normal = LoadSprite("Sprites/normal_click");
    wSprite = LoadSprite("Sprites/W_Click");
    aSprite = LoadSprite("Sprites/A_Click");
    sSprite = LoadSprite("Sprites/S_Click");
    dSprite = LoadSprite("Sprites/D_Click");
}

void clickable_block::SetColor(Rgba c) {
    if (auto* r = Renderer()) r->color = c;
}

void clickable_block::pickedUpBlock() {
    isSelected = true;
    setBlockToSelectedColor();
}
void clickable_block::dropBlock() {
    isSelected = false;
    setBlockToRegularColor();
}
void clickable_block::setPlayerFacing() {
    isPlayerFacing = true;
    setBlockToHighlightColor();
}
void clickable_block::setPlayerNotFacing() {
    isPlayerFacing = false;
    setBlockToRegularColor();
}
bool clickable_block::isBlockHighlighted() {
    auto* r = Renderer();
    // Judged by the colour now on the renderer, not by isPlayerFacing, so any later recolouring
    // changes the answer.
    return r && SameColour(r->color, highlightedColor);
}
void clickable_block::setNormalSprite() {
    if (auto* r = Renderer()) r->sprite = normal;
}
void clickable_block::setWASDsprite(int facingVal) {
    auto* r = Renderer();
    if (!r) return;
    // Facing values run W, S, D, A for 0 to 3, which is not the order of the key name; any other
    // value leaves the sprite as it is.
    switch (facingVal) {
        case 0: r->sprite = wSprite; break;
        case 1: r->sprite = sSprite; break;
        case 2: r->sprite = dSprite; break;
        case 3: r->sprite = aSprite; break;
        default: break;
    }
}

// ---- Unclickable -------------------------------------------------------------------------

void Unclickable::Start() {
    sr = FirstSprite(gameObject());
    normalColor = {1, 1, 1, 1};
    canBeDroppedOnColor = {0.85f, 0.85f, 0.85f, 1};
    previewColor = {1, 1, 1, 0.5f};
}

void Unclickable::SetColor(Rgba c) {
    if (!sr) sr = FirstSprite(gameObject());
    if (auto* r = sr.get()) r->color = c;
}

void Unclickable::setNormalSprite() {
    if (!sr) sr = FirstSprite(gameObject());
    if (auto* r = sr.get()) r->sprite = normal;
}

// ---- changeFacingDirection ---------------------------------------------------------------

changeFacingDirection::changeFacingDirection() {
    // Screen size is read only when an engine exists, so the object can also be constructed
    // without one.
    if (engine::CurrentEngine()) {
        middle_w = engine::Screen::width() / 2;
        middle_h = engine::Screen::height() / 2;
    }
}

void changeFacingDirection::Start() { pos_y_prev = transform()->position().y; }

// An exact comparison with the height saved by the last Update that had an animator, so even a
// tiny vertical move counts as not stationary.
bool changeFacingDirection::isStationary() const { return pos_y_prev == transform()->position().y; }

bool changeFacingDirection::KeyToMouse(engine::KeyCode key) const {
    using engine::KeyCode;
    // Presses over interface elements are ignored, so using a button does not also turn or walk
    // the character.
    if (!engine::Input::GetMouseButton(0) || engine::EventSystem::IsPointerOverGameObject()) return false;
    engine::Vec2 p = engine::Input::mousePosition();
    float w = static_cast<float>(middle_w), h = static_cast<float>(middle_h);
    // Each key owns one quarter of the screen. With middles 960 and 540, a press at (1200, 800) is
    // W and one at (300, 800) is A; a point exactly on a middle line matches no key.
    switch (key) {
        case KeyCode::W: return p.x > w && p.y > h;
        case KeyCode::S: return p.x < w && p.y < h;
        case KeyCode::A: return p.x < w && p.y > h;
        case KeyCode::D: return p.x > w && p.y < h;
        default: return false;
    }
}

void changeFacingDirection::Update() {
    using engine::KeyCode;
    engine::Animator* a = animator.get();
    if (!a) return;
    // Carrying pose.
    if (has_block != has_block_prev) a->SetBool("is_blockpaca", !a->GetBool("is_blockpaca"));
    // Saved at once so that the pose toggles a single time per change; the toggle relies on the
    // animator's flag and has_block starting in step.
    has_block_prev = has_block;
    // Falling.
    float y = transform()->position().y;
    float d = pos_y_prev - y;
    auto* move = IsometricMovementScript.get();
    if (d > 0.1f && !started_falling) {
        started_falling = true;
        // The first falling frame counts double. Dropping 0.2 a frame gives 0.4, then 0.6, which
        // passes 0.5 and starts the falling pose on the second frame.
        fall_accumulation += 2 * d;
        if (fall_accumulation > 0.5f && !a->GetBool("is_falling")) a->SetBool("is_falling", true);
    } else if (d >= 0.1f && started_falling) {
        fall_accumulation += d;
        if (fall_accumulation > 0.5f && !a->GetBool("is_falling")) a->SetBool("is_falling", true);
    } else if (d < 0.1f) {
        a->SetBool("is_falling", false);
        started_falling = false;
        fall_accumulation = 0;
        // The splat waits until the drop has slowed below 0.1 a frame, so the falling pose is not
        // cut short; splatDue_ then keeps it due on later frames.
        if (move && move->deathType == Zephra::Isometric::IsometricMovement::deathByFalling) splatDue_ = true;
    }
    // Must follow the computation of d, which needs the previous frame's height.
    pos_y_prev = y;
    // Death.
    if (move && move->deathType == Zephra::Isometric::IsometricMovement::deathByFire) {
        // Fire takes precedence over a splat that is already due or showing.
        a->SetBool("death_by_fire", true);
        a->SetBool("death_by_splat", false);
    } else if (splatDue_) {
        a->SetBool("death_by_splat", true);
    }
    if (a->GetBool("death_by_splat") || a->GetBool("death_by_fire")) a->SetBool("dead", true);
    // Walking direction.
    struct Dir {
        KeyCode key, arrow;
        const char* param;
    };
    static const Dir dirs[4] = {{KeyCode::W, KeyCode::UpArrow, "walkne"},
                                {KeyCode::S, KeyCode::DownArrow, "walksw"},
                                {KeyCode::A, KeyCode::LeftArrow, "walknw"},
                                {KeyCode::D, KeyCode::RightArrow, "walkse"}};
    for (const Dir& dir : dirs) {
        bool held = engine::Input::GetKey(dir.key) || engine::Input::GetKey(dir.arrow) || KeyToMouse(dir.key);
        if (held && !a->GetBool(dir.param)) {
            a->SetInteger("countdown", 1);
            // A newly held direction replaces the others, so at most one walk flag is set here.
            // With two directions held, the one later in the table wins the frame.
            for (const Dir& other : dirs) a->SetBool(other.param, &other == &dir);
            walk_countdown_local = WALK_ANIM_TIME;
        } else if (!held || a->GetBool(dir.param)) {
            // The flag outlives the key until the countdown ends, so a short tap still shows a
            // walk for WALK_ANIM_TIME. If the key is still held, the next frame sets the flag
            // again and restarts the timer.
            if (a->GetInteger("countdown") == 0 && a->GetBool(dir.param)) a->SetBool(dir.param, false);
        }
    }
    // The animator's integer only switches between 1 and 0 here; the remaining time is kept in
    // walk_countdown_local.
    if (a->GetInteger("countdown") > 0) {
        walk_countdown_local -= engine::Time::deltaTime();
        if (walk_countdown_local <= 0) {
            walk_countdown_local = 0;
            a->SetInteger("countdown", 0);
        }
    }
}

// ---- fireBlockCollision ------------------------------------------------------------------

void fireBlockCollision::OnControllerColliderHit(engine::Component* hit) {
    // Only ever raises the flag; leaving the fire block does not lower it here.
    if (hit && hit->CompareTag("FireBlock")) fireCollision = true;
}
