/*
 * Runs the life cycle of a game: it loads scenes, creates, copies, finds and destroys objects, and
 * moves everything on by one frame in Step. Objects enter through Adopt, which puts them into a
 * scene and the name and tag indexes before their first Awake. They leave through DestroyNow,
 * which marks them and makes their last calls, and their memory waits in the graveyard until
 * FlushDestroyed has dropped the pointers to it. While inFrame_ is set, LoadScene queues its
 * request and DestroyImmediate frees nothing, because code on the stack may belong to the objects
 * concerned. Components gain Update and LateUpdate calls through pendingStart_, which RunStarts
 * empties early in each Step.
 */
#include "platform/engine.h"
#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

void ReleaseSlot(Object* o);  // object.cpp
HandleTable* NewHandleTable(uint32_t serial);
void OrphanHandleTable(HandleTable* t);

// Each thread has its own current engine, so engines run on different threads do not replace one
// another here.
thread_local Engine* Engine::current_ = nullptr;

namespace {
// Incremented before use, so the first engine gets serial 1.
std::atomic<uint32_t> gEngineSerial{0};
// Every live engine, so one that goes can hand its place as "previous" on.
std::mutex gEnginesMutex;
// Allocated once and not deleted, so the list still exists if an engine is destroyed during static
// destruction. Hold gEnginesMutex while using it.
std::vector<Engine*>& LiveEngines() {
    static std::vector<Engine*>* v = new std::vector<Engine*>;
    return *v;
}
std::atomic<size_t> gClassWideIds{0};
}  // namespace

// The counter is shared by all engines and is atomic, so two threads asking at once get different
// ids. The first id is 0.
size_t NextClassWideId() { return gClassWideIds++; }

// ---- routine awaiters (they need the clock) --------------------------------------------

std::suspend_always Routine::promise_type::await_transform(Seconds s) {
    // Stores only the wake conditions; ResumeRoutine tests them. Waiting 0.5 seconds at time 2.0
    // in frame 120 gives wakeTime 2.5 and wakeFrame 120, so the routine goes on in the first later
    // frame whose time is at least 2.5. A wait of 0 seconds therefore still lasts until another
    // frame.
    Engine* e = Engine::current();
    wakeTime = (e ? e->time.time : 0) + s.value;
    wakeFrame = e ? e->time.frameCount : 0;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    Engine* e = Engine::current();
    // Zero is already reached on a clock that counts up from zero, which leaves the frame count as
    // the only real condition.
    wakeTime = 0;
    wakeFrame = e ? e->time.frameCount : 0;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine&& r) {
    // This promise takes over the child's coroutine, and the parent link is how ResumeRoutine
    // climbs back when the child is done. No wake condition is set: the parent may go on in the
    // same frame in which its child ends.
    child = r.release();
    if (child) child.promise().parent = Handle::from_promise(*this);
    return {};
}

// ---- input ---------------------------------------------------------------------------

namespace {
// Indexed by the value of KeyCode, so the names must stand in the order of the enum.
const char* const kKeyNames[] = {"None", "W",    "A",     "S",      "D",   "R", "Space", "Return",   "Up",
                                 "Down", "Left", "Right", "Escape", "F11", "Z", "H",     "Backspace"};
const char* const kPadNames[] = {"a", "b", "x", "y", "start", "back", "dpup", "dpdown", "dpleft", "dpright"};
// Catches a key added without a name, but not two names in the wrong order.
static_assert(std::size(kKeyNames) == static_cast<size_t>(KeyCode::Count));
static_assert(std::size(kPadNames) == static_cast<size_t>(PadButton::Count));
}  // namespace

KeyCode KeyFromName(std::string_view name) {
    // Starts at 1 because None is also the answer for an unknown name.
    for (size_t i = 1; i < static_cast<size_t>(KeyCode::Count); ++i)
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    return KeyCode::None;
}
// Precondition: k is below KeyCode::Count, since the table is indexed without a check.
const char* KeyName(KeyCode k) { return kKeyNames[static_cast<size_t>(k)]; }

PadButton PadButtonFromName(std::string_view name) {
    for (size_t i = 0; i < static_cast<size_t>(PadButton::Count); ++i)
        if (name == kPadNames[i]) return static_cast<PadButton>(i);
    // Count doubles as "no such button"; PadButtonName turns it into an empty string and
    // SetPadButton ignores it.
    return PadButton::Count;
}
const char* PadButtonName(PadButton b) { return b == PadButton::Count ? "" : kPadNames[static_cast<size_t>(b)]; }

void InputState::SetKey(KeyCode k, bool isDown) {
    // down and up record changes, held records the state. A repeated press of a held key sets
    // nothing new, while a press and release within one frame leaves both down and up set and held
    // false, so a quick tap is not lost.
    size_t i = static_cast<size_t>(k);
    if (isDown && !held[i]) down[i] = true;
    if (!isDown && held[i]) up[i] = true;
    held[i] = isDown;
}
void InputState::SetMouseButton(int b, bool isDown) {
    // There are three mouse buttons, 0 to 2; other numbers are dropped before they can index the
    // arrays.
    if (b < 0 || b > 2) return;
    if (isDown && !mouseHeld[b]) mouseDown[b] = true;
    if (!isDown && mouseHeld[b]) mouseUp[b] = true;
    mouseHeld[b] = isDown;
}
void InputState::SetPadButton(PadButton b, bool isDown) {
    if (b == PadButton::Count) return;
    size_t i = static_cast<size_t>(b);
    if (isDown && !padHeld[i]) padDown[i] = true;
    if (!isDown && padHeld[i]) padUp[i] = true;
    padHeld[i] = isDown;
}
void InputState::EndFrame() {
    // The change flags last for one frame. The held arrays stay as they are, because a key remains
    // held until SetKey reports its release.
    down.fill(false);
    padDown.fill(false);
    padUp.fill(false);
    up.fill(false);
    mouseDown.fill(false);
    mouseUp.fill(false);
    // Ended and canceled touches are removed here rather than when they end, so the frame that
    // just ran could still see that phase.
    touches.erase(std::remove_if(touches.begin(), touches.end(),
                                 [](const Touch& t) { return t.phase == Touch::Ended || t.phase == Touch::Canceled; }),
                  touches.end());
    // A touch with no further event before the next frame then reads as resting instead of
    // repeating its last phase.
    for (auto& t : touches) t.phase = Touch::Stationary;
}

