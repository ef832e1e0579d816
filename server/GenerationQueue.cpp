#include "server/GenerationQueue.h"

#include <pthread.h>

#include <algorithm>

namespace sbserver {

GenerationQueue::GenerationQueue(int workers, int capacity)
    : workers_(std::max(1, workers)), capacity_(std::max(0, capacity)) {
    threads_.reserve(workers_);
    for (int i = 0; i < workers_; ++i)
        threads_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "sb-generate");
            Work();
        });
}

GenerationQueue::~GenerationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

std::optional<std::future<void>> GenerationQueue::TrySubmit(std::function<void()> job) {
    Job task{std::move(job), {}};
    auto future = task.done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return std::nullopt;
        // A job may wait only while the workers that are free plus the wait list have room.
        int idle = workers_ - running_;
        int waiting = static_cast<int>(jobs_.size());
        if (waiting >= idle + capacity_) return std::nullopt;
        jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return future;
}

GenerationQueue::Load GenerationQueue::CurrentLoad() const {
    std::lock_guard lock(mutex_);
    return {running_, static_cast<int>(jobs_.size()), workers_, capacity_};
}

void GenerationQueue::Work() {
    for (;;) {
        Job task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping and drained
            task = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        std::exception_ptr failure;
        try {
            task.run();
        } catch (...) {
            failure = std::current_exception();
        }
        // The slot is free before the caller hears the job is done, so it can submit again at once.
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        if (failure)
            task.done.set_exception(failure);
        else
            task.done.set_value();
    }
}

}  // namespace sbserver
