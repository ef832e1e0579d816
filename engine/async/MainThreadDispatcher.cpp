#include "engine/async/MainThreadDispatcher.h"

#include "engine/scene/EngineCall.h"

namespace eng {

void MainThreadDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

void MainThreadDispatcher::Pump() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (auto& work : batch) EngineCall("main-thread work", "dispatcher", work);
}

bool MainThreadDispatcher::Empty() const {
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

}  // namespace eng
