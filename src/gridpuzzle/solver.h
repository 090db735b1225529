// The grid puzzle rules of tap control (scheme 2) as a plain model, a shortest-solution search
// over them, and the bridge to `alpaca run` scripts (write a solution, read one back).
#pragma once

#include <cstddef>
#include <cstdint>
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
    std::vector<uint8_t> grid_;   // static blocks plus the movable blocks currently placed
    std::vector<int> movable0_;   // movable cells at the start, sorted
    std::vector<int> placed_;     // movable cells currently written into grid_ by Load
    Cell alpaca_;
    bool carrying_ = false;
    bool tooLarge_ = false;
};

struct SolveResult {
    enum Status { Solved, Unsolvable, GaveUp };
    Status status = Unsolvable;
    int moves = 0;               // counted moves of the shortest solution
    std::vector<Action> actions;
    size_t states = 0;           // distinct states stored
    std::string script;          // an `alpaca run` script playing `actions`
};

// Breadth-first over (alpaca cell, movable block cells, carrying); gives up once more than
// maxStates states would have to be stored. A board without an alpaca is unsolvable.
SolveResult Solve(const Board& board, size_t maxStates);

// The taps that play `actions` on a 1080x1920 screen in tap control, starting from the facing
// every level starts with (2). `title` becomes the first (comment) line.
std::string ActionsToScript(const std::vector<Action>& actions, const std::string& title);

struct ReplayResult {
    bool parsed = false;
    std::string error;           // one line, when !parsed
    bool won = false;
    bool died = false;
    int moves = 0;               // counted moves up to the win or death
    int refused = 0;             // move taps and button presses that changed nothing
    std::vector<Action> actions; // the counted actions
};

// Plays a script (wait, quad, tap, click BlockButt, dump) through the rule model as the level
// driver reads the taps. Other commands are an error: they would leave the model behind.
ReplayResult ReplayScript(const Board& board, const std::string& script);

constexpr size_t kDefaultMaxStates = 10'000'000;

}  // namespace gridpuzzle
