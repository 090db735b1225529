// Tall characters cut by what stands in front of them. A trigger box reaching from the
// character towards the viewer finds the objects in front; each of their sprites gets a
// mask of its own shape, and the character's sprites are drawn only outside those masks.
#pragma once

#include <vector>

#include "isometric/sorting.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"
#include "util/method_btn_behaviour.h"

namespace Zephra::Isometric {

class SpriteMaskAssist : public engine::Component, public IUpdateSortingOrder {
public:
    engine::Ref<engine::SpriteMask> spriteMask;
    engine::Ref<engine::SpriteRenderer> sprr;  // the front sprite whose shape the mask copies
    engine::Ref<IsometricSortingOrder> order;
    std::vector<engine::Ref<engine::SpriteRenderer>> sprrList;  // the character sprites it cuts

    void Init(engine::SpriteRenderer* _sprr);
    void UpdateSprite();
    bool IsThis(const engine::SpriteRenderer* _sprr) const;
    void Regist(const std::vector<engine::Ref<engine::SpriteRenderer>>& spriteRenderers);
    bool UnRegist(const std::vector<engine::Ref<engine::SpriteRenderer>>& spriteRenderers);
    void UpdateSortingOrder() override;

    void Awake() override;
    void Start() override { Init(nullptr); }
    // The engine draws after every late update: the mask follows the front sprite's
    // animation and flips here.
    void LateUpdate() override { UpdateSprite(); }
    void OnDestroy() override;

    static void reflect(engine::Reflector<SpriteMaskAssist>& r) {
        r.field("spriteMask", &SpriteMaskAssist::spriteMask)
            .field("sprr", &SpriteMaskAssist::sprr)
            .field("order", &SpriteMaskAssist::order);
    }
};

class TallCharacterHelper : public Zephra::Util::MethodBTN_Behaviour {
public:
    engine::Ref<engine::BoxCollider> boxCollider;
    engine::Ref<engine::Rigidbody> _rigidbody;
    // The character's body: its bounds size the trigger box. A grid movement engine
    // gives them where there is one; the grid puzzle's alpaca has its body collider.
    engine::Ref<engine::Collider> _character;
    engine::Ref<IsometricSortingOrder> iso;
    std::vector<engine::Ref<engine::SpriteRenderer>> sprrs;
    bool sprrsSet = false;  // the list exists (a scene may give it, empty or not)
    std::vector<engine::Ref<SpriteMaskAssist>> masks;
    float Offset_X = 0.1f, Offset_Y = 0.1f, Offset_Z = 0.1f;
    float Size_X = 0.8f, Size_Y = 0.8f, Size_Z = 0.8f;

    void Init();
    void findComponents();
    void updateSize();

    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Component* other) override;
    void OnTriggerExit(engine::Component* other) override;

    static void reflect(engine::Reflector<TallCharacterHelper>& r) {
        r.field("sprrs", &TallCharacterHelper::sprrs)
            .field("Offset_X", &TallCharacterHelper::Offset_X)
            .field("Offset_Y", &TallCharacterHelper::Offset_Y)
            .field("Offset_Z", &TallCharacterHelper::Offset_Z)
            .field("Size_X", &TallCharacterHelper::Size_X)
            .field("Size_Y", &TallCharacterHelper::Size_Y)
            .field("Size_Z", &TallCharacterHelper::Size_Z);
    }

private:
    void setInteraction(engine::MaskInteraction m);
    bool isOwn(const engine::SpriteRenderer* s) const;
    engine::Vec3 _lastPos{};
};

}  // namespace Zephra::Isometric
