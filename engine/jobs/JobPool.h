#pragma once
// A worker pool for data-parallel loops. The caller of ParallelFor works too and returns only
// when every batch is done, so the body may freely use the caller's stack. Process-wide
// (Shared()), or a private pool for tests and benchmarks. Thread-safe: any thread may call
// ParallelFor at any time, also from inside a body (a worker runs nested loops inline).
//
//   eng::JobPool::Shared().ParallelFor(count, 64, [&](size_t begin, size_t end) {
//       for (size_t i = begin; i < end; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
//   });
//
// Batches are handed out through one atomic counter per loop, so a batch costs one fetch_add,
// not a queue entry. The caller waits for finished batches, not for workers, so a worker that
// the OS is slow to wake never holds a loop up unless it has taken a batch. An exception thrown by
// the body is rethrown to the caller once every other batch has finished (the first one wins;
// batches not yet started are skipped).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class JobPool {
public:
    using Body = std::function<void(size_t begin, size_t end)>;

    // workers = 0: hardware concurrency - 1, at least 1.
    explicit JobPool(size_t workers = 0);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    static JobPool& Shared();

    // Runs body over [0, count) in batches of batchSize (the last one may be shorter).
    // batchSize 0 counts as 1. Runs inline when there is a single batch or when called from a
    // worker of any pool.
    void ParallelFor(size_t count, size_t batchSize, const Body& body);
    size_t workerCount() const { return threads_.size(); }

    // True on a worker thread of any JobPool.
    static bool OnWorkerThread();

private:
    struct Loop;
    void WorkerMain();
    std::shared_ptr<Loop> ClaimLoop();
    static size_t RunBatches(Loop& loop);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;             // workers: a loop was posted, or the pool stops
    std::condition_variable done_;             // callers: a loop's last batch finished
    std::vector<std::shared_ptr<Loop>> open_;  // loops that may still have unclaimed batches
    std::atomic<unsigned> posted_{0};          // bumped per posted loop; idle workers spin on it
    bool stopping_ = false;
};

}  // namespace eng
