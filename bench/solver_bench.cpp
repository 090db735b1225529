// Shortest-solution search on every shipped board of content/levels.json; the counters show how
// fast the search walks the state space, how much of it each level needs and the memory it held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "app/solve_command.h"
#include "gridpuzzle/board_file.h"
#include "gridpuzzle/solver.h"
#include "levels/level_catalogue.h"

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
    int n = 0;
    auto catalogue = levels::LevelCatalogue::Of(kContent);
    for (const levels::LevelEntry& e : catalogue->levels()) {
        std::string board = catalogue->BoardPath(e.level);
        if (board.empty()) continue;
        benchmark::RegisterBenchmark(("Solve/B" + std::to_string(e.level)).c_str(), SolveLevel, board)
            ->Unit(benchmark::kMillisecond);
        ++n;
    }
    return n;
}();

}  // namespace
