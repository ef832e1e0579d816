/*
 * Exercises ParallelFor, which cuts an index range into batches, runs them on the pool's workers
 * and the calling thread, and returns when the work is over. The tests rely on that blocking:
 * bodies record into atomics, a locked set or separate elements, and the results are read after
 * the call. Where two threads must be inside a loop at once, the batches spin until a second one
 * has entered.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/jobs/JobPool.h"

using namespace eng;

namespace {

struct CoverCase {
    size_t count;
    size_t batchSize;
};

void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.count << " in batches of " << c.batchSize;
}

class JobPoolCoverTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(JobPoolCoverTest, EveryIndexRunsExactlyOnceInBatchesOfTheGivenSize) {
    auto [count, batchSize] = GetParam();
    JobPool pool(3);
    // One counter per index, so a skipped index shows as 0 and a repeated one as 2 or more.
    std::vector<std::atomic<int>> hits(count);
    std::atomic<size_t> oversized{0};
    // A batch size of 0 acts as 1, so the case of 37 by 0 must run as 37 single-index batches.
    size_t effectiveBatch = batchSize == 0 ? 1 : batchSize;
    pool.ParallelFor(count, batchSize, [&](size_t begin, size_t end) {
        // A batch must be non-empty, no longer than the batch size and start on a multiple of it.
        // Only the last may be short: 65 by 64 gives [0, 64) and [64, 65). A count of 0 must never
        // reach the body with an empty range.
        if (end <= begin || end - begin > effectiveBatch || begin % effectiveBatch != 0)
            ++oversized;
        for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
    });
    EXPECT_EQ(oversized.load(), 0u);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, JobPoolCoverTest,
                         ::testing::Values(CoverCase{0, 64}, CoverCase{1, 64}, CoverCase{64, 64},
                                           CoverCase{65, 64}, CoverCase{512 * 512, 64},
                                           CoverCase{1000, 1}, CoverCase{37, 0},
                                           CoverCase{100, 1000}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence forms such as 65_by_64.
                             return std::to_string(info.param.count) + "_by_" +
                                    std::to_string(info.param.batchSize);
                         });

TEST(JobPoolTest, WorkersAndTheCallerShareTheBatches) {
    JobPool pool(2);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> inside{0};
    // Each batch waits until another batch runs alongside it, so one thread alone cannot finish.
    pool.ParallelFor(4, 1, [&](size_t, size_t) {
        {
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        }
        // The counter never goes down, so once two batches have entered, the later ones pass
        // straight through the wait.
        inside.fetch_add(1);
        while (inside.load() < 2) std::this_thread::yield();
    });
    EXPECT_GE(threads.size(), 2u);
}

TEST(JobPoolTest, HardwareSizedPoolHasAtLeastOneWorker) {
    EXPECT_GE(JobPool::Shared().workerCount(), 1u);
    unsigned hw = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the number is unknown, and with 1 the
    // subtraction would leave no worker. The exact count is therefore checked only above 1.
    if (hw > 1) {
        EXPECT_EQ(JobPool::Shared().workerCount(), hw - 1);
    }
}

TEST(JobPoolTest, NestedLoopsFromInsideABodyDoNotDeadlock) {
    JobPool pool(2);
    std::atomic<long> total{0};
    // Eight outer batches each run an inner loop over 100 indices, giving 800. Outer bodies can
    // occupy both workers and the caller at once, so an inner loop must be able to progress
    // without waiting for a free worker.
    pool.ParallelFor(8, 1, [&](size_t, size_t) {
        pool.ParallelFor(100, 10,
                         [&](size_t b, size_t e) { total.fetch_add(static_cast<long>(e - b)); });
    });
    EXPECT_EQ(total.load(), 800);
}

TEST(JobPoolTest, ConcurrentCallersFromSeveralThreadsAllFinish) {
    JobPool pool(2);
    constexpr int kCallers = 4;
    // Each caller adds only to its own slot and the slots are read after the joins, so plain longs
    // need no lock.
    std::vector<long> sums(kCallers, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                std::vector<int> out(1000, 0);
                pool.ParallelFor(out.size(), 16, [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) out[i] = 1;
                });
                // Summed right after ParallelFor returns: a call that came back before its own
                // batches were done would leave zeros and lower the total.
                for (int v : out) sums[c] += v;
            }
        });
    for (auto& t : callers) t.join();
    for (long s : sums) EXPECT_EQ(s, 20 * 1000);
}

TEST(JobPoolTest, ExceptionReachesTheCallerAfterTheOtherBatchesStop) {
    JobPool pool(3);
    std::atomic<int> running{0};
    // The exception must surface from ParallelFor on the calling thread, whichever thread ran the
    // batch that threw it.
    EXPECT_THROW(pool.ParallelFor(1000, 1,
                                  [&](size_t b, size_t) {
                                      running.fetch_add(1);
                                      if (b == 10) throw std::runtime_error("bad pixel");
                                      running.fetch_sub(1);
                                  }),
                 std::runtime_error);
    // The throwing batch never decremented; nothing else may still be inside the body.
    EXPECT_EQ(running.load(), 1);
    // The pool stays usable.
    std::atomic<int> n{0};
    pool.ParallelFor(10, 1, [&](size_t, size_t) { n.fetch_add(1); });
    EXPECT_EQ(n.load(), 10);
}

TEST(JobPoolTest, ReportsWorkerThreads) {
    // One worker plus the caller makes two threads for two batches. The wait keeps each thread in
    // its batch until the other has entered, so exactly one batch runs on the worker.
    JobPool pool(1);
    EXPECT_FALSE(JobPool::OnWorkerThread());
    std::atomic<int> onWorker{0};
    std::atomic<int> inside{0};
    pool.ParallelFor(2, 1, [&](size_t, size_t) {
        if (JobPool::OnWorkerThread()) onWorker.fetch_add(1);
        inside.fetch_add(1);
        while (inside.load() < 2) std::this_thread::yield();  // forces both threads in
    });
    EXPECT_EQ(onWorker.load(), 1);
}

}  // namespace
