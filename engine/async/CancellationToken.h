#pragma once
// Cooperative cancellation. A CancellationSource cancels once; its tokens (copyable, cheap) tell
// the code they were handed to. An empty token never cancels. Cancel may be called from any
// thread; the callbacks registered on its tokens run at once on that thread.
//
//   eng::CancellationSource source;
//   auto reply = co_await eng::WithCancellation(client.Get(url), source.Token());
//   ...elsewhere: source.Cancel();   // the await above throws RejectedError (a cancellation)
//
// Inside a Task, token.ThrowIfCancelled() stops the work the same way.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/async/Promise.h"

namespace eng {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    uint64_t nextId = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> callbacks;
};
}  // namespace detail

// Unregisters its callback when destroyed. Move-only.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    ~CancellationRegistration() { Unregister(); }
    void Unregister();

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<detail::CancellationState> state_;
    uint64_t id_ = 0;
};

class CancellationToken {
public:
    CancellationToken() = default;  // never cancels
    bool IsCancelled() const;
    bool CanBeCancelled() const { return state_ != nullptr; }
    // Throws RejectedError with a cancellation when cancelled.
    void ThrowIfCancelled() const;
    // Runs `onCancel` when the source cancels (at once, on this thread, if it already has).
    [[nodiscard]] CancellationRegistration OnCancel(std::function<void()> onCancel) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
public:
    CancellationSource();
    CancellationToken Token() const { return CancellationToken(state_); }
    // The first call cancels and runs the callbacks; later calls do nothing.
    void Cancel();
    bool IsCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

// Follows `promise`, unless the token cancels first: then the result is rejected as cancelled
// (a value arriving later is dropped).
template <class T>
Promise<T> WithCancellation(Promise<T> promise, const CancellationToken& token) {
    if (!token.CanBeCancelled()) return promise;
    auto [result, resolver] = Promise<T>::Create();
    auto registration = std::make_shared<CancellationRegistration>(
        token.OnCancel([resolver] { resolver.Cancel(); }));
    std::move(promise).Then(
        [resolver, registration](auto&&... value) {
            registration->Unregister();
            resolver.Resolve(std::forward<decltype(value)>(value)...);
        },
        [resolver, registration](const Rejection& reason) {
            registration->Unregister();
            resolver.Reject(reason);
        });
    return std::move(result);
}

}  // namespace eng
