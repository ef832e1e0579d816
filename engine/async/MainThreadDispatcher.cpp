#include "engine/async/MainThreadDispatcher.h"

#include <algorithm>

#include "engine/scene/EngineCall.h"

namespace eng {
namespace {
// The hop that work posted from this thread now gets: 0 outside follow-through work. Other
// threads never set it, so their posts are ordinary work.
thread_local int t_postHop = 0;
// A chain that goes on for ever keeps counting no further.
constexpr int kHopCap = 1 << 20;
}  // namespace

MainThreadDispatcher::FollowThrough::FollowThrough() : saved_(t_postHop) {
    t_postHop = 1;
}

MainThreadDispatcher::FollowThrough::~FollowThrough() {
    t_postHop = saved_;
}

MainThreadDispatcher::MainThreadDispatcher() : queue_(std::make_shared<Queue>()) {}

bool MainThreadDispatcher::Poster::Push(Item item) const {
    auto queue = queue_.lock();
    if (!queue) return false;
    std::lock_guard lock(queue->mutex);
    item.hop = t_postHop;
    queue->items.push_back(std::move(item));
    return true;
}

void MainThreadDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back({std::move(work), nullptr, t_postHop});
}

void MainThreadDispatcher::RunItem(Item& item) {
    static const std::string kWho = "dispatcher";
    // What this item posts is the next hop of its chain (none for ordinary work).
    const int saved = t_postHop;
    t_postHop = item.hop > 0 ? std::min(item.hop, kHopCap) + 1 : 0;
    if (item.continuation)
        EngineCall("promise continuation", kWho, [&] { item.continuation->RunContinuation(); });
    else if (item.work)
        EngineCall("main-thread work", kWho, item.work);
    t_postHop = saved;
}

void MainThreadDispatcher::Pump() {
    std::vector<Item> batch;
    batch.swap(batch_);
    {
        std::lock_guard lock(queue_->mutex);
        batch.swap(queue_->items);
    }
    for (auto& item : batch) RunItem(item);
    batch.clear();
    batch_.swap(batch);  // keep the capacity; a nested Pump simply used a fresh vector
}

size_t MainThreadDispatcher::PumpFollowThrough(int maxHop) {
    size_t ran = 0;
    std::vector<Item> batch;
    for (;;) {
        {
            std::lock_guard lock(queue_->mutex);
            auto& items = queue_->items;
            auto follows = [maxHop](const Item& i) { return i.hop > 0 && i.hop <= maxHop; };
            auto first = std::find_if(items.begin(), items.end(), follows);
            if (first == items.end()) break;
            // Take the marked items out, keep the others in order.
            auto keep = first;
            for (auto it = first; it != items.end(); ++it) {
                if (follows(*it))
                    batch.push_back(std::move(*it));
                else
                    *keep++ = std::move(*it);
            }
            items.erase(keep, items.end());
        }
        // Each pass runs one hop deeper than the last, so this ends after maxHop passes.
        for (auto& item : batch) RunItem(item);
        ran += batch.size();
        batch.clear();
    }
    return ran;
}

bool MainThreadDispatcher::Empty() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->items.empty();
}

}  // namespace eng
