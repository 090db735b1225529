// The grid puzzle rules of tap control (scheme 2) as a plain model, a shortest-solution search
// over them, and the bridge to `alpaca run` scripts (write a solution, read one back).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gridpuzzle/block_kind.h"
#include "gridpuzzle/board_file.h"

namespace gridpuzzle {

// Direction index: 0 top-left x-1, 1 top-right z+1, 2 bottom-right x+1, 3 bottom-left z-1.
struct Action {
    enum Kind : uint8_t { Step, PickUp, Drop };
    Kind kind = Step;
    int dir = 2;
    bool operator==(const Action&) const = default;
};

struct Cell {
    int x = 0, y = 0, z = 0;
    bool operator==(const Cell&) const = default;
};

enum class Outcome { Refused, Moved, Won, Died };

// What one action changed, so that it can be taken back.
struct Undo {
    Cell alpaca;
    bool carrying = false;
    int removed = -1;  // cell index a movable block left (picked up)
    int added = -1;    // cell index a movable block arrived at (put down)
};

// The board as the level driver sees it: every registered block in its rounded cell, the
// alpaca's cell (it stands on the block below it), and whether it carries a block. Turns are
// not modelled: they are free and change nothing but the facing.
class RuleModel {
public:
    explicit RuleModel(const Board& board);

    // The kind in a cell, nullopt when empty or off the board.
    std::optional<BlockKind> At(int x, int y, int z) const;
    const Cell& alpaca() const { return alpaca_; }
    bool carrying() const { return carrying_; }
    // The standing outcome before any move: the start cell may already be the star or magma.
    Outcome StartOutcome() const;
    // Whether the pick-up button is shown while facing `dir` (a block can be lifted, or one is carried).
    bool ButtonShown(int dir) const;

    // Refused actions change nothing. A Died action still counts as a move in the game.
    Outcome Apply(const Action& action, Undo* undo = nullptr);
    void Revert(const Undo& undo);

    // Cell indexing over the bounding box that any reachable state fits in.
    int CellCount() const { return sx_ * sy_ * sz_; }
    int IndexOf(int x, int y, int z) const { return ((x - x0_) * sz_ + (z - z0_)) * sy_ + (y - y0_); }
    Cell CellOf(int index) const;
    const std::vector<int>& InitialMovable() const { return movable0_; }
    // A board spread over more cells than kMaxCells is not modelled: every lookup answers empty.
    bool TooLarge() const { return tooLarge_; }
    static constexpr int64_t kMaxCells = int64_t{1} << 26;
    // For the search: put the alpaca and the movable blocks where a stored state has them.
    void Load(const Cell& alpaca, bool carrying, const std::vector<int>& movable);
    // Columns (x, z) are numbered over the same box; a cell index belongs to column index / height.
    int ColumnCount() const { return sx_ * sz_; }
    int ColumnDepth() const { return sz_; }  // columns are numbered x-major: column = x * depth + z
    int ColumnOfIndex(int index) const { return index / sy_; }
    int ColumnOf(int x, int z) const { return (x - x0_) * sz_ + (z - z0_); }
    bool InsideBox(const Cell& c) const { return Inside(c.x, c.y, c.z); }

private:
    static constexpr uint8_t kEmpty = 0xFF;
    bool Inside(int x, int y, int z) const {
        return x >= x0_ && x < x0_ + sx_ && y >= y0_ && y < y0_ + sy_ && z >= z0_ && z < z0_ + sz_;
    }
    uint8_t Raw(int x, int y, int z) const { return Inside(x, y, z) ? grid_[IndexOf(x, y, z)] : kEmpty; }
    bool Occupied(int x, int y, int z) const { return Raw(x, y, z) != kEmpty; }
    bool Is(int x, int y, int z, BlockKind k) const { return Raw(x, y, z) == static_cast<uint8_t>(k); }
    // Height of the highest block of column (x, z) at or below y, nullopt when there is none.
    std::optional<int> HighestAtOrBelow(int x, int y, int z) const;
    Outcome Standing() const;

