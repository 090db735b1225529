// The level's atmosphere: a glow on every magma block, a light on the star block, and
// clouds that now and then drift across the board and shade what they pass over. All of
// it follows the player's lights setting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "isometric/iso_light.h"
#include "lighting/lit_block.h"
#include "platform/component.h"
#include "progress/player_settings.h"

class Map;

class EnvironmentController : public engine::Component,
                              public Zephra::Isometric::IsoLightReceiverSets,
                              public FollowsLightsSetting {
public:
    enum class LightPriorityBases : int32_t { CLOUD = 0, WINBLOCK = 3, MAGMA = 4 };
    static constexpr int32_t MAX_CLOUDS = 3;

    // The driver's map field, so the environment sees the map the driver creates later.
    std::unique_ptr<Map>* mp = nullptr;
    bool lightsLoaded = true;
    std::string magmaLightsPrefab = "lights/Magma Light";
    float magmaLightsTargetRadius = 2.2f;
    std::vector<LitBlock*> magmaBlocks;
    std::vector<engine::Ref<Zephra::Isometric::IsoLight>> magmaLights;
    // areLightsThisLevelCached and the three receiver sets come from IsoLightReceiverSets.
    std::string starLightsPrefab = "lights/Star Light";
    float starLightsTargetRadius = 3.5f;
    LitBlock* starBlock = nullptr;
    engine::Ref<Zephra::Isometric::IsoLight> starLight;
    std::string cloudPrefab = "lights/Cloud";
    float cloudProbability = 0.4f;
    float cloudRollPeriod = 3.0f;
    bool cloudWaiting = false;
    std::vector<engine::Ref<engine::GameObject>> cloudObjects;

    void SetMap(std::unique_ptr<Map>* m) {
        if (m) mp = m;
    }
    void AddLightsToMagmaBlock(LitBlock* b);
    void AddLightsToStarBlock(LitBlock* b);
    Zephra::Isometric::IsoLight* CreateMagmaLight(engine::Transform* parent);
    Zephra::Isometric::IsoLight* CreateStarLight(engine::Transform* parent);
    void SetUseLights(bool set) override;
    engine::Routine RollForCloud();

    void Awake() override;
    void Update() override;

    static void reflect(engine::Reflector<EnvironmentController>& r) {
        r.field("magmaLightsPrefab", &EnvironmentController::magmaLightsPrefab)
            .field("magmaLightsTargetRadius", &EnvironmentController::magmaLightsTargetRadius)
            .field("starLightsPrefab", &EnvironmentController::starLightsPrefab)
            .field("starLightsTargetRadius", &EnvironmentController::starLightsTargetRadius)
            .field("cloudPrefab", &EnvironmentController::cloudPrefab)
            .field("cloudProbability", &EnvironmentController::cloudProbability)
            .field("cloudRollPeriod", &EnvironmentController::cloudRollPeriod);
    }

private:
    Zephra::Isometric::IsoLight* createLight(const std::string& prefab, engine::Transform* parent, int32_t priority,
                                             float radius);
    // The scene objects of the registered blocks, taken when they registered: a block
    // record replaced in the map must not be reached through a stale pointer.
    std::vector<engine::Ref<engine::GameObject>> magmaBlockObjects_;
    engine::Ref<engine::GameObject> starBlockObject_;
};
