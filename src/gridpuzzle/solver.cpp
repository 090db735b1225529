#include "gridpuzzle/solver.h"

#include "gridpuzzle/quadrant.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include <sys/mman.h>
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
    bySy_ = Divider(static_cast<uint32_t>(sy_)), bySz_ = Divider(static_cast<uint32_t>(sz_));
    grid_.assign(static_cast<size_t>(CellCount()), kEmpty);
    for (const auto& [c, kind] : cells) {
        grid_[IndexOf(c.x, c.y, c.z)] = static_cast<uint8_t>(kind);
        if (kind == BlockKind::MOVEABLE) movable0_.push_back(IndexOf(c.x, c.y, c.z));
    }
    std::sort(movable0_.begin(), movable0_.end());
    placed_ = movable0_;
}

Cell RuleModel::CellOf(int index) const {
    const uint32_t column = bySy_(static_cast<uint32_t>(index)), x = bySz_(column);
    Cell c;
    c.y = index - static_cast<int>(column) * sy_ + y0_;
    c.z = static_cast<int>(column - x * static_cast<uint32_t>(sz_)) + z0_;
    c.x = static_cast<int>(x) + x0_;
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
    // A column's cells are consecutive, lowest first.
    const uint8_t* column = &grid_[static_cast<size_t>(IndexOf(x, y0_, z))];
    for (int h = std::min(y, y0_ + sy_ - 1) - y0_; h >= 0; --h)
        if (column[h] != kEmpty) return h + y0_;
    return std::nullopt;
}

