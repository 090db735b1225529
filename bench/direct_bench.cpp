// What the direct-control mode costs on the largest shipped level. Targets: a frame (input,
// board queries, movement, physics, sorting) under 0.5 ms while the player glides with a
// key held and while it carries a block (the drop preview asks the board every frame);
// building the navigation mesh of the level under 50 ms; a path query under 0.1 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace {

std::unique_ptr<engine::Engine> Level(const std::string& scene) {
    app::GameOptions opt;
    opt.scene = scene;
    opt.mode = "direct";
    std::string err;
    auto e = app::CreateGame(opt, err);
    if (!e) std::abort();
    for (int i = 0; i < 5; ++i) e->Step();
    return e;
}

void BM_DirectFrameGliding(benchmark::State& state) {
    auto e = Level("B10");
    int n = 0;
    for (auto _ : state) {
        // Walk back and forth so the glide never ends at an edge for long.
        bool w = (n++ / 30) % 2 == 0;
        e->input.SetKey(engine::KeyCode::D, w);
        e->input.SetKey(engine::KeyCode::A, !w);
        e->Step();
    }
}
BENCHMARK(BM_DirectFrameGliding)->Unit(benchmark::kMicrosecond);

void BM_NavMeshBuildLargestLevel(benchmark::State& state) {
    auto e = Level("B10");
    auto input = engine::NavInputFromColliders(engine::PhysicsWorld::GetMask({"Default"}));
    for (auto _ : state) {
        engine::NavMeshWorld w;
        std::string err;
        if (!w.Build(input, &err)) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(w.built());
    }
    state.counters["tops"] = static_cast<double>(input.tops.size());
}
BENCHMARK(BM_NavMeshBuildLargestLevel)->Unit(benchmark::kMillisecond);

void BM_NavPathQuery(benchmark::State& state) {
    auto e = Level("B10");
    auto input = engine::NavInputFromColliders(engine::PhysicsWorld::GetMask({"Default"}));
    engine::NavMeshWorld w;
    std::string err;
    if (!w.Build(input, &err)) state.SkipWithError(err.c_str());
    // The longest way there is on the level, by corners.
    engine::Vec3 from = input.tops.front(), to = from;
    std::vector<engine::NavCorner> corners;
    size_t longest = 0;
    for (auto& a : input.tops)
        for (auto& b : input.tops)
            if (w.FindPath(a, b, corners) && corners.size() > longest) {
                longest = corners.size();
                from = a;
                to = b;
            }
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.FindPath(from, to, corners));
    }
    state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_NavPathQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
