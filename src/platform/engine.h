// The engine: scenes, the frame loop and the services game code reaches through the
// small static facades of platform/facades.h (Time, Input, Screen, Debug, PlayerPrefs,
// SceneManager, Random, Objects), which this header brings in.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine_config.h"
#include "platform/facades.h"
#include "platform/frame_state.h"
#include "platform/json_file.h"
#include "platform/object.h"
#include "platform/reflect.h"
#include "platform/settings_store.h"

namespace engine {

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::vector<GameObject*>& roots() const { return roots_; }
    // Every object of the scene, in creation order (destroyed ones removed at frame end).
    const std::vector<GameObject*>& objects() const { return objects_; }
    GameObject* FindRoot(std::string_view name) const;

private:
    friend class Engine;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    int buildIndex_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> objects_;
    std::vector<std::unique_ptr<GameObject>> owned_;
};

struct SceneEntry {
    std::string name;
    std::string file;  // relative to content/scenes/, empty for built scenes
};

// A scene that is made by code instead of read from a file (boards, test scenes).
using SceneBuilder = std::function<bool(Engine&, Scene&, std::string& error)>;

class Engine {
public:
    explicit Engine(EngineConfig cfg);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that game code reaches through the facades below: per thread, the one
    // most recently made, or the one a Scope switched to. Every frame runs with its own
    // engine current, so several engines can live side by side in one process.
    static Engine* current() { return current_; }
    // Makes `e` current until the scope ends, then puts back the one before.
    class Scope {
    public:
        explicit Scope(Engine& e) : prev_(current_) { current_ = &e; }
        ~Scope() { current_ = prev_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Engine* prev_;
    };
    // Unique within the process, never reused.
    uint32_t serial() const { return serial_; }
    const EngineConfig& config() const { return cfg_; }

    // The class-wide values (see ClassWide in facades.h) of this engine.
    ClassWideStore& classWide() { return classWide_; }
    template <class T> T& ClassWideValue(size_t id, const T& initial) { return classWide_.Value<T>(id, initial); }

    // ---- services ----
    TimeState time;
    InputState input;
    int screenWidth, screenHeight;
    std::mt19937 rng;
    SettingsStore settings;
    std::vector<std::string> log;  // the newest kMaxLogLines lines at most
    static constexpr size_t kMaxLogLines = 4000;
    void Log(const std::string& line);
    // Frame hooks that other engine parts (physics, audio, drawing, UI events) plug into.
    std::vector<std::function<void()>> fixedStepHooks, preUpdateHooks, postLateUpdateHooks, endFrameHooks;
    // Services that live beside the engine and are found by type (UI system, audio, physics...).
    template <class S> S* service() const { return static_cast<S*>(serviceByKey(typeid(S).hash_code())); }
    void* serviceByKey(size_t typeKey) const {
        auto it = services_.find(typeKey);
        return it == services_.end() ? nullptr : it->second.get();
    }
    template <class S> S* AddService(std::unique_ptr<S> s) {
        S* raw = s.get();
        services_[typeid(S).hash_code()] =
            std::shared_ptr<void>(s.release(), [](void* p) { delete static_cast<S*>(p); });
        return raw;
    }

    // ---- scenes ----
    bool LoadBuildIndex(std::string* error);  // reads content/scenes/index.json
    const std::vector<SceneEntry>& buildOrder() const { return buildOrder_; }
    void RegisterBuiltScene(const std::string& name, SceneBuilder builder);  // overrides a file scene
    bool CanLoadScene(std::string_view name) const;
    int BuildIndexOf(std::string_view name) const;
    // Replaces the current scene at the start of the next frame (at once outside a frame).
    bool LoadScene(const std::string& name);
    // Replaces the current scene on a later frame.
    bool LoadSceneAsync(const std::string& name);
    bool LoadSceneAt(int buildIndex);
    // Loads now, whatever the frame; false (and the message in *error) keeps the current scene.
    bool LoadSceneNow(const std::string& name, std::string* error);
    Scene* activeScene() const { return active_.get(); }
    Scene* persistentScene() const { return persistent_.get(); }
    const std::string& lastLoadError() const { return lastLoadError_; }
    bool hasPendingLoad() const { return !pendingLoad_.empty(); }

    // ---- objects ----
    GameObject* CreateObject(const std::string& name, Transform* parent = nullptr);
    // Instantiates an object template from content/templates/<name>.json.
    GameObject* Instantiate(const std::string& templateName, Transform* parent = nullptr, std::string* error = nullptr);
    GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
    void Destroy(GameObject* go, float delay = 0);
    void DestroyImmediate(GameObject* go);
    void DestroyComponent(Component* c, bool immediate);
    void DontDestroyOnLoad(GameObject* go);