// ---- engine ------------------------------------------------------------------------------

Engine::Engine(EngineConfig cfg) : cfg_(std::move(cfg)) {
    // Members declared before cfg_ are set here, once it holds the configuration.
    screenWidth = cfg_.screenWidth;
    screenHeight = cfg_.screenHeight;
    rng.seed(cfg_.seed);
    serial_ = ++gEngineSerial;
    handles_ = NewHandleTable(serial_);
    // Engines form a chain: each remembers the one that was current when it was made, so the
    // destructor can make that one current again.
    previous_ = current_;
    current_ = this;
    {
        std::lock_guard<std::mutex> lock(gEnginesMutex);
        LiveEngines().push_back(this);
    }
    time.deltaTime = cfg_.deltaTime;
    // Index -1 marks a scene that has no place in the build order. The unnamed active scene gives
    // CreateObject somewhere to put objects before a scene is loaded.
    persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    active_ = std::make_unique<Scene>("", -1);
    if (cfg_.dataDir.empty()) {
        settings.OpenInMemory();
    } else {
        std::string line;
        settings.Open(cfg_.dataDir, &line);
        if (!line.empty()) Log(line);
    }
}

Engine::~Engine() {
    // Tear down scenes while the engine is still reachable for the components' last calls.
    bool wasCurrent = current_ == this;
    // Worked out before current_ is changed below. If another engine was current, it stays current
    // after this one is gone.
    Engine* outer = wasCurrent ? previous_ : current_;
    current_ = this;
    // A scene load asked for by a component's last call is then merely queued instead of starting
    // in the middle of the teardown.
    inFrame_ = true;
    for (Scene* s : {active_.get(), persistent_.get()})
        if (s) DestroyScene(*s);
    graveyard_.clear();
    active_.reset();
    persistent_.reset();
    // Comes after the scenes are destroyed, so settings changed in OnDisable or OnDestroy are
    // saved too.
    if (settings.Dirty()) settings.Save();
    services_.clear();
    classWide_.Clear();
    OrphanHandleTable(handles_);
    {
        std::lock_guard<std::mutex> lock(gEnginesMutex);
        auto& live = LiveEngines();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        // With engines A, B and C made in that order, destroying B makes A the previous engine of
        // C. Without this, C would later restore a pointer to freed memory.
        for (Engine* e : live)
            if (e->previous_ == this) e->previous_ = previous_;
        if (outer == this) outer = nullptr;
    }
    // The engine made before this one is current again, unless another one was switched to.
    current_ = outer;
}

// Dropping a quarter of the lines at once keeps the cost of shifting the vector rare, instead of
// paying it for each line once the log is full.
void Engine::Log(const std::string& line) {
    // A game left running for days must not grow without end: the oldest lines go first.
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 4);
    log.push_back(line);
    if (cfg_.logToStderr) std::cerr << Printable(line, 4096) << "\n";
}

void Engine::SaveSettings() {
    // A full disk or a read-only folder fails every time: say so once, then try again
    // less and less often rather than on every frame.
    if (time.frameCount < nextSaveFrame_) return;
    std::string err;
    if (settings.Save(&err)) {
        // Recovery is reported once, matching the single report when saving began to fail.
        if (saveFailing_) Log("settings: saved again to " + settings.Path());
        saveFailing_ = false;
        saveBackoff_ = 0;
        return;
    }
    if (!saveFailing_) Log(err + "; trying again later");
    saveFailing_ = true;
    // The wait doubles with each failure in a row: if the first is F frames, the next are 2F and
    // 4F, up to kLastSaveRetryFrames. A success resets it, so the next failure starts at F again.
    saveBackoff_ = saveBackoff_ == 0 ? kFirstSaveRetryFrames : std::min(saveBackoff_ * 2, kLastSaveRetryFrames);
    nextSaveFrame_ = time.frameCount + saveBackoff_;
}

bool ReadTextFile(const std::string& path, std::string& out) {
    // The reason for a failure is dropped here; callers who want to report it need ReadInputFile
    // or ReadJsonFile.
    std::string error;
    return ReadInputFile(path, out, error);
}

bool ParseJsonText(const std::string& text, const std::string& name, json& out, std::string& error) {
    // Deep nesting is refused before parsing: copies and walks of the value recurse.
    if (JsonNestingDepth(text) > kMaxJsonDepth) {
        error = Printable(name) + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        // If parsing throws, the assignment does not take place and out keeps its earlier value.
        out = json::parse(text);
    } catch (const json::exception& e) {
        std::string what = e.what();
        auto p = what.find("parse error");
        error = Printable(name) + ": " + Printable(p == std::string::npos ? what : what.substr(p));
        return false;
    }
    return true;
}

bool ReadJsonFile(const std::string& path, json& out, std::string& error) {
    std::string text;
    if (!ReadInputFile(path, text, error)) return false;
    return ParseJsonText(text, path, out, error);
}

bool Engine::LoadBuildIndex(std::string* error) {
    json j;
    std::string err;
    if (!ReadJsonFile(ContentPath("scenes/index.json"), j, err)) {
        if (error) *error = err;
        return false;
    }
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        if (error) *error = ContentPath("scenes/index.json") + ": expected {\"scenes\": [...]}";
        return false;
    }
    buildOrder_.clear();
    // An entry is either "Menu" or {"name": "Menu", "file": "main.json"}. Its position in the
    // array becomes the scene's build index. With no file given, ReplaceScene uses the name plus
    // ".json".
    for (auto& e : j["scenes"]) {
        SceneEntry s;
        if (e.is_string()) {
            s.name = e.get<std::string>();
        } else if (e.is_object() && e.contains("name") && e["name"].is_string()) {
            s.name = e["name"].get<std::string>();
            if (e.contains("file") && e["file"].is_string()) s.file = e["file"].get<std::string>();
        } else {
            if (error) *error = ContentPath("scenes/index.json") + ": a scene entry needs a name";
            return false;
        }
        buildOrder_.push_back(s);
    }
    return true;
}

