/*
 * Finds shortest solutions for one board or for the whole level catalogue. RunSolveCommand settles
 * on a board path, loads the board, searches it and prints the moves as a script. RunLevelsCommand
 * walks the catalogue and, for each board that loads, replays the recorded solution and runs its
 * own search, holding both against the par. Results go to out, while argument errors go to err
 * with exit 2.
 */
#include "app/solve_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "gridpuzzle/board_file.h"
#include "gridpuzzle/solver.h"
#include "levels/level_catalogue.h"
#include "platform/file_io.h"

namespace app {

using namespace gridpuzzle;
using levels::LevelCatalogue;
using levels::LevelEntry;
using levels::LevelPar;

namespace {

// The whole word must be a number that fits: "12x" stops at the x and fails, as do an empty word
// and an overflow. A minus sign does parse, so callers reject values below 1 themselves. After a
// failure v may already have changed.
bool ParseCount(const std::string& s, long long& v) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Drops the reason for a failure, because the caller words its own message.
bool ReadFile(const std::string& path, std::string& text) {
    std::string error;
    return engine::ReadInputFile(path, text, error);
}

// With no catalogue entry, level 7 becomes boards/B7.board under the content folder. Numbers above
// 1000000 skip the catalogue and go straight to that name.
std::string BoardPathForLevel(const std::string& contentDir, long long level) {
    // The catalogue names the board; a level it does not list is looked for by its usual name.
    if (level >= 1 && level <= 1000000) {
        // The range test above keeps this cast to int exact.
        std::string listed = LevelCatalogue::Of(contentDir)->BoardPath(static_cast<int>(level));
        if (!listed.empty()) return listed;
    }
    return contentDir + "/boards/B" + std::to_string(level) + ".board";
}

}  // namespace

int RunSolveCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                    std::ostream& err) {
    std::string boardPath;
    // A level of -1 means none was given; accepted values start at 1, so the two cannot be
    // confused.
    long long level = -1, maxStates = static_cast<long long>(kDefaultMaxStates),
              maxMemory = static_cast<long long>(kDefaultMaxMemory);
    bool stats = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--stats") {
            stats = true;
            continue;
        }
        if (a != "--board" && a != "--level" && a != "--max-states" && a != "--max-memory") {
            err << "solve: unknown argument '" << engine::Printable(a) << "'\n";
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "solve: " << engine::Printable(a) << " needs a value\n";
            return 2;
        }
        const std::string& v = args[++i];
        // For --board this picks maxMemory, but the branch below then stores only the path and
        // leaves the number alone.
        long long& target = a == "--level" ? level : a == "--max-states" ? maxStates : maxMemory;
        if (a == "--board") {
            boardPath = v;
        } else if (!ParseCount(v, target) || target < 1) {
            err << "solve: bad value '" << engine::Printable(v) << "' for " << a << "\n";
            return 2;
        }
    }
    if (boardPath.empty() && level < 0) {
        err << "solve: give --board FILE or --level N\n";
        return 2;
    }
    // When both options are given the file wins, and the level serves only as a label in the
    // solution's title.
    if (boardPath.empty()) boardPath = BoardPathForLevel(contentDir, level);

    Board board;
    std::string error;
    if (!LoadBoardFile(boardPath, board, error)) {
        err << error << "\n";
        return 2;
    }
    // A board can load without an alpaca, but the search needs its starting place, so this is
    // checked separately.
    if (!board.hasAlpaca) {
        err << engine::Printable(boardPath) << ": no alpaca line\n";
        return 2;
    }
    SolveOptions options;
    options.maxStates = static_cast<size_t>(maxStates);
    options.maxMemory = static_cast<size_t>(maxMemory);
    // First moves are counted only when the statistics line will print them.
    options.countFirstMoves = stats;
    const auto started = std::chrono::steady_clock::now();
    SolveResult r = Solve(board, options);
    if (stats) {
        // The statistics go to err, so out carries just the answer and can be saved as a script.
        // The floor of 1e-6 seconds avoids a division by zero on very quick searches, and the
        // shift by 20 turns bytes into MiB.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        err << r.states << " states in " << std::fixed << std::setprecision(2) << seconds << " s ("
            << static_cast<long long>(static_cast<double>(r.states) / std::max(seconds, 1e-6)) << " states/s), peak "
            << (r.peakBytes >> 20) << " MiB, first moves " << r.firstMoves << "\n";
    }
    // No states together with an error text means the search never got going, so the reason is
    // printed instead of a count. Both ways of giving up exit with 3.
    if (r.status == SolveResult::GaveUp && r.states == 0 && !r.error.empty()) {
        out << "gave up: " << r.error << "\n";
        return 3;
    }
    switch (r.status) {
        case SolveResult::Solved: {
            // Level 5 solved in 12 moves gives "B5: shortest solution, 12 moves"; without a level
            // the prefix is left out.
            std::string title = (level > 0 ? "B" + std::to_string(level) + ": " : std::string()) +
                                "shortest solution, " + std::to_string(r.moves) + " moves";
            out << "moves: " << r.moves << "\n" << ActionsToScript(r.actions, title);
            return 0;
        }
        case SolveResult::Unsolvable: out << "unsolvable\n"; return 1;
        case SolveResult::GaveUp: out << "gave up after " << r.states << " states\n"; return 3;
    }
    return 2;
}

