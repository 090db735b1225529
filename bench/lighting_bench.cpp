// What the lights cost. A board of 2,000 cubes (20 x 20 columns of 5) with 40 lights (39
// magma glows and a star light, made by the level environment from the shipped templates),
// one authored static light over the whole board, an alpaca and three drifting clouds.
// Targets: a still frame costs under 0.1 ms of light work (nothing is folded), a frame in
// which the alpaca and three clouds move under 0.5 ms, building it all under 50 ms.
//
// "Bare" frames step the same board without any light component, so the difference is the
// light work. Counters: folds per frame (receivers recomputed), receivers on the board.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/registry.h"
#include "isometric/iso_2d.h"
#include "isometric/iso_light.h"
#include "isometric/iso_map.h"
#include "lighting/environment_controller.h"
#include "platform/engine.h"
#include "progress/player_settings.h"
#include "util/move_to_target.h"

namespace {

using engine::GameObject;
using engine::Vec3;
namespace iso = Zephra::Isometric;

constexpr int kSide = 20, kLevels = 5;
constexpr int kMagma = 39;

struct LitBoard {
    std::unique_ptr<engine::Engine> engine;
    std::vector<GameObject*> cubes;
    GameObject* alpaca = nullptr;
    std::vector<MoveToTarget*> clouds;
    EnvironmentController* env = nullptr;

    explicit LitBoard(bool lights) {
        app::RegisterComponentTypes();
        engine::EngineConfig cfg;
        cfg.contentDir = ALPACA_SOURCE_DIR "/content";
        engine = std::make_unique<engine::Engine>(cfg);
        GameObject* root = engine->CreateObject("Board");
        root->AddComponent<iso::IsoMap>();
        iso::IsoLight* sun = nullptr;
        if (lights) {
            GameObject* s = engine->CreateObject("Sun");
            s->transform()->SetPosition({10, 30, 10});
            sun = s->AddComponent<iso::IsoLight>();
            sun->bStaticLight = true;
            sun->colorCurveRange = {0, 60};
        }
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
                for (int y = 0; y < kLevels; ++y) {
                    GameObject* cube = engine->CreateObject("grass", root->transform());
                    cube->transform()->SetLocalPosition({float(x), float(y), float(z)});
                    GameObject* side = engine->CreateObject("Sprite", cube->transform());
                    side->AddComponent<engine::SpriteRenderer>();
                    side->AddComponent<iso::Iso2DObject>()->_Type = iso::Iso2DObject::Type::Side_Union;
                    if (sun) {
                        // An authored receiver that lists the static light, as a scene would hold it.
                        auto* r = side->AddComponent<iso::IsoLightReciver>();
                        r->Init();
                        r->IsoStaticLightList.emplace_back(sun);
                        r->PreventlinkMissing();
                    }
                    cubes.push_back(cube);
                }
        alpaca = engine->CreateObject("Alpaca");
        alpaca->transform()->SetPosition({3, kLevels, 3});
        alpaca->AddComponent<engine::SpriteRenderer>();
        if (lights) alpaca->AddComponent<iso::IsoLightReciver>()->Init();
        if (lights) {
            env = engine->CreateObject("World")->AddComponent<EnvironmentController>();
            env->cloudProbability = 0;  // the three clouds below are all there is
            // Magma spread over the top layer, the star in a corner.
            for (int i = 0; i < kMagma; ++i) {
                GameObject* cube = cubes[(i * 53 % (kSide * kSide)) * kLevels + kLevels - 1];
                env->magmaLights.emplace_back(env->CreateMagmaLight(cube->transform()));
            }
            env->starLight = env->CreateStarLight(cubes.back()->transform());
        }
        for (int i = 0; i < 3; ++i) {
            GameObject* c = nullptr;
            if (lights) {
                c = engine->Instantiate("lights/Cloud");
                c->GetComponent<iso::IsoLight>()->AddTarget_All();
            } else {
                c = engine->CreateObject("Cloud");
                c->AddComponent<MoveToTarget>();
            }
            auto* m = c->GetComponent<MoveToTarget>();
            c->transform()->SetPosition({float(4 + 5 * i), 6, float(2 + 6 * i)});
            m->target = {1000, 6, -1000};
            m->moveSpeed = 0.8f;
            m->go = false;
            clouds.push_back(m);
        }
        engine->Step();  // starts: static lights are folded here
    }
};

long long Folds() { return iso::IsoLightReciver::totalFolds; }

void Build(benchmark::State& state) {
    for (auto _ : state) {
        LitBoard b(true);
        benchmark::DoNotOptimize(b.engine.get());
        state.PauseTiming();
        b.engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(Build)->Unit(benchmark::kMillisecond)->Iterations(5);

void StillFrame(benchmark::State& state, bool lights) {
    LitBoard b(lights);
    b.engine->Step();
    long long before = Folds();
    for (auto _ : state) b.engine->Step();
    state.counters["folds/frame"] = double(Folds() - before) / double(state.iterations());
    state.counters["cubes"] = double(b.cubes.size());
}
BENCHMARK_CAPTURE(StillFrame, lit, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StillFrame, bare, false)->Unit(benchmark::kMicrosecond);

void MovingFrame(benchmark::State& state, bool lights) {
    LitBoard b(lights);
    b.engine->Step();
    long long before = Folds();
    float t = 0;
    for (auto _ : state) {
        // The alpaca walks to and fro along one row, a small step each frame.
        t += 1.0f / 60;
        float x = 3 + 6 * (0.5f - 0.5f * std::cos(t));
        b.alpaca->transform()->SetPosition({x, kLevels, 3});
        // The clouds circle over the board at their drifting speed, so they stay over it
        // however long the measurement runs.
        for (size_t i = 0; i < b.clouds.size(); ++i) {
            float a = 0.1f * t + 2.1f * float(i);
            b.clouds[i]->transform()->SetPosition({10 + 7 * std::cos(a), 6, 10 + 7 * std::sin(a)});
        }
        b.engine->Step();
    }
    state.counters["folds/frame"] = double(Folds() - before) / double(state.iterations());
}
BENCHMARK_CAPTURE(MovingFrame, lit, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MovingFrame, bare, false)->Unit(benchmark::kMicrosecond);

}  // namespace
