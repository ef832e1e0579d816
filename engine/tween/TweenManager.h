#pragma once
// The one tween scheduler: tweens of values and properties, sequences, delayed and repeating
// calls. Owned by the Application and ticked in the loop's async phase; main thread only.
//
// A tween starts at the moment it is made: made before the async phase, it gets its first step
// (showing its start value) in the same frame; made later, in the next. Targets are reached
// through getter/setter pairs; when the tween's link (a LifeToken) expires, the tween ends
// quietly without touching the target again. Killing is safe at any time, also from inside a
// callback during a tick (its own tween included). The same (target, id) may be used by several
// tweens at once; they all run until killed.
//
//   auto& tweens = eng::Tweens();
//   tweens.To<float>([&] { return fill; }, [&](float v) { fill = v; }, 1.0f, 0.5f);
//   tweens.RepeatingCall(0.5, [this] { RepeatGen(); }, eng::FirstCall::Immediately)
//       .SetId("OnDragRender");
//   tweens.Kill("OnDragRender");                                  // no completion
//   tweens.DelayedCall(0.1, [this] { ReleaseTweenLock(); }).SetClock(eng::TweenClock::Unscaled);
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Time.h"
#include "engine/tween/TweenHandle.h"
#include "engine/tween/TweenNode.h"

namespace eng {

enum class FirstCall { Immediately, AfterPeriod };

class TweenManager {
public:
    TweenManager();                           // times come from the Time given to Tick
    explicit TweenManager(const Time& live);  // reads the loop's live Time at any moment
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Moves the value behind get/set to `end` over `duration` seconds.
    template <class T>
    ValueTween<T> To(std::function<T()> get, std::function<void(const T&)> set, T end,
                     double duration) {
        auto node = Add<detail::PropertyTween<T>>();
        node->get = std::move(get);
        node->set = std::move(set);
        node->to = std::move(end);
        node->duration = duration > 0 ? duration : 0;
        return ValueTween<T>(node);
    }
    // The same, ending quietly once `life` expires.
    template <class T>
    ValueTween<T> To(std::function<T()> get, std::function<void(const T&)> set, T end,
                     double duration, std::weak_ptr<void> life) {
        return To<T>(std::move(get), std::move(set), std::move(end), duration)
            .SetLink(std::move(life));
    }
    // A plain value from `from` to `to`, handed to onValue at every step.
    template <class T>
    ValueTween<T> Value(T from, T to, double duration, std::function<void(const T&)> onValue) {
        return To<T>(nullptr, std::move(onValue), std::move(to), duration).From(std::move(from));
    }

    TweenSequence Sequence();
    // Calls `call` once after `seconds` (as its onComplete; KillMode::Complete calls it at once).
    Tween DelayedCall(double seconds, std::function<void()> call);
    // Calls `call` every `period` seconds for ever (at once first, if asked), until killed.
    TweenSequence RepeatingCall(double period, std::function<void()> call,
                                FirstCall first = FirstCall::AfterPeriod);

    // Each returns how many top-level tweens it ended.
    int Kill(std::string_view id, KillMode mode = KillMode::Stop);
    int Kill(const char* id, KillMode mode = KillMode::Stop) {
        return Kill(id ? std::string_view(id) : std::string_view(), mode);
    }
    // Tweens whose target is `target`, and sequences with a tween of it.
    int KillTarget(const void* target, KillMode mode = KillMode::Stop);
    int KillAll(KillMode mode = KillMode::Stop);
    bool IsTweening(std::string_view id) const;
    bool IsTweening(const char* id) const {
        return IsTweening(id ? std::string_view(id) : std::string_view());
    }
    bool IsTweeningTarget(const void* target) const;
    size_t ActiveCount() const;

    void Tick(const Time& time);

private:
    template <class Node>
    std::shared_ptr<Node> Add() {
        auto node = std::make_shared<Node>();
        node->startScaled = Now().time;
        node->startUnscaled = Now().unscaledTime;
        roots_.push_back(node);
        return node;
    }
    template <class Match>
    int KillWhere(KillMode mode, Match&& match);
    const Time& Now() const { return live_ ? *live_ : last_; }
    static bool Live(const detail::TweenNode& n) { return !n.killed && !n.nested && !n.completed; }

    const Time* live_ = nullptr;
    Time last_;
    std::vector<std::shared_ptr<detail::TweenNode>> roots_;
};

// The running Application's scheduler.
TweenManager& Tweens();

}  // namespace eng
