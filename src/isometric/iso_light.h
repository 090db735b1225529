// Lights for a sprite world: a light keeps the sprites it reaches (receivers) and turns a
// receiver's running colour into a new one from their distance, a gradient, a response
// curve and an apply type. Each receiver folds its lights by priority and multiplies the
// result into its sprite's colour. There is no lighting pass: colours change only when a
// light or a receiver moves or the set of lights changes.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/animation.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"

namespace Zephra::Isometric {

using engine::Vec3;

class Iso2DBase;
class IsoLightReciver;

// The receivers a level's lights target, gathered once per level by the first light that
// asks and shared by all of them. The level's environment (lighting) keeps them; the lights
// only need these sets, not the environment itself.
struct IsoLightReceiverSets {
    bool areLightsThisLevelCached = false;
    std::vector<engine::Ref<IsoLightReciver>> allRecivers;
    std::vector<engine::Ref<IsoLightReciver>> allBlocklessReceiversInScene;
    std::vector<engine::Ref<IsoLightReciver>> allInteractiveRecivers;
};

class IsoLight : public engine::Component {
public:
    enum class ApplyType : int32_t { Multiply = 0, Positive = 1, Negative = 2, Overlay = 3, Override = 4 };

    bool bOnOff = true;
    bool bStaticLight = false;
    int32_t UniquePriority = 0;
    ApplyType type = ApplyType::Multiply;
    engine::Ref<engine::Collider> customRangeCollider;
    bool bSimpleShadow = false;
    engine::Rgba ShadowColor{0.5f, 0.5f, 0.5f, 1};
    engine::Gradient color;  // no keys: opaque white throughout
    engine::AnimationCurve colorCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::Vec2 colorCurveRange{0, 10};
    Vec3 AxisWeightForDistance{1, 1, 1};
    bool bAffectOverRange = true;
    std::vector<engine::Ref<IsoLightReciver>> targetList;
    bool bOnApplicationQuit = false;

    bool TurnOnOff() const { return bOnOff; }
    void TurnOnOff(bool v) {
        bOnOff = v;
        UpdateAllReciver();
    }
    std::vector<engine::Ref<IsoLightReciver>>& TargetList() { return targetList; }

    void init();
    void DebugLog_TotalTargetCount(const std::string& msg) const;
    void AddTarget(IsoLightReciver* r);
    void AddTarget(engine::GameObject* obj, bool bIncludeChild);
    void RemoveTarget(engine::GameObject* obj, bool bIncludeChild);
    void RemoveReciver(IsoLightReciver* r);
    void AddTarget_All();
    void AddTarget_All(uint32_t layerMask);
    void AddTarget_All_Cached_Dynamic(IsoLightReceiverSets* ec);
    void AddTarget_AllWithinRadius_Cached_Dynamic(float radius, IsoLightReceiverSets* ec);
    IsoLightReciver* AddReciverToIso2D(Iso2DBase* iso);
    void RemoveTarget_All();
    void RemoveTarget_All(uint32_t layerMask);
    void UpdateAllReciver();
    engine::Rgba Calc(engine::Rgba base, IsoLightReciver* r);
    static engine::Rgba ClampedRGB(engine::Rgba c);

    void OnEnable() override { init(); }
    void LateUpdate() override;
    void OnDestroy() override;

    static void reflect(engine::Reflector<IsoLight>& r) {
        r.field("bOnOff", &IsoLight::bOnOff)
            .field("bStaticLight", &IsoLight::bStaticLight)
            .field("UniquePriority", &IsoLight::UniquePriority)
            // "type" names the component in scene files, so the apply type goes by another key.
            .field("applyType", &IsoLight::type)
            .field("customRangeCollider", &IsoLight::customRangeCollider)
            .field("bSimpleShadow", &IsoLight::bSimpleShadow)
            .field("ShadowColor", &IsoLight::ShadowColor)
            .field("color", &IsoLight::color)
            .field("colorCurve", &IsoLight::colorCurve)
            .field("colorCurveRange", &IsoLight::colorCurveRange)
            .field("AxisWeightForDistance", &IsoLight::AxisWeightForDistance)
            .field("bAffectOverRange", &IsoLight::bAffectOverRange)
            .field("targetList", &IsoLight::targetList);
    }

private:
    void targetWithin(float radius, IsoLightReceiverSets* ec, bool useRadius);
    // After the light moved from `from`: only receivers within range of either place can
    // change, as everything beyond the range gets the curve's last value wherever it is.
    void updateMovedFrom(Vec3 from);
    bool _placed = false;
    Vec3 _lastPosition{};
};

// Where receivers stand, in cells, so that a moving light finds the ones near it without
// walking the whole board. One per engine, kept by the receivers themselves.
class ReceiverGrid {
public:
    static constexpr float kCell = 2.0f;
    static ReceiverGrid* Of(engine::Engine& e);  // made on first use
    void Insert(IsoLightReciver* r, Vec3 p);
    void Move(IsoLightReciver* r, Vec3 from, Vec3 to);
    void Remove(IsoLightReciver* r, Vec3 p);
    // Receivers whose cell meets the box (which may be unbounded on any axis); false when
    // the box spans too many cells to be worth it (the caller then walks its own list).
    bool Query(Vec3 lo, Vec3 hi, std::vector<IsoLightReciver*>& out) const;
    size_t size() const { return count_; }

private:
    struct Key {
        int x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return (static_cast<size_t>(k.x) * 73856093u) ^ (static_cast<size_t>(k.y) * 19349663u) ^
                   (static_cast<size_t>(k.z) * 83492791u);
        }
    };
    static Key KeyOf(Vec3 p);
    std::unordered_map<Key, std::vector<IsoLightReciver*>, KeyHash> cells_;
    size_t count_ = 0;
    // Every cell ever filled lies in this box, so unbounded queries can be cut to it.
    Key lo_{0, 0, 0}, hi_{-1, -1, -1};
};

