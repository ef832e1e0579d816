#pragma once
// A one-shot result: resolved with a value or rejected with a Rejection, exactly once.
//
// Two ends share one state. The Promise (move-only, one consumer) is read on the main thread:
// co_await it inside a Task, or attach Then/Catch. The Resolver (copyable) settles it from any
// thread. Continuations never run inside the call that settles: they are posted to the running
// Application's dispatcher and run in the frame loop's async phase, on the main thread, at the
// next pump; a handler attached after settlement runs on the next pump too. When every
// Resolver is gone while the promise is pending, it is rejected ("promise abandoned") so no
// awaiting code hangs for ever.
//
//   auto [promise, resolver] = eng::Promise<int>::Create();
//   std::thread([resolver] { resolver.Resolve(42); }).detach();
//   int v = co_await std::move(promise);                 // inside a Task; throws RejectedError
//   std::move(other).Then([](int v) { ... }).Catch([](const eng::Rejection& r) { ... });
//
// A rejected promise that nobody ever consumed logs a warning when it is freed (cancellations
// excepted), so a lost failure is at least visible.
#include <atomic>
#include <cassert>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/async/MainThreadDispatcher.h"
#include "engine/async/Rejection.h"
#include "engine/async/RoutineContext.h"

namespace eng {

template <class T>
class Promise;
template <class T>
class Resolver;

namespace detail {

struct Unit {};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// The dispatcher of the running Application (main thread). Logs an error when there is none:
// continuations attached without a frame loop would never run.
MainThreadDispatcher::Poster CurrentPoster();
void WarnUnhandledRejection(const Rejection& reason);

enum class PromiseStatus : unsigned char { Pending, Resolved, Rejected };

template <class T>
struct PromiseState final : MainThreadDispatcher::Continuation {
    using Handler = std::function<void(PromiseState&)>;

    std::mutex mutex;
    PromiseStatus status = PromiseStatus::Pending;
    std::optional<Stored<T>> value;
    Rejection reason;
    // The one consumer: an awaiting coroutine (resumer) or a callback (handler).
    std::optional<Resumer> resumer;
    Handler handler;
    MainThreadDispatcher::Poster poster;
    bool consumed = false;  // a consumer was attached
    std::atomic<int> resolvers{0};

    ~PromiseState() override {
        if (status == PromiseStatus::Rejected && !consumed && !reason.cancelled)
            WarnUnhandledRejection(reason);
    }

    // Main thread, from the dispatcher, once settled.
    void RunContinuation() override {
        if (resumer) {
            Resumer r = std::move(*resumer);
            resumer.reset();
            r();
        } else if (handler) {
            Handler h = std::move(handler);
            handler = nullptr;
            h(*this);
        }
    }

    template <class Set>
    static bool Settle(const std::shared_ptr<PromiseState>& self, PromiseStatus to, Set&& set) {
        MainThreadDispatcher::Poster poster;
        bool post = false;
        {
            std::lock_guard lock(self->mutex);
            if (self->status != PromiseStatus::Pending) return false;
            set(*self);
            self->status = to;
            if (self->consumed) {
                poster = std::move(self->poster);
                post = true;
            }
        }
        if (post) poster.Post(std::shared_ptr<MainThreadDispatcher::Continuation>(self));
        return true;
    }

    // Main thread. Exactly one of handler / resumer.
    static void Attach(const std::shared_ptr<PromiseState>& self, Handler handler,
                       std::optional<Resumer> resumer) {
        auto poster = CurrentPoster();
        {
            std::lock_guard lock(self->mutex);
            assert(!self->consumed &&
                   "a promise has one consumer: await it or attach Then/Catch once");
            self->consumed = true;
            self->handler = std::move(handler);
            self->resumer = std::move(resumer);
            if (self->status == PromiseStatus::Pending) {
                self->poster = std::move(poster);
                return;
            }
        }
        poster.Post(std::shared_ptr<MainThreadDispatcher::Continuation>(self));
    }

