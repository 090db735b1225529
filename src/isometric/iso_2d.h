// The sprites of the toolkit: each carries a type that says which side of a tile it draws,
// and hands consecutive sorting orders down the tree of toolkit sprites below it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render_model.h"

namespace Zephra::Isometric {

using engine::Vec3;

class RegularCollider;
class SubColliderHelper;

class IsoTransform : public engine::Component {
public:
    static void reflect(engine::Reflector<IsoTransform>&) {}
};

// A sprite of the toolkit; its object always carries a sprite renderer.
class Iso2DBase : public IsoTransform {
public:
    engine::Ref<engine::SpriteRenderer> _sprr;
    std::vector<engine::Ref<Iso2DBase>> _childIso2Ds;

    engine::SpriteRenderer* sprr();
    // The toolkit sprites on the direct children, found on the first read.
    std::vector<Iso2DBase*> ChildIso2Ds();
    std::vector<Iso2DBase*> findChildIso2D() const;
    // Gives this sprite order n and the sprites below it the following ones; returns the
    // next free order.
    virtual int Update_SortingOrder(int _newSortingOrder);

    void Awake() override;

    static void reflect(engine::Reflector<Iso2DBase>& r) { r.base<IsoTransform>(); }

private:
    bool _childSearched = false;
};

class Iso2DObject : public Iso2DBase {
public:
    enum class Type : int32_t {
        Overlay = 0,
        Obstacle = 1,
        Side_Union = 2,
        Side_X = 3,
        Side_Y = 4,
        Side_Z = 5,
        Through = 6,
    };

    engine::Ref<RegularCollider> _rc;
    float fDepthFudge = -0.01f;
    Type _Type = Type::Overlay;

    float FDepthFudge() const { return fDepthFudge; }
    // Where the sprite was before the editor pushed it along the depth fudge direction.
    Vec3 GetPosition_WithoutFudge() const;
    bool IsSideOfTile() const {
        return _Type == Type::Side_Union || _Type == Type::Side_X || _Type == Type::Side_Y || _Type == Type::Side_Z;
    }
    bool IsUnionSide() const { return _Type == Type::Side_Union; }
    bool IsXYZSide() const { return _Type == Type::Side_X || _Type == Type::Side_Y || _Type == Type::Side_Z; }

    // The tile-side collider of the parent object (kept once found).
    RegularCollider* RC();
    // The collider helper of the parent object, looked up on every read.
    SubColliderHelper* SC() const;
    // Not a side, and its collider belongs to something attached to the tile.
    bool IsColliderAttachment();
    bool IsAttachment();

    static void reflect(engine::Reflector<Iso2DObject>& r) {
        r.base<Iso2DBase>().field("_Type", &Iso2DObject::_Type).field("fDepthFudge", &Iso2DObject::fDepthFudge);
    }
};

}  // namespace Zephra::Isometric
