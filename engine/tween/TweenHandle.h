#pragma once
// Handles on tweens owned by the TweenManager: weak, copyable, safe to keep after the tween
// ended (then every call does nothing). Setters chain and apply until the tween begins (its
// first tick after its delay); change them in the statement that makes the tween.
//
//   eng::TweenScale(rt, {0.7f, 0.7f, 1}, 0.1f).SetEase(eng::Ease::OutBack).SetId("AnimLike");
//   auto seq = eng::Tweens().Sequence().SetId("Toast");
//   seq.Insert(0, eng::TweenAlpha(group, 1, 0.5f)).Join(eng::TweenScale(rt, {1.1f, 1.1f, 1}, 1.2f))
//      .AppendCallback([this] { Hide(); });
//
// A tween moved into a sequence belongs to it: it is ended through the sequence only.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/tween/Ease.h"
#include "engine/tween/TweenNode.h"

namespace eng {

enum class KillMode {
    Stop,      // ends where it is; onComplete does not run
    Complete,  // jumps every value to its end, then runs onComplete (not sequence callbacks)
};

class TweenRef {
public:
    TweenRef() = default;
    // Still playing (or waiting for its delay).
    bool IsActive() const;
    void Kill(KillMode mode = KillMode::Stop) const;

protected:
    friend class TweenManager;
    friend class TweenSequence;
    explicit TweenRef(std::weak_ptr<detail::TweenNode> node) : node_(std::move(node)) {}
    std::shared_ptr<detail::TweenNode> Lock() const { return node_.lock(); }
    std::weak_ptr<detail::TweenNode> node_;
};

template <class Self>
class TweenSetters : public TweenRef {
public:
    // Eases a tween's progress; a sequence keeps its own time linear.
    Self& SetEase(Ease e) {
        return Set([&](auto& n) { n.ease = EaseOf(e); });
    }
    Self& SetEase(EaseFunction f) {
        return Set([&](auto& n) { n.ease = f ? f : ease::Linear; });
    }
    Self& SetDelay(double seconds) {
        return Set([&](auto& n) { n.delay = seconds > 0 ? seconds : 0; });
    }
    // loops: how many times it plays (kLoopForever: endless); Yoyo plays every other loop backwards
    // (tweens of values only; a sequence always restarts).
    Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
        return Set([&](auto& n) {
            n.loops = loops < 0 ? kLoopForever : (loops == 0 ? 1 : loops);
            n.loopType = type;
        });
    }
    Self& SetId(std::string id) {
        return Set([&](auto& n) { n.id = std::move(id); });
    }
    Self& SetTarget(const void* target) {
        return Set([&](auto& n) { n.target = target; });
    }
    // The tween ends quietly once `life` expires (e.g. an Object's LifeToken()).
    Self& SetLink(std::weak_ptr<void> life) {
        return Set([&](auto& n) {
            n.life = std::move(life);
            n.hasLife = true;
        });
    }
    Self& SetClock(TweenClock clock) {
        return Set([&](auto& n) { n.clock = clock; });
    }
    Self& OnComplete(std::function<void()> f) {
        return Set([&](auto& n) { n.onComplete = std::move(f); });
    }
    Self& OnUpdate(std::function<void()> f) {
        return Set([&](auto& n) { n.onUpdate = std::move(f); });
    }

protected:
    TweenSetters() = default;
    explicit TweenSetters(std::weak_ptr<detail::TweenNode> node) : TweenRef(std::move(node)) {}
    template <class F>
    Self& Set(F&& f) {
        if (auto n = Lock()) f(*n);
        return static_cast<Self&>(*this);
    }
};

// A delayed call or a plain interval.
class Tween : public TweenSetters<Tween> {
public:
    Tween() = default;

private:
    friend class TweenManager;
    explicit Tween(std::weak_ptr<detail::TweenNode> node) : TweenSetters(std::move(node)) {}
};

// A tween of a value of type T.
template <class T>
class ValueTween : public TweenSetters<ValueTween<T>> {
public:
    ValueTween() = default;
    // Start from `value` instead of the value read when the tween begins.
    ValueTween& From(T value) {
        if (auto n = this->Lock())
            static_cast<detail::PropertyTween<T>&>(*n).from = std::move(value);
        return *this;
    }

private:
    friend class TweenManager;
    explicit ValueTween(std::weak_ptr<detail::TweenNode> node)
        : TweenSetters<ValueTween<T>>(std::move(node)) {}
};

// A timeline of tweens and callbacks. Items go in before it begins; a tween can join one
// sequence only, before it has begun itself. Times are seconds from the sequence's start.
class TweenSequence : public TweenSetters<TweenSequence> {
public:
    TweenSequence() = default;
    TweenSequence& Append(const TweenRef& tween);  // after everything so far
    TweenSequence& Join(const TweenRef& tween);    // with the item added last
    TweenSequence& Insert(double at, const TweenRef& tween);
    TweenSequence& AppendCallback(std::function<void()> call);
    TweenSequence& InsertCallback(double at, std::function<void()> call);
    TweenSequence& AppendInterval(double seconds);
    double Duration() const;  // of one loop

private:
    friend class TweenManager;
    explicit TweenSequence(std::weak_ptr<detail::TweenNode> node) : TweenSetters(std::move(node)) {}
    detail::SequenceNode* Open(const char* what) const;
};

}  // namespace eng
