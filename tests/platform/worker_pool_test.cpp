// The process's worker threads: as many as the CPUs it may use allow, shared by callers
// that may themselves run on a worker.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace engine {
namespace {

// The CPUs this thread may run on.
std::vector<int> Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> out;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) out.push_back(i);
    return out;
}

TEST(WorkerPoolTest, ThePoolFollowsTheCpusTheProcessMayUse) {
    const std::vector<int> cpus = Allowed();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(AllowedCpus(), static_cast<int>(cpus.size()));
    // On a thread of its own, narrowed as `taskset` narrows a process.
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}}) {
        if (n > cpus.size()) break;
        int seen = 0, workers = 0;
        std::thread t([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) return;
            seen = AllowedCpus();
            WorkerPool pool(WorkerPool::SizeFor(seen));
            workers = pool.size();
        });
        t.join();
        EXPECT_EQ(seen, static_cast<int>(n));
        EXPECT_EQ(workers, std::max(1, static_cast<int>(n) - 1)) << n << " CPUs";
    }
    // Never more than a few, whatever the machine.
    EXPECT_EQ(WorkerPool::SizeFor(64), WorkerPool::SizeFor(7));
    EXPECT_GE(WorkerPool::SizeFor(0), 1);
}

TEST(WorkerPoolTest, JobsRunAndCallersThatAreWorkersDoNotWaitForever) {
    WorkerPool pool(1);
    auto answer = pool.Submit([] { return 6 * 7; });
    EXPECT_EQ(answer.get(), 42);
    // The only worker splits work of its own: it does it itself rather than wait for a free one.
    std::vector<std::atomic<int>> hits(50);
    auto nested = pool.Submit([&] { pool.ParallelFor(50, [&](int i) { ++hits[i]; }); });
    nested.get();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(hits[i].load(), 1) << i;
    // From the caller's thread, every index once.
    std::vector<std::atomic<int>> more(1000);
    pool.ParallelFor(1000, [&](int i) { ++more[i]; });
    int wrong = 0;
    for (auto& h : more) wrong += h.load() != 1;
    EXPECT_EQ(wrong, 0);
}

TEST(WorkerPoolTest, JobsQueuedWhenThePoolGoesStillRun) {
    std::atomic<int> ran{0};
    std::vector<std::future<void>> done;
    {
        WorkerPool pool(1);
        for (int i = 0; i < 20; ++i) done.push_back(pool.Submit([&] { ++ran; }));
    }
    EXPECT_EQ(ran.load(), 20);
    for (auto& f : done) EXPECT_NO_THROW(f.get());
}

}  // namespace
}  // namespace engine