// A second builder under the same name replaces the first. A builder also takes precedence over a
// file of that name, and its scene need not be in the build order.
void Engine::RegisterBuiltScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }

// If a name is listed twice, the first position wins.
int Engine::BuildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < buildOrder_.size(); ++i)
        if (buildOrder_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Engine::CanLoadScene(std::string_view name) const {
    return builders_.count(std::string(name)) > 0 || BuildIndexOf(name) >= 0;
}

// Outside a frame the load happens at once and the result tells whether it worked. Inside a frame,
// true means only that the request was queued; a later request in the same frame replaces it.
bool Engine::LoadScene(const std::string& name) {
    if (!CanLoadScene(name)) {
        Log("Scene '" + name + "' couldn't be loaded because it is not in the build order");
        return false;
    }
    if (!inFrame_) return LoadSceneNow(name, nullptr);
    pendingLoad_ = name;
    pendingDelay_ = 0;
    return true;
}

bool Engine::LoadSceneAsync(const std::string& name) {
    if (!CanLoadScene(name)) {
        Log("Scene '" + name + "' couldn't be loaded because it is not in the build order");
        return false;
    }
    // Queued even outside a frame, unlike LoadScene. Both share one slot, so whichever is called
    // last decides the scene.
    pendingLoad_ = name;
    pendingDelay_ = 1;  // applied at the start of the frame after the next
    return true;
}

bool Engine::LoadSceneAt(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildOrder_.size())) return false;
    return LoadScene(buildOrder_[buildIndex].name);
}

// The name must pass CanLoadScene: for a scene without a builder, ReplaceScene uses the build
// index without checking it.
bool Engine::LoadSceneNow(const std::string& name, std::string* error) {
    Scope scope(*this);
    std::string err;
    bool ok = ReplaceScene(name, &err);
    if (!ok) {
        lastLoadError_ = err;
        Log(err);
        if (error) *error = err;
    }
    return ok;
}

void Engine::ApplyPendingLoad() {
    if (pendingLoad_.empty()) return;
    // With LoadSceneAsync's delay of 1, the first Step lowers it to 0 and returns, and the second
    // Step loads.
    if (pendingDelay_ > 0) {
        --pendingDelay_;
        return;
    }
    // The slot is emptied before loading, so a request made by an Awake of the new scene stays
    // queued for the next frame instead of being wiped afterwards.
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    LoadSceneNow(name, nullptr);
}

// A scene file is read completely before the old scene is touched, so on failure the old scene
// becomes active again. With a builder the old scene is destroyed first, so a failed builder
// leaves the new scene active with whatever it holds by then.
bool Engine::ReplaceScene(const std::string& name, std::string* error) {
    int index = BuildIndexOf(name);
    auto scene = std::make_unique<Scene>(name, index);
    std::vector<std::unique_ptr<GameObject>> owned;
    std::vector<GameObject*> roots;
    auto builder = builders_.find(name);
    // Set the active scene first so creation steps see the new name; restored on failure.
    auto old = std::move(active_);
    active_ = std::move(scene);
    bool wasInFrame = inFrame_;
    // Makes LoadScene calls from creation steps and last calls queue up, rather than start a
    // second replacement inside this one. The earlier value is put back at the end.
    inFrame_ = true;
    // Asked for from inside a frame or a routine, the caller may belong to the old scene:
    // its memory is freed at the frame's end, not here.
    bool canFree = !wasInFrame && !runningRoot_;
    // The old scene goes first, as a player leaving it expects.
    auto finishOld = [&] {
        if (!old) return;
        DestroyScene(*old);
        FlushDestroyed(canFree);
        old.reset();
    };
    bool ok = true;
    std::string err;
    if (builder != builders_.end()) {
        // Built scenes create their objects directly; a failure leaves a partial scene,
        // so the old one is only torn down once the builder succeeded.
        Scene* target = active_.get();
        // keep holds the old Scene itself until this block ends; its objects have gone to the
        // graveyard by the time the builder runs.
        auto keep = std::move(old);
        old = nullptr;
        // Builders need the old scene gone first, since they create live objects.
        if (keep) {
            DestroyScene(*keep);
            FlushDestroyed(canFree);
        }
        ok = builder->second(*this, *target, err);
        if (!ok) err = name + ": " + err;
    } else {
        // Without a builder, the name can only have come from the build order, so index is valid
        // here.
        const SceneEntry& entry = buildOrder_[index];
        std::string file = ContentPath("scenes/" + (entry.file.empty() ? entry.name + ".json" : entry.file));
        json j;
        if (!ReadJsonFile(file, j, err)) {
            ok = false;
        } else if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
            err = file + ": expected {\"objects\": [...]}";
            ok = false;
        } else {
            LoadContext ctx;
            ctx.file = file;
            // Persistent roots are passed along so the new scene can refer to them. The old
            // scene's roots are left out because they are about to be destroyed.
            std::vector<GameObject*> extra = persistent_->roots_;
            ok = LoadObjects(j["objects"], ctx, owned, roots, extra);
            if (!ok) err = ctx.error;
        }
        if (ok) {
            // This order runs every OnDestroy of the old scene before the first Awake of the new
            // one.
            finishOld();
            Adopt(*active_, owned, roots, nullptr);
        } else {
            // The half-loaded objects were not adopted, so no scene or index refers to them and
            // they can simply be freed.
            owned.clear();
            active_ = std::move(old);
        }
    }
    inFrame_ = wasInFrame;
    if (!ok && error) *error = err;
    return ok;
}

GameObject* Scene::FindRoot(std::string_view name) const {
    for (GameObject* g : roots_)
        if (!g->destroyed() && g->name() == name) return g;
    return nullptr;
}

// ---- objects -----------------------------------------------------------------------------

void Engine::IndexObject(GameObject* go) {
    // UnindexObject searches under the current tag and name, so changing either on an indexed
    // object means unindexing it before the change and indexing it again after.
    byTag_[go->tag_].push_back(go);
    byName_[go->name_].push_back(go);
}

