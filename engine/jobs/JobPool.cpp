#include "engine/jobs/JobPool.h"

#include <algorithm>
#include <exception>

namespace eng {
namespace {

thread_local bool t_onWorker = false;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Idle workers watch for the next loop a little before sleeping (a frame often runs several back
// to back); short, so idle workers do not burn a shared machine.
constexpr int kIdleSpins = 2000;
constexpr int kCallerSpins = 20000;

}  // namespace

// One ParallelFor in flight. Shared with the workers that took part, so one that arrives late
// (or is preempted while leaving) still touches live memory.
struct JobPool::Loop {
    const Body* body = nullptr;
    size_t count = 0;
    size_t batchSize = 1;
    size_t batches = 0;
    size_t grab = 1;                          // batch indices taken per visit to the counter
    alignas(64) std::atomic<size_t> next{0};  // the next batch to hand out
    alignas(64) std::atomic<size_t> done{0};  // batches finished (or skipped after a failure)
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
};

JobPool::JobPool(size_t workers) {
    if (workers == 0) {
        unsigned hw = std::thread::hardware_concurrency();
        workers = hw > 1 ? hw - 1 : 1;
    }
    threads_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerMain(); });
}

JobPool::~JobPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

JobPool& JobPool::Shared() {
    static JobPool pool;
    return pool;
}

bool JobPool::OnWorkerThread() {
    return t_onWorker;
}

size_t JobPool::RunBatches(Loop& loop) {
    size_t taken = 0;
    for (;;) {
        size_t first = loop.next.fetch_add(loop.grab, std::memory_order_relaxed);
        if (first >= loop.batches) return taken;
        size_t last = std::min(first + loop.grab, loop.batches);
        taken += last - first;
        for (size_t batch = first; batch < last; ++batch) {
            if (loop.failed.load(std::memory_order_relaxed)) break;  // drain without running
            size_t begin = batch * loop.batchSize;
            size_t end = std::min(begin + loop.batchSize, loop.count);
            try {
                (*loop.body)(begin, end);
            } catch (...) {
                std::lock_guard lock(loop.errorMutex);
                if (!loop.error) loop.error = std::current_exception();
                loop.failed.store(true, std::memory_order_relaxed);
            }
        }
    }
}

void JobPool::ParallelFor(size_t count, size_t batchSize, const Body& body) {
    if (count == 0) return;
    if (batchSize == 0) batchSize = 1;
    size_t batches = (count + batchSize - 1) / batchSize;
    if (batches == 1 || t_onWorker) {
        // A worker waiting for other workers could deadlock the pool; run the nested loop here.
        for (size_t begin = 0; begin < count; begin += batchSize)
            body(begin, std::min(begin + batchSize, count));
        return;
    }

    auto loop = std::make_shared<Loop>();
    loop->body = &body;
    loop->count = count;
    loop->batchSize = batchSize;
    loop->batches = batches;
    // Tiny batches would make the shared counter the bottleneck; taking a few indices per visit
    // keeps it cold while leaving each participant several turns for balance.
    size_t participants = std::min(threads_.size() + 1, batches);
    loop->grab = std::max<size_t>(1, batches / (participants * 8));
    {
        std::lock_guard lock(mutex_);
        open_.push_back(loop);
    }
    posted_.fetch_add(1, std::memory_order_release);
    size_t helpersWanted = std::min(threads_.size(), batches - 1);
    if (helpersWanted == threads_.size())
        wake_.notify_all();
    else
        for (size_t i = 0; i < helpersWanted; ++i) wake_.notify_one();

    size_t mine = RunBatches(*loop);
    loop->done.fetch_add(mine, std::memory_order_acq_rel);
    {
        std::lock_guard lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), loop));
    }
    auto finished = [&] { return loop->done.load(std::memory_order_acquire) == batches; };
    for (int i = 0; i < kCallerSpins && !finished(); ++i) CpuRelax();
    if (!finished()) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, finished);
    }
    // Every batch is finished, so the body is no longer in use; late workers only see `next`.
    if (loop->error) std::rethrow_exception(loop->error);
}

std::shared_ptr<JobPool::Loop> JobPool::ClaimLoop() {
    // Caller holds mutex_.
    for (auto& loop : open_)
        if (loop->next.load(std::memory_order_relaxed) < loop->batches) return loop;
    return nullptr;
}

void JobPool::WorkerMain() {
    t_onWorker = true;
    for (;;) {
        std::shared_ptr<Loop> loop;
        {
            std::unique_lock lock(mutex_);
            loop = ClaimLoop();
            if (!loop) {
                if (stopping_) return;
                unsigned seen = posted_.load(std::memory_order_acquire);
                lock.unlock();
                for (int i = 0; i < kIdleSpins && posted_.load(std::memory_order_acquire) == seen;
                     ++i)
                    CpuRelax();
                lock.lock();
                wake_.wait(lock, [&] { return stopping_ || (loop = ClaimLoop()) != nullptr; });
                if (!loop) return;
            }
        }
        size_t taken = RunBatches(*loop);
        if (taken == 0) continue;
        if (loop->done.fetch_add(taken, std::memory_order_acq_rel) + taken == loop->batches) {
            // Taking the lock orders this with a caller between its check and its wait.
            { std::lock_guard lock(mutex_); }
            done_.notify_all();
        }
    }
}

}  // namespace eng