Outcome RuleModel::Standing() const {
    const Cell& a = alpaca_;
    const uint8_t below = Raw(a.x, a.y - 1, a.z);
    if (below == static_cast<uint8_t>(BlockKind::WIN)) return Outcome::Won;
    if (below == static_cast<uint8_t>(BlockKind::LAVA)) return Outcome::Died;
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

    constexpr uint8_t kWall = static_cast<uint8_t>(BlockKind::WALL),
                      kMovable = static_cast<uint8_t>(BlockKind::MOVEABLE);
    const uint8_t* to = ColumnCells(x, z);
    if (action.kind == Action::Step) {
        Cell target{x, y, z};
        bool squash = false;
        const uint8_t front = InColumn(to, y);
        if (front != kEmpty) {
            // Climb: one block up, head room over the alpaca and over the target, never onto a wall.
            if (InColumn(ColumnCells(a.x, a.z), y + 1) != kEmpty || InColumn(to, y + 1) != kEmpty || front == kWall)
                return Outcome::Refused;
            target.y = y + 1;
        } else if (const uint8_t below = InColumn(to, y - 1); below == kEmpty) {
            // Drop onto the highest block at or below; a column with nothing there cannot be entered.
            std::optional<int> h = HighestAtOrBelow(x, y, z);
            if (!h || InColumn(to, *h) == kWall) return Outcome::Refused;
            target.y = *h + 1;
            squash = y - target.y > 2;  // more than 2.5 blocks down
        } else if (below == kWall) {
            return Outcome::Refused;
        }
        alpaca_ = target;
        if (squash) return Outcome::Died;
        return Standing();
    }

    // Pick-up and put-down both act on the front cell at the alpaca's height and both refuse
    // while a movable block sits on top of it.
    if (InColumn(to, y + 1) == kMovable) return Outcome::Refused;
    if (action.kind == Action::PickUp) {
        if (carrying_ || InColumn(to, y) != kMovable) return Outcome::Refused;
        int i = IndexOf(x, y, z);
        grid_[i] = kEmpty;
        placed_.erase(std::find(placed_.begin(), placed_.end(), i));
        carrying_ = true;
        if (undo) undo->removed = i;
        return Standing();
    }
    if (!carrying_ || InColumn(to, y) != kEmpty) return Outcome::Refused;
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

StarDistance::StarDistance(const RuleModel& model) : dist_(static_cast<size_t>(model.ColumnCount()), kUnreachable) {
    // Columns that hold any block at the start; the only ones a movable block or the alpaca can use.
    const int columns = model.ColumnCount();
    std::vector<uint8_t> usable(static_cast<size_t>(columns), 0);
    std::vector<int> queue;
    for (int i = 0; i < model.CellCount(); ++i) {
        Cell c = model.CellOf(i);
        std::optional<BlockKind> k = model.At(c.x, c.y, c.z);
        if (!k) continue;
        int col = model.ColumnOfIndex(i);
        usable[static_cast<size_t>(col)] = 1;
        if (*k == BlockKind::WIN && dist_[static_cast<size_t>(col)] != 0) {
            dist_[static_cast<size_t>(col)] = 0;
            queue.push_back(col);
        }
    }
    const int sz = model.ColumnDepth(), sx = columns / sz;
    for (size_t head = 0; head < queue.size(); ++head) {
        int col = queue[head], cx = col / sz, cz = col % sz;
        for (int d = 0; d < 4; ++d) {
            int nx = cx + kDx[d], nz = cz + kDz[d];
            if (nx < 0 || nx >= sx || nz < 0 || nz >= sz) continue;
            int n = nx * sz + nz;
            if (!usable[static_cast<size_t>(n)] || dist_[static_cast<size_t>(n)] != kUnreachable) continue;
            dist_[static_cast<size_t>(n)] = dist_[static_cast<size_t>(col)] + 1;
            queue.push_back(n);
        }
    }
}

CoverBound::CoverBound(const RuleModel& model) {
    columns_ = model.ColumnCount();
    // One table per set of covered columns: keep it to boards whose tables stay small.
    // A way passes each column once at 3 moves at most (a step and a block), so 16-bit
    // distances hold every board of up to 12000 columns.
    if (model.TooLarge() || columns_ > 12000) return;
    usable_ = true;
    nodes_ = static_cast<size_t>(columns_) * 2;
    const int height = model.CellCount() / columns_;
    irregular_.assign(static_cast<size_t>(columns_), 0);
    covered_.assign(static_cast<size_t>(columns_), 0);

    // Heights the alpaca can stand at in each node, as an interval of its cell's y (empty: lo > hi).
    constexpr int kFar = 1 << 20;
    std::vector<int> lo(nodes_, kFar), hi(nodes_, -kFar);
    const Cell& a = model.alpaca();
    const int alpacaColumn = model.InsideBox(a) ? model.ColumnOf(a.x, a.z) : -1;
    for (int col = 0; col < columns_; ++col) {
        int bottom = kFar, top = -kFar, statics = 0, movables = 0, lowestMovable = kFar, highestMovable = -kFar;
        BlockKind topKind = BlockKind::GRASS;
        bool star = false;
        for (int k = 0; k < height; ++k) {
            const Cell c = model.CellOf(col * height + k);
            std::optional<BlockKind> kind = model.At(c.x, c.y, c.z);
            if (!kind) continue;
            if (*kind == BlockKind::MOVEABLE) {
                ++movables;
                lowestMovable = std::min(lowestMovable, c.y), highestMovable = std::max(highestMovable, c.y);
                continue;
            }
            ++statics;
            star = star || *kind == BlockKind::WIN;
            bottom = std::min(bottom, c.y);
            if (c.y > top) top = c.y, topKind = *kind;
        }
        const size_t bare = static_cast<size_t>(2 * col), covered = bare + 1;
        if (statics == 0 && movables == 0) continue;  // nothing to stand on, and no block can land here
        const bool oneStack = statics == top - bottom + 1 &&
                              (movables == 0 || (lowestMovable == top + 1 && highestMovable == top + movables));
        const bool alpacaFits = col != alpacaColumn || a.y == top + movables + 1;
        if (statics == 0 || !oneStack || !alpacaFits) {
            // Anything may happen in such a column: any height, never charged.
            irregular_[static_cast<size_t>(col)] = 1;
            lo[bare] = lo[covered] = -kFar, hi[bare] = hi[covered] = kFar;
            if (star) goals_.push_back(static_cast<int>(bare)), goals_.push_back(static_cast<int>(covered));
            continue;
        }
        // Movable blocks only ever stack on the top of such a column, and the alpaca stands on the top.
        if (topKind != BlockKind::WALL && topKind != BlockKind::LAVA) lo[bare] = hi[bare] = top + 1;
        lo[covered] = top + 2, hi[covered] = kFar;
        if (topKind == BlockKind::WIN) goals_.push_back(static_cast<int>(bare));
    }

    // A step from height y to y2 takes y2 - y in [-2, 1]; moves are kept reversed, by target.
    std::vector<std::vector<Edge>> into(nodes_);
    const int depth = model.ColumnDepth(), width = columns_ / depth;
    constexpr int kDx[4] = {-1, 0, 1, 0}, kDz[4] = {0, 1, 0, -1};
    for (int col = 0; col < columns_; ++col) {
        const int cx = col / depth, cz = col % depth;
        for (int f = 0; f < 2; ++f) {
            const size_t from = static_cast<size_t>(2 * col + f);
            if (lo[from] > hi[from]) continue;
            for (int d = 0; d < 4; ++d) {
                const int nx = cx + kDx[d], nz = cz + kDz[d];
                if (nx < 0 || nx >= width || nz < 0 || nz >= depth) continue;
                for (int f2 = 0; f2 < 2; ++f2) {
                    const size_t to = static_cast<size_t>(2 * (nx * depth + nz) + f2);
                    if (lo[to] > hi[to] || lo[to] - hi[from] > 1 || hi[to] - lo[from] < -2) continue;
                    into[to].push_back({static_cast<int>(from), 1, f2 == 1});
                }
            }
        }
        const size_t bare = static_cast<size_t>(2 * col), covered = bare + 1;
        if (lo[covered] > hi[covered] || irregular_[static_cast<size_t>(col)]) continue;
        // Within a column: blocks put in (paid) or taken out (free).
        into[covered].push_back({static_cast<int>(bare), 0, true});
        into[bare].push_back({static_cast<int>(covered), 0, false});
    }
    // A column whose blocks open no move that its bare top does not is left out of the keys:
    // a way through it covered does as well bare, so every distance stays the same (ground
    // among ground, say).
    relevant_.assign(static_cast<size_t>(columns_), 0);
    auto moves = [&](size_t from, size_t to) {
        return lo[from] <= hi[from] && lo[to] <= hi[to] && lo[to] - hi[from] <= 1 && hi[to] - lo[from] >= -2;
    };
    for (int col = 0; col < columns_; ++col) {
        const size_t bare = static_cast<size_t>(2 * col), covered = bare + 1;
        if (irregular_[static_cast<size_t>(col)] || lo[covered] > hi[covered]) continue;
        bool dominated = lo[bare] <= hi[bare];
        const int cx = col / depth, cz = col % depth;
        for (int d = 0; d < 4 && dominated; ++d) {
            const int nx = cx + kDx[d], nz = cz + kDz[d];
            if (nx < 0 || nx >= width || nz < 0 || nz >= depth) continue;
            const size_t first = static_cast<size_t>(2 * (nx * depth + nz));
            for (size_t n = first; n < first + 2; ++n)
                dominated =
                    dominated && (!moves(covered, n) || moves(bare, n)) && (!moves(n, covered) || moves(n, bare));
        }
        relevant_[static_cast<size_t>(col)] = !dominated;
    }
    first_.assign(nodes_ + 1, 0);
    for (size_t n = 0; n < nodes_; ++n) {
        first_[n + 1] = first_[n] + static_cast<int>(into[n].size());
        edges_.insert(edges_.end(), into[n].begin(), into[n].end());
    }
    queue_.resize(4);
}

void CoverBound::Fill(uint16_t* dist) {
    std::fill(dist, dist + nodes_, kNone);
    // Costs are 0 to 3, so four buckets taken round in turn order the nodes by distance.
    for (auto& q : queue_) q.clear();
    size_t waiting = 0;
    for (int g : goals_) {
        dist[g] = 0;
        queue_[0].push_back(g);
        ++waiting;
    }
    for (int d = 0; waiting > 0; ++d) {
        std::vector<int>& bucket = queue_[static_cast<size_t>(d & 3)];
        for (size_t i = 0; i < bucket.size(); ++i) {
            const int n = bucket[i];
            if (dist[n] != d) continue;  // reached more cheaply since
            const bool paid = !covered_[static_cast<size_t>(n / 2)] && !irregular_[static_cast<size_t>(n / 2)];
            for (int e = first_[static_cast<size_t>(n)]; e < first_[static_cast<size_t>(n) + 1]; ++e) {
                const Edge& edge = edges_[static_cast<size_t>(e)];
                // Held below kNone (a lower figure never overestimates): far is not unreachable.
                const int nd = std::min<int>(d + edge.step + (edge.charged && paid ? 2 : 0), kNone - 1);
                if (nd >= dist[edge.from]) continue;
                dist[edge.from] = static_cast<uint16_t>(nd);
                queue_[static_cast<size_t>(nd & 3)].push_back(edge.from);
                ++waiting;
            }
        }
        waiting -= bucket.size();
        bucket.clear();
    }
}

uint32_t CoverBound::SetOf(const int* columns, int count) {
    key_.clear();
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i)
        if (relevant_[static_cast<size_t>(columns[i])] && (key_.empty() || key_.back() != columns[i])) {
            key_.push_back(columns[i]);
            h = (h ^ static_cast<uint64_t>(columns[i])) * 0x100000001B3ull;
        }
    h ^= h >> 29;
    if (slots_.empty()) slots_.assign(64, 0);
    size_t mask = slots_.size() - 1;
    size_t slot = h & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t set = slots_[slot] - 1;
        if (hashes_[set] == h && keys_[set] == key_) return set;
    }
    const uint32_t set = static_cast<uint32_t>(keys_.size());
    keys_.push_back(key_);
    hashes_.push_back(h);
    tables_.emplace_back();
    slots_[slot] = set + 1;
    if (keys_.size() * 2 > slots_.size()) {
        // Half full: twice the slots, every set placed again.
        slots_.assign(slots_.size() * 2, 0);
        mask = slots_.size() - 1;
        for (uint32_t k = 0; k < keys_.size(); ++k) {
            size_t at = hashes_[k] & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = k + 1;
        }
    }
    return set;
}

