// Particle systems as the sorting and the particle depth trick use them: emission over time,
// lifetimes, reading and writing live particles, and where a particle is in the world.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/registry.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/reflect_fields.h"

namespace {

using engine::GameObject;
using engine::Particle;
using engine::ParticleSystem;
using engine::Vec3;

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterComponentTypes();
        engine::EngineConfig cfg;
        cfg.contentDir = ALPACA_SOURCE_DIR "/content";
        cfg.deltaTime = 0.25f;  // exact in binary: a rate of 4 emits one particle a frame
        engine_ = std::make_unique<engine::Engine>(cfg);
    }
    // A still emitter (no speed) at `at`, one particle a frame.
    ParticleSystem* Emitter(Vec3 at, float lifetime) {
        GameObject* go = engine_->CreateObject("Sparks");
        go->transform()->SetPosition(at);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.startSpeed = 0;
        ps->main.startLifetime = lifetime;
        ps->emission.rateOverTime = 4;
        return ps;
    }
    void Step(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
    }
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(Particles, EmitsAtItsRateAndParticlesDieAtTheEndOfTheirLife) {
    ParticleSystem* ps = Emitter({}, 0.6f);
    ASSERT_TRUE(ps->isPlaying());
    Step(2);
    EXPECT_EQ(ps->particleCount(), 2);
    // A life of 0.6 s spans the frame of birth and two more (0.35 s, then 0.1 s left).
    Step(8);
    EXPECT_EQ(ps->particleCount(), 3);
    ps->main.maxParticles = 1;
    ps->Clear();
    Step(3);
    EXPECT_EQ(ps->particleCount(), 1);
}

TEST_F(Particles, WithoutLoopingEmissionEndsAfterTheDurationThenPlayingEnds) {
    ParticleSystem* ps = Emitter({}, 0.3f);
    ps->main.loop = false;
    ps->main.duration = 0.5f;
    Step(2);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());  // its last particles still live
    Step(2);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(Particles, LiveParticlesCanBeReadChangedAndWrittenBack) {
    ParticleSystem* ps = Emitter({}, 5);
    Step(3);
    std::vector<Particle> buf(2);
    EXPECT_EQ(ps->GetParticles(buf.data(), 2), 2);  // no more than the buffer holds
    buf.resize(8);
    int n = ps->GetParticles(buf.data(), 8);
    ASSERT_EQ(n, 3);
    buf[0].color = engine::Rgba::clear();
    buf[1].remainingLifetime = 0;  // killed: gone on the next update
    ps->SetParticles(buf.data(), n);
    ps->emission.enabled = false;
    Step(1);
    std::vector<Particle> after;
    ASSERT_EQ(ps->GetParticles(after), 2);
    EXPECT_EQ(after[0].color, engine::Rgba::clear());
}

TEST_F(Particles, PositionsFollowTheSimulationSpace) {
    ParticleSystem* local = Emitter({2, 0, 0}, 5);
    ParticleSystem* world = Emitter({0, 0, 3}, 5);
    world->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    Step(1);
    std::vector<Particle> l, w;
    ASSERT_EQ(local->GetParticles(l), 1);
    ASSERT_EQ(world->GetParticles(w), 1);
    EXPECT_EQ(l[0].position, (Vec3{0, 0, 0}));  // relative to the system
    EXPECT_EQ(w[0].position, (Vec3{0, 0, 3}));
    // Moving the systems carries local particles along and leaves world ones behind.
    local->transform()->SetPosition({5, 0, 0});
    world->transform()->SetPosition({5, 0, 0});
    EXPECT_EQ(local->WorldPosition(l[0]), (Vec3{5, 0, 0}));
    EXPECT_EQ(world->WorldPosition(w[0]), (Vec3{0, 0, 3}));
}

TEST_F(Particles, StartColourDescriptions) {
    engine::MinMaxGradient two(engine::Rgba{0, 0, 0, 1}, engine::Rgba{1, 1, 1, 1});
    EXPECT_EQ(two.Evaluate(0.9f, 0.5f), (engine::Rgba{0.5f, 0.5f, 0.5f, 1}));
    engine::Gradient g;
    g.colorKeys = {{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}};
    g.alphaKeys = {{1, 0}, {1, 1}};
    engine::MinMaxGradient grad(g);
    EXPECT_EQ(grad.Evaluate(1, 0.3f), (engine::Rgba{0, 0, 1, 1}));

    // The scene form: a colour alone, or an object; unknown keys are errors.
    engine::LoadContext ctx;
    engine::ParticleMainModule m;
    ASSERT_TRUE(engine::FieldCodec<engine::ParticleMainModule>::Read(
        engine::json::parse(R"({"duration": 2, "startColor": [1, 0, 0, 1], "maxParticles": 7})"), m, ctx))
        << ctx.error;
    EXPECT_EQ(m.duration, 2);
    EXPECT_EQ(m.maxParticles, 7);
    EXPECT_EQ(m.startColor.color, (engine::Rgba{1, 0, 0, 1}));
    EXPECT_TRUE(m.loop);  // not given: the default stays
    EXPECT_FALSE(
        engine::FieldCodec<engine::ParticleMainModule>::Read(engine::json::parse(R"({"durration": 2})"), m, ctx));
}

}  // namespace
