// What depth sorting costs. Targets: a still board of 2,000 cubes does no sorting work in a
// frame (no order is written; the frame costs about what the same objects cost without the
// toolkit), and one moving character with ten sprites re-sorts in under 5 microseconds.
//
// The board is 20 x 20 columns of 5 cubes, built the way the level templates build a cube:
// a box collider, a tile (with its coordinates, tile-side collider and sorting component)
// and one union-side sprite on a child object.
#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/registry.h"
#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/sorting.h"
#include "platform/engine.h"
#include "platform/physics_components.h"

namespace {

using engine::GameObject;
using engine::Vec3;
namespace iso = Zephra::Isometric;

constexpr int kSide = 20, kLevels = 5;  // 2,000 cubes

struct Board {
    std::unique_ptr<engine::Engine> engine;
    std::vector<engine::SpriteRenderer*> sprites;
    GameObject* root = nullptr;

    // `toolkit` false: the same objects, colliders and sprites, without tiles and sorting.
    explicit Board(bool toolkit, int side = kSide, int levels = kLevels) {
        app::RegisterComponentTypes();
        engine::EngineConfig cfg;
        cfg.contentDir = ALPACA_SOURCE_DIR "/content";
        engine = std::make_unique<engine::Engine>(cfg);
        root = engine->CreateObject("Board");
        if (toolkit) root->AddComponent<iso::IsoMap>();
        for (int x = 0; x < side; ++x)
            for (int z = 0; z < side; ++z)
                for (int y = 0; y < levels; ++y) {
                    GameObject* cube = engine->CreateObject("grass", root->transform());
                    cube->transform()->SetLocalPosition({float(x), float(y), float(z)});
                    GameObject* side = engine->CreateObject("Sprite", cube->transform());
                    sprites.push_back(side->AddComponent<engine::SpriteRenderer>());
                    cube->AddComponent<engine::BoxCollider>();
                    if (toolkit) {
                        side->AddComponent<iso::Iso2DObject>()->_Type = iso::Iso2DObject::Type::Side_Union;
                        cube->AddComponent<iso::IsoTile>();
                    }
                }
        for (int i = 0; i < 3; ++i) engine->Step();  // the first frame sorts every new cube
    }
};

// A character with ten sprites: a body and nine parts, some nested.
iso::IsometricSortingOrder* MakeCharacter(engine::Engine& e) {
    GameObject* ch = e.CreateObject("Character");
    ch->AddComponent<engine::SpriteRenderer>();
    GameObject* parent = ch;
    for (int i = 0; i < 9; ++i) {
        GameObject* part = e.CreateObject("Part" + std::to_string(i), parent->transform());
        part->AddComponent<engine::SpriteRenderer>();
        if (i % 3 == 2) parent = part;
    }
    return ch->AddComponent<iso::IsometricSortingOrder>();
}

void StillFrame(benchmark::State& state, bool toolkit) {
    Board b(toolkit);
    // A sentinel in every order shows whether anything was sorted while measuring.
    for (auto* s : b.sprites) s->sortingOrder = INT_MIN + 1;
    for (auto _ : state) b.engine->Step();
    int written = 0;
    for (auto* s : b.sprites) written += s->sortingOrder != INT_MIN + 1;
    state.counters["cubes"] = static_cast<double>(b.sprites.size());
    state.counters["orders_written"] = written;
}

void BM_StillBoardFrame(benchmark::State& state) { StillFrame(state, true); }
void BM_StillBoardFrameWithoutToolkit(benchmark::State& state) { StillFrame(state, false); }
BENCHMARK(BM_StillBoardFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillBoardFrameWithoutToolkit)->Unit(benchmark::kMicrosecond);

// The re-sort of one moved character: the work its sorting component does in a frame in
// which it moved.
void BM_CharacterReSort(benchmark::State& state) {
    Board b(true);
    iso::IsometricSortingOrder* so = MakeCharacter(*b.engine);
    engine::Transform* t = so->transform();
    float x = 0;
    for (auto _ : state) {
        x = x > 10 ? 0 : x + 0.01f;
        t->SetPosition({x, 1.77f, 3});
        so->Update_Transform_SortingOrder();
    }
    state.counters["sprites"] = static_cast<double>(so->DependentList().size());
}
BENCHMARK(BM_CharacterReSort)->Unit(benchmark::kNanosecond);

// A whole frame of the board with that character walking across it.
void BM_BoardFrameWithWalkingCharacter(benchmark::State& state) {
    Board b(true);
    iso::IsometricSortingOrder* so = MakeCharacter(*b.engine);
    engine::Transform* t = so->transform();
    b.engine->Step();
    float x = 0;
    for (auto _ : state) {
        x = x > 10 ? 0 : x + 0.01f;
        t->SetPosition({x, 1.77f, 3});
        b.engine->Step();
    }
}
BENCHMARK(BM_BoardFrameWithWalkingCharacter)->Unit(benchmark::kMicrosecond);

// A ray down through a board of 2,000 cubes or of 100 (a large shipped level), with the
// pose check of every collider before it (automatic sync, the default) or without it.
void BM_RaycastOnBoard(benchmark::State& state) {
    bool big = state.range(1) != 0;
    Board b(true, big ? kSide : 10, big ? kLevels : 1);
    engine::Physics::autoSyncTransforms = state.range(0) != 0;
    engine::Physics::SyncTransforms();
    int hits = 0;
    for (auto _ : state) hits += engine::Physics::Raycast({3, 20, 3}, {0, -1, 0});
    engine::Physics::autoSyncTransforms = true;
    state.counters["cubes"] = static_cast<double>(b.sprites.size());
    state.counters["hit"] = hits > 0;
}
BENCHMARK(BM_RaycastOnBoard)
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->ArgNames({"autosync", "big"})
    ->Unit(benchmark::kNanosecond);

}  // namespace
