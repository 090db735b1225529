// What the engine itself costs with a big scene: 5,000 objects carrying 15,000 components
// that do nothing, read from a scene file. Targets: a frame under 0.1 ms, a load under
// 50 ms, under 40 MB resident after the load, and FindWithTag paying only for the objects
// that carry the tag (10 among 5,000).
//
// Two scenes: "Idle" components have no per-frame hooks at all; "Ticking" ones have an
// empty Update, so that frame measures the engine's dispatch of 15,000 calls.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/registry.h"
#include "platform/engine.h"
#include "platform/reflect_fields.h"
#include "platform/services.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// Generates its own scene files, loads them through the normal engine path and times loads, frames
// and tag lookups on them. The benchmarks share one World, built on first use, which writes the
// files, registers the component types and starts the engine in that order. Since the engine
// carries over from one benchmark to the next, each loads the scene it needs before measuring. The
// memory benchmark is registered first, because later loads would blur its baseline.
constexpr int kRoots = 50, kChildrenPerRoot = 99;  // 50 + 4,950 = 5,000 objects
constexpr int kTagged = 10;

// The three Bench types each reflect one field of a different kind, so loading an object means
// looking up three types and reading a float, an int and a bool.
class BenchA : public Component {
public:
    float value = 0;
    static void reflect(Reflector<BenchA>& r) { r.field("value", &BenchA::value); }
};
class BenchB : public Component {
public:
    int count = 0;
    static void reflect(Reflector<BenchB>& r) { r.field("count", &BenchB::count); }
};
class BenchC : public Component {
public:
    bool flag = false;
    static void reflect(Reflector<BenchC>& r) { r.field("flag", &BenchC::flag); }
};
// The Tick types differ from their bases only in the empty Update. Passing the base to the
// reflector keeps the inherited field readable, so both scenes can hold the same data.
class TickA : public BenchA {
public:
    void Update() override {}
    static void reflect(Reflector<TickA>& r) { r.base<BenchA>(); }
};
class TickB : public BenchB {
public:
    void Update() override {}
    static void reflect(Reflector<TickB>& r) { r.base<BenchB>(); }
};
class TickC : public BenchC {
public:
    void Update() override {}
    static void reflect(Reflector<TickC>& r) { r.base<BenchC>(); }
};

// The second number in statm is the resident size in pages: 2,560 pages of 4,096 bytes give 10 MB.
// If the file can't be opened or parsed, the result is 0.
double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void WriteScene(const fs::path& file, const char* a, const char* b, const char* c) {
    std::ofstream out(file, std::ios::binary);
    out << "{\"objects\": [\n";
    int n = 0;
    const int total = kRoots * (kChildrenPerRoot + 1);
    // Writes one object but leaves its brace open, so that the caller can either close it or add
    // children first. The names go out unescaped and must not contain quotes or backslashes.
    auto object = [&](const std::string& name, int x, int z) {
        // Tags the last object of every 500, at n = 499, 999 and so on up to 4,999, which makes
        // ten. The first is Cell 98 under Row 4, so the tagged objects lie spread through the
        // scene.
        bool tagged = n % (total / kTagged) == total / kTagged - 1;
        out << "{\"name\": \"" << name << "\"" << (tagged ? ", \"tag\": \"Goal\"" : "") << ", \"position\": [" << x
            << ", 0, " << z << "], \"components\": [{\"type\": \"" << a << "\", \"value\": " << n * 0.5
            << "}, {\"type\": \"" << b << "\", \"count\": " << n << "}, {\"type\": \"" << c
            << "\", \"flag\": " << (n % 2 ? "true" : "false") << "}]";
        ++n;
    };
    for (int r = 0; r < kRoots; ++r) {
        object("Row " + std::to_string(r), 0, r);
        out << ", \"children\": [\n";
        for (int k = 0; k < kChildrenPerRoot; ++k) {
            object("Cell " + std::to_string(k), k + 1, 0);
            // JSON allows no comma after the last element, so the last child and the last root are
            // written without one.
            out << (k + 1 < kChildrenPerRoot ? "},\n" : "}\n");
        }
        out << "]}" << (r + 1 < kRoots ? ",\n" : "\n");
    }
    out << "]}\n";
}

// One engine for the whole program, over a content folder made in a temporary folder.
struct World {
    fs::path dir;
    std::unique_ptr<Engine> engine;