    GameObject* Find(std::string_view nameOrPath) const;  // active objects only
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    // Every object of the loaded scenes (active scene, then the persistent ones).
    void ForEachObject(const std::function<void(GameObject*)>& fn) const;
    template <class T> T* FindObjectOfType() const;
    template <class T> std::vector<T*> FindObjectsOfType() const;

    // Attaches the objects of a load (scene file or template) to a scene and runs their
    // creation steps. Objects must come from LoadObjects.
    void Adopt(Scene& scene, std::vector<std::unique_ptr<GameObject>>& objects, std::vector<GameObject*>& roots,
               Transform* parent);

    // ---- the frame ----
    void Step();
    bool inFrame() const { return inFrame_; }

    // Content paths.
    std::string ContentPath(const std::string& rel) const { return cfg_.contentDir + "/" + rel; }

private:
    friend class Object;
    friend class GameObject;
    friend class Component;
    friend class Transform;
    void ApplyPendingLoad();
    bool ReplaceScene(const std::string& name, std::string* error);
    void RunStarts();
    void RunRoutines();
    void RunInvokes();
    void FlushDestroyed(bool freeMemory = true);  // false keeps the memory of the destroyed until later
    void IndexObject(GameObject* go);
    void UnindexObject(GameObject* go);
    void PurgeIndex();                // drops destroyed objects from the name and tag index in one pass
    void DestroyScene(Scene& s);      // every root of s at once, the index purged once
    void DestroyNow(GameObject* go);  // the immediate part of destruction
    void ActivateHierarchy(GameObject* go);
    void RunCreationSteps(const std::vector<GameObject*>& newlyActive);
    void DeactivateHierarchy(GameObject* go);
    void ComponentAttached(Component* c);
    void ComponentBecameActive(Component* c);
    void ComponentBecameInactive(Component* c);
    void FinishComponent(Component* c);  // OnDisable/OnDestroy and slot release
    void ResumeRoutine(Component* owner, Routine::Handle root, bool& finished);
    void SaveSettings();  // at the frame's end, with a back-off while saving fails

    static thread_local Engine* current_;
    Engine* previous_ = nullptr;  // current before this one was made
    uint32_t serial_ = 0;
    HandleTable* handles_ = nullptr;
    ClassWideStore classWide_;
    EngineConfig cfg_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::vector<SceneEntry> buildOrder_;
    std::map<std::string, SceneBuilder, std::less<>> builders_;
    std::string pendingLoad_;
    int pendingDelay_ = 0;
    std::string lastLoadError_;
    bool inFrame_ = false;
    uint64_t nextSeq_ = 1;

    std::unordered_map<std::string, std::vector<GameObject*>> byTag_, byName_;
    std::vector<Component*> updateList_, lateList_, pendingStart_, newUpdaters_;
    std::vector<Component*> routineOwners_, invokeOwners_;
    std::vector<std::unique_ptr<Object>> graveyard_;         // destroyed, freed at frame end
    std::vector<std::pair<GameObject*, double>> toDestroy_;  // object, time
    std::vector<Component*> componentsToDestroy_;
    bool listsDirty_ = false;
    bool bulkTeardown_ = false;  // a whole scene goes: the index is purged once afterwards
    // The routine being resumed: stopping it from inside must wait until it suspends.
    Routine::Handle runningRoot_{};
    bool killRunning_ = false;
    static constexpr long long kFirstSaveRetryFrames = 30, kLastSaveRetryFrames = 3600;
    bool saveFailing_ = false;
    long long saveBackoff_ = 0, nextSaveFrame_ = 0;
    std::unordered_map<size_t, std::shared_ptr<void>> services_;
};

template <class T> T* Engine::FindObjectOfType() const {
    T* found = nullptr;
    ForEachObject([&](GameObject* go) {
        if (!found && go->activeInHierarchy()) found = go->GetComponent<T>();
    });
    return found;
}
template <class T> std::vector<T*> Engine::FindObjectsOfType() const {
    std::vector<T*> out;
    ForEachObject([&](GameObject* go) {
        if (!go->activeInHierarchy()) return;
        for (T* c : go->GetComponents<T>()) out.push_back(c);
    });
    return out;
}

// Reads objects from JSON (a scene's "objects" list or a template) without putting them
// anywhere yet; references are resolved among them and against `extraRoots`.
bool LoadObjects(const json& list, LoadContext& ctx, std::vector<std::unique_ptr<GameObject>>& owned,
                 std::vector<GameObject*>& roots, const std::vector<GameObject*>& extraRoots);
}  // namespace engine
