/*
 * Finds the next step of a shortest solution from any state of play and remembers what it learns.
 * An ask is answered from the table when its board and state are known; otherwise it becomes the
 * waiting job, which the worker takes, searches without the lock and files under its ticket. A
 * solved search also stores an answer for each later state on its path. The mutex guards the jobs,
 * tickets and table, while the cancel flag is atomic because the search reads it unlocked.
 */
#include "gridpuzzle/hint_search.h"

#include <algorithm>
#include <sstream>
#include <system_error>
#include <tuple>

namespace gridpuzzle {
namespace {

// The board the rule model is built from: the fixed blocks, the movable ones where they stand,
// the alpaca, and (while one is carried) a stand-in block so the model leaves head room for it.
Board ModelBoard(const Board& fixed, const PlayState& s) {
    Board b;
    b.hasAlpaca = true;
    b.alpaca = engine::Vec3(s.alpaca.x, s.alpaca.y, s.alpaca.z);
    // Names without a kind pass this test too; only movable blocks are dropped, as their current
    // cells come from the state.
    for (const BoardEntry& e : fixed.blocks)
        if (KindFromName(e.name) != BlockKind::MOVEABLE) b.blocks.push_back(e);
    for (const Cell& c : s.movable) b.blocks.push_back({"interactable", engine::Vec3(c.x, c.y, c.z)});
    if (s.carrying) b.blocks.push_back({"interactable", engine::Vec3(s.alpaca.x, s.alpaca.y, s.alpaca.z)});
    return b;
}

// The states one action away (their keys), 0 moves for an action that wins at once.
std::vector<std::pair<std::string, int>> Neighbours(const Board& fixed, const PlayState& s) {
    std::vector<std::pair<std::string, int>> out;
    RuleModel model(ModelBoard(fixed, s));
    // No neighbours simply means that the search gets no bound from here.
    if (model.TooLarge()) return out;
    std::vector<int> movable;
    for (const Cell& c : s.movable) movable.push_back(model.IndexOf(c.x, c.y, c.z));
    std::sort(movable.begin(), movable.end());
    model.Load(s.alpaca, s.carrying, movable);
    for (int kind = 0; kind < 3; ++kind)
        for (int d = 0; d < 4; ++d) {
            // Each of the twelve actions starts from the same state, because its changes are
            // undone at the end of the round.
            Undo undo;
            Outcome o = model.Apply(Action{static_cast<Action::Kind>(kind), d}, &undo);
            if (o == Outcome::Won) out.push_back({"", 0});
            if (o == Outcome::Moved) {
                PlayState n = s;
                n.alpaca = model.alpaca();
                n.carrying = model.carrying();
                if (undo.removed >= 0)
                    n.movable.erase(std::find(n.movable.begin(), n.movable.end(), model.CellOf(undo.removed)));
                if (undo.added >= 0) n.movable.push_back(model.CellOf(undo.added));
                // The -1 only says "not a win"; the caller looks the real number of moves up by
                // the key.
                out.push_back({HintService::StateKey(n), -1});
            }
            model.Revert(undo);
        }
    return out;
}

}  // namespace

SolveOptions HintOptions(size_t maxStates, const std::atomic<bool>* cancel, int upperBound) {
    SolveOptions options;
    options.maxStates = maxStates;
    // Only the pointer is kept, so the flag must outlive the search.
    options.cancel = cancel;
    options.upperBound = upperBound;
    options.deepestFirst = true;
    options.coverBound = true;
    // A hint shares the machine with the game; the largest searches (B9, B10) hold under 150 MiB.
    options.maxMemory = size_t{1} << 30;
    return options;
}

HintAnswer SearchHint(const Board& fixed, const PlayState& state, size_t maxStates, const std::atomic<bool>* cancel,
                      std::vector<Action>* path, int upperBound) {
    HintAnswer answer;
    // Emptied first, so a path from an earlier call can't be mistaken for the result when nothing
    // is found.
    if (path) path->clear();
    if (cancel && cancel->load()) {
        answer.status = HintAnswer::Cancelled;
        return answer;
    }
    PuzzleState from;
    from.alpaca = state.alpaca;
    from.carrying = state.carrying;
    from.movable = state.movable;
    SolveResult r = SolveFrom(ModelBoard(fixed, state), from, HintOptions(maxStates, cancel, upperBound));
    switch (r.status) {
        case SolveResult::Solved:
            // Leaves the status at its default, NoWay, the same answer an unsolvable state gets.
            if (r.actions.empty()) break;  // already on the star: nothing to hint
            answer.status = HintAnswer::Found;
            // Must be read before the actions are moved into path below.
            answer.action = r.actions.front();
            answer.movesLeft = r.moves;
            if (path) *path = std::move(r.actions);
            break;
        case SolveResult::GaveUp:
            // The solver's GaveUp covers a cancelled search as well as a limit reached; the flag
            // tells them apart.
            answer.status = cancel && cancel->load() ? HintAnswer::Cancelled : HintAnswer::GaveUp;
            break;
        case SolveResult::Unsolvable: break;
    }
    return answer;
}

// ---------------------------------------------------------------------------------------------

HintService& HintService::instance() {
    static HintService service;
    return service;
}

HintService::~HintService() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Set under the lock so the worker can't miss it between testing its condition and going
        // to sleep. cancel_ cuts short a search under way, so the join needn't wait for its full
        // length.
        stop_ = true;
        cancel_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// Sorting makes the key independent of the order of blocks in the file. Movable blocks and
// decoration are left out; a grass block at (1, 0, 2) gives "0 1 0 2;".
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

// The blocks are sorted because their order means nothing to the play. An alpaca at (1, 1, 2)
// carrying a block, with another at (3, 1, 0), gives "1,1,2c;3,1,0".
std::string HintService::StateKey(const PlayState& s) {
    std::vector<Cell> m = s.movable;
    std::sort(m.begin(), m.end(),
              [](const Cell& a, const Cell& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    std::ostringstream o;
    o << s.alpaca.x << ',' << s.alpaca.y << ',' << s.alpaca.z << (s.carrying ? 'c' : 'f');
    for (const Cell& c : m) o << ';' << c.x << ',' << c.y << ',' << c.z;
    return o.str();
}

HintService::Ticket HintService::Ask(const Board& fixed, const PlayState& state) {
    std::unique_lock<std::mutex> lock(mu_);
    Ticket t = next_++;
    Job job{t, fixed, state, BoardKey(fixed), StateKey(state)};
    auto board = table_.find(job.boardKey);
    if (board != table_.end()) {
        auto known = board->second.find(job.stateKey);
        if (known != board->second.end()) {
            // A known answer goes straight to Poll and leaves any waiting or running search alone.
            done_[t] = known->second;
            return t;
        }
    }
    // The replaced ask still gets an answer, so whoever polls its ticket learns that it ended.
    if (pending_) done_[pending_->ticket] = HintAnswer{HintAnswer::Cancelled, {}, 0};
    pending_ = std::move(job);
    if (running_) cancel_ = true;  // the newer state is the one that matters
    // The thread starts with the first ask that needs a search. It blocks on mu_ until this call
    // lets go of the lock.
    if (!worker_.joinable() && !noThread_) {
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            noThread_ = true;  // a platform without threads (a browser page without them)
        }
    }
    if (noThread_) {
        // Searched here and now: the answer is there for the next Poll.
        Job now = std::move(*pending_);
        pending_.reset();
        // The same bookkeeping as in Work, since Solve relies on it. Solve drops the lock while
        // searching and holds it again on return.
        running_ = now.ticket;
        runningDropped_ = false;
        cancel_ = false;
        Solve(std::move(now), lock);
        return t;
    }
    cv_.notify_all();
    return t;
}

std::optional<HintAnswer> HintService::Poll(Ticket t) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = done_.find(t);
    // Also the result for a ticket that was cancelled or already handed out, so an empty answer
    // doesn't prove that a search is still going.
    if (it == done_.end()) return std::nullopt;
    HintAnswer a = it->second;
    done_.erase(it);
    return a;
}

HintAnswer HintService::Wait(Ticket t) {
    std::unique_lock<std::mutex> lock(mu_);
    // True while the ticket can still get an answer. Without this test, waiting on a cancelled
    // ticket would never end.
    auto open = [&] { return (pending_ && pending_->ticket == t) || (running_ == t && !runningDropped_); };
    cv_.wait(lock, [&] { return done_.count(t) > 0 || !open(); });
    auto it = done_.find(t);
    if (it == done_.end()) return HintAnswer{HintAnswer::Cancelled, {}, 0};
    HintAnswer a = it->second;
    done_.erase(it);
    return a;
}

void HintService::Cancel(Ticket t) {
    std::lock_guard<std::mutex> lock(mu_);
    done_.erase(t);
    if (pending_ && pending_->ticket == t) pending_.reset();
    if (running_ == t) {
        cancel_ = true;
        // Tells Solve not to file an answer for this ticket; cancel_ alone would still leave a
        // Cancelled one in done_.
        runningDropped_ = true;
    }
    // Wakes a Wait on this ticket, which then sees that it is no longer open.
    cv_.notify_all();
}

void HintService::Forget(const std::string& boardKey) {
    std::lock_guard<std::mutex> lock(mu_);
    // A search still running for this board creates the entry again if it finishes with something
    // learnt.
    table_.erase(boardKey);
}

bool HintService::Running(Ticket t) {
    std::lock_guard<std::mutex> lock(mu_);
    // Tickets count from 1, so 0 in running_ stands for no search.
    return running_ == t;
}

bool HintService::Idle() {
    std::lock_guard<std::mutex> lock(mu_);
    return !pending_ && !running_;
}

void HintService::WaitIdle() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !pending_ && !running_; });
}

