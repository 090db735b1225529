// Particles behind solid geometry fade: the systems taken over emit hidden, each live
// particle gets its real colour back in the open and blends towards the hidden colour by
// how far a collider lies in front of it.
#include <gtest/gtest.h>

#include "platform/particles.h"
#include "platform/physics_components.h"
#include "support/engine_fixture.h"
#include "util/particle_sorting_trick.h"

namespace {

using engine::Rgba;
using engine::Vec3;
using Zephra::Util::ParticleSortingTrick;

class ParticleTrick : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        testsupport::EngineFixture::SetUp();
        // A camera looking along +z from far away, so "in front" is smaller z.
        engine::GameObject* cam = Make("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 0, -50});
        cam->AddComponent<engine::Camera>();
    }
    engine::ParticleSystem* System(engine::GameObject* parent, Rgba color) {
        engine::GameObject* go = Make("Sparks", parent);
        auto* ps = go->AddComponent<engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.startColor = engine::MinMaxGradient(color);
        ps->main.startSize = 1;
        ps->main.startSpeed = 0;
        ps->main.startLifetime = 100;
        ps->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
        ps->emission.enabled = false;
        go->AddComponent<engine::ParticleSystemRenderer>();
        return ps;
    }
    // One live particle at `at`, as the system would hold it.
    void Place(engine::ParticleSystem* ps, Vec3 at) {
        ps->Emit(1);
        std::vector<engine::Particle> p;
        ps->GetParticles(p);
        ASSERT_EQ(p.size(), 1u);
        p[0].position = at;
        p[0].velocity = {0, 0, 0};
        ps->SetParticles(p);
    }
    engine::Particle Only(engine::ParticleSystem* ps) {
        std::vector<engine::Particle> p;
        ps->GetParticles(p);
        return p.empty() ? engine::Particle{} : p[0];
    }
    // A thin wall whose face towards the camera lies at `z`.
    void Wall(float z) {
        engine::GameObject* w = Make("Wall");
        w->transform()->SetPosition({0, 0, z + 0.025f});
        w->AddComponent<engine::BoxCollider>()->size = {4, 4, 0.05f};
    }
};

TEST_F(ParticleTrick, SystemsTakenOverEmitHiddenAndGetTheirColourInTheOpen) {
    engine::GameObject* root = Make("Effect");
    engine::ParticleSystem* ps = System(root, {1, 0.5f, 0, 1});
    auto* trick = root->AddComponent<ParticleSortingTrick>();
    ASSERT_EQ(trick->Childs().size(), 1u);
    EXPECT_EQ(ps->main.startColor.color, (Rgba{0, 0, 0, 0})) << "new particles start hidden";
    Place(ps, {0, 0, 0});
    Step();
    Rgba c = Only(ps).color;
    EXPECT_NEAR(c.r, 1, 1e-3f);
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-3f) << "as an 8-bit colour";
    EXPECT_NEAR(c.a, 1, 1e-3f);
    trick->Clear();
    EXPECT_EQ(ps->main.startColor.color, (Rgba{1, 0.5f, 0, 1})) << "given back";
}

TEST_F(ParticleTrick, AParticleBehindAColliderBlendsByHowFarBehindItIs) {
    // Size 1: fully hidden half a unit behind the face, half blended a quarter behind.
    struct Case {
        float behind;
        float alpha;
    } cases[] = {{0.5f, 0}, {0.25f, 0.5f}, {0.75f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behind);
        Reset();
        SetUp();
        Wall(-c.behind);
        engine::GameObject* root = Make("Effect");
        root->transform()->SetPosition({0, 0, 5});  // behind the particle: its own ray stays clear
        engine::ParticleSystem* ps = System(root, {1, 1, 1, 1});
        auto* trick = root->AddComponent<ParticleSortingTrick>();
        trick->_pdArray[0].bDynamicParticle_SelfColliderOn = false;
        Place(ps, {0, 0, 0});
        Step();
        EXPECT_NEAR(Only(ps).color.a, c.alpha, 0.01f);
    }
}

TEST_F(ParticleTrick, AParticleThatPassedThroughAColliderDies) {
    engine::GameObject* root = Make("Effect");
    root->transform()->SetPosition({0, 0, 5});
    engine::ParticleSystem* ps = System(root, {1, 1, 1, 1});
    root->AddComponent<ParticleSortingTrick>();
    Wall(3);  // between the system at z 5 and the particle at z 0
    Place(ps, {0, 0, 0});
    Step(2);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleTrick, ANestedTrickKeepsItsOwnSystemsAndALostRendererDropsOut) {
    engine::GameObject* outer = Make("Outer");
    System(outer, {1, 1, 1, 1});
    engine::GameObject* inner = Make("Inner", outer);
    engine::ParticleSystem* own = System(inner, {1, 0, 0, 1});
    auto* innerTrick = inner->AddComponent<ParticleSortingTrick>();
    auto* outerTrick = outer->AddComponent<ParticleSortingTrick>();
    EXPECT_EQ(innerTrick->Childs().size(), 1u);
    ASSERT_EQ(outerTrick->Childs().size(), 1u);
    EXPECT_FALSE(outerTrick->Contains(own));
    engine::Objects::Destroy(own->gameObject());
    Step(2);
    EXPECT_TRUE(innerTrick->Childs().empty()) << "its record goes when the trick regathers";
    EXPECT_EQ(outerTrick->Childs().size(), 1u);
}

}  // namespace