void Engine::UnindexObject(GameObject* go) {
    auto drop = [go](std::unordered_map<std::string, std::vector<GameObject*>>& m, const std::string& key) {
        auto it = m.find(key);
        if (it == m.end()) return;
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), go), v.end());
        // Empty entries are dropped, otherwise the maps would grow with every name ever used.
        if (v.empty()) m.erase(it);
    };
    drop(byTag_, go->tag_);
    drop(byName_, go->name_);
}

void Engine::PurgeIndex() {
    // One pass over both maps replaces a search for each destroyed object. The destroyed_ flags
    // must be set before this runs, and the objects must not have been freed yet.
    for (auto* index : {&byTag_, &byName_})
        for (auto it = index->begin(); it != index->end();) {
            auto& v = it->second;
            v.erase(std::remove_if(v.begin(), v.end(), [](GameObject* g) { return g->destroyed_; }), v.end());
            it = v.empty() ? index->erase(it) : std::next(it);
        }
}

void Engine::DestroyScene(Scene& s) {
    // One by one, thousands of objects sharing a tag would each be searched for in the index.
    bool outer = bulkTeardown_;
    bulkTeardown_ = true;
    // A copy, because DestroyNow erases each root from s.roots_ as it goes.
    auto roots = s.roots_;
    for (GameObject* r : roots) DestroyNow(r);
    bulkTeardown_ = outer;
    // A nested teardown leaves the cleanup to the outermost call, which covers the active and
    // persistent scenes as well.
    if (outer) return;
    PurgeIndex();
    // Handlers may have destroyed objects of other scenes too.
    for (Scene* sc : {&s, active_.get(), persistent_.get()}) {
        // s may be the active scene and so come up twice; the second pass finds nothing destroyed.
        if (!sc) continue;
        auto& owned = sc->owned_;
        auto live = std::stable_partition(owned.begin(), owned.end(), [](auto& u) { return !u->destroyed_; });
        // Moved rather than freed, since the update lists and handlers still on the stack may hold
        // pointers to these objects.
        for (auto it = live; it != owned.end(); ++it) graveyard_.push_back(std::move(*it));
        owned.erase(live, owned.end());
    }
}

void Engine::Adopt(Scene& scene, std::vector<std::unique_ptr<GameObject>>& objects, std::vector<GameObject*>& roots,
                   Transform* parent) {
    // Every object gets its scene and index entries before any component code runs. From here on
    // the scene owns the memory.
    for (auto& o : objects) {
        GameObject* g = o.get();
        g->scene_ = &scene;
        scene.objects_.push_back(g);
        IndexObject(g);
        scene.owned_.push_back(std::move(o));
    }
    objects.clear();
    for (GameObject* r : roots) {
        if (parent) {
            r->transform_->parent_ = parent;
            parent->children_.push_back(r->transform_.get());
            // Under a new parent the world position changes even though the local values do not.
            r->transform_->MarkChanged();
        } else {
            scene.roots_.push_back(r);
        }
    }
    // Everything loaded together is active before the first creation step runs, so a
    // component's Awake finds the other objects of its scene.
    std::vector<GameObject*> changed;
    bool parentActive = parent ? parent->gameObject()->activeInHierarchy() : true;
    for (GameObject* r : roots)
        if (parentActive && r->activeSelf()) r->UpdateActiveInHierarchy(true, changed);
    RunCreationSteps(changed);
    // A parent hears about children made under it, as it does for re-parented ones.
    if (parent && !roots.empty())
        for (size_t i = 0; i < parent->gameObject()->components_.size(); ++i) {
            // Uses an index because the handler may add components, which can move the vector's
            // storage.
            Component* c = parent->gameObject()->components_[i].get();
            if (!c->destroyed_) c->OnTransformChildrenChanged();
        }
}

void Engine::ActivateHierarchy(GameObject* go) {
    std::vector<GameObject*> changed;
    Transform* p = go->transform_->parent();
    go->UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true, changed);
    RunCreationSteps(changed);
}

void Engine::RunCreationSteps(const std::vector<GameObject*>& changed) {
    for (GameObject* g : changed) {
        // Checked again for each object, because an Awake run earlier in this loop may have
        // deactivated or destroyed it.
        if (!g->activeInHierarchy_ || g->destroyed_) continue;
        g->awoken_ = true;
        // Index loop: a creation step may add components to its own object.
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            // Awake runs for disabled components too; only OnEnable waits for enabled_. Both run
            // back to back, so the first component's OnEnable comes before the second one's Awake.
            if (c->destroyed_ || !g->activeInHierarchy_) continue;
            if (!c->awoken_) {
                // Set before the call, so an Awake that toggles its own object does not run a
                // second time.
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enableCalled_ && !c->destroyed_ && g->activeInHierarchy_) ComponentBecameActive(c);
        }
    }
}

void Engine::DeactivateHierarchy(GameObject* go) {
    std::vector<GameObject*> changed;
    Transform* p = go->transform_->parent();
    go->UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true, changed);
    for (GameObject* g : changed) {
        // An OnDisable called earlier in the loop may have switched this object on again.
        if (g->activeInHierarchy_) continue;
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->enableCalled_) ComponentBecameInactive(c);
        }
    }
}

void Engine::ComponentAttached(Component* c) {
    GameObject* g = c->gameObject_;
    // On an inactive object Awake waits; RunCreationSteps makes the call when the object is
    // activated.
    if (!g->activeInHierarchy_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    if (c->enabled_ && !c->enableCalled_ && !c->destroyed_ && g->activeInHierarchy_) ComponentBecameActive(c);
}

void Engine::ComponentBecameActive(Component* c) {
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        // Awake may have disabled or destroyed the component, in which case OnEnable must not
        // follow.
        if (c->destroyed_ || !c->isActiveAndEnabled()) return;
    }
    // Set before OnEnable, so a component that disables itself there still gets its OnDisable.
    c->enableCalled_ = true;
    c->OnEnable();
    // A component switched off and on before its Start can be queued twice; RunStarts skips the
    // second entry through started_.
    if (!c->started_) pendingStart_.push_back(c);
}

void Engine::ComponentBecameInactive(Component* c) {
    if (!c->enableCalled_) return;
    // Cleared first, so a handler that leads back here does not cause a second OnDisable.
    c->enableCalled_ = false;
    c->OnDisable();
    // Routines end when a component is disabled, but pending invokes stay and still fire.
    // FinishComponent clears those.
    c->StopAllRoutines();
}