const uint16_t* CoverBound::TableOf(uint32_t set) {
    std::unique_ptr<uint16_t[]>& table = tables_[set];
    if (table) return table.get();
    const size_t tableBytes = nodes_ * sizeof(uint16_t);
    if (bytes_ + tableBytes > kMaxBytes) {
        // Drop them all rather than grow; they are made again when asked for.
        for (auto& t : tables_) t.reset();
        bytes_ = 0;
    }
    table = std::make_unique<uint16_t[]>(nodes_);
    const std::vector<int>& key = keys_[set];
    for (int c : key) covered_[static_cast<size_t>(c)] = 1;
    Fill(table.get());
    for (int c : key) covered_[static_cast<size_t>(c)] = 0;
    bytes_ += tableBytes;
    return table.get();
}

int CoverBound::From(const RuleModel& model) {
    const Cell& a = model.alpaca();
    if (!usable_ || !model.InsideBox(a)) return kUnreachable;
    std::vector<int> columns;
    for (int i : model.Placed()) columns.push_back(model.ColumnOfIndex(i));
    const int alpaca = model.ColumnOf(a.x, a.z);
    const bool covered = std::find(columns.begin(), columns.end(), alpaca) != columns.end();
    return Lookup(TableOf(SetOf(columns.data(), static_cast<int>(columns.size()))), alpaca, covered, model.carrying());
}

