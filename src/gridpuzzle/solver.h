// The grid puzzle rules of tap control (scheme 2) as a plain model, a shortest-solution search
// over them, and the bridge to `alpaca run` scripts (write a solution, read one back).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
    // The cells of the movable blocks standing on the board now, ascending.
    const std::vector<int>& Placed() const { return placed_; }
    // A board spread over more cells than kMaxCells is not modelled: every lookup answers empty.
    bool TooLarge() const { return tooLarge_; }
    static constexpr int64_t kMaxCells = int64_t{1} << 26;
    // For the search: put the alpaca and the movable blocks where a stored state has them.
    void Load(const Cell& alpaca, bool carrying, const std::vector<int>& movable);
    // Columns (x, z) are numbered over the same box; a cell index belongs to column index / height.
    int ColumnCount() const { return sx_ * sz_; }
    int ColumnDepth() const { return sz_; }  // columns are numbered x-major: column = x * depth + z
    int ColumnOfIndex(int index) const { return static_cast<int>(bySy_(static_cast<uint32_t>(index))); }
    int ColumnOf(int x, int z) const { return (x - x0_) * sz_ + (z - z0_); }
    bool InsideBox(const Cell& c) const { return Inside(c.x, c.y, c.z); }

private:
    static constexpr uint8_t kEmpty = 0xFF;
    bool Inside(int x, int y, int z) const {
        // One unsigned comparison per axis: below the box wraps round to far above it.
        return static_cast<unsigned>(x - x0_) < static_cast<unsigned>(sx_) &&
               static_cast<unsigned>(y - y0_) < static_cast<unsigned>(sy_) &&
               static_cast<unsigned>(z - z0_) < static_cast<unsigned>(sz_);
    }
    // Division by a fixed divisor as a multiply and a shift: the search divides cell indices
    // (below 2^26) by the box's sizes for every successor. Exact: the error of the rounded-up
    // reciprocal stays below 2^-26, less than the 1/d between two quotients.
    struct Divider {
        uint64_t m = uint64_t{1} << 52;
        Divider() = default;
        explicit Divider(uint32_t d) : m(((uint64_t{1} << 52) + d - 1) / d) {}
        uint32_t operator()(uint32_t n) const {
            return static_cast<uint32_t>((static_cast<unsigned __int128>(n) * m) >> 52);
        }
    };
    uint8_t Raw(int x, int y, int z) const { return Inside(x, y, z) ? grid_[IndexOf(x, y, z)] : kEmpty; }
    // The cells of column (x, z), lowest first, or nullptr outside the box; then the cell at
    // height y of such a column (empty outside).
    const uint8_t* ColumnCells(int x, int z) const {
        if (static_cast<unsigned>(x - x0_) >= static_cast<unsigned>(sx_) ||
            static_cast<unsigned>(z - z0_) >= static_cast<unsigned>(sz_))
            return nullptr;
        return &grid_[static_cast<size_t>(((x - x0_) * sz_ + (z - z0_)) * sy_)];
    }
    uint8_t InColumn(const uint8_t* column, int y) const {
        return column && static_cast<unsigned>(y - y0_) < static_cast<unsigned>(sy_) ? column[y - y0_] : kEmpty;
    }
    bool Occupied(int x, int y, int z) const { return Raw(x, y, z) != kEmpty; }
    bool Is(int x, int y, int z, BlockKind k) const { return Raw(x, y, z) == static_cast<uint8_t>(k); }
    // Height of the highest block of column (x, z) at or below y, nullopt when there is none.
    std::optional<int> HighestAtOrBelow(int x, int y, int z) const;
    Outcome Standing() const;

    int x0_ = 0, y0_ = 0, z0_ = 0, sx_ = 1, sy_ = 1, sz_ = 1;
    Divider bySy_, bySz_;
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

