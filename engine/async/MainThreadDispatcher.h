#pragma once
// Work handed to the main thread from anywhere; run in the frame loop's async phase, in the order
// it was posted. Post is thread-safe; Pump runs on the main thread only. Owned by the
// Application.
//
//   auto poster = app.dispatcher().poster();         // copy it to a worker thread
//   std::thread([poster] { poster.Post([] { /* main thread, next pump */ }); }).detach();
//
// A Poster outlives the dispatcher safely: work posted after the dispatcher is gone is dropped.
//
// Follow-through: work posted on the main thread inside a FollowThrough scope (the frame loop
// opens one around its frame pumps, e.g. the HTTP poll) is marked, and so is work posted while
// marked work runs, one hop deeper each time. After the frame's pump, PumpFollowThrough runs
// marked work up to a hop limit in the same frame, so an answer's chain of continuations does
// not wait a frame per hop. Everything else, and marked work past the limit, waits for the next
// pump: a pump still never runs for ever.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace eng {

class MainThreadDispatcher {
public:
    // Posted work that is an object already (a settled promise): no std::function to allocate.
    struct Continuation {
        virtual ~Continuation() = default;
        virtual void RunContinuation() = 0;
    };

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<Continuation> continuation;
        int hop = 0;  // 0: ordinary work; n: the n-th hop of a follow-through chain
    };
    struct Queue {
        std::mutex mutex;
        std::vector<Item> items;
    };

public:
    class Poster {
    public:
        Poster() = default;
        // False when the dispatcher is gone (or this poster was never bound); the work is dropped.
        bool Post(std::function<void()> work) const { return Push({std::move(work), nullptr}); }
        bool Post(std::shared_ptr<Continuation> continuation) const {
            return Push({nullptr, std::move(continuation)});
        }
        explicit operator bool() const { return !queue_.expired(); }

    private:
        friend class MainThreadDispatcher;
        explicit Poster(std::weak_ptr<Queue> queue) : queue_(std::move(queue)) {}
        bool Push(Item item) const;
        std::weak_ptr<Queue> queue_;
    };

    // Marks main-thread posts made while it lives as the first hop of a follow-through chain.
    class FollowThrough {
    public:
        FollowThrough();
        ~FollowThrough();
        FollowThrough(const FollowThrough&) = delete;
        FollowThrough& operator=(const FollowThrough&) = delete;

    private:
        int saved_;
    };

    MainThreadDispatcher();
    MainThreadDispatcher(const MainThreadDispatcher&) = delete;
    MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

    void Post(std::function<void()> work);
    // Runs what was posted before this call; work posted while pumping waits for the next pump.
    void Pump();
    // Runs marked work of hop `maxHop` or less, pass after pass, until none is left; the rest of
    // the queue keeps its order. Returns how many items ran.
    size_t PumpFollowThrough(int maxHop);
    bool Empty() const;
    Poster poster() const { return Poster(queue_); }

private:
    std::shared_ptr<Queue> queue_;
    void RunItem(Item& item);

    std::vector<Item> batch_;  // reused between pumps
};

}  // namespace eng
