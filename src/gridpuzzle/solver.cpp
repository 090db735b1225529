#include "gridpuzzle/solver.h"

#include "gridpuzzle/quadrant.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

namespace gridpuzzle {
namespace {

constexpr int kDx[4] = {-1, 0, 1, 0};
constexpr int kDz[4] = {0, 1, 0, -1};

struct CellKey {
    int x, y, z;
    bool operator<(const CellKey& o) const { return std::tie(x, z, y) < std::tie(o.x, o.z, o.y); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rule model

RuleModel::RuleModel(const Board& board) {
    // Registration as the column map does it: rounded cells, a later block replaces an earlier one.
    std::map<CellKey, BlockKind> cells;
    for (const BoardEntry& e : board.blocks) {
        std::optional<BlockKind> kind = KindFromName(e.name);
        if (!kind) continue;
        cells[{engine::RoundToInt(e.pos.x), engine::RoundToInt(e.pos.y), engine::RoundToInt(e.pos.z)}] = *kind;
    }
    alpaca_ = {engine::RoundToInt(board.alpaca.x), engine::RoundToInt(board.alpaca.y),
               engine::RoundToInt(board.alpaca.z)};

    int minX = alpaca_.x, maxX = alpaca_.x, minY = alpaca_.y, maxY = alpaca_.y, minZ = alpaca_.z, maxZ = alpaca_.z;
    int movableCount = 0;
    for (const auto& [c, kind] : cells) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        minZ = std::min(minZ, c.z), maxZ = std::max(maxZ, c.z);
        if (kind == BlockKind::MOVEABLE) ++movableCount;
    }
    // A put-down lands at most at the alpaca's height, and the alpaca stands at most one above
    // the highest block, so each movable block can raise the top by one; two more rows give
    // head room for the highest alpaca.
    x0_ = minX, y0_ = minY, z0_ = minZ;
    const int64_t sx = int64_t{maxX} - minX + 1, sz = int64_t{maxZ} - minZ + 1,
                  sy = int64_t{maxY} - minY + 1 + movableCount + 2;
    if (sx * sy * sz > kMaxCells) {
        // Blocks scattered absurdly far apart: no playable board, and no grid worth allocating.
        tooLarge_ = true;
        x0_ = y0_ = z0_ = 0;
        alpaca_ = {0, 0, 0};
        grid_.assign(1, kEmpty);
        return;
    }
    sx_ = static_cast<int>(sx), sy_ = static_cast<int>(sy), sz_ = static_cast<int>(sz);
    grid_.assign(static_cast<size_t>(CellCount()), kEmpty);
    for (const auto& [c, kind] : cells) {
        grid_[IndexOf(c.x, c.y, c.z)] = static_cast<uint8_t>(kind);
        if (kind == BlockKind::MOVEABLE) movable0_.push_back(IndexOf(c.x, c.y, c.z));
    }
    std::sort(movable0_.begin(), movable0_.end());
    placed_ = movable0_;
}

Cell RuleModel::CellOf(int index) const {
    Cell c;
    c.y = index % sy_ + y0_;
    index /= sy_;
    c.z = index % sz_ + z0_;
    c.x = index / sz_ + x0_;
    return c;
}

void RuleModel::Load(const Cell& alpaca, bool carrying, const std::vector<int>& movable) {
    for (int i : placed_) grid_[i] = kEmpty;
    placed_ = movable;
    for (int i : placed_) grid_[i] = static_cast<uint8_t>(BlockKind::MOVEABLE);
    alpaca_ = alpaca;
    carrying_ = carrying;
}

std::optional<BlockKind> RuleModel::At(int x, int y, int z) const {
    uint8_t r = Raw(x, y, z);
    if (r == kEmpty) return std::nullopt;
    return static_cast<BlockKind>(r);
}

std::optional<int> RuleModel::HighestAtOrBelow(int x, int y, int z) const {
    if (x < x0_ || x >= x0_ + sx_ || z < z0_ || z >= z0_ + sz_) return std::nullopt;
    for (int h = std::min(y, y0_ + sy_ - 1); h >= y0_; --h)
        if (grid_[IndexOf(x, h, z)] != kEmpty) return h;
    return std::nullopt;
}

Outcome RuleModel::Standing() const {
    const Cell& a = alpaca_;
    if (Is(a.x, a.y - 1, a.z, BlockKind::WIN)) return Outcome::Won;
    if (Is(a.x, a.y - 1, a.z, BlockKind::LAVA)) return Outcome::Died;
    return Outcome::Moved;
}

Outcome RuleModel::StartOutcome() const {
    Outcome o = Standing();
    return o == Outcome::Moved ? Outcome::Refused : o;  // Refused here: nothing happened yet
}

bool RuleModel::ButtonShown(int dir) const {
    if (carrying_) return true;
    int x = alpaca_.x + kDx[dir], y = alpaca_.y, z = alpaca_.z + kDz[dir];
    return !Is(x, y + 1, z, BlockKind::MOVEABLE) && Is(x, y, z, BlockKind::MOVEABLE);
}

Outcome RuleModel::Apply(const Action& action, Undo* undo) {
    const int d = action.dir & 3;
    const Cell a = alpaca_;
    const int x = a.x + kDx[d], y = a.y, z = a.z + kDz[d];
    if (undo) *undo = Undo{a, carrying_, -1, -1};

    if (action.kind == Action::Step) {
        Cell target{x, y, z};
        bool squash = false;
        if (Occupied(x, y, z)) {
            // Climb: one block up, head room over the alpaca and over the target, never onto a wall.
            if (Occupied(a.x, a.y + 1, a.z) || Occupied(x, y + 1, z) || Is(x, y, z, BlockKind::WALL))
                return Outcome::Refused;
            target.y = y + 1;
        } else if (!Occupied(x, y - 1, z)) {
            // Drop onto the highest block at or below; a column with nothing there cannot be entered.
            std::optional<int> h = HighestAtOrBelow(x, y, z);
            if (!h || Is(x, *h, z, BlockKind::WALL)) return Outcome::Refused;
            target.y = *h + 1;
            squash = y - target.y > 2;  // more than 2.5 blocks down
        } else if (Is(x, y - 1, z, BlockKind::WALL)) {
            return Outcome::Refused;
        }
        alpaca_ = target;
        if (squash) return Outcome::Died;
        return Standing();
    }

    // Pick-up and put-down both act on the front cell at the alpaca's height and both refuse
    // while a movable block sits on top of it.
    if (Is(x, y + 1, z, BlockKind::MOVEABLE)) return Outcome::Refused;
    if (action.kind == Action::PickUp) {
        if (carrying_ || !Is(x, y, z, BlockKind::MOVEABLE)) return Outcome::Refused;
        int i = IndexOf(x, y, z);
        grid_[i] = kEmpty;
        placed_.erase(std::find(placed_.begin(), placed_.end(), i));
        carrying_ = true;
        if (undo) undo->removed = i;
        return Standing();
    }
    if (!carrying_ || Occupied(x, y, z)) return Outcome::Refused;
    std::optional<int> h = HighestAtOrBelow(x, y, z);
    if (!h) return Outcome::Refused;
    int i = IndexOf(x, *h + 1, z);
    grid_[i] = static_cast<uint8_t>(BlockKind::MOVEABLE);
    placed_.insert(std::lower_bound(placed_.begin(), placed_.end(), i), i);
    carrying_ = false;
    if (undo) undo->added = i;
    return Standing();
}

void RuleModel::Revert(const Undo& u) {
    if (u.removed >= 0) {
        grid_[u.removed] = static_cast<uint8_t>(BlockKind::MOVEABLE);
        placed_.insert(std::lower_bound(placed_.begin(), placed_.end(), u.removed), u.removed);
    }
    if (u.added >= 0) {
        grid_[u.added] = kEmpty;
        placed_.erase(std::find(placed_.begin(), placed_.end(), u.added));
    }
    alpaca_ = u.alpaca;
    carrying_ = u.carrying;
}

// ---------------------------------------------------------------------------------------------
// Search

namespace {

// States are packed into a few 64-bit words: the alpaca's cell index, then the movable blocks'
// cell indices in ascending order, the carried block written as the sentinel CellCount() so it
// sorts last. Movable blocks are alike, so the sorted list is all that matters.
class StateStore {
public:
    StateStore(int fields, int bitsPerField)
        : fields_(fields), bits_(bitsPerField), words_((fields * bitsPerField + 63) / 64) {}

