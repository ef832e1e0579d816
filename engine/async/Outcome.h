#pragma once
// A settled result held as a value: for code that would rather test a rejection than catch it.
//
//   auto outcome = co_await eng::Try(network.CheckInternetAsync());
//   if (!outcome) { Log::Warning(outcome.rejection().message); co_return; }
//   bool online = *outcome;
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/async/Promise.h"
#include "engine/async/Rejection.h"
#include "engine/async/Task.h"

namespace eng {

template <class T>
class Outcome {
public:
    template <class U = T>
    requires(!std::is_void_v<T>) static Outcome Value(U&& value) {
        Outcome o;
        o.value_.emplace(std::forward<U>(value));
        return o;
    }
    static Outcome Value() requires std::is_void_v<T> {
        Outcome o;
        o.value_.emplace();
        return o;
    }
    static Outcome Failure(Rejection reason) {
        Outcome o;
        o.rejection_ = std::move(reason);
        return o;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    bool IsCancellation() const { return !ok() && rejection_.IsCancellation(); }
    const Rejection& rejection() const { return rejection_; }

    template <class U = T>
    requires(!std::is_void_v<T>) U& value() {
        if (!value_) throw RejectedError(rejection_);
        return *value_;
    }
    template <class U = T>
    requires(!std::is_void_v<T>) U& operator*() { return value(); }
    template <class U = T>
    requires(!std::is_void_v<T>) U* operator->() { return &value(); }

private:
    Outcome() = default;
    std::optional<detail::Stored<T>> value_;
    Rejection rejection_;
};

namespace detail {
template <class Awaitable, class T>
Task<Outcome<T>> TryAwait(Awaitable awaitable) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(awaitable);
            co_return Outcome<T>::Value();
        } else {
            co_return Outcome<T>::Value(co_await std::move(awaitable));
        }
    } catch (const RejectedError& e) {
        co_return Outcome<T>::Failure(e.reason());
    } catch (const std::exception& e) {
        co_return Outcome<T>::Failure(Rejection::Because(e.what()));
    }
}
}  // namespace detail

// Awaits the promise or task and returns how it settled instead of throwing.
template <class T>
Task<Outcome<T>> Try(Promise<T> promise) {
    return detail::TryAwait<Promise<T>, T>(std::move(promise));
}
template <class T>
Task<Outcome<T>> Try(Task<T> task) {
    return detail::TryAwait<Task<T>, T>(std::move(task));
}

}  // namespace eng