GameObject* Engine::CreateObject(const std::string& name, Transform* parent) {
    Scope scope(*this);
    auto go = std::make_unique<GameObject>(name);
    GameObject* raw = go.get();
    std::vector<std::unique_ptr<GameObject>> list;
    list.push_back(std::move(go));
    std::vector<GameObject*> roots{raw};
    // A child belongs to its parent's scene, so one made under a persistent object survives a
    // scene change with it.
    Scene& s = parent ? *parent->gameObject()->scene_ : *active_;
    Adopt(s, list, roots, parent);
    return raw;
}

GameObject* Engine::Instantiate(const std::string& templateName, Transform* parent, std::string* error) {
    Scope scope(*this);
    // Wrapping the name in an object that does nothing but use the template sends it through the
    // same loader as a scene's objects.
    json obj = json::object({{"template", templateName}});
    LoadContext ctx;
    ctx.file = ContentPath("templates/" + templateName + ".json");
    std::vector<std::unique_ptr<GameObject>> owned;
    std::vector<GameObject*> roots;
    std::vector<GameObject*> extra = active_->roots_;
    extra.insert(extra.end(), persistent_->roots_.begin(), persistent_->roots_.end());
    if (!LoadObjects(json::array({obj}), ctx, owned, roots, extra)) {
        Log(ctx.error);
        if (error) *error = ctx.error;
        return nullptr;
    }
    GameObject* root = roots.empty() ? nullptr : roots[0];
    // For the template "enemies/Bat" the part after the slash is "Bat"; a root of that name
    // becomes "Bat(Clone)". Without a slash, rfind gives npos and adding 1 wraps to 0, so the
    // whole name is compared. The rename comes before Adopt so the index stores the final name.
    if (root && root->name() == templateName.substr(templateName.rfind('/') + 1))
        root->SetName(root->name() + "(Clone)");
    Scene& s = parent ? *parent->gameObject()->scene_ : *active_;
    Adopt(s, owned, roots, parent);
    return root;
}

GameObject* ResolvePath(const std::string& ref, GameObject* self, const std::vector<GameObject*>& roots,
                        const std::vector<GameObject*>& extra, const std::map<std::string, GameObject*>& ids);

namespace {
// Paths into the copied tree, wherever they sit in a field's value (lists, bindings),
// are rewritten to point into the copy.
void RewriteCopyPaths(json& v, const std::string& srcRoot) {
    // With srcRoot "Level/Door", "Level/Door/Knob" becomes "#__copyroot/Knob". "Level/Doorbell" is
    // left alone because the prefix test includes the slash.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == srcRoot || s.rfind(srcRoot + "/", 0) == 0) v = "#__copyroot" + s.substr(srcRoot.size());
    } else if (v.is_array() || v.is_object()) {
        for (auto& e : v) RewriteCopyPaths(e, srcRoot);
    }
}

// Copies an object and its subtree field by field through the type registry.
std::unique_ptr<GameObject> CloneTree(const GameObject* src, std::vector<std::unique_ptr<GameObject>>& all,
                                      std::vector<std::pair<const GameObject*, GameObject*>>& map) {
    auto go = std::make_unique<GameObject>(src->name());
    go->SetTag(src->tag());
    go->layer = src->layer;
    if (!src->activeSelf()) go->SetActive(false);
    Transform* t = go->transform();
    t->SetLocalPosition(src->transform()->localPosition());
    t->SetLocalRotation(src->transform()->localRotation());
    t->SetLocalScale(src->transform()->localScale());
    // Children and components are not copied here: Instantiate walks the children itself and uses
    // this list to add the components once the whole tree exists.
    map.push_back({src, go.get()});
    return go;
}
}  // namespace

GameObject* Engine::Instantiate(const GameObject* original, Transform* parent) {
    Scope scope(*this);
    if (!original) return nullptr;
    // Field values are copied by writing them out and reading them back in, so a copy
    // behaves exactly like an object loaded from a file. References inside the copied
    // tree point at the copies; others keep pointing where they did.
    std::vector<std::unique_ptr<GameObject>> owned;
    std::vector<std::pair<const GameObject*, GameObject*>> map;
    std::function<GameObject*(const GameObject*, GameObject*)> copy = [&](const GameObject* src,
                                                                          GameObject* newParent) {
        auto go = CloneTree(src, owned, map);
        GameObject* raw = go.get();
        if (newParent) {
            // Linked directly, with no call to the parent's components: the copy is not part of
            // any scene yet.
            raw->transform_->parent_ = newParent->transform();
            newParent->transform_->children_.push_back(raw->transform());
        }
        owned.push_back(std::move(go));
        for (Transform* c : src->transform()->children()) copy(c->gameObject(), raw);
        return raw;
    };
    GameObject* root = copy(original, nullptr);
    // Must come before the paths are taken below, since each copied object's path contains the
    // root's name.
    root->SetName(original->name() + "(Clone)");
    LoadContext ctx;
    ctx.file = "(copy of " + original->Path() + ")";
    const std::string srcRoot = original->Path();
    for (auto& [src, dst] : map) {
        ctx.self = dst;
        ctx.objectPath = dst->Path();
        for (auto& c : src->components()) {
            // Destroyed components and types that cannot be created by the registry are left out
            // of the copy.
            if (c->destroyed_ || !c->type_ || !c->type_->create) continue;
            auto nc = c->type_->create();
            Component* raw = dst->AttachComponent(std::move(nc), c->type_);
            // Set before Adopt, whose creation steps read it to decide whether OnEnable runs.
            raw->enabled_ = c->enabled_;
            for (auto& f : c->type_->fields) {
                json v = f.write(c.get());
                ctx.field = f.name;
                // Done between writing and reading, so a reference into the original tree is read
                // as one into the copy.
                RewriteCopyPaths(v, srcRoot);
                f.read(raw, v, ctx);
            }
        }
    }
    // This id is what the rewritten paths start from; it stands for the root of the copy during
    // the resolving below.
    ctx.ids["__copyroot"] = root;
    // Resolve references: "#__copyroot/rest" within the copy, absolute paths in the loaded
    // scenes, inactive objects included, as a scene file would.
    for (auto& fx : ctx.fixups) {
        GameObject* g = ResolvePath(fx.ref, fx.self, active_->roots_, persistent_->roots_, ctx.ids);
        Object* target = g ? fx.pick(g) : nullptr;
        // A reference that leads nowhere, or to an object without the wanted component, is skipped
        // and the rest of the copy goes on.
        if (target) fx.assign(target);
    }
    // Only the root is listed: its descendants are reached through their transforms when Adopt
    // activates the tree. Awake runs there, after the references are set.
    std::vector<GameObject*> roots{root};
    Scene& s = parent ? *parent->gameObject()->scene_ : *active_;
    Adopt(s, owned, roots, parent);
    return root;
}

