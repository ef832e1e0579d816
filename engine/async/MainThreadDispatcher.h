#pragma once
// Work handed to the main thread from anywhere; run in the frame loop's async phase, in the order
// it was posted. Post is thread-safe; Pump runs on the main thread only.
#include <functional>
#include <mutex>
#include <vector>

namespace eng {

class MainThreadDispatcher {
public:
    void Post(std::function<void()> work);
    // Runs what was posted before this call; work posted while pumping waits for the next pump.
    void Pump();
    bool Empty() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace eng
