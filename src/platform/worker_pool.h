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
    explicit WorkerPool(int threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process's pool, made at first use with SizeFor(AllowedCpus()) workers.
    static WorkerPool& Shared();

    int size() const { return static_cast<int>(threads_.size()); }

    template <class F>
    auto Submit(F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        Post([task] { (*task)(); });
        return result;
    }

    // Calls f(i) for i in [0, n), on the workers and the calling thread together; returns
    // when every call has returned. Safe to call from a worker: the caller does the work
    // that no worker has taken.
    void ParallelFor(int n, const std::function<void(int)>& f);

    // Jobs queued and not yet started.
    size_t queued() const;

private:
    void Post(std::function<void()> job);
    void Loop();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace engine
