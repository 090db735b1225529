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
    Action action;       // the first action of a shortest solution, when Found
    int movesLeft = 0;   // counted moves of that solution, when Found
};

// `fixed` holds every block that never moves (movable ones in it are ignored). The solver's
// search from that state; gives up past `maxStates` stored states; a `cancel` already true
// skips it. `path`, when given, receives the whole shortest solution.
HintAnswer SearchHint(const Board& fixed, const PlayState& state, size_t maxStates,
                      const std::atomic<bool>* cancel = nullptr, std::vector<Action>* path = nullptr);

// Asks run on one worker thread, newest first: an ask replaces the one waiting (a search under
// way runs to its end). The answer comes back through `Poll` on the asking thread.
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
    HintAnswer Wait(Ticket t);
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
    void Solve(Job job);  // searches, then hands out the answer (takes mu_ itself)
    std::mutex mu_;
    std::condition_variable cv_;
    std::thread worker_;
    bool noThread_ = false;  // no thread could be started: asks are searched where they are made
    bool stop_ = false;
    std::optional<Job> pending_;
    Ticket next_ = 1, running_ = 0;
    std::atomic<bool> cancel_{false};
    std::map<Ticket, HintAnswer> done_;
    // Board key -> state key -> answer.
    std::unordered_map<std::string, std::unordered_map<std::string, HintAnswer>> table_;
    static inline bool waitForAnswers_ = false;
};

}  // namespace gridpuzzle