void Engine::Destroy(GameObject* go, float delay) {
    Scope scope(*this);
    if (!go || go->destroyed_) return;
    // Nothing is called yet; FlushDestroyed acts once the time has come. A delay of 2 at time 10
    // means the first flush at time 12 or later, and a delay of 0 inside a frame means that
    // frame's end.
    toDestroy_.push_back({go, time.time + delay});
}

void Engine::DestroyComponent(Component* c, bool immediate) {
    Scope scope(*this);
    if (!c || c->destroyed_) return;
    if (immediate) {
        // The last calls run now, but the component stays in its object's list until
        // FlushDestroyed, so a loop over that list is not disturbed.
        FinishComponent(c);
        listsDirty_ = true;
    } else {
        componentsToDestroy_.push_back(c);
    }
}

void Engine::FinishComponent(Component* c) {
    if (c->destroyed_) return;
    if (c->enableCalled_) ComponentBecameInactive(c);
    // Set after OnDisable and before OnDestroy: a handler that destroys the component again
    // returns at the first check.
    c->destroyed_ = true;
    c->StopAllRoutines();
    c->invokes_.clear();
    // A component whose Awake did not run gets no OnDestroy either.
    if (c->awoken_) c->OnDestroy();
    ReleaseSlot(c);
    listsDirty_ = true;
}

void Engine::DestroyImmediate(GameObject* go) {
    Scope scope(*this);
    if (!go || go->destroyed_) return;
    DestroyNow(go);
    // A routine may destroy its own object; its memory must outlive the routine's run.
    if (!inFrame_ && !runningRoot_) FlushDestroyed();
}

void Engine::DestroyNow(GameObject* go) {
    if (go->destroyed_) return;
    if (go->activeInHierarchy_) {
        // Deactivating first gives the active part of the subtree its OnDisable calls before the
        // first OnDestroy anywhere in it.
        go->activeSelf_ = false;
        DeactivateHierarchy(go);
    }
    // Children first, so a parent's last call still sees its children gone like the engine's.
    std::vector<GameObject*> subtree;
    std::function<void(GameObject*)> collect = [&](GameObject* g) {
        // Adds an object after its children: for A with children B and C the order is B, C, A.
        for (Transform* c : g->transform_->children()) collect(c->gameObject());
        subtree.push_back(g);
    };
    collect(go);
    for (GameObject* g : subtree) {
        g->destroyed_ = true;
        for (auto& c : g->components_) FinishComponent(c.get());
        // In a bulk teardown PurgeIndex does this for all objects in one pass.
        if (g->scene_ && !bulkTeardown_) UnindexObject(g);
    }
    Transform* p = go->transform_->parent_;
    if (p) {
        // Only the top object is detached. The links inside the subtree stay as they are, since
        // all of it goes to the graveyard.
        p->DetachChild(go->transform_.get());
        for (auto& c : p->gameObject_->components_)
            if (!c->destroyed_) c->OnTransformChildrenChanged();
    } else if (go->scene_) {
        auto& r = go->scene_->roots_;
        r.erase(std::remove(r.begin(), r.end(), go), r.end());
    }
    for (GameObject* g : subtree) {
        ReleaseSlot(g->transform_.get());
        ReleaseSlot(g);
        Scene* s = g->scene_;
        if (!s || bulkTeardown_) continue;  // DestroyScene moves them all at once
        auto it = std::find_if(s->owned_.begin(), s->owned_.end(), [g](auto& u) { return u.get() == g; });
        if (it != s->owned_.end()) {
            // The gap is filled from the end, which avoids shifting but changes the order of
            // owned_. If the object was last, its entry is already empty and pop_back just removes
            // it.
            graveyard_.push_back(std::move(*it));
            *it = std::move(s->owned_.back());
            s->owned_.pop_back();
        }
    }
    listsDirty_ = true;
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    if (!go || go->destroyed_) return;
    // The whole tree moves even if go is a child, because parent and child must share a scene.
    GameObject* root = go->transform_->root()->gameObject();
    Scene* from = root->scene_;
    if (!from || from == persistent_.get()) return;
    std::vector<GameObject*> subtree;
    std::function<void(GameObject*)> collect = [&](GameObject* g) {
        subtree.push_back(g);
        for (Transform* c : g->transform_->children()) collect(c->gameObject());
    };
    collect(root);
    // Ownership, the object list and scene_ have to change together. The name and tag indexes need
    // no update: they cover both scenes.
    for (GameObject* g : subtree) {
        auto it = std::find_if(from->owned_.begin(), from->owned_.end(), [g](auto& u) { return u.get() == g; });
        if (it != from->owned_.end()) {
            persistent_->owned_.push_back(std::move(*it));
            *it = std::move(from->owned_.back());
            from->owned_.pop_back();
        }
        from->objects_.erase(std::remove(from->objects_.begin(), from->objects_.end(), g), from->objects_.end());
        persistent_->objects_.push_back(g);
        g->scene_ = persistent_.get();
    }
    from->roots_.erase(std::remove(from->roots_.begin(), from->roots_.end(), root), from->roots_.end());
    persistent_->roots_.push_back(root);
}

