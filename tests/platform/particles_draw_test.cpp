// Particles are drawn where they are, at their renderer's place in the sorting order:
// behind a sprite sorted after them, over one sorted before them.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/particles.h"
#include "support/engine_fixture.h"

namespace {

using engine::Rgba;
using engine::Vec3;

// Draws a small scene into an offscreen surface and reads back one pixel. The puff and the card
// sit at the same world point, so their sorting order decides which colour that pixel shows.
class ParticleDrawing : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        testsupport::EngineFixture::SetUp();
        MakeIsoCamera();
    }
    engine::ParticleSystem* Puff(Vec3 at, Rgba color, int order) {
        engine::GameObject* go = Make("Puff");
        go->transform()->SetPosition(at);
        auto* ps = go->AddComponent<engine::ParticleSystem>();
        // Playing on awake and emission are both off, so the system has no particle until a test
        // calls Emit. With no start speed and a lifetime of 10, an emitted one stays near the
        // given point.
        ps->main.playOnAwake = false;
        ps->main.startSpeed = 0;
        ps->main.startSize = 0.5f;
        ps->main.startLifetime = 10;
        ps->main.startColor = engine::MinMaxGradient(color);
        ps->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
        ps->emission.enabled = false;
        go->AddComponent<engine::ParticleSystemRenderer>()->sortingOrder = order;
        return ps;
    }
    void Card(Vec3 at, Rgba color, int order) {
        auto s = std::make_unique<engine::Sprite>();
        s->name = "test/card";
        s->width = s->height = 128;
        s->pivot = {64, 64};
        s->pixels = std::make_shared<std::vector<uint32_t>>(128 * 128, engine::PackPixel(color));
        engine::GameObject* go = Make("Card");
        go->transform()->SetPosition(at);
        auto* sr = go->AddComponent<engine::SpriteRenderer>();
        // The renderer gets a plain pointer. Moving the unique_ptr into sprites_ afterwards leaves
        // the sprite at the same address.
        sr->sprite = s.get();
        sr->sortingOrder = order;
        sprites_.push_back(std::move(s));
    }
    // The colour at the screen point of the world origin.
    Rgba AtOrigin() {
        engine::OffscreenSurface target;
        std::string err;
        EXPECT_TRUE(target.Create(engine().screenWidth(), engine().screenHeight(), &err)) << err;
        engine::Renderer2D r;
        EXPECT_TRUE(r.Init(target.renderer(), &err, target.surface()));
        r.Draw(engine());
        target.Flush();
        Vec3 p = engine::Camera::main()->WorldToScreenPoint({0, 0, 0});
        // Screen points count y from the bottom and pixel rows count from the top, so y is turned
        // over: at a height of 600, y = 200 reads row 400.
        return target.PixelAt(static_cast<int>(p.x), engine().screenHeight() - static_cast<int>(p.y));
    }
    std::vector<std::unique_ptr<engine::Sprite>> sprites_;
};

TEST_F(ParticleDrawing, ParticlesTakeTheirPlaceInTheSortingOrder) {
    struct Case {
        const char* what;
        int cardOrder;
        bool particleSeen;
    } cases[] = {{"a card sorted before the puff is drawn under it", 0, true},
                 {"a card sorted after the puff covers it", 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has run SetUp once before the body, so each case, the first included,
        // resets and sets up again before it builds its scene.
        Reset();
        SetUp();
        engine::ParticleSystem* ps = Puff({0, 0, 0}, {1, 0, 0, 1}, 5);
        Card({0, 0, 0}, {0, 0, 1, 1}, c.cardOrder);
        Step();
        ps->Emit(1);
        Rgba got = AtOrigin();
        if (c.particleSeen) {
            EXPECT_GT(got.r, 0.9f);
            EXPECT_LT(got.b, 0.1f);
        } else {
            EXPECT_LT(got.r, 0.1f);
            EXPECT_GT(got.b, 0.9f);
        }
    }
}

TEST_F(ParticleDrawing, AnEmptySystemDrawsNothing) {
    // In the test above the same pair shows red at the origin. Here Emit is not called, so the
    // card's blue must come through.
    Puff({0, 0, 0}, {1, 0, 0, 1}, 5);
    Card({0, 0, 0}, {0, 0, 1, 1}, 0);
    Step();
    Rgba got = AtOrigin();
    EXPECT_GT(got.b, 0.9f);
    EXPECT_LT(got.r, 0.1f);
}

}  // namespace
