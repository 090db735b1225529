// Every sound clip is synthesized when the game starts, so this is load time the player
// waits through: the whole set should stay well under 300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/synth.h"

namespace {

struct Recipe {
    std::string name, text;
};

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = [] {
        std::vector<Recipe> out;
        std::filesystem::path dir = std::filesystem::path(ALPACA_SOURCE_DIR) / "content" / "sound";
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            std::stringstream ss;
            ss << in.rdbuf();
            out.push_back({entry.path().stem().string(), ss.str()});
        }
        std::sort(out.begin(), out.end(), [](const Recipe& a, const Recipe& b) { return a.name < b.name; });
        return out;
    }();
    return recipes;
}

void Render(benchmark::State& state, const Recipe& r) {
    engine::PcmClip clip;
    std::string error;
    if (!engine::SynthesizeRecipe(r.text, r.name, clip, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(clip.samples.data());
}

void BM_AllSounds(benchmark::State& state) {
    size_t samples = 0;
    for (auto _ : state) {
        for (const Recipe& r : Recipes()) Render(state, r);
    }
    engine::PcmClip clip;
    std::string error;
    for (const Recipe& r : Recipes())
        if (engine::SynthesizeRecipe(r.text, r.name, clip, error)) samples += clip.samples.size();
    state.counters["clips"] = static_cast<double>(Recipes().size());
    state.counters["audio_s"] = samples / 44100.0;
}
BENCHMARK(BM_AllSounds)->Unit(benchmark::kMillisecond);

// One entry per recipe, to see which clip costs what.
const bool kRegistered = [] {
    for (const Recipe& r : Recipes())
        benchmark::RegisterBenchmark(("BM_Sound/" + r.name).c_str(), [&r](benchmark::State& state) {
            for (auto _ : state) Render(state, r);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

// Cost of one voice for ten seconds: plain and with both filters, to read per-sample cost.
void BM_OneVoice(benchmark::State& state) {
    const char* plain = R"({"length": 10, "voices": [{"wave": "saw", "pitch": "A4"}]})";
    const char* filtered = R"({"length": 10, "voices": [{"wave": "saw", "pitch": "A4",
                                                "lowpass": 2000, "highpass": 100}]})";
    Recipe r{"voice", state.range(0) ? filtered : plain};
    for (auto _ : state) Render(state, r);
    state.SetItemsProcessed(state.iterations() * 441000);
}
BENCHMARK(BM_OneVoice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
