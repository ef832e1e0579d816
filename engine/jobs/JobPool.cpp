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

// Long enough to catch the next loop of a frame that runs several back to back, short enough
// that idle workers do not burn a shared machine.
constexpr int kIdleSpins = 4000;
constexpr int kCallerSpins = 20000;

}  // namespace

// One ParallelFor in flight. Lives on the caller's stack; `helpers` counts the workers inside it
// and is changed only under the pool mutex, so the caller can tell when nobody touches it.
struct JobPool::Loop {
    const Body* body = nullptr;
    size_t count = 0;
    size_t batchSize = 1;
    size_t batches = 0;
    std::atomic<size_t> next{0};
    std::atomic<int> helpers{0};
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

bool JobPool::OnWorkerThread() { return t_onWorker; }

void JobPool::RunBatches(Loop& loop) {
    for (;;) {
        size_t batch = loop.next.fetch_add(1, std::memory_order_relaxed);
        if (batch >= loop.batches) return;
        if (loop.failed.load(std::memory_order_relaxed)) continue;  // drain without running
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

    Loop loop;
    loop.body = &body;
    loop.count = count;
    loop.batchSize = batchSize;
    loop.batches = batches;
    {
        std::lock_guard lock(mutex_);
        open_.push_back(&loop);
    }
    posted_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();

    RunBatches(loop);

    // No new helper may join once the loop is closed; then wait for those inside.
    {
        std::lock_guard lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), &loop));
    }
    for (int i = 0; i < kCallerSpins && loop.helpers.load(std::memory_order_acquire) != 0; ++i) CpuRelax();
    if (loop.helpers.load(std::memory_order_acquire) != 0) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return loop.helpers.load(std::memory_order_acquire) == 0; });
    }
    if (loop.error) std::rethrow_exception(loop.error);
}

JobPool::Loop* JobPool::ClaimLoop() {
    // Caller holds mutex_.
    for (Loop* loop : open_)
        if (loop->next.load(std::memory_order_relaxed) < loop->batches) {
            loop->helpers.fetch_add(1, std::memory_order_relaxed);
            return loop;
        }
    return nullptr;
}

void JobPool::WorkerMain() {
    t_onWorker = true;
    for (;;) {
        Loop* loop = nullptr;
        {
            std::unique_lock lock(mutex_);
            loop = ClaimLoop();
            if (!loop) {
                if (stopping_) return;
                unsigned seen = posted_.load(std::memory_order_acquire);
                lock.unlock();
                for (int i = 0; i < kIdleSpins && posted_.load(std::memory_order_acquire) == seen; ++i)
                    CpuRelax();
                lock.lock();
                wake_.wait(lock, [&] { return stopping_ || (loop = ClaimLoop()) != nullptr; });
                if (!loop) return;
            }
        }
        RunBatches(*loop);
        {
            std::lock_guard lock(mutex_);
            loop->helpers.fetch_sub(1, std::memory_order_release);  // last touch of *loop
        }
        done_.notify_all();
    }
}

}  // namespace eng
