/*
 * Passes a single cancellation from a source to its tokens through one shared, mutex-guarded
 * state. OnCancel adds a callback there, Cancel takes the callbacks out and runs them, and a
 * registration removes its own by id. Callbacks run with the mutex released, so they may use the
 * token themselves.
 */
#include "engine/async/CancellationToken.h"

#include <algorithm>

namespace eng {

CancellationRegistration& CancellationRegistration::operator=(
    CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Drops the callback held so far, which would otherwise stay registered with no owner.
        Unregister();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::Unregister() {
    // The weak pointer yields null once source and tokens are gone.
    auto state = state_.lock();
    if (state && id_ != 0) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->callbacks, [&](const auto& entry) { return entry.first == id_; });
    }
    state_.reset();
    id_ = 0;
}

bool CancellationToken::IsCancelled() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void CancellationToken::ThrowIfCancelled() const {
    if (IsCancelled()) throw RejectedError(Rejection::Cancellation());
}

CancellationRegistration CancellationToken::OnCancel(std::function<void()> onCancel) const {
    if (!state_ || !onCancel) return {};
    {
        std::lock_guard lock(state_->mutex);
        // Checked and added under one lock, so a concurrent Cancel cannot miss the callback.
        if (!state_->cancelled) {
            uint64_t id = state_->nextId++;
            state_->callbacks.emplace_back(id, std::move(onCancel));
            return CancellationRegistration(state_, id);
        }
    }
    onCancel();
    return {};
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

void CancellationSource::Cancel() {
    std::vector<std::pair<uint64_t, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        callbacks.swap(state_->callbacks);
    }
    for (auto& [id, callback] : callbacks) callback();
}

bool CancellationSource::IsCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace eng
