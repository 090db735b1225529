#include "gridpuzzle/hint_search.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

namespace gridpuzzle {
namespace {

// States as rows of 32-bit fields: the alpaca's cell index, then the movable blocks' cell
// indices in ascending order, the carried block written as CellCount() so it sorts last.
class Rows {
public:
    explicit Rows(int width) : width_(width) {}
    size_t size() const { return parent_.size(); }
    const uint32_t* At(size_t id) const { return arena_.data() + id * width_; }
    uint32_t Parent(size_t id) const { return parent_[id]; }
    uint8_t Move(size_t id) const { return move_[id]; }

    // False when the row is known already.
    bool Insert(const uint32_t* row, uint32_t parent, uint8_t move) {
        if ((size() + 1) * 2 > table_.size()) Grow();
        size_t mask = table_.size() - 1;
        for (size_t slot = Hash(row) & mask;; slot = (slot + 1) & mask) {
            uint32_t id = table_[slot];
            if (id == kFree) {
                table_[slot] = static_cast<uint32_t>(size());
                arena_.insert(arena_.end(), row, row + width_);
                parent_.push_back(parent);
                move_.push_back(move);
                return true;
            }
            if (std::memcmp(At(id), row, sizeof(uint32_t) * width_) == 0) return false;
        }
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    uint64_t Hash(const uint32_t* row) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < width_; ++i) {
            uint64_t z = row[i] + h;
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
    int width_;
    std::vector<uint32_t> arena_, parent_, table_;
    std::vector<uint8_t> move_;
};

uint8_t Encode(const Action& a) { return static_cast<uint8_t>(a.kind * 4 + a.dir); }
Action Decode(uint8_t m) { return Action{static_cast<Action::Kind>(m / 4), m % 4}; }

// The board the rule model is built from: the fixed blocks, the movable ones where they stand,
// the alpaca, and (while one is carried) a stand-in block so the model leaves head room for it.
Board ModelBoard(const Board& fixed, const PlayState& s) {
    Board b;
    b.hasAlpaca = true;
    b.alpaca = engine::Vec3(s.alpaca.x, s.alpaca.y, s.alpaca.z);
    for (const BoardEntry& e : fixed.blocks)
        if (KindFromName(e.name) != BlockKind::MOVEABLE) b.blocks.push_back(e);
    for (const Cell& c : s.movable) b.blocks.push_back({"interactable", engine::Vec3(c.x, c.y, c.z)});
    if (s.carrying) b.blocks.push_back({"interactable", engine::Vec3(s.alpaca.x, s.alpaca.y, s.alpaca.z)});
    return b;
}

}  // namespace

HintAnswer SearchHint(const Board& fixed, const PlayState& state, size_t maxStates, const std::atomic<bool>* cancel,
                      std::vector<Action>* path) {
    HintAnswer answer;
    if (path) path->clear();
    RuleModel model(ModelBoard(fixed, state));
    if (model.TooLarge()) {
        answer.status = HintAnswer::GaveUp;
        return answer;
    }
    const int cells = model.CellCount();
    std::vector<int> movable;
    for (const Cell& c : state.movable) movable.push_back(model.IndexOf(c.x, c.y, c.z));
    std::sort(movable.begin(), movable.end());
    model.Load(state.alpaca, state.carrying, movable);
    if (model.StartOutcome() != Outcome::Refused) return answer;  // on the star or in magma: nothing to do

    const int blocks = static_cast<int>(movable.size()) + (state.carrying ? 1 : 0);
    const int width = 1 + blocks;
    Rows rows(width);
    std::vector<uint32_t> row(width), next(width);
    row[0] = static_cast<uint32_t>(model.IndexOf(state.alpaca.x, state.alpaca.y, state.alpaca.z));
    for (size_t i = 0; i < movable.size(); ++i) row[1 + i] = static_cast<uint32_t>(movable[i]);
    if (state.carrying) row[width - 1] = static_cast<uint32_t>(cells);
    rows.Insert(row.data(), 0, 0);

    auto finish = [&](size_t id, const Action& last) {
        std::vector<Action> actions{last};
        for (; id != 0; id = rows.Parent(id)) actions.push_back(Decode(rows.Move(id)));
        std::reverse(actions.begin(), actions.end());
        answer.status = HintAnswer::Found;
        answer.action = actions.front();
        answer.movesLeft = static_cast<int>(actions.size());
        if (path) *path = std::move(actions);
        return answer;
    };

    std::vector<int> placed;
    for (size_t head = 0; head < rows.size(); ++head) {
        if (cancel && (head & 1023) == 0 && cancel->load(std::memory_order_relaxed)) {
            answer.status = HintAnswer::Cancelled;
            return answer;
        }
        std::copy(rows.At(head), rows.At(head) + width, row.begin());
        bool carrying = blocks > 0 && row[width - 1] == static_cast<uint32_t>(cells);
        placed.assign(row.begin() + 1, row.begin() + 1 + blocks - (carrying ? 1 : 0));
        model.Load(model.CellOf(static_cast<int>(row[0])), carrying, placed);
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
                    next = row;
                    const Cell& a = model.alpaca();
                    next[0] = static_cast<uint32_t>(model.IndexOf(a.x, a.y, a.z));
                    if (undo.removed >= 0 || undo.added >= 0) {
                        uint32_t from = static_cast<uint32_t>(undo.removed >= 0 ? undo.removed : cells);
                        uint32_t to = static_cast<uint32_t>(undo.removed >= 0 ? cells : undo.added);
                        *std::find(next.begin() + 1, next.end(), from) = to;
                        std::sort(next.begin() + 1, next.end());
                    }
                    if (rows.Insert(next.data(), static_cast<uint32_t>(head), Encode(action)) &&
                        rows.size() > maxStates) {
                        answer.status = HintAnswer::GaveUp;
                        return answer;
                    }
                }
                model.Revert(undo);
            }
        }
    }
    return answer;  // every reachable state tried: no way on
}

