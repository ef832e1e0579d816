#pragma once
// The inside of the tween scheduler: one node per tween, delayed call or sequence. Positions are
// absolute (seconds since the node was placed), so a node can be moved to any time, jumped to its
// end, or replayed from the start of a loop. Owned by the TweenManager (top level) or by a
// sequence; main thread only. Handles (TweenHandle.h) are the public face.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/tween/Ease.h"

namespace eng {

enum class LoopType { Restart, Yoyo };
enum class TweenClock { Scaled, Unscaled };
inline constexpr int kLoopForever = -1;

namespace detail {

// Frame times are sums of float steps; an event exactly n steps away must not slip a frame.
inline constexpr double kTweenEpsilon = 1e-6;

class TweenNode {
public:
    virtual ~TweenNode() = default;

    // Settings.
    std::string id;
    const void* target = nullptr;
    std::weak_ptr<void> life;
    bool hasLife = false;
    double delay = 0;
    int loops = 1;  // kLoopForever: endless (top level only; inside a sequence it plays once)
    LoopType loopType = LoopType::Restart;
    TweenClock clock = TweenClock::Scaled;
    EaseFunction ease = ease::Linear;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    double startScaled = 0, startUnscaled = 0;

    // State.
    bool begun = false;      // start values captured (once for the node's life)
    bool completed = false;  // played to its end (until a sequence replays it)
    bool killed = false;     // the top-level node has ended; set on the root only
    bool nested = false;     // moved into a sequence
    int cycle = 0;

    virtual double CycleDuration() const = 0;
    virtual bool Dead() const { return hasLife && life.expired(); }
    virtual bool Animates(const void* what) const { return target == what; }
    // Delay plus every loop; an endless node counts once (as it plays inside a sequence).
    double TotalDuration() const { return delay + CycleDuration() * (loops > 1 ? loops : 1); }

    // Moves to `elapsed` seconds after the node was placed (delay included), running every
    // callback passed on the way in time order. Stops as soon as `root` is killed.
    void Advance(double elapsed, TweenNode& root, bool topLevel);
    // Puts every value at its end without callbacks (not even onComplete).
    void JumpToEnd(TweenNode& root);
    // Ends a top-level node; `complete` jumps to the end first and then runs onComplete.
    void Kill(bool complete);
    // Back to the start of its first loop, for a sequence that loops; start values are kept.
    virtual void Rewind() {
        cycle = 0;
        completed = false;
    }

protected:
    virtual void Begin() {}
    // Applies the position `local` in [0, CycleDuration()] of loop number `loop`.
    virtual void Apply(double local, int loop, TweenNode& root) = 0;
    virtual void ApplyEndSilently(int loop, TweenNode& root) { Apply(CycleDuration(), loop, root); }
    // A new loop starts (sequences re-arm their callbacks and children).
    virtual void Restart() {}
    void Call(const std::function<void()>& callback) const;
};

template <class T>
T TweenLerp(const T& a, const T& b, float t) {
    if constexpr (requires { T::Lerp(a, b, t); })
        return T::Lerp(a, b, t);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<T>(std::lround(a + (b - a) * static_cast<double>(t)));
    else
        return static_cast<T>(a + (b - a) * t);
}

// A value moved from its start (read when the tween begins, unless given) to `to`.
template <class T>
class PropertyTween final : public TweenNode {
public:
    std::function<T()> get;
    std::function<void(const T&)> set;
    std::optional<T> from;
    T start{};
    T to{};
    double duration = 0;

    double CycleDuration() const override { return duration; }

protected:
    void Begin() override { start = from ? *from : (get ? get() : T{}); }
    void Apply(double local, int loop, TweenNode& root) override {
        if (Dead()) {  // freed during this tick: never touch it
            root.killed = true;
            return;
        }
        float p = duration > 0 ? static_cast<float>(local / duration) : 1.0f;
        p = p < 0 ? 0 : (p > 1 ? 1 : p);
        if (loopType == LoopType::Yoyo && loop % 2 == 1) p = 1 - p;
        set(TweenLerp(start, to, ease(p)));
    }
};

// Nothing but time; a delayed call is one with its call as onComplete.
class IntervalNode final : public TweenNode {
public:
    double duration = 0;
    double CycleDuration() const override { return duration; }

protected:
    void Apply(double, int, TweenNode&) override {}
};

class SequenceNode final : public TweenNode {
public:
    struct Callback {
        double at;
        std::function<void()> call;
        bool fired = false;
    };
    struct Child {
        double at;
        std::shared_ptr<TweenNode> node;
    };

    // Both kept sorted by time, ties in insertion order.
    void AddChild(double at, std::shared_ptr<TweenNode> node);
    void AddCallback(double at, std::function<void()> call);
    void Extend(double until) { length_ = std::max(length_, until); }
    double End() const;       // where an appended item would go
    double lastInsertAt = 0;  // where Join puts the next item

    double CycleDuration() const override { return End(); }
    bool Dead() const override;
    bool Animates(const void* what) const override;
    void Rewind() override;

protected:
    void Apply(double local, int loop, TweenNode& root) override;
    void ApplyEndSilently(int loop, TweenNode& root) override;
    void Restart() override;

private:
    void AdvanceChildren(double position, TweenNode& root);

    std::vector<Callback> callbacks_;
    std::vector<Child> children_;
    double length_ = 0;
};

}  // namespace detail
}  // namespace eng