    int x0_ = 0, y0_ = 0, z0_ = 0, sx_ = 1, sy_ = 1, sz_ = 1;
    std::vector<uint8_t> grid_;  // static blocks plus the movable blocks currently placed
    std::vector<int> movable0_;  // movable cells at the start, sorted
    std::vector<int> placed_;    // movable cells currently written into grid_ by Load
    Cell alpaca_;
    bool carrying_ = false;
    bool tooLarge_ = false;
};

// A lower bound on the moves left: the alpaca can only ever stand in a column that holds a block
// at the start (a put-down needs a block below it), and each step crosses one column, so the
// walk to the star over those columns, ignoring heights, never overestimates.
class StarDistance {
public:
    explicit StarDistance(const RuleModel& model);
    static constexpr int kUnreachable = 1 << 30;
    int FromColumn(int column) const { return dist_[static_cast<size_t>(column)]; }
    int From(const RuleModel& model, const Cell& alpaca) const {
        return model.InsideBox(alpaca) ? FromColumn(model.ColumnOf(alpaca.x, alpaca.z)) : kUnreachable;
    }

private:
    std::vector<int> dist_;
};

// Where the alpaca and the movable blocks are: the start of a board, or any moment of a play.
struct PuzzleState {
    Cell alpaca;
    int facing = 2;  // only changes the taps of the script
    bool carrying = false;
    std::vector<Cell> movable;  // the movable blocks standing on the board (not the carried one)
};

// The state a board starts in; a board's movable blocks are read as the rule model registers them.
PuzzleState StartState(const Board& board);

struct SolveOptions {
    size_t maxStates = 60'000'000;
    size_t maxMemory = size_t{1536} << 20;  // bytes the search may hold before it gives up
    bool useHeuristic = true;               // false: plain breadth-first order (same optimum, more states)
    bool countFirstMoves = false;           // also find how many different first moves start a shortest solution
    // Among states of the same bound, the farthest from the start first: the same optimum from
    // fewer states, but another of the shortest solutions may be the one given. Not with counting.
    bool deepestFirst = false;
    // Moves known to be enough (a way found earlier), 0 when none is known: states that cannot
    // lead to the star within them are not stored.
    int upperBound = 0;
    // Checked as the search goes: once it reads true the search stops and gives up ("cancelled").
    const std::atomic<bool>* cancel = nullptr;
};

struct SolveResult {
    enum Status { Solved, Unsolvable, GaveUp };
    Status status = Unsolvable;
    int moves = 0;  // counted moves of the shortest solution
    std::vector<Action> actions;
    size_t states = 0;     // distinct states stored
    size_t peakBytes = 0;  // memory the search held at its largest
    int firstMoves = -1;   // distinct first moves of shortest solutions, when counted
    std::string script;    // an `alpaca run` script playing `actions`
    std::string error;     // why it gave up or could not start, when it did
};

// Shortest solution by A* over (alpaca cell, sorted movable block cells, carrying) with the
// StarDistance bound; states the bound proves hopeless are never stored. Gives up once more than
// maxStates states or maxMemory bytes would be needed. A board without an alpaca is unsolvable.
SolveResult Solve(const Board& board, size_t maxStates);
SolveResult Solve(const Board& board, const SolveOptions& options);
// The same from any state of the board (a hint in the middle of a play). A state that does not
// fit the board (block count, cells outside the board, blocks inside others) gives up with `error`.
SolveResult SolveFrom(const Board& board, const PuzzleState& from, const SolveOptions& options);

// Shortest solutions from the states of one board, remembered: every state along a solution found
// is stored with the rest of that solution, so a player who follows the hints gets each next one
// without a search, and a search runs only after a move off the known ways.
class SolutionCache {
public:
    explicit SolutionCache(Board board, SolveOptions options = {});
    // Like SolveFrom; `actions` and `moves` are the rest of a shortest solution from `state`.
    SolveResult From(const PuzzleState& state);
    size_t Remembered() const { return known_.size(); }
    size_t Searches() const { return searches_; }

private:
    static std::string Key(const PuzzleState& s);
    Board board_;
    SolveOptions options_;
    std::map<std::string, std::vector<Action>> known_;
    size_t searches_ = 0;
};

// The taps that play `actions` on a 1080x1920 screen in tap control, starting from `facing`
// (2, the facing every level starts with). `title` becomes the first (comment) line.
std::string ActionsToScript(const std::vector<Action>& actions, const std::string& title, int facing = 2);

struct ReplayResult {
    bool parsed = false;
    std::string error;  // one line, when !parsed
    bool won = false;
    bool died = false;
    int moves = 0;                // counted moves up to the win or death
    int refused = 0;              // move taps and button presses that changed nothing
    std::vector<Action> actions;  // the counted actions
};

// Plays a script (wait, quad, tap, click BlockButt, dump) through the rule model as the level
// driver reads the taps. Other commands are an error: they would leave the model behind.
ReplayResult ReplayScript(const Board& board, const std::string& script);

constexpr size_t kDefaultMaxStates = 60'000'000;

}  // namespace gridpuzzle
