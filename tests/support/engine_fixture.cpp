/*
 * Makes and drives the engine behind a unit test. Reset replaces the engine, registers the
 * component types and loads the build index; the stepping, object and scene helpers then act on
 * that engine, so they need a finished Reset first.
 */
#include "support/engine_fixture.h"

#include "app/registry.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace testsupport {

// Defined here because destroying the engine pointer needs the complete Engine class.
EngineFixture::EngineFixture() = default;
EngineFixture::~EngineFixture() = default;

void EngineFixture::TearDown() { engine_.reset(); }

void EngineFixture::Reset(engine::EngineConfig cfg, bool services) {
    // Dropped first, since assigning a new engine below would build it while the old one still
    // lived.
    engine_.reset();
    app::RegisterComponentTypes();
    RegisterTestType<Probe>("TestProbe");
    engine_ = std::make_unique<engine::Engine>(cfg);
    std::string error;
    if (services) {
        ASSERT_TRUE(engine::InstallServices(*engine_, &error)) << error;
    }
    ASSERT_TRUE(engine_->LoadBuildIndex(&error)) << error;
}

void EngineFixture::Step(int frames) {
    for (int i = 0; i < frames; ++i) engine_->Step();
}

engine::GameObject* EngineFixture::Make(const std::string& name, engine::GameObject* parent) {
    return engine_->CreateObject(name, parent ? parent->transform() : nullptr);
}

void EngineFixture::Load(const std::string& scene) {
    std::string error;
    ASSERT_TRUE(engine_->LoadSceneNow(scene, &error)) << error;
}

}  // namespace testsupport
