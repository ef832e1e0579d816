#include "engine/async/MainThreadDispatcher.h"

#include "engine/scene/EngineCall.h"

namespace eng {

MainThreadDispatcher::MainThreadDispatcher() : queue_(std::make_shared<Queue>()) {}

bool MainThreadDispatcher::Poster::Post(std::function<void()> work) const {
    auto queue = queue_.lock();
    if (!queue) return false;
    std::lock_guard lock(queue->mutex);
    queue->work.push_back(std::move(work));
    return true;
}

void MainThreadDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(queue_->mutex);
    queue_->work.push_back(std::move(work));
}

void MainThreadDispatcher::Pump() {
    std::vector<std::function<void()>> batch;
    batch.swap(batch_);
    {
        std::lock_guard lock(queue_->mutex);
        batch.swap(queue_->work);
    }
    for (auto& work : batch) EngineCall("main-thread work", "dispatcher", work);
    batch.clear();
    batch_.swap(batch);  // keep the capacity; a nested Pump simply used a fresh vector
}

bool MainThreadDispatcher::Empty() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->work.empty();
}

}  // namespace eng