namespace {

// Zeroed words straight from the system, in huge pages where it offers them: the hash table is
// read at random, and with small pages nearly every probe would also miss the address cache.
class WordBuffer {
public:
    explicit WordBuffer(size_t words) : words_(words) {
        // Small tables (most boards, every hint) stay in small pages: zeroing 2 MiB would cost more.
        const size_t unit = words * sizeof(uint64_t) >= kHuge ? kHuge : 4096;
        bytes_ = (words * sizeof(uint64_t) + unit - 1) / unit * unit;
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (unit == kHuge) madvise(p, bytes_, MADV_HUGEPAGE);
        data_ = static_cast<uint64_t*>(p);
    }
    WordBuffer(WordBuffer&& o) noexcept : data_(o.data_), words_(o.words_), bytes_(o.bytes_) { o.data_ = nullptr; }
    WordBuffer& operator=(WordBuffer&& o) noexcept {
        std::swap(data_, o.data_), std::swap(words_, o.words_), std::swap(bytes_, o.bytes_);
        return *this;
    }
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    ~WordBuffer() {
        if (data_) munmap(data_, bytes_);
    }
    uint64_t& operator[](size_t i) { return data_[i]; }
    const uint64_t& operator[](size_t i) const { return data_[i]; }
    size_t size() const { return words_; }

private:
    static constexpr size_t kHuge = size_t{2} << 20;
    uint64_t* data_ = nullptr;
    size_t words_ = 0, bytes_ = 0;
};

// An array in fixed chunks: it never copies itself to grow, so the memory it holds is what it
// reports, and a search near its memory limit is not killed by one doubling.
template <class T> class Chunked {
public:
    static constexpr size_t kShift = 13, kChunk = size_t{1} << kShift;
    T& operator[](size_t i) { return chunks_[i >> kShift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return chunks_[i >> kShift][i & (kChunk - 1)]; }
    // Room for `n` more elements at the end; returns the index of the first.
    size_t Extend(size_t n) {
        size_t first = size_;
        size_ += n;
        while (chunks_.size() * kChunk < size_) chunks_.emplace_back(new T[kChunk]());
        return first;
    }
    size_t size() const { return size_; }
    size_t Bytes() const { return chunks_.size() * kChunk * sizeof(T) + chunks_.capacity() * sizeof(void*); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

// States are packed into a few 64-bit words: the alpaca's cell index, then the movable blocks'
// cell indices in ascending order, the carried block written as the sentinel CellCount() so it
// sorts last. Movable blocks are alike, so the sorted list is all that matters.
class StateStore {
public:
    StateStore(int fields, int bitsPerField, bool masks)
        : fields_(fields), bits_(bitsPerField), words_((fields * bitsPerField + 63) / 64), masks_(masks) {}

    int words() const { return words_; }
    size_t size() const { return parent_.size(); }
    // A record never straddles two chunks of the arena: its stride is a power of two words.
    const uint64_t* At(size_t id) const { return &arena_[id * recordWords_]; }
    uint32_t& Parent(size_t id) { return parent_[id]; }
    uint8_t& Move(size_t id) { return move_[id]; }
    uint16_t G(size_t id) const { return g_[id]; }
    uint16_t& Mask(size_t id) { return mask_[id]; }

    void Pack(const std::vector<int>& values, uint64_t* out) const {
        if (words_ == 1) {
            // Most boards: the whole state in one word.
            uint64_t w = 0;
            for (int f = 0; f < fields_; ++f) w |= static_cast<uint64_t>(values[static_cast<size_t>(f)]) << (f * bits_);
            out[0] = w;
            return;
        }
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
        if (words_ == 1) {
            for (int f = 0; f < fields_; ++f)
                values[static_cast<size_t>(f)] = static_cast<int>((in[0] >> (f * bits_)) & mask);
            return;
        }
        for (int f = 0; f < fields_; ++f) {
            int bit = f * bits_;
            uint64_t v = in[bit / 64] >> (bit % 64);
            if (bit % 64 + bits_ > 64) v |= in[bit / 64 + 1] << (64 - bit % 64);
            values[f] = static_cast<int>(v & mask);
        }
    }

    // The id of a stored state, or kNone. A table slot holds the id plus one (0: free), the
    // state's distance from the start and 16 bits of its hash, then the state's words, so that a
    // probe stays within one or two cache lines and a known state's distance needs no other read.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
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
    void Prefetch(uint64_t hash) const { __builtin_prefetch(&table_[(hash & (slots_ - 1)) * stride_]); }
    // Finds the state; on return *slotOut names its slot (or the free slot for it) and *g its distance.
    uint32_t Find(const uint64_t* key, uint64_t hash, size_t* slotOut, int* g = nullptr) const {
        const uint64_t tag = hash >> 48 << 48;
        const size_t mask = slots_ - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t* e = &table_[slot * stride_];
            if (e[0] == 0) {
                *slotOut = slot;
                return kNone;
            }
            if ((e[0] & kTagBits) == tag) {
                bool same = true;
                for (int w = 0; w < words_ && same; ++w) same = e[1 + w] == key[w];
                if (same) {
                    *slotOut = slot;
                    if (g) *g = static_cast<int>((e[0] >> 32) & 0xFFFF);
                    return static_cast<uint32_t>(e[0]) - 1;
                }
            }
        }
    }
    // Stores a state Find did not find, at the slot it named.
    uint32_t Add(const uint64_t* key, uint64_t hash, size_t slot, int g) {
        uint32_t id = static_cast<uint32_t>(size());
        uint64_t* e = &table_[slot * stride_];
        e[0] = (hash >> 48 << 48) | (static_cast<uint64_t>(g) << 32) | (uint64_t{id} + 1);
        size_t at = arena_.Extend(recordWords_);
        for (int w = 0; w < words_; ++w) arena_[at + static_cast<size_t>(w)] = e[1 + w] = key[w];
        parent_.Extend(1), move_.Extend(1), g_.Extend(1);
        if (masks_) mask_.Extend(1);
        g_[id] = static_cast<uint16_t>(g);
        return id;
    }
    // A shorter way to a known state, at the slot Find named.
    void Shorten(size_t slot, uint32_t id, int g) {
        uint64_t& e = table_[slot * stride_];
        e = (e & ~(uint64_t{0xFFFF} << 32)) | (static_cast<uint64_t>(g) << 32);
        g_[id] = static_cast<uint16_t>(g);
    }
    // Whether one more state makes the table grow, and the bytes that growth would add.
    bool NeedsGrow() const { return (size() + 1) * 5 > slots_ * 3; }
    size_t GrowBytes() const { return table_.size() * 2 * sizeof(uint64_t); }
    void Grow() {
        WordBuffer bigger(table_.size() * 2);
        const size_t mask = slots_ * 2 - 1;
        for (size_t old = 0; old < slots_; ++old) {
            const uint64_t* e = &table_[old * stride_];
            if (e[0] == 0) continue;
            size_t slot = Hash(e + 1) & mask;
            while (bigger[slot * stride_] != 0) slot = (slot + 1) & mask;
            std::copy(e, e + stride_, &bigger[slot * stride_]);
        }
        table_ = std::move(bigger);
        slots_ *= 2;
    }
    size_t Bytes() const {
        return arena_.Bytes() + parent_.Bytes() + move_.Bytes() + g_.Bytes() + mask_.Bytes() +
               table_.size() * sizeof(uint64_t);
    }

private:
    int fields_, bits_, words_;
    bool masks_;
    size_t recordWords_ = std::bit_ceil(static_cast<size_t>(words_));
    Chunked<uint64_t> arena_;
    Chunked<uint32_t> parent_;
    Chunked<uint8_t> move_;
    Chunked<uint16_t> g_;
    Chunked<uint16_t> mask_;
    size_t stride_ = static_cast<size_t>(words_) + 1, slots_ = 1024;
    static constexpr uint64_t kTagBits = uint64_t{0xFFFF} << 48;
    WordBuffer table_{slots_ * stride_};
};

// Open states by (f, g): lowest f first. Within one f, breadth order takes the lowest g first,
// so that every state is expanded after all the states one move nearer the start on a shortest
// way to it (what counting the first moves needs). Deepest order takes the highest g first and
// the newest state of it: with the same f the search runs straight on towards the star instead
// of widening, and the optimum is still proven, as no state of a lower f is left.
class OpenList {
public:
    explicit OpenList(bool deepest = false) : deepest_(deepest) {}
    void Push(int f, int g, uint32_t id) {
        if (static_cast<size_t>(f) >= lists_.size()) lists_.resize(static_cast<size_t>(f) + 1);
        auto& byG = lists_[static_cast<size_t>(f)];
        if (static_cast<size_t>(g) >= byG.size()) byG.resize(static_cast<size_t>(g) + 1);
        byG[static_cast<size_t>(g)].push_back(id);
        bytes_ += sizeof(uint32_t);
        if (deepest_ && static_cast<size_t>(f) == f_ && g > top_) top_ = g;
        if (deepest_ && static_cast<size_t>(f) < f_)
            f_ = static_cast<size_t>(f), top_ = g;  // never with a consistent bound
    }
    // The next open state; `fresh` tells that it starts another (f, g) list. False when none is left.
    bool Pop(int& f, int& g, uint32_t& id, bool& fresh) {
        fresh = false;
        while (f_ < lists_.size()) {
            auto& byG = lists_[f_];
            if (deepest_) {
                if (top_ >= static_cast<int>(byG.size())) top_ = static_cast<int>(byG.size()) - 1;
                while (top_ >= 0 && byG[static_cast<size_t>(top_)].empty()) --top_;
                if (top_ >= 0) {
                    std::vector<uint32_t>& l = byG[static_cast<size_t>(top_)];
                    id = l.back(), f = static_cast<int>(f_), g = top_;
                    l.pop_back();
                    bytes_ -= sizeof(uint32_t);
                    return true;
                }
                std::vector<std::vector<uint32_t>>().swap(byG);
                ++f_, top_ = 1 << 30;
                continue;
            }
            if (g_ < byG.size()) {
                std::vector<uint32_t>& l = byG[g_];
                if (k_ < l.size()) {
                    fresh = k_ == 0;
                    id = l[k_++], f = static_cast<int>(f_), g = static_cast<int>(g_);
                    return true;
                }
                bytes_ -= l.size() * sizeof(uint32_t);
                std::vector<uint32_t>().swap(l);
                ++g_, k_ = 0;
            } else {
                ++f_, g_ = 0, k_ = 0;
            }
        }
        return false;
    }
    size_t Bytes() const { return bytes_ * 2; }  // vectors hold up to twice what they use

private:
    std::vector<std::vector<std::vector<uint32_t>>> lists_;
    size_t bytes_ = 0;
    bool deepest_;
    size_t f_ = 0, g_ = 0, k_ = 0;  // where popping stands
    int top_ = 1 << 30;             // the highest g that may be open at f_, in deepest order
};

uint8_t EncodeAction(const Action& a) { return static_cast<uint8_t>(a.kind * 4 + a.dir); }
Action DecodeAction(uint8_t m) { return Action{static_cast<Action::Kind>(m / 4), m % 4}; }

SolveResult Search(RuleModel& model, const std::vector<int>& movable, bool carrying, const SolveOptions& options,
                   int facing) {
    SolveResult result;
    switch (model.StartOutcome()) {
        case Outcome::Won:
            result.status = SolveResult::Solved;
            result.firstMoves = options.countFirstMoves ? 0 : -1;
            result.script = ActionsToScript({}, "already on the star", facing);
            return result;
        case Outcome::Died: return result;
        default: break;
    }

    const int cells = model.CellCount();
    const int blocks = static_cast<int>(movable.size()) + (carrying ? 1 : 0);
    const StarDistance star(model);
    auto h = [&](int alpacaIndex) {
        return options.useHeuristic ? star.FromColumn(model.ColumnOfIndex(alpacaIndex)) : 0;
    };
    const bool count = options.countFirstMoves;
    const bool deepest = options.deepestFirst && !count;
    // The block-counting bound is not consistent in every case (a way may pass a covered column
    // twice), so it only goes with the deepest order, whose open list takes states back in.
    CoverBound cover = options.coverBound && deepest && options.useHeuristic ? CoverBound(model) : CoverBound();
    const bool useCover = cover.Usable();
    std::vector<int> columns(static_cast<size_t>(blocks + 1));
    Chunked<uint32_t> setOf;  // the set of blocks of each state stored
    // Whether a block of the state stands in the column (cells ascend with their columns).
    auto coveredColumn = [&](const std::vector<int>& f, int column) {
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] != cells && model.ColumnOfIndex(f[i]) == column) return true;
        return false;
    };
    // The columns of the blocks standing on the board, ascending as the cells are.
    auto blockColumns = [&](const std::vector<int>& f, std::vector<int>& out) {
        int n = 0;
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] != cells) out[static_cast<size_t>(n++)] = model.ColumnOfIndex(f[i]);
        return n;
    };
    StateStore store(blocks + 1, std::bit_width(static_cast<unsigned>(cells)), count);
    OpenList open(deepest);
    std::vector<uint64_t> key(static_cast<size_t>(store.words()));
    std::vector<int> fields(static_cast<size_t>(blocks + 1)), next(fields.size()), placed;
    struct Successor {
        std::vector<uint64_t> key;
        uint64_t hash = 0;
        int h = 0;
        uint8_t code = 0;
        uint16_t mask = 0;
        uint32_t set = 0;  // of the blocks, for the block-counting bound
    };
    std::vector<Successor> batch(12);

    auto giveUp = [&](const std::string& why) {
        result.status = SolveResult::GaveUp;
        result.states = store.size();
        result.error = why;
        return result;
    };
    auto bytes = [&] {
        return store.Bytes() + open.Bytes() + cover.Bytes() + setOf.Bytes() + static_cast<size_t>(cells);
    };

    fields[0] = model.IndexOf(model.alpaca().x, model.alpaca().y, model.alpaca().z);
    std::copy(movable.begin(), movable.end(), fields.begin() + 1);
    if (carrying) fields[static_cast<size_t>(blocks)] = cells;
    std::sort(fields.begin() + 1, fields.end());
    if (star.FromColumn(model.ColumnOfIndex(fields[0])) == StarDistance::kUnreachable) {
        result.states = 0;
        return result;  // no star, or none the alpaca could ever walk to
    }
    store.Pack(fields, key.data());
    size_t slot = 0;
    store.Find(key.data(), store.Hash(key.data()), &slot);
    store.Add(key.data(), store.Hash(key.data()), slot, 0);
    store.Parent(0) = StateStore::kNone;
    if (useCover) setOf.Extend(1), setOf[0] = cover.SetOf(columns.data(), blockColumns(fields, columns));
    if (count) store.Mask(0) = 0;
    open.Push(h(fields[0]), 0, 0);

    constexpr int kNoBest = 1 << 30;
    int best = kNoBest;
    uint32_t bestFrom = StateStore::kNone;
    uint8_t bestMove = 0;
    uint16_t winMask = 0;
    size_t checkAt = 0, expanded = 0;

    int f = 0, g = 0;
    uint32_t id = 0;
    bool fresh = false;
    while (open.Pop(f, g, id, fresh)) {
        if ((fresh || deepest) && best != kNoBest && (count ? f > best : f >= best)) break;
        {
            if (options.cancel && (++expanded & 1023) == 0 && options.cancel->load(std::memory_order_relaxed))
                return giveUp("cancelled");
            if (store.G(id) != g) continue;  // reached again more cheaply after it was queued
            store.Unpack(store.At(id), fields);
            const bool carries = blocks > 0 && fields[static_cast<size_t>(blocks)] == cells;
            placed.assign(fields.begin() + 1, fields.begin() + 1 + blocks - (carries ? 1 : 0));
            model.Load(model.CellOf(fields[0]), carries, placed);
            const uint32_t set = useCover ? setOf[id] : 0;
            const uint16_t fromMask = count ? store.Mask(id) : 0;

            // Every successor first, so that the table lines they need are fetched together.
            int found = 0;
            // The bound's table for the blocks as they stand, for the steps; a lift may make
            // tables afresh, so it is looked up again after one.
            const uint16_t* stepTable = nullptr;
            for (int kind = 0; kind < 3; ++kind) {
                if (kind == Action::PickUp && (carries || blocks == 0)) continue;
                if (kind == Action::Drop && !carries) continue;
                for (int d = 0; d < 4; ++d) {
                    const Action action{static_cast<Action::Kind>(kind), d};
                    const uint8_t code = EncodeAction(action);
                    const uint16_t mask = id == 0 ? static_cast<uint16_t>(1u << code) : fromMask;
                    Undo undo;
                    Outcome o = model.Apply(action, &undo);
                    if (o == Outcome::Refused) continue;
                    if (o == Outcome::Won) {
                        if (g + 1 < best) best = g + 1, bestFrom = id, bestMove = code, winMask = 0;
                        if (g + 1 == best) winMask |= mask;
                    } else if (o == Outcome::Moved) {
                        std::copy(fields.begin(), fields.end(), next.begin());
                        const Cell& a = model.alpaca();
                        // An alpaca outside the box of cells (above every block, say) has no index:
                        // such a state is not stored, as no way to the star passes there.
                        const bool inside = model.InsideBox(a);
                        next[0] = inside ? model.IndexOf(a.x, a.y, a.z) : 0;
                        const bool lifted = undo.removed >= 0 || undo.added >= 0;
                        if (lifted) {
                            auto it = std::find(next.begin() + 1, next.end(), undo.removed >= 0 ? undo.removed : cells);
                            *it = undo.removed >= 0 ? cells : undo.added;
                            // Only that one cell moved: slide it back into the ascending order.
                            size_t k = static_cast<size_t>(it - next.begin());
                            while (k + 1 < next.size() && next[k] > next[k + 1]) std::swap(next[k], next[k + 1]), ++k;
                            while (k > 1 && next[k - 1] > next[k]) std::swap(next[k - 1], next[k]), --k;
                        }
                        int hn = inside ? h(next[0]) : StarDistance::kUnreachable;
                        uint32_t nextSet = set;  // a step keeps the blocks where they are, and so their set
                        if (useCover && hn != StarDistance::kUnreachable) {
                            const uint16_t* table = nullptr;
                            if (lifted) {
                                nextSet = cover.SetOf(columns.data(), blockColumns(next, columns));
                                table = cover.TableOf(nextSet);
                                stepTable = nullptr;
                            } else {
                                if (!stepTable) stepTable = cover.TableOf(set);
                                table = stepTable;
                            }
                            const int c = model.ColumnOfIndex(next[0]);
                            const int bound = cover.Lookup(table, c, coveredColumn(next, c), model.carrying());
                            hn = bound == CoverBound::kUnreachable ? StarDistance::kUnreachable : std::max(hn, bound);
                        }
                        if (hn != StarDistance::kUnreachable &&
                            (options.upperBound <= 0 || g + 1 + hn <= options.upperBound)) {
                            Successor& c = batch[static_cast<size_t>(found++)];
                            c.set = nextSet;
                            c.key.resize(static_cast<size_t>(store.words()));
                            store.Pack(next, c.key.data());
                            c.hash = store.Hash(c.key.data());
                            c.h = hn, c.code = code, c.mask = mask;
                            store.Prefetch(c.hash);
                        }
                    }
                    model.Revert(undo);
                }
            }
            const int gn = g + 1;
            if (found > 0 && gn > 0xFFFF) return giveUp("solutions longer than 65535 moves are not searched");
            for (int n = 0; n < found; ++n) {
                const Successor& c = batch[static_cast<size_t>(n)];
                int gKnown = 0;
                uint32_t known = store.Find(c.key.data(), c.hash, &slot, &gKnown);
                if (known == StateStore::kNone) {
                    if (store.size() >= std::min<size_t>(options.maxStates, StateStore::kNone - 1))
                        return giveUp("state limit");
                    if (store.NeedsGrow()) {
                        if (bytes() + store.GrowBytes() > options.maxMemory) return giveUp("memory limit");
                        store.Grow();
                        store.Find(c.key.data(), c.hash, &slot);
                    }
                    known = store.Add(c.key.data(), c.hash, slot, gn);
                    if (useCover) setOf.Extend(1), setOf[known] = c.set;
                    store.Parent(known) = id, store.Move(known) = c.code;
                    if (count) store.Mask(known) = c.mask;
                    open.Push(gn + c.h, gn, known);
                } else if (gn < gKnown) {
                    store.Shorten(slot, known, gn);
                    store.Parent(known) = id, store.Move(known) = c.code;
                    if (count) store.Mask(known) = c.mask;
                    open.Push(gn + c.h, gn, known);
                } else if (count && gn == gKnown) {
                    store.Mask(known) |= c.mask;
                }
            }
            if (store.size() >= checkAt) {
                result.peakBytes = std::max(result.peakBytes, bytes());
                if (result.peakBytes > options.maxMemory) return giveUp("memory limit");
                checkAt = store.size() + 4096;
            }
        }
    }
    result.peakBytes = std::max(result.peakBytes, bytes());
    result.states = store.size();
    if (best == kNoBest) return result;

    result.status = SolveResult::Solved;
    result.actions.push_back(DecodeAction(bestMove));
    for (uint32_t at = bestFrom; at != 0; at = store.Parent(at)) result.actions.push_back(DecodeAction(store.Move(at)));
    std::reverse(result.actions.begin(), result.actions.end());
    result.moves = static_cast<int>(result.actions.size());
    if (count) result.firstMoves = std::popcount(winMask);
    result.script =
        ActionsToScript(result.actions, "shortest solution: " + std::to_string(result.moves) + " moves", facing);
    return result;
}