void Engine::ForEachObject(const std::function<void(GameObject*)>& fn) const {
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        // The size is read on each turn, so objects that fn adds to this scene are visited as
        // well. Destroyed ones stay in the list until FlushDestroyed and are skipped.
        for (size_t i = 0; i < s->objects_.size(); ++i) {
            GameObject* g = s->objects_[i];
            if (!g->destroyed_) fn(g);
        }
    }
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view p = nameOrPath;
        if (!p.empty() && p[0] == '/') p.remove_prefix(1);
        // For "/Level/Door" the root name is "Level" and the rest is "Door". For "/Level" no slash
        // remains and the root itself is the result. If several roots share the name, they are
        // tried in turn, active scene first.
        size_t slash = p.find('/');
        std::string_view rootName = p.substr(0, slash);
        for (Scene* s : {active_.get(), persistent_.get()}) {
            for (GameObject* r : s->roots_) {
                if (r->destroyed_ || r->name() != rootName) continue;
                Transform* t =
                    slash == std::string_view::npos ? r->transform() : r->transform()->Find(p.substr(slash + 1));
                if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
            }
        }
        return nullptr;
    }
    // A plain name matches objects at any depth, not just roots. Of several active matches, the
    // one indexed first is returned.
    auto it = byName_.find(std::string(nameOrPath));
    if (it == byName_.end()) return nullptr;
    for (GameObject* g : it->second)
        if (g->activeInHierarchy_ && !g->destroyed_) return g;
    return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return nullptr;
    for (GameObject* g : it->second)
        if (g->activeInHierarchy_ && !g->destroyed_) return g;
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return out;
    // The result is a copy, so callers may destroy the objects or change their tags while walking
    // it.
    for (GameObject* g : it->second)
        if (g->activeInHierarchy_ && !g->destroyed_) out.push_back(g);
    return out;
}

// ---- the frame -------------------------------------------------------------------------

void Engine::RunStarts() {
    // Starts may enable further components; those wait for the next frame.
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        // A component that is inactive by now drops out of the queue; ComponentBecameActive puts
        // it back when it is enabled again.
        if (c->started_ || c->destroyed_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        // A component without type information goes into both lists, since nothing tells which of
        // the two calls it has.
        if (c->type_ == nullptr || c->type_->hasUpdate || c->type_->hasLateUpdate) newUpdaters_.push_back(c);
        c->Start();
    }
    if (!newUpdaters_.empty()) {
        auto byOrder = [](Component* a, Component* b) {
            // A lower execution order runs first and ties go by seq_, which keeps the order of
            // updates the same from run to run.
            int oa = a->type_ ? a->type_->executionOrder : 0, ob = b->type_ ? b->type_->executionOrder : 0;
            return oa != ob ? oa < ob : a->seq_ < b->seq_;
        };
        std::sort(newUpdaters_.begin(), newUpdaters_.end(), byOrder);
        auto merge = [&](std::vector<Component*>& list, bool late) {
            std::vector<Component*> add;
            for (Component* c : newUpdaters_)
                if (!c->type_ || (late ? c->type_->hasLateUpdate : c->type_->hasUpdate)) add.push_back(c);
            if (add.empty()) return;
            std::vector<Component*> merged;
            merged.reserve(list.size() + add.size());
            // Both lists are already sorted by byOrder, so merging is enough and the long list
            // need not be sorted again. Anything else that changes these lists must keep that
            // order.
            std::merge(list.begin(), list.end(), add.begin(), add.end(), std::back_inserter(merged), byOrder);
            list.swap(merged);
        };
        merge(updateList_, false);
        merge(lateList_, true);
        newUpdaters_.clear();
    }
}

void Engine::ResumeRoutine(Component* owner, Routine::Handle root, bool& finished) {
    finished = false;
    // Goes on within the same frame until the routine has to wait or ends. The limit of 10000
    // turns returns control to the frame if neither happens; the routine then continues at the
    // next call.
    for (int guard = 0; guard < 10000; ++guard) {
        Routine::Handle h = root;
        while (h.promise().child) h = h.promise().child;
        auto& p = h.promise();
        if (p.done) {
            if (h == root) {
                finished = true;
                return;
            }
            // Read before the child is destroyed, because the promise is part of the memory being
            // freed. The parent then continues in this same call, with no frame lost.
            Routine::Handle parent = p.parent;
            h.destroy();
            parent.promise().child = {};
            continue;
        }
        // Two negative values mean that no wait is set. Otherwise both conditions must hold, and
        // the strict frame test prevents going on in the frame where the wait began.
        bool ready = (p.wakeFrame < 0 && p.wakeTime < 0) || (time.frameCount > p.wakeFrame && time.time >= p.wakeTime);
        if (!ready) return;
        p.wakeFrame = -1;
        p.wakeTime = -1;
        // Saved and restored because the resumed code may itself run another routine before it
        // returns.
        Routine::Handle outer = runningRoot_;
        bool outerKill = killRunning_;
        runningRoot_ = root;
        killRunning_ = false;
        h.resume();
        bool killed = killRunning_;
        runningRoot_ = outer;
        killRunning_ = outerKill;
        (void)owner;
        if (killed) {
            // Stopped from inside; its slot was already cleared.
            Routine::DestroyChain(root);
            finished = false;
            return;
        }
    }
}

void Engine::RunRoutines() {
    for (size_t oi = 0; oi < routineOwners_.size(); ++oi) {
        Component* c = routineOwners_[oi];
        if (!c || c->destroyed_) continue;
        // Loops by index because a routine may start further routines, which can move the vector's
        // storage. Those added here still get their first turn in this frame.
        for (size_t i = 0; i < c->routines_.size(); ++i) {
            Routine::Handle h = c->routines_[i];
            if (!h) continue;
            bool finished = false;
            ResumeRoutine(c, h, finished);
            if (c->destroyed_) break;
            // The slot is compared again because the routine may have been stopped or the list
            // changed while it ran.
            if (i < c->routines_.size() && c->routines_[i] == h && finished) {
                Routine::DestroyChain(h);
                c->routines_[i] = {};
            }
        }
    }
    // Drop finished routines and owners that have none left.
    for (Component*& c : routineOwners_) {
        if (!c) continue;
        if (c->destroyed_) {
            c = nullptr;
            continue;
        }
        auto& r = c->routines_;
        // Empty slots are removed only after every routine has run, so the indexes used above stay
        // valid.
        r.erase(std::remove(r.begin(), r.end(), Routine::Handle{}), r.end());
        if (r.empty()) c = nullptr;
    }
    routineOwners_.erase(std::remove(routineOwners_.begin(), routineOwners_.end(), nullptr), routineOwners_.end());
}