// Unlike Poll it removes nothing, so the same answer can be read again.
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
        // Stopping comes before a waiting job, which is then never started.
        if (stop_) return;
        Job job = std::move(*pending_);
        pending_.reset();
        running_ = job.ticket;
        runningDropped_ = false;
        // Clears a cancel meant for the previous search, which would otherwise stop this one at
        // once.
        cancel_ = false;
        Solve(std::move(job), lock);
    }
}

// Called with `lock` held on mu_; lets go of it while searching.
void HintService::Solve(Job job, std::unique_lock<std::mutex>& lock) {
    size_t limit = maxStates;
    // A neighbour whose way is known bounds the search: one move there, then its way.
    int bound = 0;
    // If two neighbours are known to need 7 and 5 moves, the bound becomes 8 and then 6. A winning
    // action sets it to 1, which no known neighbour can lower; 0 means no bound.
    for (const auto& [key, moves] : Neighbours(job.fixed, job.state)) {
        auto board = table_.find(job.boardKey);
        if (moves == 0)
            bound = 1;  // a move onto the star
        else if (board != table_.end())
            if (auto k = board->second.find(key); k != board->second.end() && k->second.status == HintAnswer::Found)
                if (bound == 0 || k->second.movesLeft + 1 < bound) bound = k->second.movesLeft + 1;
    }
    // From here to the relock other threads can ask, poll and cancel, so only the job and local
    // variables are used, besides the atomic flag.
    lock.unlock();

    std::vector<Action> path;
    HintAnswer answer = SearchHint(job.fixed, job.state, limit, &cancel_, &path, bound);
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
            // Stored before the action is applied, so the key is the state the action starts from.
            // A path of three actions yields answers with 3, 2 and 1 moves left.
            learnt.push_back({StateKey(s), HintAnswer{HintAnswer::Found, path[i], static_cast<int>(path.size() - i)}});
            Undo undo;
            model.Apply(path[i], &undo);
            s.alpaca = model.alpaca();
            s.carrying = model.carrying();
            // The model reports blocks lifted or put down as cell indices, negative for none; the
            // list of cells is kept in step so that the next key is right.
            if (undo.removed >= 0) {
                Cell r = model.CellOf(undo.removed);
                s.movable.erase(std::find(s.movable.begin(), s.movable.end(), r));
            }
            if (undo.added >= 0) s.movable.push_back(model.CellOf(undo.added));
        }
    } else if (answer.status == HintAnswer::NoWay) {
        // NoWay is kept as well, while GaveUp and Cancelled are not, so asking again searches
        // afresh.
        learnt.push_back({job.stateKey, answer});
    }

    lock.lock();
    auto& table = table_[job.boardKey];
    for (auto& [key, a] : learnt) table[key] = a;
    // The answer is filed and the ticket closed under one lock, so a waiter never sees the search
    // ended with its answer still to come.
    if (!runningDropped_) done_[job.ticket] = answer;
    running_ = 0;
    runningDropped_ = false;
    // Wakes those waiting for this answer and those waiting for the service to fall idle.
    cv_.notify_all();
}

}  // namespace gridpuzzle
