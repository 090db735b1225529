// Physics on a board of 2,000 unit blocks: a 45 x 40 floor plus 200 pillars standing on it.
// Targets: a ray cast under 2 microseconds, one frame of character movement under 5.
#include <benchmark/benchmark.h>

#include "platform/physics.h"

namespace engine {
namespace {

constexpr int kW = 45, kD = 40;

struct Board {
    PhysicsWorld world;
    Board() {
        static_assert(kW * kD + 200 == 2000);
        ColliderDesc box;
        for (int x = 0; x < kW; ++x)
            for (int z = 0; z < kD; ++z) world.Add(box, {{float(x), 0, float(z)}, {}, {1, 1, 1}});
        // Pillars on every other cell of every third row, clear of the rows around z = 20
        // where the walker goes.
        int pillars = 0;
        for (int z = 2; z < kD && pillars < 200; z += 3) {
            if (z >= 19 && z <= 21) continue;
            for (int x = 0; x < kW && pillars < 200; x += 2, ++pillars)
                world.Add(box, {{float(x), 1, float(z)}, {}, {1, 1, 1}});
        }
    }
};

Board& TheBoard() {
    static Board b;
    return b;
}

// The camera's picking ray: 30 degrees down, turned -45 degrees, from high over the board.
void BM_RaycastPick(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    Vec3 dir = Quat::Euler(30, -45, 0) * Vec3::forward();
    Vec3 target{30, 0.5f, 12};
    Vec3 origin = target - dir * 40;
    RaycastHit hit;
    for (auto _ : state) {
        bool ok = w.Raycast(origin, dir, hit);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(hit);
    }
    if (!w.Raycast(origin, dir, hit)) state.SkipWithError("pick ray missed the board");
}
BENCHMARK(BM_RaycastPick);

// Straight down from a cell, as the movement engine probes for ground.
void BM_RaycastGroundProbe(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    RaycastHit hit;
    for (auto _ : state) {
        bool ok = w.Raycast({20, 1.0f, 20}, Vec3::down(), hit, 100.0f, ~0u, QueryTriggers::Ignore);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RaycastGroundProbe);

// A ray that walks the whole length of the board at pillar height and hits nothing: every
// cell on the way is looked up.
void BM_RaycastAcrossMiss(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    RaycastHit hit;
    Vec3 origin{-1, 1.0f, 20.2f}, dir{1, 0, 0.005f};
    for (auto _ : state) {
        bool ok = w.Raycast(origin, dir, hit);
        benchmark::DoNotOptimize(ok);
    }
    if (w.Raycast(origin, dir, hit)) state.SkipWithError("the ray was meant to miss");
}
BENCHMARK(BM_RaycastAcrossMiss);

// Every block along a row of the floor, sorted.
void BM_RaycastAllRow(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    for (auto _ : state) {
        auto hits = w.RaycastAll({-2, 0, 20}, Vec3::right());
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_RaycastAllRow);

void BM_OverlapSphere(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    for (auto _ : state) {
        auto ids = w.OverlapSphere({9.2f, 1.0f, 7.1f}, 0.8f);
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_OverlapSphere);

// One frame of walking at 7 units per second (60 frames per second) with the ground checks the
// movement engine relies on; turns around at the board's ends.
void BM_MoveCharacterWalk(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    CharacterController cc;
    cc.center = {0, 1, 0};
    cc.position = {2, 0.58f, 20};
    cc.isGrounded = true;
    std::vector<ControllerHit> hits;
    float step = 7.0f / 60;
    for (auto _ : state) {
        if (cc.position.x > kW - 3) step = -7.0f / 60;
        if (cc.position.x < 2) step = 7.0f / 60;
        Vec3 v = cc.isGrounded ? Vec3{} : w.gravity * (1.0f / 60);
        MoveCharacter(w, cc, Vec3{step, 0, 0} + v, &hits);
        benchmark::DoNotOptimize(cc.position);
    }
    if (!cc.isGrounded) state.SkipWithError("walker lost the ground");
}
BENCHMARK(BM_MoveCharacterWalk);

// One frame of falling onto the floor: airborne motion with gravity, reset when landed.
void BM_MoveCharacterFall(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    CharacterController cc;
    cc.center = {0, 1, 0};
    cc.position = {10, 3, 21};
    std::vector<ControllerHit> hits;
    for (auto _ : state) {
        if (cc.isGrounded) cc.position.y = 3, cc.isGrounded = false;
        MoveCharacter(w, cc, w.gravity * (1.0f / 60), &hits);
        benchmark::DoNotOptimize(cc.position);
    }
}
BENCHMARK(BM_MoveCharacterFall);

// Contact events with one kinematic trigger (1.8 units wide) gliding over the board.
void BM_StepContactsMovingTrigger(benchmark::State& state) {
    PhysicsWorld& w = TheBoard().world;
    ColliderDesc d;
    d.size = {1.8f, 1.8f, 1.8f};
    d.isTrigger = true;
    d.hasRigidbody = true;
    d.kinematic = true;
    ColliderId trigger = w.Add(d, {{1, 1, 10}, {}, {1, 1, 1}});
    w.StepContacts();
    float x = 1, dx = 7.0f / 60;
    size_t events = 0;
    for (auto _ : state) {
        x += dx;
        if (x > kW - 2 || x < 1) dx = -dx;
        w.SetPose(trigger, {{x, 1, 10}, {}, {1, 1, 1}});
        events += w.StepContacts().size();
    }
    state.counters["events/step"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
    w.Remove(trigger);
    w.StepContacts();
}
BENCHMARK(BM_StepContactsMovingTrigger);

void BM_BuildBoard(benchmark::State& state) {
    for (auto _ : state) {
        Board b;
        benchmark::DoNotOptimize(b.world.Count());
    }
}
BENCHMARK(BM_BuildBoard)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
