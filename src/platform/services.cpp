/*
 * Fills the Engine with its services, then reads two optional JSON files into SortingLayers and
 * Layers. A missing file is skipped, while a file that can't be read or has the wrong shape ends
 * the setup with false. Services added before a failure stay in the engine, so false means a
 * half-equipped Engine.
 */
#include "platform/services.h"
#include "platform/engine.h"

#include <fstream>

#include <nlohmann/json.hpp>
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/layers.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "platform/vibration.h"

namespace engine {

bool InstallServices(Engine& e, std::string* error) {
    auto* rs = e.AddService(std::make_unique<RenderService>());
    if (!rs->sprites.Load(e.ContentPath("art"), error)) return false;
    auto* as = e.AddService(std::make_unique<AudioService>());
    as->soundDir = e.ContentPath("sound");
    auto* an = e.AddService(std::make_unique<AnimationService>());
    an->dir = e.ContentPath("animations");
    auto* ui = e.AddService(std::make_unique<UiSystem>(e));
    // The hook keeps a raw pointer, so the UiSystem must live for as long as the hook can run.
    e.preUpdateHooks.push_back([ui] { ui->Process(); });
    PhysicsService::Install(e);
    e.AddService(std::make_unique<VibrationService>());

    // Optional content lists: sorting layers in drawing order, named object layers.
    std::string err;
    json j;
    std::string sl = e.ContentPath("sorting_layers.json");
    if (std::ifstream(sl)) {
        // An empty err here stands for a file that was read but isn't a list.
        if (!ReadJsonFile(sl, j, err) || !j.is_array()) {
            if (error) *error = err.empty() ? sl + ": expected a list of names" : err;
            return false;
        }
        std::vector<std::string> names;
        for (auto& n : j)
            if (n.is_string()) names.push_back(n.get<std::string>());
        SortingLayers::Set(names);
    }
    std::string ll = e.ContentPath("layers.json");
    if (std::ifstream(ll)) {
        if (!ReadJsonFile(ll, j, err) || !j.is_object()) {
            if (error) *error = err.empty() ? ll + ": expected {\"name\": index}" : err;
            return false;
        }
        // The key is the name and the value its index; other values are skipped.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it->is_number_integer()) Layers::Define(it->get<int>(), it.key());
    }
    return true;
}

}  // namespace engine