class IsoLightReciver : public engine::Component {
public:
    engine::Ref<engine::SpriteRenderer> sprr;
    engine::Rgba BackupedSpriteRendererColor = engine::Rgba::white();
    engine::Rgba StaticLightColor = engine::Rgba::white();
    engine::Rgba DynamicLightColor = engine::Rgba::white();
    std::vector<engine::Ref<IsoLight>> IsoStaticLightList;
    std::vector<engine::Ref<IsoLight>> IsoDynamicLightList;
    bool bOnApplicationQuit = false;

    // How often this receiver folded its lights: static folds (done once, before the
    // first frame), dynamic folds and sprite writes. For tests and the benchmark.
    struct Counters {
        int staticFolds = 0, dynamicFolds = 0, writes = 0;
    } counters;
    static inline long long totalFolds = 0;  // every fold of every receiver

    engine::SpriteRenderer* Sprr() const { return sprr.get(); }
    std::vector<IsoLight*> GetAllLightList() const;
    std::vector<engine::Ref<IsoLight>>& GetLightList(bool isStaticLight) {
        return isStaticLight ? IsoStaticLightList : IsoDynamicLightList;
    }
    void Init();
    Vec3 GetPositionWidthoutOffset() const;
    // The same, kept from the last call while the object's world position holds (lights
    // ask for it on every fold).
    Vec3 LitPosition();
    bool Check(IsoLight* light);
    void AddLight(IsoLight* light);
    void AddLightDynamic_Once(IsoLight* light);
    void RemoveLight(IsoLight* light);
    void removeLightFromStaticList(IsoLight* light);
    void removeLightFromDynamicList(IsoLight* light);
    void UpdateLightColor();
    void UpdateLightColor(bool isStaticLight, bool bWithOutApplyColor);
    void ApplyLightColor();
    void applySprrColor(engine::Rgba c);
    void BackUpSpriteRendererColor();
    void RevertSpriteRendererColor() { applySprrColor(BackupedSpriteRendererColor); }
    void ClearAllLights();
    void clearLightList(std::vector<engine::Ref<IsoLight>>& list);
    void PreventlinkMissing();
    bool Lists(const IsoLight* light) const;  // in either list

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    static void reflect(engine::Reflector<IsoLightReciver>& r) {
        r.field("sprr", &IsoLightReciver::sprr)
            .field("BackupedSpriteRendererColor", &IsoLightReciver::BackupedSpriteRendererColor)
            .field("StaticLightColor", &IsoLightReciver::StaticLightColor)
            .field("DynamicLightColor", &IsoLightReciver::DynamicLightColor)
            .field("IsoStaticLightList", &IsoLightReciver::IsoStaticLightList)
            .field("IsoDynamicLightList", &IsoLightReciver::IsoDynamicLightList);
    }

private:
    void foldStatic();
    void track();  // keeps the receiver's place in the grid
    bool _inGrid = false;
    Vec3 _gridPos{};  // where the grid holds it
    bool _posKnown = false;
    Vec3 _lastWorld{}, _litPos{};
    Vec3 _foldedAt{};  // world position at the last own fold
    engine::Engine* _engine = nullptr;
};

struct IsoLightReciverUtility {
    static IsoLightReciver* SetIsoLightReciver(engine::GameObject* obj, IsoLight* light);
};

}  // namespace Zephra::Isometric