// A lower bound that also counts the blocks a way needs. A column whose blocks form one stack
// (static ones at the bottom, movable ones on top) can only be stood on at its top, so the
// alpaca's height in it is fixed by how many movable blocks it holds; a step changes the height
// by +1 to -2. A way over columns the alpaca cannot use as they are (a wall or magma on top, a
// ledge too high or a drop too deep) needs a movable block in some of them, and a column with no
// movable block yet costs at least a drop into it plus the pick-up before (one less overall
// while a block is carried). The bound is the cheapest such way over columns, each column
// either bare or topped by movable blocks at whatever height suits it (any number of them);
// columns stacked otherwise (overhangs, a block floating at the start) are taken as usable at
// every height. Every real solution walks such a way and pays at least this, so the bound
// never overestimates. Built once per search from the state it starts in.
class CoverBound {
public:
    CoverBound() = default;  // unusable: for searches without it
    explicit CoverBound(const RuleModel& model);
    static constexpr int kUnreachable = 1 << 30;
    // The bound for the model's current state (the alpaca's cell, the blocks, what it carries).
    int From(const RuleModel& model);

    // The same in pieces, for the search: the columns holding movable blocks (ascending,
    // repeats allowed) name a set of blocks, whose table gives the bound with the alpaca's
    // column, whether that column holds a movable block, and the carry. A table pointer is
    // valid until the next call of TableOf.
    uint32_t SetOf(const int* columns, int count);
    const uint16_t* TableOf(uint32_t set);
    // Whether the bound can be used at all (boards of a sane number of columns).
    bool Usable() const { return usable_; }
    int Lookup(const uint16_t* table, int alpacaColumn, bool covered, bool carrying) const {
        const uint16_t d = table[2 * alpacaColumn + (covered || irregular_[static_cast<size_t>(alpacaColumn)])];
        if (d == kNone) return kUnreachable;
        return carrying && d > 0 ? d - 1 : d;
    }
    size_t Sets() const { return keys_.size(); }
    size_t Bytes() const {
        return bytes_ + keys_.size() * 72 + slots_.size() * sizeof(uint32_t) + edges_.size() * sizeof(Edge) +
               first_.size() * sizeof(int);
    }

private:
    static constexpr uint16_t kNone = 0xFFFF;
    // A move between two nodes (2 * column + 1 when the column holds movable blocks), kept
    // reversed for the search back from the star: grouped by the node moved to.
    struct Edge {
        int from;
        uint8_t step;  // 1 for a step to another column, 0 for a change within one
        bool charged;  // ends in a covered node of `to`'s column: paid unless it holds a block already
    };
    // Distances back from the star with the columns marked in covered_ already holding blocks.
    void Fill(uint16_t* dist);

    static constexpr size_t kMaxBytes = size_t{48} << 20;  // tables kept before they are made afresh
    bool usable_ = false;
    int columns_ = 0;
    size_t nodes_ = 0;
    std::vector<uint8_t> irregular_;  // usable at every height, never charged
    std::vector<uint8_t> relevant_;   // whether a block in the column can change a distance
    std::vector<int> goals_;          // nodes standing on the star
    std::vector<Edge> edges_;         // edges into node n: edges_[first_[n] .. first_[n + 1])
    std::vector<int> first_;
    // Key -> set number, open addressing: a slot holds the set number plus one (0: free).
    std::vector<uint32_t> slots_;
    std::vector<uint64_t> hashes_;                     // by set number
    std::vector<std::vector<int>> keys_;               // by set number
    std::vector<std::unique_ptr<uint16_t[]>> tables_;  // by set number, made when asked for
    std::vector<int> key_;
    std::vector<uint8_t> covered_;         // scratch for Fill: columns of the key
    std::vector<std::vector<int>> queue_;  // scratch for Fill: nodes by distance, 4 rolling buckets
    size_t bytes_ = 0;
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
    // With the deepest order: also count the blocks the way still needs (CoverBound). Fewer
    // states for boards whose ways need blocks set out; the same optimum.
    bool coverBound = false;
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
