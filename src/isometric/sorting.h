// Depth sorting: one formula turns a world position into a sorting order; the sorting
// component orders the sprites and particle renderers of its hierarchy from its own position
// whenever its transform moved; a sorting basis moves the point an object is sorted from.
#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "platform/bounds.h"
#include "platform/particles.h"
#include "platform/render_model.h"

namespace engine {
class Collider;
}

namespace Zephra::Isometric {

using engine::Vec3;

class ISOBasis;
class RegularCollider;

struct IsometricSortingOrderUtility {
    // round(x Rx + y Ry - z Rz), halves to even; 0 without a settings object or with sorting off.
    static int IsometricSortingOrder(Vec3 position);
    static int IsometricSortingOrder(const engine::Transform* t);
};

// Called after the sorting component it is registered with has re-sorted on its own.
class IUpdateSortingOrder {
public:
    virtual ~IUpdateSortingOrder() = default;
    virtual void UpdateSortingOrder() = 0;
};

class IGizmoDraw {
public:
    virtual ~IGizmoDraw() = default;
};

// Everything that can be sorted through a basis.
class IISOBasis {
public:
    virtual ~IISOBasis() = default;
    virtual ISOBasis* GetISOBasis() = 0;
    virtual void SetUp(ISOBasis* basis) = 0;
    virtual void Remove() = 0;
    virtual void DestroyISOBasis() = 0;
    virtual engine::Bounds GetBounds() = 0;
    virtual bool IsOnGroundObject() = 0;
    virtual void Update_SortingOrder(bool b) = 0;
    virtual void Undo_UpdateDepthFudge(float fFudge, bool bNewFudge) = 0;
    virtual int CalcSortingOrder(bool bWithBasis) = 0;
};

class IsometricSortingOrder : public engine::Component, public IISOBasis {
public:
    static constexpr int kExecutionOrder = 200;
    static constexpr int Default_LastSortingOrder = std::numeric_limits<int>::min();

    bool bStaticISO = false;
    int iLastSortingOrder = 0;
    int iParticleSortingAdd = 0;
    std::vector<engine::Ref<engine::SpriteRenderer>> _dependentList;
    std::vector<Vec3> _particleLastPositionList;
    std::vector<engine::Ref<engine::ParticleSystemRenderer>> _particleSystemRendererList;
    bool bCorrupted = false;
    std::vector<engine::Particle> particles;
    std::vector<engine::Ref<RegularCollider>> _regularColliderList;
    struct CallBack {
        IUpdateSortingOrder* target = nullptr;
        engine::Ref<engine::Component> owner;  // when the target is a component: its handle
        bool isComponent = false;
    };
    std::vector<CallBack> _updateCallBack;
    int _iExternAdd = 0;
    engine::Ref<ISOBasis> _ISOBasis;

    // Extra order from another component (the movement engine), added to the own order.
    int iExternAdd() const { return _iExternAdd; }
    void iExternAdd(int v) { _iExternAdd = v; }

    const std::vector<engine::Ref<engine::SpriteRenderer>>& DependentList();
    const std::vector<engine::Ref<engine::ParticleSystemRenderer>>& ParticleSystemRendererList();
    const std::vector<engine::Ref<RegularCollider>>& RegularColliderList();
    void Corrupt_Child(bool bFlag) { bCorrupted = bFlag; }
    void Corrupt_LastSortingOrder() { iLastSortingOrder = Default_LastSortingOrder; }
    bool Corrupted_LastSortingOrder() const { return iLastSortingOrder != Default_LastSortingOrder; }
    void AddUpdateCallBack(IUpdateSortingOrder* cb);
    void RemoveUpdateCallBack(IUpdateSortingOrder* cb);

    // Re-sort, tell the callbacks, clear the transform's moved flag.
    void Update_Transform_SortingOrder();
    // Re-sort the sprites, then the particle renderers.
    void Update_SortingOrder(bool bJustDoIt) override;
    int CalcSortingOrder(bool bWithBasis) override;
    int setParticleArray(engine::ParticleSystem* ps);

    ISOBasis* GetISOBasis() override { return _ISOBasis.get(); }
    void SetUp(ISOBasis* basis) override;
    void Remove() override;
    void DestroyISOBasis() override;
    engine::Bounds GetBounds() override;
    bool IsOnGroundObject() override;
    void Undo_UpdateDepthFudge(float, bool) override {}

    void OnEnable() override;
    void Update() override;
    void OnTransformChildrenChanged() override;
    void OnTransformParentChanged() override;

    static void reflect(engine::Reflector<IsometricSortingOrder>& r) {
        r.order(kExecutionOrder)
            .field("bStaticISO", &IsometricSortingOrder::bStaticISO)
            .field("iParticleSortingAdd", &IsometricSortingOrder::iParticleSortingAdd)
            .field("_ISOBasis", &IsometricSortingOrder::_ISOBasis);
    }

protected:
    void update_SortingOrder(bool bJustDoIt);
    void update_Child(bool bJustDoIt);
    void update_particleSortingOrder(bool bJustDoIt);
};

// The same component under the name some scenes use.
class IsometircSortingOrder : public IsometricSortingOrder {
public:
    static void reflect(engine::Reflector<IsometircSortingOrder>& r) { r.base<IsometricSortingOrder>(); }
};

// Moves the point an object is sorted from: to a place in its bounds (the bottom centre by
// default), lifted by the on-ground offset, and by the offsets of the bases above it.
class ISOBasis : public engine::Component, public IGizmoDraw {
public:
    bool bActivated = true;
    bool bDoNotDestroyAutomatically = false;
    bool isOnGroundObject = true;
    Vec3 _ISO_Offset{0, -0.5f, 0};
    std::vector<engine::Ref<engine::Component>> _ISOTarget;
    std::vector<std::pair<engine::Ref<engine::Transform>, float>> _depthedTrasforms;
    std::vector<engine::Ref<engine::Transform>> transforms;

    // The sortable components of this object (cached).
    std::vector<IISOBasis*> ISOTarget();
    ISOBasis* Parent() const;
    engine::Bounds GetBounds();
    Vec3 getSortingOrderBasis(const engine::Bounds& bounds);
    Vec3 getSortingOrderBasis() { return getSortingOrderBasis(GetBounds()); }
    Vec3 GetOffsetViaParentRC();
    int CalcSortingOrder();
    engine::Collider* GetCollider();

    // Depth tools of the editor: push transforms towards the viewer and take it back.
    void AutoSetup_DepthTransforms();
    void CheckDepth_Transform();
    void ApplyDepth_Transforms();
    void UpdateDepth_Transforms();
    void RevertDepth_Transforms(bool bAllClear);
    static float applyFudgeToTranforms(engine::Transform* t);
    static float applyDepthToTranforms(engine::Transform* t, float fFudge);
    static void revertDepthedTransforms(engine::Transform* t, float fFudge);

    static void reflect(engine::Reflector<ISOBasis>& r) {
        r.field("bActivated", &ISOBasis::bActivated)
            .field("bDoNotDestroyAutomatically", &ISOBasis::bDoNotDestroyAutomatically)
            .field("isOnGroundObject", &ISOBasis::isOnGroundObject)
            .field("_ISO_Offset", &ISOBasis::_ISO_Offset)
            .field("transforms", &ISOBasis::transforms);
    }
};

}  // namespace Zephra::Isometric