    int words() const { return words_; }
    size_t size() const { return parent_.size(); }
    const uint64_t* At(size_t id) const { return arena_.data() + id * words_; }
    uint32_t Parent(size_t id) const { return parent_[id]; }
    uint8_t Move(size_t id) const { return move_[id]; }

    void Pack(const std::vector<int>& values, uint64_t* out) const {
        std::fill(out, out + words_, 0);
        for (int f = 0; f < fields_; ++f) {
            uint64_t v = static_cast<uint64_t>(values[f]);
            int bit = f * bits_;
            out[bit / 64] |= v << (bit % 64);
            if (bit % 64 + bits_ > 64) out[bit / 64 + 1] |= v >> (64 - bit % 64);
        }
    }
    void Unpack(const uint64_t* in, std::vector<int>& values) const {
        values.resize(fields_);
        uint64_t mask = (uint64_t{1} << bits_) - 1;
        for (int f = 0; f < fields_; ++f) {
            int bit = f * bits_;
            uint64_t v = in[bit / 64] >> (bit % 64);
            if (bit % 64 + bits_ > 64) v |= in[bit / 64 + 1] << (64 - bit % 64);
            values[f] = static_cast<int>(v & mask);
        }
    }

    enum Added { Known, New, Full };
    // Adds the state unless it is known; a new state past `limit` is not stored.
    Added Insert(const uint64_t* key, uint32_t parent, uint8_t move, size_t limit) {
        if ((size() + 1) * 2 > table_.size()) Grow();
        size_t mask = table_.size() - 1;
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            uint32_t id = table_[slot];
            if (id == kFree) {
                if (size() >= limit) return Full;
                table_[slot] = static_cast<uint32_t>(size());
                arena_.insert(arena_.end(), key, key + words_);
                parent_.push_back(parent);
                move_.push_back(move);
                return New;
            }
            if (std::memcmp(At(id), key, sizeof(uint64_t) * words_) == 0) return Known;
        }
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    uint64_t Hash(const uint64_t* key) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int w = 0; w < words_; ++w) {
            uint64_t z = key[w] + h;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            h = z ^ (z >> 31);
        }
        return h;
    }
    void Grow() {
        std::vector<uint32_t> bigger(std::max<size_t>(1024, table_.size() * 2), kFree);
        size_t mask = bigger.size() - 1;
        for (size_t id = 0; id < size(); ++id) {
            size_t slot = Hash(At(id)) & mask;
            while (bigger[slot] != kFree) slot = (slot + 1) & mask;
            bigger[slot] = static_cast<uint32_t>(id);
        }
        table_.swap(bigger);
    }

