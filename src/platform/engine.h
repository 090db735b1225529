// The engine: scenes, the frame loop and the services game code reaches through
// the small static facades at the bottom (Time, Input, Screen, Debug, PlayerPrefs,
// SceneManager, Random, Objects).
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

#include <nlohmann/json_fwd.hpp>

#include "platform/object.h"
#include "platform/settings_store.h"

namespace engine {

using json = nlohmann::json;
struct LoadContext;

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

enum class KeyCode {
    None, W, A, S, D, R, Space, Return, UpArrow, DownArrow, LeftArrow, RightArrow, Escape, F11, Count
};
KeyCode KeyFromName(std::string_view name);  // "W", "Space", "Up", ...; None when unknown
const char* KeyName(KeyCode k);

struct Touch {
    int fingerId = 0;
    Vec2 position;
    enum Phase { Began, Moved, Stationary, Ended, Canceled } phase = Began;
};

// The input of the current frame. A backend (the window, or the script runner) writes the
// raw state before each frame; the engine derives the pressed/released edges.
struct InputState {
    std::array<bool, static_cast<size_t>(KeyCode::Count)> held{}, down{}, up{};
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    Vec2 mousePosition;  // pixels from the bottom-left
    std::vector<Touch> touches;
    void SetKey(KeyCode k, bool isDown);
    void SetMouseButton(int b, bool isDown);
    void EndFrame();  // clears the edges
};

struct TimeState {
    double time = 0;            // seconds since start, advanced once per frame
    float deltaTime = 1.0f / 60.0f;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    long long frameCount = 0;
    double realtimeSinceStartup = 0;
};

struct SceneEntry {
    std::string name;
    std::string file;  // relative to content/scenes/, empty for built scenes
};

// A scene that is made by code instead of read from a file (boards, test scenes).
using SceneBuilder = std::function<bool(Engine&, Scene&, std::string& error)>;

struct EngineConfig {
    std::string contentDir;       // the content/ folder
    std::string dataDir;          // stored settings; empty = in memory
    int screenWidth = 1080, screenHeight = 1920;
    float deltaTime = 1.0f / 60.0f;
    uint32_t seed = 1;
    bool logToStderr = false;
};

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

    // Storage of class-wide values (see ClassWide below): one slot per value, per engine.
    struct ClassWideSlot {
        virtual ~ClassWideSlot() = default;
    };
    template <class T> T& ClassWideValue(size_t id, const T& initial) {
        if (id >= classWide_.size()) classWide_.resize(id + 1);
        auto& slot = classWide_[id];
        if (!slot) slot = std::make_unique<ClassWideHolder<T>>(initial);
        return static_cast<ClassWideHolder<T>*>(slot.get())->value;
    }

