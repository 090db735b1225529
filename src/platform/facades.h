// What most game code needs of the engine: the static facades (Time, Input, Screen, Debug,
// PlayerPrefs, SceneManager, Random, Objects) over the current engine, the key and button
// names, and class-wide values. The facades are defined in facades.cpp, so this header does
// not need the Engine class: a change to engine.h rebuilds only the code that uses the
// engine itself. Code that makes engines, loads scenes or plugs into the frame includes
// platform/engine.h.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace engine {

enum class KeyCode {
    None,
    W,
    A,
    S,
    D,
    R,
    Space,
    Return,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Escape,
    F11,
    Z,
    H,
    Backspace,
    Count
};
KeyCode KeyFromName(std::string_view name);  // "W", "Space", "Up", ...; None when unknown
const char* KeyName(KeyCode k);

// Buttons of a game controller, any connected one; the backend folds the left stick into the d-pad.
enum class PadButton { A, B, X, Y, Start, Back, DpUp, DpDown, DpLeft, DpRight, Count };
PadButton PadButtonFromName(std::string_view name);  // "a", "start", "dpup", ...; Count when unknown
const char* PadButtonName(PadButton b);

struct Touch {
    int fingerId = 0;
    Vec2 position;
    enum Phase { Began, Moved, Stationary, Ended, Canceled } phase = Began;
};

// The engine that the facades reach (Engine::current()); null when none is.
Engine* CurrentEngine();

// A service of an engine found by its type, as Engine::service<S>() finds it, for code that
// needs nothing else of the Engine class; null when the engine has none of that type.
void* FindService(const Engine& e, size_t typeKey);
template <class S> S* ServiceOf(const Engine& e) { return static_cast<S*>(FindService(e, typeid(S).hash_code())); }
// The same in the current engine; null also when no engine is current.
template <class S> S* CurrentService() {
    Engine* e = CurrentEngine();
    return e ? ServiceOf<S>(*e) : nullptr;
}

// The class-wide values of one engine: one slot per value, made on first use.
class ClassWideStore {
public:
    template <class T> T& Value(size_t id, const T& initial) {
        if (id >= slots_.size()) slots_.resize(id + 1);
        auto& slot = slots_[id];
        if (!slot) slot = std::make_unique<Holder<T>>(initial);
        return static_cast<Holder<T>*>(slot.get())->value;
    }
    void Clear() { slots_.clear(); }

private:
    struct Slot {
        virtual ~Slot() = default;
    };
    template <class T> struct Holder : Slot {
        explicit Holder(const T& v) : value(v) {}
        T value;
    };
    std::vector<std::unique_ptr<Slot>> slots_;
};
// The store of the current engine; null when no engine is current.
ClassWideStore* CurrentClassWideStore();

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
        ClassWideStore* store = CurrentClassWideStore();
        return store ? store->Value<T>(id_, initial_) : fallback_;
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
    explicit operator bool() const requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T>) {
        return static_cast<bool>(value());
    }
    bool operator!() const requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T>) {
        return !static_cast<bool>(value());
    }

private:
    size_t id_;
    T initial_;
    T fallback_;
};

// ---- facades for game code -------------------------------------------------------
// Each reaches the current engine; there must be one.

struct Time {
    static float deltaTime();
    static float time();
    static double timeAsDouble();
    static float fixedDeltaTime();
    static float fixedTime();  // the time of the latest fixed step
    static long long frameCount();
};

struct Input {
    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    static bool GetPadButton(PadButton b);
    static bool GetPadButtonDown(PadButton b);
    static bool GetMouseButton(int b);
    static bool GetMouseButtonDown(int b);
    static bool GetMouseButtonUp(int b);
    static Vec2 mousePosition();
    static int touchCount();
    static Touch GetTouch(int i);
};

struct Screen {
    static int width();
    static int height();
};

struct Debug {
    static void Log(const std::string& line);
};

struct PlayerPrefs {
    static int GetInt(const std::string& k, int d = 0);
    static float GetFloat(const std::string& k, float d = 0);
    static std::string GetString(const std::string& k, const std::string& d = "");
    static bool HasKey(const std::string& k);
    static void SetInt(const std::string& k, int v);
    static void SetFloat(const std::string& k, float v);
    static void SetString(const std::string& k, const std::string& v);
    static void DeleteAll();
};

struct SceneManager {
    static bool LoadScene(const std::string& n);
    static bool LoadScene(int i);
    static bool LoadSceneAsync(const std::string& n);
    static std::string activeSceneName();
    static int activeSceneBuildIndex();
    static bool CanLoad(std::string_view n);
};

struct Random {
    // Uniform in [lo, hi] for floats, [lo, hi) for integers.
    static float Range(float lo, float hi);
    static int Range(int lo, int hi);
    static float value() { return Range(0.0f, 1.0f); }
};

struct Objects {
    static GameObject* Find(std::string_view n);
    static GameObject* FindWithTag(std::string_view t);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view t);
    // Every object of the loaded scenes (active scene, then the persistent ones).
    static void ForEach(const std::function<void(GameObject*)>& fn);
    template <class T> static T* FindObjectOfType() {
        T* found = nullptr;
        ForEach([&](GameObject* go) {
            if (!found && go->activeInHierarchy()) found = go->GetComponent<T>();
        });
        return found;
    }
    template <class T> static std::vector<T*> FindObjectsOfType() {
        std::vector<T*> out;
        ForEach([&](GameObject* go) {
            if (!go->activeInHierarchy()) return;
            for (T* c : go->GetComponents<T>()) out.push_back(c);
        });
        return out;
    }
    static GameObject* Instantiate(const std::string& tmpl, Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
    static GameObject* Create(const std::string& name, Transform* parent = nullptr);
    static void Destroy(GameObject* go, float delay = 0);
    static void Destroy(Component* c);
    static void DestroyImmediate(GameObject* go);
    static void DontDestroyOnLoad(GameObject* go);
};

}  // namespace engine
