/*
 * Passes a test's calls on to the engine the view points at, so that callers need no Engine
 * definition. The view owns nothing: copies act on the same engine, which must outlive them. The
 * active scene is asked for anew on each call, so the answers follow scene loads.
 */
#include "support/engine_view.h"

#include "platform/engine.h"

namespace testsupport {

void EngineView::Step(int frames) const {
    for (int i = 0; i < frames; ++i) e_->Step();
}

bool EngineView::LoadSceneNow(const std::string& name, std::string* error) const {
    return e_->LoadSceneNow(name, error);
}

std::string EngineView::activeSceneName() const { return e_->activeScene() ? e_->activeScene()->name() : ""; }

std::vector<engine::GameObject*> EngineView::activeSceneObjects() const {
    // The result is a list of its own, so later changes to the scene's list don't show in it.
    return e_->activeScene() ? e_->activeScene()->objects() : std::vector<engine::GameObject*>{};
}

std::vector<engine::GameObject*> EngineView::activeSceneRoots() const {
    return e_->activeScene() ? e_->activeScene()->roots() : std::vector<engine::GameObject*>{};
}

void EngineView::RegisterBuiltScene(const std::string& name,
                                    std::function<bool(engine::Engine&, engine::Scene&, std::string&)> builder) const {
    e_->RegisterBuiltScene(name, std::move(builder));
}

engine::GameObject* EngineView::CreateObject(const std::string& name, engine::Transform* parent) const {
    return e_->CreateObject(name, parent);
}

engine::GameObject* EngineView::Find(std::string_view nameOrPath) const { return e_->Find(nameOrPath); }
engine::GameObject* EngineView::FindWithTag(std::string_view tag) const { return e_->FindWithTag(tag); }
std::vector<engine::GameObject*> EngineView::FindGameObjectsWithTag(std::string_view tag) const {
    return e_->FindGameObjectsWithTag(tag);
}
void EngineView::ForEachObject(const std::function<void(engine::GameObject*)>& fn) const { e_->ForEachObject(fn); }

int EngineView::screenWidth() const { return e_->screenWidth; }
int EngineView::screenHeight() const { return e_->screenHeight; }
void EngineView::SetScreenSize(int width, int height) const {
    e_->screenWidth = width;
    e_->screenHeight = height;
}
// These accessors return references into the engine, so writing through them changes the running
// engine.
engine::InputState& EngineView::input() const { return e_->input; }
engine::TimeState& EngineView::time() const { return e_->time; }
engine::SettingsStore& EngineView::settings() const { return e_->settings; }
const engine::EngineConfig& EngineView::config() const { return e_->config(); }
const std::vector<std::string>& EngineView::log() const { return e_->log; }

// The scope is kept as a plain void pointer because a class nested in Engine can't be named in the
// header without Engine's definition.
EngineScope::EngineScope(engine::Engine& e) : scope_(new engine::Engine::Scope(e)) {}
// The cast back is essential: deleting through a void pointer would not run the scope's
// destructor, which is what ends it. Copying is disabled, so the delete happens once.
EngineScope::~EngineScope() { delete static_cast<engine::Engine::Scope*>(scope_); }

}  // namespace testsupport
