// Shortest-solution search on every shipped board of content/levels.json; the counters show how
// fast the search walks the state space, how much of it each level needs and the memory it held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "gridpuzzle/board_file.h"
#include "app/solve_command.h"
#include "gridpuzzle/solver.h"

namespace {

const std::string kContent = std::string(ALPACA_SOURCE_DIR) + "/content";

void SolveLevel(benchmark::State& state, const std::string& boardPath) {
    gridpuzzle::Board board;
    std::string error;
    if (!gridpuzzle::LoadBoardFile(boardPath, board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t states = 0, peak = 0;
    int moves = 0;
    for (auto _ : state) {
        gridpuzzle::SolveResult r = gridpuzzle::Solve(board, gridpuzzle::SolveOptions{});
        benchmark::DoNotOptimize(r.moves);
        states += r.states;
        peak = std::max(peak, r.peakBytes);
        moves = r.moves;
    }
    state.counters["states/s"] = benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsRate);
    state.counters["states"] = benchmark::Counter(static_cast<double>(states), benchmark::Counter::kAvgIterations);
    state.counters["moves"] = moves;
    state.counters["peak MiB"] = static_cast<double>(peak) / (1 << 20);
}

// Registered before main runs, one benchmark per level in the index.
const int kRegistered = [] {
    std::ifstream f(kContent + "/levels.json");
    std::stringstream text;
    text << f.rdbuf();
    nlohmann::json index = nlohmann::json::parse(text.str(), nullptr, false);
    if (index.is_discarded() || !index.contains("levels")) return 0;
    int n = 0;
    for (const auto& e : index["levels"]) {
        std::string board = kContent + "/" + e.value("board", std::string());
        benchmark::RegisterBenchmark(("Solve/B" + std::to_string(e.value("level", 0))).c_str(), SolveLevel, board)
            ->Unit(benchmark::kMillisecond);
        ++n;
    }
    return n;
}();

}  // namespace
