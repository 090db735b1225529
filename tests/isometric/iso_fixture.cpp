/*
 * Builds a fresh engine on the shipped content for each test and drops it afterwards; stepping and
 * object building go through that one engine, so SetUp must have run first.
 */
#include "isometric/iso_fixture.h"

#include "app/registry.h"
#include "platform/engine.h"

namespace isotest {

// Defined here because destroying the unique_ptr needs the complete Engine type.
IsoFixture::IsoFixture() = default;
IsoFixture::~IsoFixture() = default;

void IsoFixture::SetUp() {
    app::RegisterComponentTypes();
    engine::EngineConfig cfg;
    cfg.contentDir = ALPACA_SOURCE_DIR "/content";
    engine_ = std::make_unique<engine::Engine>(cfg);
    // These flags are static and outlive an engine, so each test sets them again.
    engine::Physics::queriesHitTriggers = true;
    engine::Physics::autoSyncTransforms = true;
}

void IsoFixture::TearDown() { engine_.reset(); }

void IsoFixture::Step(int frames) {
    for (int i = 0; i < frames; ++i) engine_->Step();
}

GameObject* IsoFixture::Make(const std::string& name, GameObject* parent, Vec3 local) {
    GameObject* go = engine_->CreateObject(name, parent ? parent->transform() : nullptr);
    go->transform()->SetLocalPosition(local);
    return go;
}

}  // namespace isotest
