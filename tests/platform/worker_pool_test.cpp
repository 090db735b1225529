// The process's worker threads: as many as the CPUs it may use allow, shared by callers
// that may themselves run on a worker.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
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

// A host with one thread (a browser page) runs the jobs between its frames, a slice at a time.
TEST(WorkerPoolTest, WithoutThreadsJobsRunAtOnceOrInTheFramesSlices) {
    WorkerPool pool(0);
    ASSERT_EQ(pool.size(), 0);
    auto now = pool.Submit([] { return 1; });
    EXPECT_EQ(now.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "no frames: run where submitted";

    pool.RunInFrames(true);
    std::vector<int> order;
    std::vector<std::future<void>> jobs;
    for (int i = 0; i < 4; ++i) jobs.push_back(pool.Submit([&order, i] { order.push_back(i); }));
    // A job that queues another, as a tile's job might.
    std::future<void> inner;
    jobs.push_back(pool.Submit([&] { inner = pool.Submit([&order] { order.push_back(9); }); }));
    EXPECT_EQ(pool.queued(), 5u);
    EXPECT_EQ(jobs[0].wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "queued, not run";
    EXPECT_EQ(pool.RunFor(0), 1) << "a slice runs at least one job";
    EXPECT_EQ(order, std::vector<int>({0}));
    EXPECT_EQ(pool.RunFor(1e6), 5) << "the rest, and the job queued meanwhile";
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 9}));
    EXPECT_EQ(pool.RunFor(1e6), 0);

    // Work split with ParallelFor is done by the caller, never left in the queue.
    std::vector<int> hits(10, 0);
    pool.ParallelFor(10, [&](int i) { ++hits[i]; });
    EXPECT_EQ(hits, std::vector<int>(10, 1));
    EXPECT_EQ(pool.queued(), 0u);

    // Before a wait, and when the frames stop, whatever is queued runs.
    auto a = pool.Submit([] { return 2; });
    pool.RunQueued();
    EXPECT_EQ(a.get(), 2);
    auto b = pool.Submit([] { return 3; });
    pool.RunInFrames(false);
    EXPECT_EQ(b.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(b.get(), 3);
}

// Jobs nobody waits for (writing a cache file) give way to every other job queued, with a
// worker or in a page's frame slices; among themselves each kind keeps its order.
TEST(WorkerPoolTest, LowPriorityJobsRunAfterAllOthersQueued) {
    for (int threads : {1, 0}) {
        SCOPED_TRACE(threads ? "a worker" : "frame slices");
        WorkerPool pool(threads);
        pool.RunInFrames(true);
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        std::mutex m;
        std::vector<std::string> order;
        auto note = [&](const char* what) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(what);
        };
        std::vector<std::future<void>> jobs;
        // The worker is held up until everything is queued.
        if (threads) {
            std::promise<void> started;
            jobs.push_back(pool.Submit([open, &started] {
                started.set_value();
                open.wait();
            }));
            started.get_future().wait();
        }
        jobs.push_back(pool.Submit([&] { note("write 1"); }, WorkerPool::Priority::Low));
        jobs.push_back(pool.Submit([&] { note("raster 1"); }));
        jobs.push_back(pool.Submit([&] { note("write 2"); }, WorkerPool::Priority::Low));
        jobs.push_back(pool.Submit([&] { note("raster 2"); }));
        EXPECT_EQ(pool.queued(), 4u);
        gate.set_value();
        pool.RunFor(1e6);
        for (auto& j : jobs) j.get();
        EXPECT_EQ(order, std::vector<std::string>({"raster 1", "raster 2", "write 1", "write 2"}));
    }
}

// A frame's work split with ParallelFor waits for its helpers: they go before the jobs queued
// already (rasters made beside the frames), so that a free worker helps the frame first.
TEST(WorkerPoolTest, SplitWorkGoesBeforeQueuedJobs) {
    WorkerPool pool(1);
    std::promise<void> gate, started;
    std::shared_future<void> open = gate.get_future().share();
    auto blocker = pool.Submit([open, &started] {
        started.set_value();
        open.wait();
    });
    started.get_future().wait();
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(what);
    };
    auto queued = pool.Submit([&] { note("queued job"); });
    std::atomic<bool> helped{false};
    const std::thread::id caller = std::this_thread::get_id();
    pool.ParallelFor(2, [&](int) {
        if (std::this_thread::get_id() != caller) {
            note("helper");
            helped = true;
            return;
        }
        // The caller frees the worker and gives it a moment to take the other index.
        gate.set_value();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!helped && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    blocker.get();
    queued.get();
    EXPECT_EQ(order, std::vector<std::string>({"helper", "queued job"}));
}

TEST(WorkerPoolTest, APoolWithThreadsIgnoresFrameSlices) {
    WorkerPool pool(1);
    pool.RunInFrames(true);
    auto job = pool.Submit([] { return 5; });
    EXPECT_EQ(pool.RunFor(1e6), 0) << "its workers run the jobs";
    EXPECT_EQ(job.get(), 5);
}

}  // namespace
}  // namespace engine
