#pragma once
// What a routine can wait for, besides promises and other tasks. Each is resumed by the routine
// scheduler: time and frame waits and predicates in the loop's async phase, EndOfFrame in the
// end-of-frame phase. Every wait lasts at least until the next frame's check, so a loop that
// waits never spins within one frame.
//
//   co_await eng::WaitSeconds(0.5);          // scaled game time: stands still at time scale 0
//   co_await eng::WaitSecondsRealtime(1);    // wall-clock seconds, whatever the time scale
//   co_await eng::NextFrame();
//   co_await eng::EndOfFrame();              // this frame, after LateUpdate
//   co_await eng::WaitUntil([&] { return ready; });
#include <concepts>
#include <coroutine>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/async/RoutineContext.h"

namespace eng {
namespace detail {

struct WaitSpec {
    enum class Kind { NextFrame, ScaledSeconds, RealSeconds, Until, While, EndOfFrame };
    Kind kind = Kind::NextFrame;
    double seconds = 0;
    std::function<bool()> predicate;
};

void EnqueueWait(RoutineScheduler& scheduler, WaitSpec spec, Resumer resumer);

template <class F>
concept Predicate = requires(std::decay_t<F>& f) {
    { f() } -> std::convertible_to<bool>;
};
// A named predicate (an lvalue), or a temporary with nothing to destroy.
template <class F>
concept SafeInCoAwait =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

struct WaitAwaiter {
    WaitSpec spec;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Resumer resumer = MakeResumer(h);
        EnqueueWait(SchedulerOf(h.promise()), std::move(spec), std::move(resumer));
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

struct [[nodiscard]] WaitSeconds : detail::WaitAwaiter {
    explicit WaitSeconds(double seconds)
        : WaitAwaiter{{detail::WaitSpec::Kind::ScaledSeconds, seconds, {}}} {}
};

struct [[nodiscard]] WaitSecondsRealtime : detail::WaitAwaiter {
    explicit WaitSecondsRealtime(double seconds)
        : WaitAwaiter{{detail::WaitSpec::Kind::RealSeconds, seconds, {}}} {}
};

struct [[nodiscard]] NextFrame : detail::WaitAwaiter {
    NextFrame() : WaitAwaiter{{detail::WaitSpec::Kind::NextFrame, 0, {}}} {}
};

struct [[nodiscard]] EndOfFrame : detail::WaitAwaiter {
    EndOfFrame() : WaitAwaiter{{detail::WaitSpec::Kind::EndOfFrame, 0, {}}} {}
};

// The predicate is checked once per frame from the next frame on, only while the routine (and
// its host) lives; it must not outlive what it captures by reference.
//
// g++ 12 destroys a lambda written inside a co_await expression twice (the second time at a
// wrong address). A lambda that captures nothing, or only references and plain pointers, has
// nothing to destroy and may be written in place; one that captures anything with a destructor
// (a smart pointer, a WeakRef, a string) must be named first, or it does not compile:
//   auto scaled = [draw] { return !draw || draw->localScale().x > 0; };
//   co_await eng::WaitUntil(scaled);
struct [[nodiscard]] WaitUntil : detail::WaitAwaiter {
    template <class F>
    requires detail::Predicate<F> && detail::SafeInCoAwait<F>
    explicit WaitUntil(F&& done)
        : WaitAwaiter{
              {detail::WaitSpec::Kind::Until, 0, std::function<bool()>(std::forward<F>(done))}} {}
    template <class F>
    requires detail::Predicate<F> &&(!detail::SafeInCoAwait<F>)explicit WaitUntil(F&&) =
        delete;  // name the predicate first: see above
};

struct [[nodiscard]] WaitWhile : detail::WaitAwaiter {
    template <class F>
    requires detail::Predicate<F> && detail::SafeInCoAwait<F>
    explicit WaitWhile(F&& busy)
        : WaitAwaiter{
              {detail::WaitSpec::Kind::While, 0, std::function<bool()>(std::forward<F>(busy))}} {}
    template <class F>
    requires detail::Predicate<F> &&(!detail::SafeInCoAwait<F>)explicit WaitWhile(F&&) =
        delete;  // name the predicate first: see WaitUntil
};

}  // namespace eng
