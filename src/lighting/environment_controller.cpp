/*
 * Hangs light prefabs on the registered magma and star blocks and, while lights are in use, spawns
 * clouds by chance. The two AddLights methods also keep each block's scene object, from which
 * SetUseLights can build the lights if the setting was off at registration. lightsLoaded tells
 * SetUseLights whether to wake the lights it has or create them first. Update starts the cloud
 * rolls, and cloudWaiting keeps them from overlapping.
 */
#include "lighting/environment_controller.h"

#include "isometric/iso_light.h"
#include "progress/player_settings.h"
#include "util/move_to_target.h"

using Zephra::Isometric::IsoLight;

namespace {

IsoLight* LightChild(engine::GameObject* obj, const char* name) {
    if (!obj) return nullptr;
    for (engine::Transform* c : obj->transform()->children())
        if (c->gameObject()->name() == name) return c->gameObject()->GetComponent<IsoLight>();
    return nullptr;
}

// Kept apart from LightChild, whose null can mean either no such child or a child without an
// IsoLight.
bool HasChild(engine::GameObject* obj, const char* name) {
    if (!obj) return false;
    for (engine::Transform* c : obj->transform()->children())
        if (c->gameObject()->name() == name) return true;
    return false;
}

}  // namespace

// If the lights are off at this point, the first SetUseLights(true) has to create them.
void EnvironmentController::Awake() { lightsLoaded = PlayerSettingsController::useLights; }

void EnvironmentController::AddLightsToMagmaBlock(LitBlock* b) {
    if (!b) return;
    magmaBlocks.push_back(b);
    engine::GameObject* obj = b->gameObject();
    magmaBlockObjects_.emplace_back(obj);
    // A light already hanging under the object is taken over, so registering a block again does
    // not give it a second one.
    bool found = HasChild(obj, "Magma Light(Clone)");
    IsoLight* light = found ? LightChild(obj, "Magma Light(Clone)") : nullptr;
    if (PlayerSettingsController::useLights) {
        if (!found && obj) light = CreateMagmaLight(obj->transform());
        magmaLights.emplace_back(light);
    } else {
        // Nothing is listed yet; the object stored above is what SetUseLights builds from later.
        if (!found) return;
        if (light) {
            light->RemoveTarget_All();
            light->SetEnabled(false);
        }
        magmaLights.emplace_back(light);
    }
}

void EnvironmentController::AddLightsToStarBlock(LitBlock* b) {
    if (!b) return;
    starBlock = b;
    engine::GameObject* obj = b->gameObject();
    starBlockObject_ = obj;
    bool found = HasChild(obj, "Star Light(Clone)");
    IsoLight* light = found ? LightChild(obj, "Star Light(Clone)") : nullptr;
    if (PlayerSettingsController::useLights) {
        starLight = found ? light : (obj ? CreateStarLight(obj->transform()) : nullptr);
    } else if (found) {
        starLight = light;
        if (light) {
            light->RemoveTarget_All();
            light->SetEnabled(false);
        }
    }
}

IsoLight* EnvironmentController::createLight(const std::string& prefab, engine::Transform* parent, int32_t priority,
                                             float radius) {
    engine::GameObject* go = engine::Objects::Instantiate(prefab, parent);
    IsoLight* light = go ? go->GetComponent<IsoLight>() : nullptr;
    // Callers store this null as it is, and SetUseLights passes over empty refs.
    if (!light) return nullptr;
    light->UniquePriority = priority;
    light->AddTarget_AllWithinRadius_Cached_Dynamic(radius, this);
    return light;
}

// The priority counts up from MAGMA by the lights already listed, so the first gets 4 and the
// second 5. This needs the light to be created before it is appended to magmaLights.
IsoLight* EnvironmentController::CreateMagmaLight(engine::Transform* parent) {
    return createLight(magmaLightsPrefab, parent,
                       static_cast<int32_t>(magmaLights.size()) + static_cast<int32_t>(LightPriorityBases::MAGMA),
                       magmaLightsTargetRadius);
}

IsoLight* EnvironmentController::CreateStarLight(engine::Transform* parent) {
    return createLight(starLightsPrefab, parent, static_cast<int32_t>(LightPriorityBases::WINBLOCK),
                       starLightsTargetRadius);
}

// Switching off destroys the clouds but only strips and disables the block lights, so switching on
// again can reuse them and gather their targets afresh.
void EnvironmentController::SetUseLights(bool set) {
    if (set && lightsLoaded) {
        for (auto& ref : magmaLights)
            if (IsoLight* l = ref.get()) {
                l->SetEnabled(true);
                l->AddTarget_AllWithinRadius_Cached_Dynamic(magmaLightsTargetRadius, this);
            }
        if (IsoLight* l = starLight.get()) {
            l->SetEnabled(true);
            l->AddTarget_AllWithinRadius_Cached_Dynamic(starLightsTargetRadius, this);
        }
    } else if (set) {
        for (auto& ref : magmaBlockObjects_)
            if (engine::GameObject* obj = ref.get()) magmaLights.emplace_back(CreateMagmaLight(obj->transform()));
        // starBlock is only tested for null here; the object is reached through its own ref.
        if (starBlock)
            if (engine::GameObject* obj = starBlockObject_.get()) starLight = CreateStarLight(obj->transform());
        lightsLoaded = true;
    } else {
        // The list keeps its entries; the next roll removes those that have become empty.
        for (auto& c : cloudObjects)
            if (engine::GameObject* go = c.get()) engine::Objects::Destroy(go);
        for (auto& ref : magmaLights)
            if (IsoLight* l = ref.get()) {
                l->RemoveTarget_All();
                l->SetEnabled(false);
            }
        if (IsoLight* l = starLight.get()) {
            l->RemoveTarget_All();
            l->SetEnabled(false);
        }
    }
}

void EnvironmentController::Update() {
    if (PlayerSettingsController::useLights && !cloudWaiting) StartRoutine(RollForCloud());
}

engine::Routine EnvironmentController::RollForCloud() {
    cloudWaiting = true;
    // Clouds that are gone must leave the list before its size is held against MAX_CLOUDS, or they
    // would block new ones.
    std::erase_if(cloudObjects, [](auto& c) { return !c; });
    float r = engine::Random::value();
    // With the default probability of 0.4, a draw of 0.3 makes a cloud and 0.7 does not.
    if (r < cloudProbability && cloudObjects.size() < static_cast<size_t>(MAX_CLOUDS)) {
        if (engine::GameObject* cloud = engine::Objects::Instantiate(cloudPrefab)) {
            if (IsoLight* light = cloud->GetComponent<IsoLight>()) {
                // At most two clouds are listed when one is made, so clouds take priorities 0 to
                // 2, below the star block's 3.
                light->UniquePriority =
                    static_cast<int32_t>(LightPriorityBases::CLOUD) + static_cast<int32_t>(cloudObjects.size());
                light->AddTarget_All();
            }
            if (auto* mover = cloud->GetComponent<MoveToTarget>()) {
                mover->go = true;
                mover->destroyOnArrival = true;
            }
            cloudObjects.emplace_back(cloud);
        }
    }
    // The wait follows a roll without a cloud too, so cloudRollPeriod spaces the draws and not the
    // clouds.
    co_await engine::Seconds{cloudRollPeriod};
    cloudWaiting = false;
}
