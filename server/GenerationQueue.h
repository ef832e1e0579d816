#pragma once
// A fixed set of generator workers in front of a bounded wait list. A request either gets a
// place at once or is refused at once (the HTTP layer answers 503), so a burst never piles up
// unbounded work or memory. Destruction finishes the jobs already accepted, then joins.
//
//   GenerationQueue queue(4, 16);
//   auto done = queue.TrySubmit([&] { Generate(...); });
//   if (!done) return Answer503();
//   done->wait();
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sbserver {

class GenerationQueue {
public:
    GenerationQueue(int workers, int capacity);
    ~GenerationQueue();
    GenerationQueue(const GenerationQueue&) = delete;
    GenerationQueue& operator=(const GenerationQueue&) = delete;

    // Empty when every worker is busy and `capacity` jobs already wait.
    std::optional<std::future<void>> TrySubmit(std::function<void()> job);

    struct Load {
        int running = 0;
        int waiting = 0;
        int workers = 0;
        int capacity = 0;
    };
    Load CurrentLoad() const;

private:
    void Work();

    const int workers_;
    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    struct Job {
        std::function<void()> run;
        std::promise<void> done;
    };
    std::deque<Job> jobs_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace sbserver
