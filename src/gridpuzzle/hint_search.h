// The hint: the next action of a shortest solution from the state a play is in (the alpaca's
// cell, whether it carries a block, where the movable blocks stand), over the same rules as
// `alpaca solve`. Searches run on a worker thread; answers are kept per board for the run, so
// following hints down a solution answers at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gridpuzzle/solver.h"

namespace gridpuzzle {

struct PlayState {
    Cell alpaca;
    bool carrying = false;
    std::vector<Cell> movable;  // the movable blocks on the board (not the carried one)
};

struct HintAnswer {
    enum Status { Found, NoWay, GaveUp, Cancelled } status = NoWay;
    Action action;      // the first action of a shortest solution, when Found
    int movesLeft = 0;  // counted moves of that solution, when Found
};

// How a hint searches: the deepest-first order with the block-counting bound, within the
// memory a hint may hold beside the game.
SolveOptions HintOptions(size_t maxStates, const std::atomic<bool>* cancel = nullptr, int upperBound = 0);

// `fixed` holds every block that never moves (movable ones in it are ignored). The solver's
// search from that state; gives up past `maxStates` stored states; `cancel` stops it as soon as
// it reads true. `path`, when given, receives the whole shortest solution. `upperBound`, when
// above 0, is a number of moves known to reach the star: the search skips what cannot beat it.
HintAnswer SearchHint(const Board& fixed, const PlayState& state, size_t maxStates,
                      const std::atomic<bool>* cancel = nullptr, std::vector<Action>* path = nullptr,
                      int upperBound = 0);

// Asks run on one worker thread, newest first: an ask replaces the one waiting and stops the
// one under way. The answer comes back through `Poll` on the asking thread.
class HintService {
public:
    static HintService& instance();
    ~HintService();

    using Ticket = uint64_t;
    // A key naming the board (its fixed blocks), for the table of known answers.
    static std::string BoardKey(const Board& fixed);
    static std::string StateKey(const PlayState& s);

    Ticket Ask(const Board& fixed, const PlayState& state);
    // The answer once it is there; it is handed out once.
    std::optional<HintAnswer> Poll(Ticket t);
    // Blocks until the answer of `t` is there (for the scripted runner, whose time is not real).
    // A ticket that was cancelled, or whose answer was handed out, answers Cancelled at once.
    HintAnswer Wait(Ticket t);
    // Stops the search of `t` (waiting or under way) and forgets it: it never answers, and
    // nothing it half found enters the table. The worker is free again within a few thousand states.
    void Cancel(Ticket t);
    // Drops the known answers of a board.
    void Forget(const std::string& boardKey);
    // Whether the worker is searching for `t` now.
    bool Running(Ticket t);
    // Whether no search waits or runs; WaitIdle blocks until then.
    bool Idle();
    void WaitIdle();
    // An answer known from an earlier search, without searching.
    std::optional<HintAnswer> Known(const std::string& boardKey, const std::string& stateKey);

    // The scripted runner waits for answers within the frame that asks, so that runs repeat.
    static void SetWaitForAnswers(bool wait) { waitForAnswers_ = wait; }
    static bool waitForAnswers() { return waitForAnswers_; }
    size_t maxStates = 20'000'000;

private:
    HintService() = default;
    void Work();
    struct Job {
        Ticket ticket;
        Board fixed;
        PlayState state;
        std::string boardKey, stateKey;
    };
    void Solve(Job job, std::unique_lock<std::mutex>& lock);  // searches, then hands out the answer
    std::mutex mu_;
    std::condition_variable cv_;
    std::thread worker_;
    bool noThread_ = false;  // no thread could be started: asks are searched where they are made
    bool stop_ = false;
    std::optional<Job> pending_;
    Ticket next_ = 1, running_ = 0;
    bool runningDropped_ = false;  // the search under way was cancelled: its answer goes nowhere
    std::atomic<bool> cancel_{false};
    std::map<Ticket, HintAnswer> done_;
    // Board key -> state key -> answer.
    std::unordered_map<std::string, std::unordered_map<std::string, HintAnswer>> table_;
    static inline bool waitForAnswers_ = false;
};

}  // namespace gridpuzzle
