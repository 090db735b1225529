// One small set of worker threads for the whole process, for work that can leave the main
// thread: rasterizing pictures, synthesizing sounds. Sized by the CPUs the process may run
// on (its affinity, which `taskset` and containers narrow), not by the machine's count.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

// The CPUs this thread may run on (at least 1).
int AllowedCpus();

class WorkerPool {
public:
    // The number of workers for `cpus` usable CPUs: one is left to the main thread.
    static int SizeFor(int cpus);
    // 0 threads: jobs run where they are submitted (or in frames, see RunInFrames).
    explicit WorkerPool(int threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process's pool, made at first use with SizeFor(AllowedCpus()) workers.
    static WorkerPool& Shared();

    int size() const { return static_cast<int>(threads_.size()); }

    // Jobs that no frame waits for (writing a cache file) go after every other queued job.
    enum class Priority { Normal, Low };

    template <class F> auto Submit(F&& f, Priority p = Priority::Normal)
        -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        Post([task] { (*task)(); }, p);
        return result;
    }

    // Calls f(i) for i in [0, n), on the workers and the calling thread together; returns
    // when every call has returned. Safe to call from a worker: the caller does the work
    // that no worker has taken.
    void ParallelFor(int n, const std::function<void(int)>& f);

    // Jobs queued and not yet started.
    size_t queued() const;

    // A host with one thread (a browser page) cannot rasterize beside its frames: with `on`,
    // a pool without threads queues its jobs, and the host's frame loop runs them in slices
    // (RunFor), so that a job submitted during a frame does not lengthen it. No effect on a
    // pool with threads.
    void RunInFrames(bool on);
    // Runs queued jobs on this thread until about `ms` milliseconds have passed, at least one
    // when any is queued; returns how many ran. Only in a pool without threads.
    int RunFor(double ms);
    // Runs every queued job on this thread. A pool without threads has nobody else to run
    // them: call this before waiting on a job's future.
    void RunQueued();

private:
    // `first`: ahead of every queued job (a frame's split work, which the frame waits for).
    void Post(std::function<void()> job, Priority p = Priority::Normal, bool first = false);
    bool Take(std::function<void()>& job);  // the next job, under the lock
    void Loop();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_, lowJobs_;
    bool stopping_ = false, inFrames_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace engine
