#include "engine/async/MainThreadDispatcher.h"

#include "engine/scene/EngineCall.h"

namespace eng {

MainThreadDispatcher::MainThreadDispatcher() : queue_(std::make_shared<Queue>()) {}

bool MainThreadDispatcher::Poster::Push(Item item) const {
    auto queue = queue_.lock();
    if (!queue) return false;
    std::lock_guard lock(queue->mutex);
    queue->items.push_back(std::move(item));
    return true;
}

void MainThreadDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back({std::move(work), nullptr});
}

void MainThreadDispatcher::Pump() {
    std::vector<Item> batch;
    batch.swap(batch_);
    {
        std::lock_guard lock(queue_->mutex);
        batch.swap(queue_->items);
    }
    static const std::string kWho = "dispatcher";
    for (auto& item : batch) {
        if (item.continuation)
            EngineCall("promise continuation", kWho, [&] { item.continuation->RunContinuation(); });
        else if (item.work)
            EngineCall("main-thread work", kWho, item.work);
    }
    batch.clear();
    batch_.swap(batch);  // keep the capacity; a nested Pump simply used a fresh vector
}

bool MainThreadDispatcher::Empty() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->items.empty();
}

}  // namespace eng