    int fields_, bits_, words_;
    std::vector<uint64_t> arena_;
    std::vector<uint32_t> parent_;
    std::vector<uint8_t> move_;
    std::vector<uint32_t> table_;
};

uint8_t EncodeAction(const Action& a) { return static_cast<uint8_t>(a.kind * 4 + a.dir); }
Action DecodeAction(uint8_t m) { return Action{static_cast<Action::Kind>(m / 4), m % 4}; }

}  // namespace

SolveResult Solve(const Board& board, size_t maxStates) {
    SolveResult result;
    if (!board.hasAlpaca) return result;
    RuleModel model(board);
    if (model.TooLarge()) {
        result.status = SolveResult::GaveUp;
        return result;
    }
    switch (model.StartOutcome()) {
        case Outcome::Won:
            result.status = SolveResult::Solved;
            result.script = ActionsToScript({}, "already on the star");
            return result;
        case Outcome::Died: return result;
        default: break;
    }

    const int cells = model.CellCount();
    const int blocks = static_cast<int>(model.InitialMovable().size());
    StateStore store(blocks + 1, std::bit_width(static_cast<unsigned>(cells)));
    std::vector<uint64_t> key(store.words());
    std::vector<int> fields(blocks + 1), next(blocks + 1), movable;

    fields[0] = model.IndexOf(model.alpaca().x, model.alpaca().y, model.alpaca().z);
    std::copy(model.InitialMovable().begin(), model.InitialMovable().end(), fields.begin() + 1);
    store.Pack(fields, key.data());
    store.Insert(key.data(), 0, 0, SIZE_MAX);

    auto finish = [&](size_t id, const Action& last) {
        result.status = SolveResult::Solved;
        result.actions.push_back(last);
        for (; id != 0; id = store.Parent(id)) result.actions.push_back(DecodeAction(store.Move(id)));
        std::reverse(result.actions.begin(), result.actions.end());
        result.moves = static_cast<int>(result.actions.size());
        result.states = store.size();
        result.script = ActionsToScript(result.actions, "shortest solution: " + std::to_string(result.moves) + " moves");
        return result;
    };

    for (size_t head = 0; head < store.size(); ++head) {
        store.Unpack(store.At(head), fields);
        bool carrying = blocks > 0 && fields[blocks] == cells;
        movable.assign(fields.begin() + 1, fields.begin() + 1 + blocks - (carrying ? 1 : 0));
        model.Load(model.CellOf(fields[0]), carrying, movable);

        for (int k = 0; k < 3; ++k) {
            if (k == Action::PickUp && (carrying || blocks == 0)) continue;
            if (k == Action::Drop && !carrying) continue;
            for (int d = 0; d < 4; ++d) {
                Action action{static_cast<Action::Kind>(k), d};
                Undo undo;
                Outcome o = model.Apply(action, &undo);
                if (o == Outcome::Refused) continue;
                if (o == Outcome::Won) return finish(head, action);
                if (o == Outcome::Moved) {
                    next = fields;
                    const Cell& a = model.alpaca();
                    next[0] = model.IndexOf(a.x, a.y, a.z);
                    if (undo.removed >= 0 || undo.added >= 0) {
                        auto first = next.begin() + 1;
                        auto it = std::find(first, next.end(), undo.removed >= 0 ? undo.removed : cells);
                        *it = undo.removed >= 0 ? cells : undo.added;
                        std::sort(first, next.end());
                    }
                    store.Pack(next, key.data());
                    if (store.Insert(key.data(), static_cast<uint32_t>(head), EncodeAction(action), maxStates) ==
                        StateStore::Full) {
                        result.status = SolveResult::GaveUp;
                        result.states = store.size();
                        return result;
                    }
                }
                model.Revert(undo);
            }
        }
    }
    result.status = SolveResult::Unsolvable;
    result.states = store.size();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Scripts

std::string ActionsToScript(const std::vector<Action>& actions, const std::string& title) {
    std::ostringstream s;
    s << "# " << title << "\n";
    s << "wait 5\n";
    int facing = 2;  // the driver's lastClickedWhere at level start
    for (const Action& a : actions) {
        if (a.dir != facing) {
            // The first tap toward a new direction only turns the alpaca.
            s << "quad " << a.dir << "\nwait 8\n";
            facing = a.dir;
        }
        if (a.kind == Action::Step) s << "quad " << a.dir << "\nwait 20\n";  // the walk or fall ends
        else s << "click BlockButt\nwait 10\n";
    }
    return s.str();
}

namespace {

// The quadrant rule of the level driver on the 1080x1920 screen the scripts assume.
int QuadrantOf(float px, float py) { return QuadrantOnScreen(px, py, 1080, 1920); }

bool ParseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    size_t used = 0;
    try {
        v = std::stol(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

}  // namespace

ReplayResult ReplayScript(const Board& board, const std::string& script) {
    ReplayResult r;
    RuleModel model(board);
    Outcome start = model.StartOutcome();
    r.won = start == Outcome::Won;
    r.died = start == Outcome::Died;
    int lastClickedWhere = 2, clickedWhere = 2;

    auto act = [&](const Action& a) {
        if (r.won || r.died) return;  // no input is taken after the win; a death ends the play
        Outcome o = model.Apply(a);
        if (o == Outcome::Refused) {
            ++r.refused;
            return;
        }
        ++r.moves;
        r.actions.push_back(a);
        r.won = o == Outcome::Won;
        r.died = o == Outcome::Died;
    };
    auto tap = [&](int d) {
        if (d < 0) return;  // a press that stays in the dead zone does nothing at release
        clickedWhere = d;
        if (d != lastClickedWhere) lastClickedWhere = d;  // a turn only
        else act(Action{Action::Step, d});
    };

    std::istringstream in(script);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        auto fail = [&](const std::string& what) {
            r.error = "line " + std::to_string(lineNo) + ": " + what;
            return r;
        };
        long a = 0, b = 0;
        if (w[0] == "wait" && w.size() == 2 && ParseInt(w[1], a) && a >= 0) continue;
        if (w[0] == "dump" && w.size() == 1) continue;
        if (w[0] == "quad" && w.size() == 2 && ParseInt(w[1], a) && a >= 0 && a <= 3) {
            tap(static_cast<int>(a));
            continue;
        }
        if (w[0] == "tap" && w.size() == 3 && ParseInt(w[1], a) && ParseInt(w[2], b)) {
            tap(QuadrantOf(static_cast<float>(a), static_cast<float>(b)));
            continue;
        }
        if (w[0] == "click" && w.size() == 2 && (w[1] == "BlockButt" || w[1] == "/Canvas/BlockButt")) {
            // A hidden button cannot be pressed; a shown one picks up or puts down.
            if (model.ButtonShown(clickedWhere))
                act(Action{model.carrying() ? Action::Drop : Action::PickUp, clickedWhere});
            else if (!r.won && !r.died)
                ++r.refused;
            continue;
        }
        size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t\r");
        return fail("cannot replay '" + line.substr(first, last - first + 1) + "'");
    }
    r.parsed = true;
    return r;
}

}  // namespace gridpuzzle