    PromiseStatus Peek() {
        std::lock_guard lock(mutex);
        return status;
    }
};

template <class T>
struct IsPromise : std::false_type {};
template <class T>
struct IsPromise<Promise<T>> : std::true_type {};

template <class F, class T>
struct ThenResult {
    using type = std::invoke_result_t<F, T>;
};
template <class F>
struct ThenResult<F, void> {
    using type = std::invoke_result_t<F>;
};

}  // namespace detail

// The settling end. Copyable and usable from any thread; settling twice is ignored (false).
template <class T>
class Resolver {
    using State = detail::PromiseState<T>;

public:
    Resolver() = default;
    Resolver(const Resolver& other) : state_(other.state_) {
        if (state_) state_->resolvers.fetch_add(1, std::memory_order_relaxed);
    }
    Resolver(Resolver&& other) noexcept = default;
    Resolver& operator=(Resolver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Resolver() { Release(); }

    template <class U = T>
    requires(!std::is_void_v<T> && std::is_constructible_v<T, U&&>) bool Resolve(U&& value) const {
        return state_ && State::Settle(state_, detail::PromiseStatus::Resolved,
                                       [&](State& s) { s.value.emplace(std::forward<U>(value)); });
    }
    bool Resolve() const requires std::is_void_v<T> {
        return state_ && State::Settle(state_, detail::PromiseStatus::Resolved,
                                       [](State& s) { s.value.emplace(); });
    }
    bool Reject(Rejection reason) const {
        return state_ && State::Settle(state_, detail::PromiseStatus::Rejected,
                                       [&](State& s) { s.reason = std::move(reason); });
    }
    bool Reject(std::string message) const {
        return Reject(Rejection::Because(std::move(message)));
    }
    bool Cancel() const { return Reject(Rejection::Cancellation()); }
    bool IsPending() const { return state_ && state_->Peek() == detail::PromiseStatus::Pending; }

private:
    friend class Promise<T>;
    explicit Resolver(std::shared_ptr<State> state) : state_(std::move(state)) {
        state_->resolvers.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() {
        if (state_ && state_->resolvers.fetch_sub(1, std::memory_order_acq_rel) == 1)
            State::Settle(state_, detail::PromiseStatus::Rejected, [](State& s) {
                s.reason = Rejection::Because("promise abandoned: nothing left to settle it");
            });
        state_.reset();
    }

    std::shared_ptr<State> state_;
};

template <class T>
class [[nodiscard]] Promise {
    using State = detail::PromiseState<T>;

public:
    using value_type = T;

    Promise() = default;  // empty; only a default for members and containers
    Promise(Promise&&) noexcept = default;
    Promise& operator=(Promise&&) noexcept = default;
    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;

    static std::pair<Promise, Resolver<T>> Create() {
        auto state = std::make_shared<State>();
        return {Promise(state), Resolver<T>(state)};
    }
    template <class U = T>
    requires(!std::is_void_v<T> && std::is_constructible_v<T, U&&>) static Promise
        Resolved(U&& value) {
        auto [promise, resolver] = Create();
        resolver.Resolve(std::forward<U>(value));
        return std::move(promise);
    }
    static Promise Resolved() requires std::is_void_v<T> {
        auto [promise, resolver] = Create();
        resolver.Resolve();
        return std::move(promise);
    }
    static Promise Rejected(Rejection reason) {
        auto [promise, resolver] = Create();
        resolver.Reject(std::move(reason));
        return std::move(promise);
    }

    bool valid() const { return state_ != nullptr; }
    bool IsPending() const { return Status() == detail::PromiseStatus::Pending; }
    bool IsResolved() const { return Status() == detail::PromiseStatus::Resolved; }
    bool IsRejected() const { return Status() == detail::PromiseStatus::Rejected; }

    // onValue(T) (or onValue() for void) runs on a later pump; its result resolves the returned
    // promise (a returned Promise is followed). A rejection skips onValue and passes on; a
    // RejectedError or other exception thrown by onValue rejects the returned promise.
    template <class F>
    auto Then(F&& onValue) && {
        using R = typename detail::ThenResult<std::decay_t<F>&, T>::type;
        if constexpr (detail::IsPromise<R>::value) {
            using V = typename R::value_type;
            auto [next, resolver] = Promise<V>::Create();
            Consume([f = std::forward<F>(onValue), resolver](State& s) mutable {
                if (s.status == detail::PromiseStatus::Rejected)
                    return void(resolver.Reject(s.reason));
                Guard(resolver, [&] { Invoke(f, s).Forward(resolver); });
            });
            return std::move(next);
        } else {
            auto [next, resolver] = Promise<R>::Create();
            Consume([f = std::forward<F>(onValue), resolver](State& s) mutable {
                if (s.status == detail::PromiseStatus::Rejected)
                    return void(resolver.Reject(s.reason));
                Guard(resolver, [&] {
                    if constexpr (std::is_void_v<R>) {
                        Invoke(f, s);
                        resolver.Resolve();
                    } else {
                        resolver.Resolve(Invoke(f, s));
                    }
                });
            });
            return std::move(next);
        }
    }

    // Terminal: onRejected(const Rejection&) runs on a later pump if the promise is rejected.
    template <class G>
    void Catch(G&& onRejected) && {
        Consume([g = std::forward<G>(onRejected)](State& s) mutable {
            if (s.status == detail::PromiseStatus::Rejected) g(std::as_const(s.reason));
        });
    }

    // Terminal: exactly one of the two runs, on a later pump.
    template <class F, class G>
    void Then(F&& onValue, G&& onRejected) && {
        Consume([f = std::forward<F>(onValue), g = std::forward<G>(onRejected)](State& s) mutable {
            if (s.status == detail::PromiseStatus::Rejected)
                g(std::as_const(s.reason));
            else
                Invoke(f, s);
        });
    }

    // Settles `resolver` the same way once this one settles.
    void Forward(Resolver<T> resolver) && {
        Consume([resolver](State& s) {
            if (s.status == detail::PromiseStatus::Rejected)
                resolver.Reject(s.reason);
            else if constexpr (std::is_void_v<T>)
                resolver.Resolve();
            else
                resolver.Resolve(std::move(*s.value));
        });
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }  // even when settled: a later pump
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            detail::Resumer resumer = detail::MakeResumer(h);
            detail::RequireRoutine(h.promise());  // throws when no routine could ever resume us
            State::Attach(state, nullptr, std::move(resumer));
        }
        T await_resume() {
            if (state->status == detail::PromiseStatus::Rejected)
                throw RejectedError(state->reason);
            if constexpr (!std::is_void_v<T>) return std::move(*state->value);
        }
    };
    Awaiter operator co_await() && {
        assert(state_ && "awaiting an empty promise");
        return Awaiter{std::move(state_)};
    }

private:
    template <class U>
    friend class Promise;
    explicit Promise(std::shared_ptr<State> state) : state_(std::move(state)) {}

    detail::PromiseStatus Status() const {
        return state_ ? state_->Peek() : detail::PromiseStatus::Pending;
    }

    void Consume(typename State::Handler handler) {
        assert(state_ && "using an empty or already consumed promise");
        State::Attach(state_, std::move(handler), std::nullopt);
        state_.reset();
    }

    template <class F>
    static decltype(auto) Invoke(F& f, State& s) {
        if constexpr (std::is_void_v<T>)
            return f();
        else
            return f(std::move(*s.value));
    }

    template <class V, class Body>
    static void Guard(const Resolver<V>& resolver, Body&& body) {
        try {
            body();
        } catch (const RejectedError& e) {
            resolver.Reject(e.reason());
        } catch (const std::exception& e) {
            resolver.Reject(Rejection::Because(e.what()));
        } catch (...) {
            resolver.Reject(Rejection::Because("unknown exception"));
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace eng