void Engine::RunInvokes() {
    for (size_t oi = 0; oi < invokeOwners_.size(); ++oi) {
        Component* c = invokeOwners_[oi];
        if (!c || c->destroyed_) continue;
        for (size_t i = 0; i < c->invokes_.size();) {
            if (c->invokes_[i].time > time.time) {
                ++i;
                continue;
            }
            // Name copied and entry erased before the call, so the method may schedule itself
            // again. After the erase the next entry stands at i, which is why i does not advance.
            std::string m = c->invokes_[i].method;
            c->invokes_.erase(c->invokes_.begin() + i);
            const MethodInfo* mi = c->type_ ? c->type_->Method(m) : nullptr;
            if (mi)
                mi->call(c, BindArg{});
            else
                Log("Trying to Invoke method: " + c->typeName() + "." + m + " couldn't be called.");
            if (c->destroyed_) break;
        }
    }
    for (Component*& c : invokeOwners_)
        if (c && (c->destroyed_ || c->invokes_.empty())) c = nullptr;
    invokeOwners_.erase(std::remove(invokeOwners_.begin(), invokeOwners_.end(), nullptr), invokeOwners_.end());
}

void Engine::FlushDestroyed(bool freeMemory) {
    if (!componentsToDestroy_.empty()) {
        // The list is taken out first: components that handlers queue meanwhile go into a fresh
        // list instead of the one being walked. An entry queued twice does no harm, as
        // FinishComponent returns for a destroyed one.
        auto list = std::move(componentsToDestroy_);
        componentsToDestroy_.clear();
        for (Component* c : list) FinishComponent(c);
    }
    if (!toDestroy_.empty()) {
        std::vector<std::pair<GameObject*, double>> keep;
        auto list = std::move(toDestroy_);
        toDestroy_.clear();
        for (auto& [g, when] : list) {
            // Objects already gone were released; their memory is still in the graveyard.
            bool alive = Object::Resolve(g->slot(), g->generation()) == g;
            if (!alive) continue;
            if (when <= time.time)
                DestroyNow(g);
            else
                keep.push_back({g, when});
        }
        // Appended rather than assigned, because handlers may have queued more objects while the
        // loop ran.
        toDestroy_.insert(toDestroy_.end(), keep.begin(), keep.end());
    }
    // Nothing was destroyed since the last pass, so the scans of all lists and components are
    // skipped.
    if (!listsDirty_) return;
    listsDirty_ = false;
    auto gone = [](Component* c) { return c->destroyed_; };
    // From here on every list loses its pointers to destroyed components and objects; this has to
    // happen before the graveyard is emptied below.
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(), gone), updateList_.end());
    lateList_.erase(std::remove_if(lateList_.begin(), lateList_.end(), gone), lateList_.end());
    pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(), gone), pendingStart_.end());
    for (auto& c : routineOwners_)
        if (c && c->destroyed_) c = nullptr;
    routineOwners_.erase(std::remove(routineOwners_.begin(), routineOwners_.end(), nullptr), routineOwners_.end());
    for (auto& c : invokeOwners_)
        if (c && c->destroyed_) c = nullptr;
    invokeOwners_.erase(std::remove(invokeOwners_.begin(), invokeOwners_.end(), nullptr), invokeOwners_.end());
    for (Scene* s : {active_.get(), persistent_.get()}) {
        auto& o = s->objects_;
        o.erase(std::remove_if(o.begin(), o.end(), [](GameObject* g) { return g->destroyed_; }), o.end());
    }
    // Components removed from live objects.
    for (Scene* s : {active_.get(), persistent_.get()})
        for (auto& g : s->owned_) {
            auto& cs = g->components_;
            for (auto& c : cs)
                if (c->destroyed_) graveyard_.push_back(std::move(c));
            // Moving a component out left an empty pointer in its place, and these are removed in
            // one pass.
            cs.erase(std::remove(cs.begin(), cs.end(), nullptr), cs.end());
        }
    // Callers pass false when code on the stack may still belong to a destroyed object.
    if (freeMemory) graveyard_.clear();
}

void Engine::Step() {
    Scope scope(*this);
    inFrame_ = true;
    // Loading before RunStarts lets the new scene's components get their Start and first Update in
    // this same frame.
    ApplyPendingLoad();
    time.frameCount += 1;
    time.time += time.deltaTime;
    RunStarts();
    // Fixed steps keep pace with the frame clock.
    while (time.fixedTime + time.fixedDeltaTime <= time.time + 1e-9) {
        // With fixed steps of 0.02 and frames of 0.05, the first frame runs two steps, to 0.04,
        // and the second runs three, to 0.10. The small tolerance keeps rounding from pushing that
        // last step into the next frame.
        time.fixedTime += time.fixedDeltaTime;
        for (auto& h : fixedStepHooks) h();
    }
    for (auto& h : preUpdateHooks) h();
    for (size_t i = 0; i < updateList_.size(); ++i) {
        Component* c = updateList_[i];
        // The list keeps destroyed and disabled components for now, so each is checked right
        // before its call; an earlier Update may have changed it.
        if (c->destroyed_ || !c->enabled_ || !c->gameObject_->activeInHierarchy_) continue;
        c->Update();
    }
    // Routines and invokes run between the two update passes, so they see this frame's Update
    // results and LateUpdate sees theirs.
    RunRoutines();
    RunInvokes();
    for (size_t i = 0; i < lateList_.size(); ++i) {
        Component* c = lateList_[i];
        if (c->destroyed_ || !c->enabled_ || !c->gameObject_->activeInHierarchy_) continue;
        c->LateUpdate();
    }
    for (auto& h : postLateUpdateHooks) h();
    // Placed after the last component call of the frame, when no component's own code is running
    // and its memory can be freed.
    FlushDestroyed();
    for (auto& h : endFrameHooks) h();
    // Comes after all hooks, so each of them could still see this frame's presses and releases.
    input.EndFrame();
    if (settings.Dirty()) SaveSettings();
    inFrame_ = false;
}

}  // namespace engine
