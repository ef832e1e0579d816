/*
 * Owns the top-level tweens in roots_ and advances them once per Tick. Factory methods add a node
 * and return a weak handle to it. Kill methods end matching nodes but leave them in the list;
 * erasing happens only at the end of Tick, which keeps indexes and raw pointers valid while
 * callbacks run.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Application.h"

namespace eng {

TweenManager::TweenManager() = default;
// Stores only the address, so the Time must outlive the manager.
TweenManager::TweenManager(const Time& live) : live_(&live) {}
TweenManager::~TweenManager() = default;

TweenManager& Tweens() {
    Application* app = Application::Current();
    if (!app) throw std::logic_error("no running Application: tweens need the frame loop");
    return app->tweens();
}

TweenSequence TweenManager::Sequence() {
    return TweenSequence(Add<detail::SequenceNode>());
}

Tween TweenManager::DelayedCall(double seconds, std::function<void()> call) {
    auto node = Add<detail::IntervalNode>();
    node->duration = seconds > 0 ? seconds : 0;
    // The call is the node's completion callback: a Stop kill cancels it, a Complete kill runs it
    // early, and setting OnComplete on the returned handle replaces it.
    node->onComplete = std::move(call);
    return Tween(node);
}

TweenSequence TweenManager::RepeatingCall(double period, std::function<void()> call,
                                          FirstCall first) {
    auto node = Add<detail::SequenceNode>();
    period = period > 0 ? period : 0;
    node->AddCallback(first == FirstCall::Immediately ? 0 : period, std::move(call));
    // Makes a cycle last the full period even when the callback sits at 0. With a period of 2,
    // calls come at 0, 2, 4 when the first is immediate, otherwise at 2, 4, 6.
    node->Extend(period);
    node->loops = kLoopForever;
    return TweenSequence(node);
}

template <class Match>
int TweenManager::KillWhere(KillMode mode, Match&& match) {
    int killed = 0;
    // Index loop: a completion callback may add tweens (they are not matched) or kill others.
    size_t count = roots_.size();
    for (size_t i = 0; i < count && i < roots_.size(); ++i) {
        detail::TweenNode* n = roots_[i].get();
        // Tweens no longer live are neither killed again nor counted in the result.
        if (!Live(*n) || !match(*n)) continue;
        n->Kill(mode == KillMode::Complete);
        ++killed;
    }
    return killed;
}

int TweenManager::Kill(std::string_view id, KillMode mode) {
    if (id.empty()) return 0;  // no id is not an id: never end unnamed tweens by accident
    return KillWhere(mode, [&](const detail::TweenNode& n) { return n.id == id; });
}

int TweenManager::KillTarget(const void* target, KillMode mode) {
    // Null matches nothing, like an empty id in Kill.
    if (!target) return 0;
    return KillWhere(mode, [&](const detail::TweenNode& n) { return n.Animates(target); });
}

int TweenManager::KillAll(KillMode mode) {
    return KillWhere(mode, [](const detail::TweenNode&) { return true; });
}

// Searches top-level tweens only: once Tick has dropped a tween that joined a sequence, its own id
// is no longer found here.
bool TweenManager::IsTweening(std::string_view id) const {
    if (id.empty()) return false;
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const auto& n) { return Live(*n) && n->id == id; });
}

bool TweenManager::IsTweeningTarget(const void* target) const {
    return target && std::any_of(roots_.begin(), roots_.end(),
                                 [&](const auto& n) { return Live(*n) && n->Animates(target); });
}

// A sequence counts as one, whatever it contains, once its children have left roots_.
size_t TweenManager::ActiveCount() const {
    return static_cast<size_t>(
        std::count_if(roots_.begin(), roots_.end(), [](const auto& n) { return Live(*n); }));
}

void TweenManager::Tick(const Time& time) {
    // With a live Time the argument is not stored; otherwise this copy becomes the manager's
    // current time.
    if (!live_) last_ = time;
    const Time& now = Now();
    // Tweens made during this tick wait for the next one.
    size_t count = roots_.size();
    // Indexes are used because a callback may add tweens and reallocate roots_. The list must not
    // shrink during the loop, so a callback must not call Tick.
    for (size_t i = 0; i < count; ++i) {
        // The node stays owned by roots_ until the compaction below, whatever callbacks do.
        detail::TweenNode* n = roots_[i].get();
        if (!Live(*n)) continue;
        if (n->Dead()) {
            // Ends the tween without advancing it, so no value is written to a target that may be
            // gone.
            n->killed = true;
            continue;
        }
        double start = n->clock == TweenClock::Scaled ? n->startScaled : n->startUnscaled;
        double clock = n->clock == TweenClock::Scaled ? now.time : now.unscaledTime;
        // Elapsed time is measured from the start on the tween's own clock, not summed per frame,
        // so rounding does not build up: start 10 and clock 10.25 give 0.25.
        n->Advance(clock - start, *n, true);
        if (n->completed) n->killed = true;
    }
    // Nested nodes survive this erase because Insert gave their sequence a shared pointer.
    std::erase_if(roots_, [](const auto& n) { return n->killed || n->nested; });
}

}  // namespace eng
