/*
 * Hides a character behind the scenery it walks behind, using sprite masks. The helper spans a
 * trigger box around the character; each foreign sprite on an object entering it gets a mask child
 * showing the same sprite, and the character's sprites become visible only outside masks. A mask
 * keeps a list of the character sprites it acts on and fits its order range around them. Masks are
 * registered with the character's sorting component, so the range is fitted again after each
 * re-sort. On exit the sprites are unregistered, and the interaction is reset once no mask is
 * left.
 */
#include "isometric/sprite_mask.h"

#include <algorithm>
#include <climits>

#include "isometric/grid.h"
#include "isometric/iso_map.h"

namespace Zephra::Isometric {

using engine::Ref;
using engine::SpriteRenderer;

namespace {

// Sprite renderers of an object and its active descendants, the object first.
std::vector<SpriteRenderer*> SpritesOf(engine::GameObject* go) { return go->GetComponentsInChildren<SpriteRenderer>(); }

}  // namespace

// ---- SpriteMaskAssist ------------------------------------------------------------------------

void SpriteMaskAssist::Awake() {
    // Init only looks these two components up and does not create them, so they have to be present
    // before it runs.
    if (!GetComponent<engine::SpriteMask>()) gameObject()->AddComponent<engine::SpriteMask>();
    if (!GetComponent<IsometricSortingOrder>()) gameObject()->AddComponent<IsometricSortingOrder>();
}

void SpriteMaskAssist::Init(SpriteRenderer* _sprr) {
    // References that are already set are kept, so a second Init with another sprite does not
    // change the target. Without a given sprite the nearest one on this object or above is taken.
    if (!spriteMask) spriteMask = GetComponent<engine::SpriteMask>();
    if (!sprr) sprr = _sprr ? _sprr : gameObject()->GetComponentInParent<SpriteRenderer>();
    if (!order) order = GetComponent<IsometricSortingOrder>();
    if (IsometricSortingOrder* o = order.get()) o->AddUpdateCallBack(this);
    if (engine::SpriteMask* m = spriteMask.get()) m->alphaCutoff = 1;
    UpdateSprite();
}

void SpriteMaskAssist::UpdateSprite() {
    SpriteRenderer* s = sprr.get();
    if (!s) return;
    if (engine::SpriteMask* m = spriteMask.get()) m->sprite = s->sprite;
    // The mask is flipped through its scale: a sprite with flipX gives (-1, 1, 1). The scale is
    // written only when it differs.
    engine::Vec3 want{s->flipX ? -1.0f : 1.0f, s->flipY ? -1.0f : 1.0f, 1};
    if (transform()->localScale() != want) transform()->SetLocalScale(want);
}

bool SpriteMaskAssist::IsThis(const SpriteRenderer* _sprr) const { return _sprr && sprr && sprr.get() == _sprr; }

// Duplicates are kept on purpose of counting: sprites registered twice have two entries and need
// two UnRegist calls.
void SpriteMaskAssist::Regist(const std::vector<Ref<SpriteRenderer>>& spriteRenderers) {
    for (auto& r : spriteRenderers)
        if (r) sprrList.push_back(r);
    UpdateSortingOrder();
}

bool SpriteMaskAssist::UnRegist(const std::vector<Ref<SpriteRenderer>>& spriteRenderers) {
    for (auto& r : spriteRenderers) {
        // Removes one entry for each given sprite, not all of its duplicates.
        auto it = std::find_if(sprrList.begin(), sprrList.end(), [&](auto& x) { return x.get() == r.get(); });
        if (it != sprrList.end()) sprrList.erase(it);
    }
    // Returns true only when no entry is left on the given sprites' objects. After two Regist
    // calls with the same sprite the first UnRegist returns false and leaves the range alone; the
    // second returns true and fits it again.
    for (auto& r : spriteRenderers) {
        SpriteRenderer* given = r.get();
        if (!given) continue;
        for (auto& x : sprrList)
            if (x && x->gameObject() == given->gameObject()) return false;
    }
    UpdateSortingOrder();
    return true;
}

void SpriteMaskAssist::UpdateSortingOrder() {
    engine::SpriteMask* m = spriteMask.get();
    if (!m) return;
    // Destroyed sprites go first, because the loop and the layer lookup below use the entries
    // without testing them.
    std::erase_if(sprrList, [](auto& r) { return !r; });
    if (sprrList.empty()) {
        // With nothing to act on, the mask is switched off; left without a range it could affect
        // unrelated sprites.
        m->rendererEnabled = false;
        m->isCustomRangeActive = false;
        return;
    }
    m->rendererEnabled = true;
    m->isCustomRangeActive = true;
    int lo = INT_MAX, hi = INT_MIN;
    for (auto& r : sprrList) {
        lo = std::min(lo, r->sortingOrder);
        hi = std::max(hi, r->sortingOrder);
    }
    // The range reaches one beyond the sprites on both sides: orders 11 to 14 give back 10 and
    // front 15.
    int back = lo - 1;
    int front = std::max(back + 1, hi + 1);
    // If the masked sprite itself reacts to masks, the front is capped below this object's own
    // order: with an order of 13, the front of 15 becomes 12.
    SpriteRenderer* s = sprr.get();
    if (s && s->maskInteraction != engine::MaskInteraction::None && order)
        front = std::min(front, order->iLastSortingOrder - 1);
    m->backSortingOrder = back;
    m->frontSortingOrder = front;
    // The range spans the character's own layer.
    const std::string& layer = sprrList.front()->sortingLayerName;
    m->backSortingLayerName = m->frontSortingLayerName = layer;
}

void SpriteMaskAssist::OnDestroy() {
    // The sorting component holds a raw pointer to this mask, so the entry is taken out before the
    // mask goes away.
    if (IsometricSortingOrder* o = order.get()) o->RemoveUpdateCallBack(this);
}

// ---- TallCharacterHelper ------------------------------------------------------------------------

void TallCharacterHelper::Awake() {
    if (!GetComponent<engine::BoxCollider>()) gameObject()->AddComponent<engine::BoxCollider>();
    if (!GetComponent<engine::Rigidbody>()) gameObject()->AddComponent<engine::Rigidbody>();
    Init();
}

void TallCharacterHelper::Init() {
    findComponents();
    // findComponents may have disabled this helper; the box is sized only if it is still in use.
    if (enabled()) updateSize();
}

void TallCharacterHelper::findComponents() {
    if (!boxCollider) boxCollider = GetComponent<engine::BoxCollider>();
    if (!_rigidbody) _rigidbody = GetComponent<engine::Rigidbody>();
    engine::GameObject* root = transform()->root()->gameObject();
    std::erase_if(sprrs, [](auto& r) { return !r; });
    // Sprites already assigned are kept; the whole hierarchy from the root is searched only when
    // none is alive.
    if (sprrs.empty())
        for (SpriteRenderer* s : SpritesOf(root)) sprrs.emplace_back(s);
    if (!_character)
        for (engine::Collider* c : root->GetComponentsInChildren<engine::Collider>())
            if (c->gameObject() != gameObject() && !c->isTrigger) {
                _character = c;
                break;
            }
    if (!iso) iso = root->GetComponentInChildren<IsometricSortingOrder>();
    // A missing body collider does not disable the helper; updateSize then leaves the box as it
    // is.
    if (!boxCollider || !_rigidbody || sprrs.empty()) {
        SetEnabled(false);
        return;
    }
    IsoMap* m = IsoMap::instance();
    if (!m || !m->bUseIsometricSorting) {
        engine::Debug::Log("TallCharacterHelper is available in Auto ISO Mode!");
        SetEnabled(false);
        boxCollider->SetEnabled(false);
        return;
    }
    SetEnabled(true);
    boxCollider->SetEnabled(true);
    // As a kinematic trigger the box reports overlaps without pushing anything or falling.
    boxCollider->isTrigger = true;
    _rigidbody->isKinematic = true;
    _rigidbody->useGravity = false;
}

// Sizes the box as the body plus a number of tiles, growing towards positive x and y and negative
// z. With a tile of 1, Size_X 2, a body 0.5 wide centred on its position and Offset_X 0, the width
// is 2.5 and the centre 1, so the box runs from -0.25, the body's own edge, to 2.25.
void TallCharacterHelper::updateSize() {
    engine::Collider* body = _character.get();
    engine::BoxCollider* box = boxCollider.get();
    if (!body || !box) return;
    engine::Bounds b = body->bounds();
    engine::Vec3 c = b.center, s = b.size();
    engine::Vec3 p = body->transform()->position();
    engine::Vec3 T{1, 1, 1};
    if (IsoMap* m = IsoMap::instance())
        if (Grid* g = m->gGrid()) T = g->TileSize();
    box->size = {T.x * Size_X + s.x, T.y * Size_Y + s.y, T.z * Size_Z + s.z};
    engine::Vec3 centre{0.5f * T.x * Size_X + (c.x - p.x) + s.x * Offset_X,
                        0.5f * T.y * Size_Y + (c.y - p.y) + s.y * Offset_Y,
                        (c.z - p.z) - 0.5f * T.z * Size_Z - s.z * Offset_Z};
    // The box is given in this object's space; the character's offsets are in the world's.
    box->center = centre + (p - transform()->position());
}

bool TallCharacterHelper::isOwn(const SpriteRenderer* s) const {
    for (auto& r : sprrs)
        if (r.get() == s) return true;
    return false;
}

void TallCharacterHelper::setInteraction(engine::MaskInteraction m) {
    for (auto& r : sprrs)
        if (SpriteRenderer* s = r.get()) s->maskInteraction = m;
}

void TallCharacterHelper::OnTriggerEnter(engine::Component* other) {
    auto* col = dynamic_cast<engine::Collider*>(other);
    if (!enabled() || sprrs.empty() || !col) return;
    // Triggers are ignored unless they carry the NoTrigger tag, which lets a trigger collider
    // count as scenery.
    if (col->isTrigger && !col->CompareTag("NoTrigger")) return;
    engine::GameObject* go = col->gameObject();
    std::vector<SpriteMaskAssist*> found = go->GetComponentsInChildren<SpriteMaskAssist>();
    for (SpriteRenderer* s : SpritesOf(go)) {
        // The helper's box also meets the character's own colliders, whose sprites must not be
        // masked by themselves.
        if (isOwn(s)) continue;
        SpriteMaskAssist* mask = nullptr;
        // A mask left from an earlier contact is used again, so a sprite does not collect several
        // mask children.
        for (SpriteMaskAssist* f : found)
            if (f->IsThis(s)) {
                mask = f;
                break;
            }
        if (!mask) {
            engine::GameObject* mo = engine::Objects::Create("SpriteMask: " + s->gameObject()->name(), s->transform());
            // A neutral local pose lays the mask exactly over the sprite it is a child of.
            mo->transform()->SetLocalPosition({0, 0, 0});
            mo->transform()->SetLocalRotation({});
            mo->transform()->SetLocalScale({1, 1, 1});
            mask = mo->AddComponent<SpriteMaskAssist>();
            mask->Init(s);
        }
        mask->Regist(sprrs);
        masks.emplace_back(mask);
        // The mask's own Init registers it with the sorting of the mask object; this adds the
        // character's, whose orders define the range.
        if (IsometricSortingOrder* i = iso.get()) i->AddUpdateCallBack(mask);
    }
    setInteraction(engine::MaskInteraction::VisibleOutsideMask);
}

void TallCharacterHelper::OnTriggerExit(engine::Component* other) {
    auto* col = dynamic_cast<engine::Collider*>(other);
    // The enabled state is not tested here, so contacts made earlier are still released after the
    // helper is disabled.
    if (sprrs.empty() || masks.empty() || !col) return;
    std::erase_if(masks, [](auto& m) { return !m; });
    for (SpriteMaskAssist* m : col->gameObject()->GetComponentsInChildren<SpriteMaskAssist>()) {
        auto it = std::find_if(masks.begin(), masks.end(), [&](auto& x) { return x.get() == m; });
        if (it == masks.end()) continue;
        // The mask is let go only when none of the character's sprites remain registered with it.
        if (m->UnRegist(sprrs)) {
            masks.erase(it);
            if (IsometricSortingOrder* i = iso.get()) i->RemoveUpdateCallBack(m);
        }
    }
    // While any other mask is still held, the character's sprites must keep reacting to it.
    if (masks.empty()) setInteraction(engine::MaskInteraction::None);
}

void TallCharacterHelper::Update() {
    // The shared moved flag may be taken by the character's sorting first; a changed
    // place is what counts.
    engine::Vec3 p = transform()->position();
    if (!transform()->hasChanged && p == _lastPos) return;
    _lastPos = p;
    // Sorting comes before the masks, since they read the new sprite orders. The loop below also
    // serves the case without a sorting component, where no callback would reach them.
    if (IsometricSortingOrder* i = iso.get()) i->Update_Transform_SortingOrder();
    for (auto& m : masks)
        if (SpriteMaskAssist* a = m.get()) a->UpdateSortingOrder();
    transform()->hasChanged = false;
}

}  // namespace Zephra::Isometric
