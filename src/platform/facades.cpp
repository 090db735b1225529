// The facades of facades.h, over the current engine.
#include "platform/facades.h"

#include <random>

#include "platform/engine.h"

namespace engine {

namespace {
// Forwards the static calls of game code to the engine that is current on the calling thread, so
// game code compiles without the Engine class. The facade methods go through E(), which
// dereferences the current pointer and so needs an engine to exist; CurrentEngine and
// CurrentClassWideStore pass null on instead. Time, input, settings and random state all live in
// that engine, so the same call reads different state inside another Engine::Scope.
Engine& E() { return *Engine::current(); }
}  // namespace

Engine* CurrentEngine() { return Engine::current(); }

// The key must be the hash_code of the type the caller casts back to, as ServiceOf does, because
// the void pointer carries no type.
void* FindService(const Engine& e, size_t typeKey) { return e.serviceByKey(typeKey); }

// Null here is what sends ClassWide::value() to its process-wide fallback copy.
ClassWideStore* CurrentClassWideStore() {
    Engine* e = Engine::current();
    return e ? &e->classWide() : nullptr;
}

float Time::deltaTime() { return E().time.deltaTime; }
// The cast to float costs precision as time grows: past 131072 seconds neighbouring floats are
// 1/64 s apart, about one 60 Hz frame. Use timeAsDouble for long spans.
float Time::time() { return static_cast<float>(E().time.time); }
double Time::timeAsDouble() { return E().time.time; }
float Time::fixedDeltaTime() { return E().time.fixedDeltaTime; }
float Time::fixedTime() { return static_cast<float>(E().time.fixedTime); }
long long Time::frameCount() { return E().time.frameCount; }

// The enumerator's value is the array index, so key state depends on the order of KeyCode.
bool Input::GetKey(KeyCode k) { return E().input.held[static_cast<size_t>(k)]; }
bool Input::GetKeyDown(KeyCode k) { return E().input.down[static_cast<size_t>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return E().input.up[static_cast<size_t>(k)]; }
bool Input::GetPadButton(PadButton b) { return E().input.padHeld[static_cast<size_t>(b)]; }
bool Input::GetPadButtonDown(PadButton b) { return E().input.padDown[static_cast<size_t>(b)]; }
bool Input::GetMouseButton(int b) { return E().input.mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return E().input.mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return E().input.mouseUp[b]; }
Vec2 Input::mousePosition() { return E().input.mousePosition; }
int Input::touchCount() { return static_cast<int>(E().input.touches.size()); }
// Valid indexes run from 0 to touchCount() - 1.
Touch Input::GetTouch(int i) { return E().input.touches.at(i); }

int Screen::width() { return E().screenWidth; }
int Screen::height() { return E().screenHeight; }

void Debug::Log(const std::string& line) { E().Log(line); }

int PlayerPrefs::GetInt(const std::string& k, int d) { return E().settings.GetInt(k, d); }
float PlayerPrefs::GetFloat(const std::string& k, float d) { return E().settings.GetFloat(k, d); }
std::string PlayerPrefs::GetString(const std::string& k, const std::string& d) { return E().settings.GetString(k, d); }
bool PlayerPrefs::HasKey(const std::string& k) { return E().settings.HasKey(k); }
void PlayerPrefs::SetInt(const std::string& k, int v) { E().settings.SetInt(k, v); }
void PlayerPrefs::SetFloat(const std::string& k, float v) { E().settings.SetFloat(k, v); }
void PlayerPrefs::SetString(const std::string& k, const std::string& v) { E().settings.SetString(k, v); }
void PlayerPrefs::DeleteAll() { E().settings.DeleteAll(); }

bool SceneManager::LoadScene(const std::string& n) { return E().LoadScene(n); }
bool SceneManager::LoadScene(int i) { return E().LoadSceneAt(i); }
bool SceneManager::LoadSceneAsync(const std::string& n) { return E().LoadSceneAsync(n); }
// Returns a copy, so the name outlives the scene; empty when no scene is active.
std::string SceneManager::activeSceneName() {
    Scene* s = E().activeScene();
    return s ? s->name() : std::string();
}
int SceneManager::activeSceneBuildIndex() {
    Scene* s = E().activeScene();
    // -1 can't be mistaken for the first scene, index 0.
    return s ? s->buildIndex() : -1;
}
bool SceneManager::CanLoad(std::string_view n) { return E().CanLoadScene(n); }

// The distribution requires lo <= hi. Each draw advances the engine's shared generator, so call
// order affects later results.
float Random::Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(E().rng); }
int Random::Range(int lo, int hi) {
    // An empty range gives lo without drawing a number: Range(5, 5) is 5. It also keeps hi - 1
    // from falling below lo.
    if (hi <= lo) return lo;
    // The distribution includes both ends, hence hi - 1: Range(0, 3) yields 0, 1 or 2.
    return std::uniform_int_distribution<int>(lo, hi - 1)(E().rng);
}

GameObject* Objects::Find(std::string_view n) { return E().Find(n); }
GameObject* Objects::FindWithTag(std::string_view t) { return E().FindWithTag(t); }
std::vector<GameObject*> Objects::FindGameObjectsWithTag(std::string_view t) { return E().FindGameObjectsWithTag(t); }
void Objects::ForEach(const std::function<void(GameObject*)>& fn) { E().ForEachObject(fn); }
GameObject* Objects::Instantiate(const std::string& tmpl, Transform* parent) { return E().Instantiate(tmpl, parent); }
GameObject* Objects::Instantiate(const GameObject* original, Transform* parent) {
    return E().Instantiate(original, parent);
}
GameObject* Objects::Create(const std::string& name, Transform* parent) { return E().CreateObject(name, parent); }
void Objects::Destroy(GameObject* go, float delay) { E().Destroy(go, delay); }
// False asks for the non-immediate form.
void Objects::Destroy(Component* c) { E().DestroyComponent(c, false); }
void Objects::DestroyImmediate(GameObject* go) { E().DestroyImmediate(go); }
void Objects::DontDestroyOnLoad(GameObject* go) { E().DontDestroyOnLoad(go); }

}  // namespace engine
