// What tests do with a running engine (step it, load a scene, find objects, read its screen,
// log, input and clock), without the Engine class: a test that only does this is not rebuilt
// when platform/engine.h changes. The calls are defined in engine_view.cpp.
//
//   testsupport::EngineView e = run.engine();
//   e.Step(3);
//   EXPECT_NE(e.Find("/Canvas/Title"), nullptr);
//   FrameShot shot(e);   // passes on as the engine itself where one is wanted
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine_config.h"
#include "platform/frame_state.h"
#include "platform/settings_store.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace testsupport {

class EngineView {
public:
    EngineView(engine::Engine& e) : e_(&e) {}  // NOLINT: stands in for the engine
    operator engine::Engine&() const { return *e_; }
    engine::Engine& get() const { return *e_; }

    void Step(int frames = 1) const;

    // Scenes: false (and the message in *error) keeps the current one.
    bool LoadSceneNow(const std::string& name, std::string* error) const;
    // The active scene's name, "" when there is none.
    std::string activeSceneName() const;
    // The active scene's objects in creation order (none when there is no scene).
    std::vector<engine::GameObject*> activeSceneObjects() const;
    std::vector<engine::GameObject*> activeSceneRoots() const;
    // A scene made by code, under `name` (Engine::RegisterBuiltScene).
    void RegisterBuiltScene(const std::string& name,
                            std::function<bool(engine::Engine&, engine::Scene&, std::string& error)> builder) const;

    engine::GameObject* CreateObject(const std::string& name, engine::Transform* parent = nullptr) const;
    engine::GameObject* Find(std::string_view nameOrPath) const;
    engine::GameObject* FindWithTag(std::string_view tag) const;
    std::vector<engine::GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    void ForEachObject(const std::function<void(engine::GameObject*)>& fn) const;
    template <class T> T* FindObjectOfType() const {
        T* found = nullptr;
        ForEachObject([&](engine::GameObject* go) {
            if (!found && go->activeInHierarchy()) found = go->GetComponent<T>();
        });
        return found;
    }
    template <class T> std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        ForEachObject([&](engine::GameObject* go) {
            if (!go->activeInHierarchy()) return;
            for (T* c : go->GetComponents<T>()) out.push_back(c);
        });
        return out;
    }
    template <class S> S* service() const { return engine::ServiceOf<S>(*e_); }

    int screenWidth() const;
    int screenHeight() const;
    void SetScreenSize(int width, int height) const;
    engine::InputState& input() const;
    engine::TimeState& time() const;
    engine::SettingsStore& settings() const;
    const engine::EngineConfig& config() const;
    const std::vector<std::string>& log() const;

private:
    engine::Engine* e_;
};

// Makes an engine current until the scope ends, as Engine::Scope does.
class EngineScope {
public:
    explicit EngineScope(engine::Engine& e);
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    void* scope_;  // the Engine::Scope, made in engine_view.cpp
};

}  // namespace testsupport