const char* const kTooLarge = "the board spreads over more cells than the solver can number";

}  // namespace

PuzzleState StartState(const Board& board) {
    PuzzleState s;
    RuleModel model(board);
    s.alpaca = model.alpaca();
    for (int i : model.InitialMovable()) s.movable.push_back(model.CellOf(i));
    return s;
}

SolveResult Solve(const Board& board, size_t maxStates) {
    SolveOptions options;
    options.maxStates = maxStates;
    return Solve(board, options);
}

SolveResult Solve(const Board& board, const SolveOptions& options) {
    if (!board.hasAlpaca) return SolveResult{};
    RuleModel model(board);
    if (model.TooLarge()) {
        SolveResult r;
        r.status = SolveResult::GaveUp;
        r.error = kTooLarge;
        return r;
    }
    std::vector<int> movable = model.InitialMovable();
    return Search(model, movable, false, options, 2);
}

SolveResult SolveFrom(const Board& board, const PuzzleState& from, const SolveOptions& options) {
    SolveResult r;
    r.status = SolveResult::GaveUp;
    if (!board.hasAlpaca) {
        r.status = SolveResult::Unsolvable;
        return r;
    }
    RuleModel model(board);
    if (model.TooLarge()) {
        r.error = kTooLarge;
        return r;
    }
    if (from.movable.size() + (from.carrying ? 1 : 0) != model.InitialMovable().size()) {
        r.error = "the state has " + std::to_string(from.movable.size() + (from.carrying ? 1 : 0)) +
                  " movable blocks, the board " + std::to_string(model.InitialMovable().size());
        return r;
    }
    // Take the board's movable blocks away, then check every cell of the state against what is left.
    model.Load(model.alpaca(), false, {});
    std::vector<int> movable;
    for (const Cell& c : from.movable) {
        if (!model.InsideBox(c) || model.At(c.x, c.y, c.z)) {
            r.error = "a movable block is outside the board or inside another block";
            return r;
        }
        movable.push_back(model.IndexOf(c.x, c.y, c.z));
    }
    std::sort(movable.begin(), movable.end());
    if (std::adjacent_find(movable.begin(), movable.end()) != movable.end()) {
        r.error = "two movable blocks share a cell";
        return r;
    }
    const Cell& a = from.alpaca;
    if (!model.InsideBox(a) || model.At(a.x, a.y, a.z) ||
        std::binary_search(movable.begin(), movable.end(), model.IndexOf(a.x, a.y, a.z))) {
        r.error = "the alpaca is outside the board or inside a block";
        return r;
    }
    model.Load(a, from.carrying, movable);
    return Search(model, movable, from.carrying, options, from.facing & 3);
}