    World() {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        fs::create_directories(dir / "scenes");
        // The temporary stream closes at the end of the statement, so the index is on disk before
        // LoadBuildIndex needs it. A new scene file has to be named here as well.
        std::ofstream(dir / "scenes/index.json") << R"({"scenes": ["Idle", "Ticking", "Empty"]})";
        std::ofstream(dir / "scenes/Empty.json") << R"({"objects": []})";
        WriteScene(dir / "scenes/Idle.json", "BenchA", "BenchB", "BenchC");
        WriteScene(dir / "scenes/Ticking.json", "TickA", "TickB", "TickC");

        app::RegisterComponentTypes();
        // Scene files refer to components by these strings, so they must match the names given to
        // WriteScene and be registered before the first load.
        auto& reg = TypeRegistry::Get();
        reg.Register<BenchA>("BenchA");
        reg.Register<BenchB>("BenchB");
        reg.Register<BenchC>("BenchC");
        reg.Register<TickA>("TickA");
        reg.Register<TickB>("TickB");
        reg.Register<TickC>("TickC");
        EngineConfig cfg;
        cfg.contentDir = dir.string();
        engine = std::make_unique<Engine>(cfg);
        std::string error;
        if (!InstallServices(*engine, &error) || !engine->LoadBuildIndex(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~World() {
        // The engine goes first, while its content folder still exists. The error_code overload
        // keeps a failed removal from throwing out of the destructor.
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // On failure the benchmark is already marked as skipped with the engine's message, so callers
    // only have to return.
    bool Load(const char* scene, benchmark::State& state) {
        std::string error;
        if (engine->LoadSceneNow(scene, &error)) return true;
        state.SkipWithError(error.c_str());
        return false;
    }
};

World& TheWorld() {
    static World w;
    return w;
}

// First, while the heap is fresh: what the loaded scene keeps resident.
void BM_ResidentAfterLoad(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.Load("Empty", state)) return;
    // Taken with the engine running and the empty scene loaded, so scene_MB counts only what Idle
    // adds: 12 MB before and 47 MB after give 35.
    double before = ResidentMB();
    for (auto _ : state)
        if (!w.Load("Idle", state)) return;
    state.counters["resident_MB"] = ResidentMB();
    state.counters["scene_MB"] = ResidentMB() - before;
    state.counters["objects"] = static_cast<double>(w.engine->activeScene()->objects().size());
}
// A single iteration, because a second would load Idle on top of a heap that has already held it.
BENCHMARK(BM_ResidentAfterLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the empty scene with the clock stopped makes each timed load start from
        // the same point and keeps dropping the previous 5,000 objects out of the result.
        if (!w.Load("Empty", state)) return;
        state.ResumeTiming();
        if (!w.Load("Idle", state)) return;
    }
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

void Frame(benchmark::State& state, const char* scene) {
    World& w = TheWorld();
    if (!w.Load(scene, state)) return;
    w.engine->Step();  // starts
    for (auto _ : state) w.engine->Step();
}
void BM_FrameIdle(benchmark::State& state) { Frame(state, "Idle"); }
void BM_FrameTicking(benchmark::State& state) { Frame(state, "Ticking"); }
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTicking)->Unit(benchmark::kMicrosecond);

// The arg is how many of the tagged objects come first and are inactive.
void BM_FindWithTag(benchmark::State& state) {
    World& w = TheWorld();
    // Loading again undoes the SetActive calls of an earlier run, so each run starts with all ten
    // tagged objects active.
    if (!w.Load("Idle", state)) return;
    auto tagged = w.engine->FindGameObjectsWithTag("Goal");
    // Also guards the indexing below, which relies on there being ten entries.
    if (tagged.size() != kTagged) {
        state.SkipWithError("expected 10 tagged objects");
        return;
    }
    for (int i = 0; i < state.range(0); ++i) tagged[i]->SetActive(false);
    for (auto _ : state) benchmark::DoNotOptimize(w.engine->FindWithTag("Goal"));
    state.counters["tagged"] = kTagged;
}
// With 0 the first tagged object is already active. With 9 only the last one is, so the lookup has
// to get past nine inactive ones.
BENCHMARK(BM_FindWithTag)->Arg(0)->Arg(kTagged - 1);

}  // namespace
