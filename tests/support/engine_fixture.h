// A real headless engine for unit tests.
//
//   class MyTest : public testsupport::EngineFixture {};
//   TEST_F(MyTest, Something) {
//       auto* probe = MakeWith<testsupport::Probe>("Thing");
//       Step(3);                       // three frames
//       EXPECT_TRUE(probe->started());
//   }
//
// The engine reads tests/data/content/ (its own scenes/index.json, templates/ and
// animations/), keeps stored settings in memory, has every game component type
// registered plus the small `TestProbe` type below, and has the standard services
// (sprites, sounds, animations, the user-interface event system) unless a test asks
// for a bare engine. Only one engine lives at a time: Reset() drops the old one first.
//
// Test-only component types are registered with RegisterTestType<T>("UniqueName");
// pick a name no game type uses (prefix it with your test's name).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine_config.h"
#include "platform/reflect_fields.h"
#include "platform/render_model.h"
#include "support/engine_view.h"

namespace testsupport {

inline std::string TestContentDir() { return std::string(ALPACA_SOURCE_DIR) + "/tests/data/content"; }

// Registers T once under `name`; later calls return the first registration.
template <class T> const engine::TypeInfo* RegisterTestType(const std::string& name) {
    auto& reg = engine::TypeRegistry::Get();
    if (const engine::TypeInfo* t = reg.Of<T>()) return t;
    return &reg.Register<T>(name);
}

// A plain component for scene files and reference checks ("TestProbe" in scenes).
class Probe : public engine::Component {
public:
    std::string label;
    float speed = 0;
    int count = 0;
    bool flag = false;
    engine::Vec3 offset{};
    engine::Ref<engine::GameObject> target;
    engine::Ref<Probe> other;
    engine::Ref<engine::Transform> where;
    std::vector<engine::Ref<engine::GameObject>> targets;
    int pings = 0, added = 0;

    void Ping() { ++pings; }
    void Add(int n) { added += n; }

    static void reflect(engine::Reflector<Probe>& r) {
        r.field("label", &Probe::label)
            .field("speed", &Probe::speed)
            .field("count", &Probe::count)
            .field("flag", &Probe::flag)
            .field("offset", &Probe::offset)
            .field("target", &Probe::target)
            .field("other", &Probe::other)
            .field("where", &Probe::where)
            .field("targets", &Probe::targets)
            .method("Ping", &Probe::Ping)
            .method("Add", &Probe::Add);
    }
};

inline engine::EngineConfig TestConfig() {
    engine::EngineConfig cfg;
    cfg.contentDir = TestContentDir();
    cfg.deltaTime = 0.25f;  // exact in binary, so times add up without rounding
    return cfg;
}

// The fixture's engine is made and driven in engine_fixture.cpp, and engine() offers what
// tests do with it (support/engine_view.h): a test that needs no more does not include the
// Engine class (platform/engine.h), so it is not rebuilt when that header changes. Tests
// that reach further into the engine include it themselves.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;
    void SetUp() override { Reset(); }
    void TearDown() override;

    // A fresh engine; `services` false leaves out sprites, sounds, animations and UI events.
    void Reset(engine::EngineConfig cfg = TestConfig(), bool services = true);

    EngineView engine() { return *engine_; }

    void Step(int frames = 1);

    engine::GameObject* Make(const std::string& name, engine::GameObject* parent = nullptr);
    template <class T> T* MakeWith(const std::string& name, engine::GameObject* parent = nullptr) {
        return Make(name, parent)->AddComponent<T>();
    }

    // The game's isometric main camera (looking down 30 degrees, turned -45), `size` half the
    // view's height in world units.
    engine::Camera* MakeIsoCamera(float size = 7.5f) {
        engine::GameObject* cam = Make("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetEulerAngles({30, -45, 0});
        auto* c = cam->AddComponent<engine::Camera>();
        c->orthographicSize = size;
        return c;
    }

    // Loads a scene of tests/data/content at once; fails the test with the load error.
    void Load(const std::string& scene);

    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testsupport
