// Tile-side colliders: the box of one side (or of one attached part) of a tile orders the
// toolkit sprites on its direct children from the centre of that box.
#pragma once

#include <vector>

#include "isometric/sorting.h"
#include "platform/reflect.h"

namespace engine {
class BoxCollider;
}

namespace Zephra::Isometric {

class Iso2DObject;
class IsoTile;

class SubColliderHelper : public engine::Component {
public:
    engine::Ref<engine::BoxCollider> _box;

    engine::BoxCollider* BC();
    // World box of the box collider, also while it is disabled.
    engine::Bounds GlobalBounds();

    static void reflect(engine::Reflector<SubColliderHelper>&) {}
};

class RegularCollider : public SubColliderHelper, public IISOBasis {
public:
    static constexpr int kExecutionOrder = 3;

    std::vector<engine::Ref<Iso2DObject>> _iso2DsCash;
    engine::Ref<IsoTile> _tile;
    engine::Ref<ISOBasis> _ISOBasis;

    // The toolkit sprites on the direct children, searched while none are known.
    std::vector<Iso2DObject*> Iso2Ds();
    std::vector<Iso2DObject*> findIso2DObject() const;
    // The tile of this object or its nearest ancestor.
    IsoTile* Tile();
    RegularCollider* ParentRC() const;

    engine::Bounds GetBounds() override;
    int CalcSortingOrder(bool bWithBasis) override;
    // Orders the own sprites; with bChildRC also every other tile-side collider below.
    void Update_SortingOrder(bool bChildRC) override;
    ISOBasis* GetISOBasis() override { return _ISOBasis.get(); }
    void SetUp(ISOBasis* basis) override;
    void Remove() override;
    void DestroyISOBasis() override;
    bool IsOnGroundObject() override;
    void Undo_UpdateDepthFudge(float, bool) override {}

    void OnEnable() override;
    void Update() override;
    void OnTransformParentChanged() override;
    void OnTransformChildrenChanged() override;

    static void reflect(engine::Reflector<RegularCollider>& r) {
        r.base<SubColliderHelper>().order(kExecutionOrder).field("_ISOBasis", &RegularCollider::_ISOBasis);
    }
};

}  // namespace Zephra::Isometric