    // ---- services ----
    TimeState time;
    InputState input;
    int screenWidth, screenHeight;
    std::mt19937 rng;
    SettingsStore settings;
    std::vector<std::string> log;
    void Log(const std::string& line);
    // Frame hooks that other engine parts (physics, audio, drawing, UI events) plug into.
    std::vector<std::function<void()>> fixedStepHooks, preUpdateHooks, postLateUpdateHooks, endFrameHooks;
    // Services that live beside the engine and are found by type (UI system, audio, physics...).
    template <class S> S* service() const {
        auto it = services_.find(typeid(S).hash_code());
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    template <class S> S* AddService(std::unique_ptr<S> s) {
        S* raw = s.get();
        services_[typeid(S).hash_code()] = std::shared_ptr<void>(s.release(), [](void* p) { delete static_cast<S*>(p); });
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
    template <class T> struct ClassWideHolder : ClassWideSlot {
        explicit ClassWideHolder(const T& v) : value(v) {}
        T value;
    };
    void ApplyPendingLoad();
    bool ReplaceScene(const std::string& name, std::string* error);
    void RunStarts();
    void RunRoutines();
    void RunInvokes();
    void FlushDestroyed(bool freeMemory = true);  // false keeps the memory of the destroyed until later
    void IndexObject(GameObject* go);
    void UnindexObject(GameObject* go);
    void PurgeIndex();  // drops destroyed objects from the name and tag index in one pass
    void DestroyScene(Scene& s);  // every root of s at once, the index purged once
    void DestroyNow(GameObject* go);  // the immediate part of destruction
    void ActivateHierarchy(GameObject* go);
    void RunCreationSteps(const std::vector<GameObject*>& newlyActive);
    void DeactivateHierarchy(GameObject* go);
    void ComponentAttached(Component* c);
    void ComponentBecameActive(Component* c);
    void ComponentBecameInactive(Component* c);
    void FinishComponent(Component* c);  // OnDisable/OnDestroy and slot release
    void ResumeRoutine(Component* owner, Routine::Handle root, bool& finished);

    static constinit thread_local Engine* current_;
    Engine* previous_ = nullptr;  // current before this one was made
    uint32_t serial_ = 0;
    HandleTable* handles_ = nullptr;
    std::vector<std::unique_ptr<ClassWideSlot>> classWide_;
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
    std::vector<std::unique_ptr<Object>> graveyard_;       // destroyed, freed at frame end
    std::vector<std::pair<GameObject*, double>> toDestroy_;  // object, time
    std::vector<Component*> componentsToDestroy_;
    bool listsDirty_ = false;
    bool bulkTeardown_ = false;  // a whole scene goes: the index is purged once afterwards
    // The routine being resumed: stopping it from inside must wait until it suspends.
    Routine::Handle runningRoot_{};
    bool killRunning_ = false;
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
bool ReadJsonFile(const std::string& path, json& out, std::string& error);
bool ReadTextFile(const std::string& path, std::string& out);  // the whole file, as bytes

// A class-wide value of a game type (a field every instance shares, that outlives scene
// loads) kept per engine: each engine sees its own, starting from the initial value.
// Reads and writes like the plain value; with no engine current it falls back to one
// process-wide copy.
size_t NextClassWideId();

template <class T> class ClassWide {
public:
    ClassWide() : ClassWide(T{}) {}
    ClassWide(T initial) : id_(NextClassWideId()), initial_(initial), fallback_(std::move(initial)) {}
    ClassWide(const ClassWide&) = delete;
    ClassWide& operator=(const ClassWide&) = delete;

    T& value() {
        Engine* e = Engine::current();
        return e ? e->ClassWideValue<T>(id_, initial_) : fallback_;
    }
    const T& value() const { return const_cast<ClassWide*>(this)->value(); }
    operator T&() { return value(); }
    operator const T&() const { return value(); }
    template <class U> ClassWide& operator=(U&& v) {
        value() = std::forward<U>(v);
        return *this;
    }
    T& operator++() { return ++value(); }
    T& operator--() { return --value(); }
    T operator++(int) { return value()++; }
    T operator--(int) { return value()--; }
    template <class U> T& operator+=(const U& v) { return value() += v; }
    template <class U> T& operator-=(const U& v) { return value() -= v; }
    // Handles keep their own spelling: `instance->Foo()`, `instance.get()`, `!instance`.
    decltype(auto) operator->() { return value().operator->(); }
    auto get() const { return value().get(); }
    void reset() { value().reset(); }
    explicit operator bool() const
        requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T>)
    {
        return static_cast<bool>(value());
    }
    bool operator!() const
        requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T>)
    {
        return !static_cast<bool>(value());
    }

private:
    size_t id_;
    T initial_;
    T fallback_;
};

// ---- facades for game code -------------------------------------------------------

struct Time {
    static float deltaTime() { return Engine::current()->time.deltaTime; }
    static float time() { return static_cast<float>(Engine::current()->time.time); }
    static double timeAsDouble() { return Engine::current()->time.time; }
    static float fixedDeltaTime() { return Engine::current()->time.fixedDeltaTime; }
    static long long frameCount() { return Engine::current()->time.frameCount; }
};

struct Input {
    static bool GetKey(KeyCode k) { return Engine::current()->input.held[static_cast<size_t>(k)]; }
    static bool GetKeyDown(KeyCode k) { return Engine::current()->input.down[static_cast<size_t>(k)]; }
    static bool GetKeyUp(KeyCode k) { return Engine::current()->input.up[static_cast<size_t>(k)]; }
    static bool GetMouseButton(int b) { return Engine::current()->input.mouseHeld[b]; }
    static bool GetMouseButtonDown(int b) { return Engine::current()->input.mouseDown[b]; }
    static bool GetMouseButtonUp(int b) { return Engine::current()->input.mouseUp[b]; }
    static Vec2 mousePosition() { return Engine::current()->input.mousePosition; }
    static int touchCount() { return static_cast<int>(Engine::current()->input.touches.size()); }
    static Touch GetTouch(int i) { return Engine::current()->input.touches.at(i); }
};

struct Screen {
    static int width() { return Engine::current()->screenWidth; }
    static int height() { return Engine::current()->screenHeight; }
};

struct Debug {
    static void Log(const std::string& line) { Engine::current()->Log(line); }
};

struct PlayerPrefs {
    static int GetInt(const std::string& k, int d = 0) { return Engine::current()->settings.GetInt(k, d); }
    static float GetFloat(const std::string& k, float d = 0) { return Engine::current()->settings.GetFloat(k, d); }
    static std::string GetString(const std::string& k, const std::string& d = "") {
        return Engine::current()->settings.GetString(k, d);
    }
    static bool HasKey(const std::string& k) { return Engine::current()->settings.HasKey(k); }
    static void SetInt(const std::string& k, int v) { Engine::current()->settings.SetInt(k, v); }
    static void SetFloat(const std::string& k, float v) { Engine::current()->settings.SetFloat(k, v); }
    static void SetString(const std::string& k, const std::string& v) { Engine::current()->settings.SetString(k, v); }
    static void DeleteAll() { Engine::current()->settings.DeleteAll(); }
};

struct SceneManager {
    static bool LoadScene(const std::string& n) { return Engine::current()->LoadScene(n); }
    static bool LoadScene(int i) { return Engine::current()->LoadSceneAt(i); }
    static bool LoadSceneAsync(const std::string& n) { return Engine::current()->LoadSceneAsync(n); }
    static std::string activeSceneName() {
        Scene* s = Engine::current()->activeScene();
        return s ? s->name() : std::string();
    }
    static int activeSceneBuildIndex() {
        Scene* s = Engine::current()->activeScene();
        return s ? s->buildIndex() : -1;
    }
    static bool CanLoad(std::string_view n) { return Engine::current()->CanLoadScene(n); }
};

struct Random {
    // Uniform in [lo, hi] for floats, [lo, hi) for integers.
    static float Range(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(Engine::current()->rng);
    }
    static int Range(int lo, int hi) {
        if (hi <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi - 1)(Engine::current()->rng);
    }
    static float value() { return Range(0.0f, 1.0f); }
};

struct Objects {
    static GameObject* Find(std::string_view n) { return Engine::current()->Find(n); }
    static GameObject* FindWithTag(std::string_view t) { return Engine::current()->FindWithTag(t); }
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view t) {
        return Engine::current()->FindGameObjectsWithTag(t);
    }
    template <class T> static T* FindObjectOfType() { return Engine::current()->FindObjectOfType<T>(); }
    template <class T> static std::vector<T*> FindObjectsOfType() { return Engine::current()->FindObjectsOfType<T>(); }
    static GameObject* Instantiate(const std::string& tmpl, Transform* parent = nullptr) {
        return Engine::current()->Instantiate(tmpl, parent);
    }
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr) {
        return Engine::current()->Instantiate(original, parent);
    }
    static GameObject* Create(const std::string& name, Transform* parent = nullptr) {
        return Engine::current()->CreateObject(name, parent);
    }
    static void Destroy(GameObject* go, float delay = 0) { Engine::current()->Destroy(go, delay); }
    static void Destroy(Component* c) { Engine::current()->DestroyComponent(c, false); }
    static void DestroyImmediate(GameObject* go) { Engine::current()->DestroyImmediate(go); }
    static void DontDestroyOnLoad(GameObject* go) { Engine::current()->DontDestroyOnLoad(go); }
};

}  // namespace engine
