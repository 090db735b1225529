// Undo and the hint on every shipped level: one undo (the snapshot taken before an action plus
// putting it back) in the running game, a hint searched from the level's start (the worker's
// work), the same after three wrong actions, and a hint answered from the table of known answers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/board_file.h"
#include "gridpuzzle/hint_search.h"
#include "gridpuzzle/world_script.h"
#include "levels/level_catalogue.h"
#include "platform/engine.h"

namespace {

// Registers four timings per level while the program's static objects are being initialized, and
// each then builds its own input from the board path it was given. Undo runs a real game in a
// temporary data folder, while the three hint timings load the board alone and turn it into a
// starting PlayState. SearchHint does the searching for two of them, the second after Detour has
// moved the state off the solution, and the third reads the shared HintService. The lambda that
// registers everything reads kContent, so kContent must stay defined above it.
const std::string kContent = std::string(ALPACA_SOURCE_DIR) + "/content";

void UndoOne(benchmark::State& state, const std::string& boardPath, int level) {
    // mkdtemp overwrites the X characters in place, so afterwards tmpl holds the name of the
    // folder really made. The inner block destroys the game before that folder is removed, and its
    // failure branches skip the benchmark without returning, so the removal still runs.
    std::string tmpl = (std::filesystem::temp_directory_path() / "alpaca-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("mkdtemp");
        return;
    }
    {
        app::GameOptions opt;
        opt.contentDir = kContent;
        opt.dataDir = tmpl;
        opt.boardFile = boardPath;
        opt.level = level;
        std::string err;
        auto game = app::CreateGame(opt, err);
        if (!game) {
            state.SkipWithError(err.c_str());
        } else {
            for (int i = 0; i < 3; ++i) game->Step();
            engine::GameObject* w = game->FindWithTag("WORLD");
            WorldScript* ws = w ? w->GetComponent<WorldScript>() : nullptr;
            if (!ws || !ws->map) {
                state.SkipWithError("no level driver");
            } else {
                size_t blocks = 0;
                for (auto& [k, col] : ws->map->columns()) blocks += col.size();
                for (auto _ : state) {
                    // Each pass records one snapshot and takes it back at once, so the board is
                    // not meant to drift from pass to pass.
                    ws->RecordUndo();
                    benchmark::DoNotOptimize(ws->Undo());
                }
                state.counters["blocks"] = static_cast<double>(blocks);
            }
        }
    }
    std::filesystem::remove_all(tmpl);
}

// Turns the file's float positions into whole cells, and keeps only the blocks whose name maps to
// MOVEABLE. The fixed blocks stay in the Board, which is why the searches take both board and
// state.
gridpuzzle::PlayState StartOf(const gridpuzzle::Board& b) {
    gridpuzzle::PlayState s;
    s.alpaca = {engine::RoundToInt(b.alpaca.x), engine::RoundToInt(b.alpaca.y), engine::RoundToInt(b.alpaca.z)};
    for (const auto& e : b.blocks)
        if (KindFromName(e.name) == BlockKind::MOVEABLE)
            s.movable.push_back(
                {engine::RoundToInt(e.pos.x), engine::RoundToInt(e.pos.y), engine::RoundToInt(e.pos.z)});
    return s;
}

// What the hint's search held, measured once outside the timed loop: states stored and peak memory.
void SearchCounters(benchmark::State& state, const gridpuzzle::Board& board, const gridpuzzle::PlayState& s) {
    gridpuzzle::PuzzleState from;
    from.alpaca = s.alpaca;
    from.carrying = s.carrying;
    from.movable = s.movable;
    // This is a second, separate search with the same 20,000,000 limit as the timed one, run
    // because SolveResult carries the state count and peak bytes. Dividing by 1 << 20 gives MiB:
    // 52,428,800 bytes show as 50.
    gridpuzzle::SolveResult r = gridpuzzle::SolveFrom(board, from, gridpuzzle::HintOptions(20'000'000));
    state.counters["states"] = static_cast<double>(r.states);
    state.counters["peak MiB"] = static_cast<double>(r.peakBytes) / (1 << 20);
}

void HintSearched(benchmark::State& state, const std::string& boardPath) {
    gridpuzzle::Board board;
    std::string error;
    if (!gridpuzzle::LoadBoardFile(boardPath, board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    gridpuzzle::PlayState start = StartOf(board);
    int moves = 0;
    for (auto _ : state) {
        gridpuzzle::HintAnswer a = gridpuzzle::SearchHint(board, start, 20'000'000);
        moves = a.movesLeft;
        benchmark::DoNotOptimize(a);
    }
    state.counters["moves"] = moves;
    SearchCounters(state, board, start);
}

// A state three wrong actions off the shortest solution: follow it until another action is
// possible, take that, then two more that neither die nor lead back to a state already seen.
bool Detour(const gridpuzzle::Board& board, gridpuzzle::PlayState& s) {
    // The model below is built from the board alone and never set to s, so s must come in as the
    // board's starting state. On failure s may already have advanced, so the caller must not use
    // it.
    std::vector<gridpuzzle::Action> path;
    if (gridpuzzle::SearchHint(board, s, 20'000'000, nullptr, &path).status != gridpuzzle::HintAnswer::Found)
        return false;
    gridpuzzle::RuleModel model(board);
    std::vector<std::string> seen{gridpuzzle::HintService::StateKey(s)};
    // Tries one action on the model and copies it into s only if it is accepted. An outcome other
    // than Moved, or a state seen before, is reverted, so model and s stay in step and a refused
    // action leaves both as they were.
    auto apply = [&](const gridpuzzle::Action& a) {
        gridpuzzle::Undo undo;
        if (model.Apply(a, &undo) != gridpuzzle::Outcome::Moved) {
            model.Revert(undo);
            return false;
        }
        gridpuzzle::PlayState next = s;
        next.alpaca = model.alpaca();
        next.carrying = model.carrying();
        // The model refers to blocks by index and the state by cell, so CellOf translates. A
        // negative index means that the action took no block away, or added none.
        if (undo.removed >= 0)
            next.movable.erase(std::find(next.movable.begin(), next.movable.end(), model.CellOf(undo.removed)));
        if (undo.added >= 0) next.movable.push_back(model.CellOf(undo.added));
        std::string key = gridpuzzle::HintService::StateKey(next);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            model.Revert(undo);
            return false;
        }
        seen.push_back(key);
        s = next;
        return true;
    };
    size_t along = 0;
    // Tries up to 12 actions, 3 kinds in 4 directions, and takes the first that apply accepts. The
    // solution's next action is barred only until the first wrong one, because path no longer
    // matches the state after that.
    for (int wrong = 0; wrong < 3;) {
        bool moved = false;
        for (int kind = 0; kind < 3 && !moved; ++kind)
            for (int d = 0; d < 4 && !moved; ++d) {
                gridpuzzle::Action a{static_cast<gridpuzzle::Action::Kind>(kind), d};
                if (wrong == 0 && along < path.size() && a == path[along]) continue;
                moved = apply(a);
            }
        if (moved) {
            ++wrong;
        } else if (wrong == 0 && along + 1 < path.size() && apply(path[along])) {
            ++along;  // no other way yet: one more action of the solution
        } else {
            return false;
        }
    }
    return true;
}

void HintAfterDetour(benchmark::State& state, const std::string& boardPath) {
    gridpuzzle::Board board;
    std::string error;
    if (!gridpuzzle::LoadBoardFile(boardPath, board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    gridpuzzle::PlayState s = StartOf(board);
    if (!Detour(board, s)) {
        state.SkipWithError("no detour of three actions");
        return;
    }
    int moves = 0;
    for (auto _ : state) {
        gridpuzzle::HintAnswer a = gridpuzzle::SearchHint(board, s, 20'000'000);
        // Detour does not check that the level can still be solved after its three actions, so -1
        // in the counter marks a search that did not end in Found.
        moves = a.status == gridpuzzle::HintAnswer::Found ? a.movesLeft : -1;
        benchmark::DoNotOptimize(a);
    }
    state.counters["moves"] = moves;
    SearchCounters(state, board, s);
}

void HintKnown(benchmark::State& state, const std::string& boardPath) {
    gridpuzzle::Board board;
    std::string error;
    if (!gridpuzzle::LoadBoardFile(boardPath, board, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto& service = gridpuzzle::HintService::instance();
    gridpuzzle::PlayState start = StartOf(board);
    // Waiting here finishes the search before timing starts, so the loop measures lookups only.
    service.Wait(service.Ask(board, start));  // the first answer fills the table
    for (auto _ : state) {
        // As the game asks: the state's key, then the table.
        std::string key = gridpuzzle::HintService::StateKey(start);
        // BoardKey is computed on every pass, so its cost is part of the measured time along with
        // StateKey and the lookup.
        auto a = service.Known(gridpuzzle::HintService::BoardKey(board), key);
        if (!a) state.SkipWithError("not in the table");
        benchmark::DoNotOptimize(a);
    }
}

// Runs during static initialization, so the benchmarks exist before main starts. Levels without a
// board path are skipped. Level 7 gives Undo/B7, HintSearch/B7, HintKnown/B7 and
// HintAfterDetour/B7, and the registration keeps its own copy of the path, since board ends with
// each turn of the loop.
const int kRegistered = [] {
    int n = 0;
    auto catalogue = levels::LevelCatalogue::Of(kContent);
    for (const levels::LevelEntry& e : catalogue->levels()) {
        std::string board = catalogue->BoardPath(e.level);
        if (board.empty()) continue;
        std::string name = "B" + std::to_string(e.level);
        benchmark::RegisterBenchmark(("Undo/" + name).c_str(), UndoOne, board, e.level)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("HintSearch/" + name).c_str(), HintSearched, board)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("HintKnown/" + name).c_str(), HintKnown, board)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("HintAfterDetour/" + name).c_str(), HintAfterDetour, board)
            ->Unit(benchmark::kMillisecond);
        ++n;
    }
    return n;
}();

}  // namespace
