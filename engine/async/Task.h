#pragma once
// A C++20 coroutine that produces a T. Lazy: nothing runs until it is awaited by another Task or
// started as a routine (StartRoutine, Spawn; see RoutineScheduler.h). Move-only; the Task owns
// its frame, so destroying it (or the routine or frame that holds it) ends the coroutine where
// it is suspended, without resuming it. Main thread only.
//
//   eng::Task<int> Answer(Network& net) {
//       auto reply = co_await net.PostAsync(...);   // a Promise: resumes on a later frame
//       co_await eng::WaitSeconds(0.5);             // a wait of the routine scheduler
//       co_return reply ? reply->value : 0;
//   }
//   eng::StartRoutine(host, [&]() -> eng::Task<void> { int v = co_await Answer(net); ... });
//
// An exception leaving the body (RejectedError included) ends the task and is rethrown to the
// awaiting frame; at the top of a routine it is logged.
//
// g++ 12 destroys two kinds of temporaries written inside a co_await expression twice: lambdas
// and aggregates (Type{...} of a struct without constructors). Build such arguments in a named
// variable first, then co_await; WaitUntil/WaitWhile refuse the unsafe form at compile time.
#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/async/RoutineContext.h"

namespace eng {

template <class T = void>
class Task;

namespace detail {

template <class T>
struct TaskPromiseCommon : TaskPromiseBase {
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseCommon<T> {
    std::optional<T> value;
    Task<T> get_return_object();
    template <class U = T>
    requires std::is_constructible_v<T, U&&>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct TaskPromise<void> : TaskPromiseCommon<void> {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (frame_) frame_.destroy();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (frame_) frame_.destroy();
    }

    bool valid() const { return static_cast<bool>(frame_); }
    bool IsDone() const { return frame_ && frame_.done(); }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            static_assert(std::is_base_of_v<detail::TaskPromiseBase, P>,
                          "co_await a Task only inside another eng::Task coroutine");
            child.promise().routine = parent.promise().routine;
            child.promise().continuation = parent;
            return child;  // start it now, on this stack
        }
        T await_resume() {
            if (!child) throw std::logic_error("awaiting an empty eng::Task");
            auto& p = child.promise();
            if (p.error) std::rethrow_exception(p.error);
            if constexpr (!std::is_void_v<T>) return std::move(*p.value);
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{frame_}; }
    Awaiter operator co_await() & noexcept { return Awaiter{frame_}; }

    // For the routine scheduler: hands over the frame.
    Handle Release() { return std::exchange(frame_, {}); }

private:
    friend struct detail::TaskPromise<T>;
    explicit Task(Handle frame) : frame_(frame) {}
    Handle frame_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace detail
}  // namespace eng