// ---------------------------------------------------------------------------------------------

HintService& HintService::instance() {
    static HintService service;
    return service;
}

HintService::~HintService() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        cancel_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::string HintService::BoardKey(const Board& fixed) {
    std::vector<std::string> lines;
    for (const BoardEntry& e : fixed.blocks) {
        std::optional<BlockKind> k = KindFromName(e.name);
        if (!k || *k == BlockKind::MOVEABLE) continue;
        std::ostringstream s;
        s << static_cast<int>(*k) << ' ' << engine::RoundToInt(e.pos.x) << ' ' << engine::RoundToInt(e.pos.y) << ' '
          << engine::RoundToInt(e.pos.z);
        lines.push_back(s.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string key;
    for (auto& l : lines) key += l + ';';
    return key;
}

std::string HintService::StateKey(const PlayState& s) {
    std::vector<Cell> m = s.movable;
    std::sort(m.begin(), m.end(), [](const Cell& a, const Cell& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    std::ostringstream o;
    o << s.alpaca.x << ',' << s.alpaca.y << ',' << s.alpaca.z << (s.carrying ? 'c' : 'f');
    for (const Cell& c : m) o << ';' << c.x << ',' << c.y << ',' << c.z;
    return o.str();
}

HintService::Ticket HintService::Ask(const Board& fixed, const PlayState& state) {
    std::lock_guard<std::mutex> lock(mu_);
    Ticket t = next_++;
    Job job{t, fixed, state, BoardKey(fixed), StateKey(state)};
    auto board = table_.find(job.boardKey);
    if (board != table_.end()) {
        auto known = board->second.find(job.stateKey);
        if (known != board->second.end()) {
            done_[t] = known->second;
            return t;
        }
    }
    if (pending_) done_[pending_->ticket] = HintAnswer{HintAnswer::Cancelled, {}, 0};
    pending_ = std::move(job);
    if (running_) cancel_ = true;  // the newer state is the one that matters
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    cv_.notify_all();
    return t;
}

std::optional<HintAnswer> HintService::Poll(Ticket t) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = done_.find(t);
    if (it == done_.end()) return std::nullopt;
    HintAnswer a = it->second;
    done_.erase(it);
    return a;
}

HintAnswer HintService::Wait(Ticket t) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return done_.count(t) > 0; });
    HintAnswer a = done_[t];
    done_.erase(t);
    return a;
}

std::optional<HintAnswer> HintService::Known(const std::string& boardKey, const std::string& stateKey) {
    std::lock_guard<std::mutex> lock(mu_);
    auto board = table_.find(boardKey);
    if (board == table_.end()) return std::nullopt;
    auto known = board->second.find(stateKey);
    if (known == board->second.end()) return std::nullopt;
    return known->second;
}

void HintService::Work() {
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
        cv_.wait(lock, [&] { return stop_ || pending_.has_value(); });
        if (stop_) return;
        Job job = std::move(*pending_);
        pending_.reset();
        running_ = job.ticket;
        cancel_ = false;
        size_t limit = maxStates;
        lock.unlock();

        std::vector<Action> path;
        HintAnswer answer = SearchHint(job.fixed, job.state, limit, &cancel_, &path);
        // Every state down the shortest solution has the rest of it as its own shortest one.
        std::vector<std::pair<std::string, HintAnswer>> learnt;
        if (answer.status == HintAnswer::Found) {
            RuleModel model(ModelBoard(job.fixed, job.state));
            PlayState s = job.state;
            std::vector<int> movable;
            for (const Cell& c : s.movable) movable.push_back(model.IndexOf(c.x, c.y, c.z));
            std::sort(movable.begin(), movable.end());
            model.Load(s.alpaca, s.carrying, movable);
            for (size_t i = 0; i < path.size(); ++i) {
                learnt.push_back({StateKey(s), HintAnswer{HintAnswer::Found, path[i], static_cast<int>(path.size() - i)}});
                Undo undo;
                model.Apply(path[i], &undo);
                s.alpaca = model.alpaca();
                s.carrying = model.carrying();
                if (undo.removed >= 0) {
                    Cell r = model.CellOf(undo.removed);
                    s.movable.erase(std::find(s.movable.begin(), s.movable.end(), r));
                }
                if (undo.added >= 0) s.movable.push_back(model.CellOf(undo.added));
            }
        } else if (answer.status == HintAnswer::NoWay) {
            learnt.push_back({job.stateKey, answer});
        }

        lock.lock();
        auto& table = table_[job.boardKey];
        for (auto& [key, a] : learnt) table[key] = a;
        done_[job.ticket] = answer;
        running_ = 0;
        cv_.notify_all();
    }
}

}  // namespace gridpuzzle