int RunLevelsCommand(const std::vector<std::string>& args, const std::string& contentDir, std::ostream& out,
                     std::ostream& err) {
    bool check = false;
    long long maxStates = static_cast<long long>(kDefaultMaxStates);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--check") {
            check = true;
        } else if (args[i] == "--max-states" && i + 1 < args.size()) {
            if (!ParseCount(args[i + 1], maxStates) || maxStates < 1) {
                err << "levels: bad value '" << engine::Printable(args[i + 1]) << "' for --max-states\n";
                return 2;
            }
            // Steps over the value just read. A --max-states with nothing after it fails the test
            // above and is reported as an unknown argument.
            ++i;
        } else {
            err << "levels: unknown argument '" << engine::Printable(args[i]) << "'\n";
            return 2;
        }
    }

    std::string error;
    auto catalogue = LevelCatalogue::Of(contentDir, error);
    if (!catalogue) {
        err << error << "\n";
        return 2;
    }
    if (!std::filesystem::exists(catalogue->file())) {
        err << catalogue->file() << ": cannot read\n";
        return 2;
    }

    bool failed = false;
    out << "level  par  recorded  shortest  first moves  title\n";
    for (const LevelEntry& entry : catalogue->levels()) {
        int level = entry.level;
        const std::string& title = entry.title;
        const std::string& boardRel = entry.board;
        const std::string& solution = entry.solution;
        int par = LevelPar(level);
        std::ostringstream line;
        // The widths are those of the header words plus two spaces: 7, 5, 10, 10 and 13. Change
        // both together or the columns drift apart.
        line << std::left << std::setw(7) << ("B" + std::to_string(level)) << std::setw(5) << par;

        // Keeps the first problem found. Later checks write to it only while it is empty, so a
        // replay failure is not hidden by a search result.
        std::string problem;
        Board board;
        std::string recorded = "-", shortest = "-", firstMoves = "-";
        // A board that fails to load still gets its row, with dashes in the result columns, and
        // the loop goes on to the next level.
        if (!LoadBoardFile(contentDir + "/" + boardRel, board, error)) {
            problem = error;
        } else {
            // A solution is a script path under the content folder, or the script itself.
            std::string script;
            // A line break is what tells a script from a path, so a script stored inline needs at
            // least one.
            if (solution.find('\n') != std::string::npos)
                script = solution;
            else if (solution.empty() || !ReadFile(contentDir + "/" + solution, script))
                problem = "no recorded solution '" + solution + "'";
            if (problem.empty()) {
                ReplayResult replay = ReplayScript(board, script);
                if (!replay.parsed)
                    problem = solution + ": " + replay.error;
                else if (!replay.won)
                    problem = replay.died ? "recorded solution dies" : "recorded solution does not win";
                else if (replay.moves > par)
                    problem = "recorded solution exceeds the par";
                // A win above the par is still recorded: with par 10 and 12 moves the column shows
                // 12 and the row also carries the problem.
                if (replay.parsed && replay.won) recorded = std::to_string(replay.moves);
            }
            SolveOptions options;
            options.maxStates = static_cast<size_t>(maxStates);
            options.countFirstMoves = true;
            // Runs even when the replay failed, so the row still shows what the level really
            // needs.
            SolveResult best = Solve(board, options);
            if (best.status == SolveResult::Solved) {
                shortest = std::to_string(best.moves);
                firstMoves = std::to_string(best.firstMoves);
                if (best.moves > par && problem.empty()) problem = "shortest solution exceeds the par";
            } else {
                // A search that stopped early after 5000 states shows ">5000 states", which says
                // nothing about whether the level can be solved.
                shortest =
                    best.status == SolveResult::Unsolvable ? "none" : ">" + std::to_string(best.states) + " states";
                if (problem.empty()) problem = best.status == SolveResult::Unsolvable ? "unsolvable" : "not proven";
            }
        }
        line << std::setw(10) << recorded << std::setw(10) << shortest << std::setw(13) << firstMoves << title;
        if (!problem.empty()) {
            line << "  [" << problem << "]";
            failed = true;
        }
        out << line.str() << "\n";
    }
    // Problems always appear in the table, but they change the exit status only with --check.
    return check && failed ? 1 : 0;
}

}  // namespace app
