#include "platform/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace engine {

int AllowedCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int WorkerPool::SizeFor(int cpus) {
    // Rasterizing beside a frame wants a core the frame does not; more than a few workers
    // only add memory and contention.
    return std::clamp(cpus - 1, 1, 6);
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Loop(); });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked; with none, jobs run where they are waited for
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    // Without a thread, jobs still queued run here, so that nobody waits on them forever.
    for (auto& job : jobs_) job();
    for (auto& job : lowJobs_) job();
}

WorkerPool& WorkerPool::Shared() {
    // Never destroyed: objects destroyed at exit may still wait on its jobs.
    static WorkerPool* pool = new WorkerPool(SizeFor(AllowedCpus()));
    return *pool;
}

void WorkerPool::Post(std::function<void()> job, Priority p, bool first) {
    if (threads_.empty() && !inFrames_) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first)
            jobs_.push_front(std::move(job));
        else
            (p == Priority::Low ? lowJobs_ : jobs_).push_back(std::move(job));
    }
    if (!threads_.empty()) wake_.notify_one();
}

bool WorkerPool::Take(std::function<void()>& job) {
    std::deque<std::function<void()>>& from = jobs_.empty() ? lowJobs_ : jobs_;
    if (from.empty()) return false;
    job = std::move(from.front());
    from.pop_front();
    return true;
}

size_t WorkerPool::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size() + lowJobs_.size();
}

void WorkerPool::RunInFrames(bool on) {
    inFrames_ = on;
    if (!on) RunQueued();  // nobody would run what is queued from now on
}

int WorkerPool::RunFor(double ms) {
    if (!threads_.empty()) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    int ran = 0;
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!Take(job)) break;
        }
        job();  // may queue more
        ++ran;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    return ran;
}

void WorkerPool::RunQueued() {
    if (!threads_.empty()) return;
    while (RunFor(1e9) > 0) {}
}

void WorkerPool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty() || !lowJobs_.empty(); });
            if (!Take(job)) return;
        }
        job();
    }
}

void WorkerPool::ParallelFor(int n, const std::function<void(int)>& f) {
    if (n <= 0) return;
    struct State {
        std::atomic<int> next{0};
        int n = 0, done = 0;
        std::function<void(int)> f;
        std::mutex m;
        std::condition_variable cv;
    };
    auto st = std::make_shared<State>();
    st->n = n;
    st->f = f;
    // Each participant takes the next index until none is left; a helper that starts late
    // finds none and leaves at once.
    auto work = [st] {
        for (int i; (i = st->next.fetch_add(1)) < st->n;) {
            st->f(i);
            std::lock_guard<std::mutex> lock(st->m);
            if (++st->done == st->n) st->cv.notify_all();
        }
    };
    // The caller waits for them: helpers go before whatever else is queued.
    const int helpers = std::min(n - 1, size());
    for (int i = 0; i < helpers; ++i) Post(work, Priority::Normal, true);
    work();
    std::unique_lock<std::mutex> lock(st->m);
    st->cv.wait(lock, [&] { return st->done == st->n; });
}

}  // namespace engine