SolutionCache::SolutionCache(Board board, SolveOptions options) : board_(std::move(board)), options_(options) {}

std::string SolutionCache::Key(const PuzzleState& s) {
    std::vector<std::tuple<int, int, int>> cells;
    for (const Cell& c : s.movable) cells.emplace_back(c.x, c.y, c.z);
    std::sort(cells.begin(), cells.end());
    std::ostringstream k;
    k << s.alpaca.x << ',' << s.alpaca.y << ',' << s.alpaca.z << (s.carrying ? '+' : '-');
    for (const auto& [x, y, z] : cells) k << x << ',' << y << ',' << z << ';';
    return k.str();
}

SolveResult SolutionCache::From(const PuzzleState& state) {
    auto known = known_.find(Key(state));
    if (known != known_.end()) {
        SolveResult r;
        r.status = SolveResult::Solved;
        r.actions = known->second;
        r.moves = static_cast<int>(r.actions.size());
        r.script =
            ActionsToScript(r.actions, "shortest solution: " + std::to_string(r.moves) + " moves", state.facing & 3);
        return r;
    }
    ++searches_;
    SolveResult r = SolveFrom(board_, state, options_);
    if (r.status != SolveResult::Solved) return r;
    // Walk the solution and remember where each of its states leads.
    RuleModel model(board_);
    model.Load(model.alpaca(), false, {});
    std::vector<int> movable;
    for (const Cell& c : state.movable) movable.push_back(model.IndexOf(c.x, c.y, c.z));
    std::sort(movable.begin(), movable.end());
    model.Load(state.alpaca, state.carrying, movable);
    PuzzleState here = state;
    for (size_t i = 0; i < r.actions.size(); ++i) {
        known_.emplace(Key(here),
                       std::vector<Action>(r.actions.begin() + static_cast<std::ptrdiff_t>(i), r.actions.end()));
        Undo undo;
        if (model.Apply(r.actions[i], &undo) != Outcome::Moved) break;
        here.alpaca = model.alpaca();
        here.carrying = model.carrying();
        if (undo.removed >= 0 || undo.added >= 0) {
            const Cell gone = undo.removed >= 0 ? model.CellOf(undo.removed) : Cell{};
            if (undo.removed >= 0) here.movable.erase(std::find(here.movable.begin(), here.movable.end(), gone));
            if (undo.added >= 0) here.movable.push_back(model.CellOf(undo.added));
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Scripts

std::string ActionsToScript(const std::vector<Action>& actions, const std::string& title, int facing) {
    std::ostringstream s;
    s << "# " << title << "\n";
    s << "wait 5\n";
    for (const Action& a : actions) {
        if (a.dir != facing) {
            // The first tap toward a new direction only turns the alpaca.
            s << "quad " << a.dir << "\nwait 8\n";
            facing = a.dir;
        }
        if (a.kind == Action::Step)
            s << "quad " << a.dir << "\nwait 20\n";  // the walk or fall ends
        else
            s << "click BlockButt\nwait 10\n";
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
        if (d != lastClickedWhere)
            lastClickedWhere = d;  // a turn only
        else
            act(Action{Action::Step, d});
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
