/*
 * Moves a node, and through sequences a whole tree of nodes, to an absolute time. Advance turns
 * elapsed time into a loop number and a position within that loop and hands both to Apply; a
 * sequence's Apply calls Advance on its children in turn. The root is passed down the recursion
 * because a kill is marked on it alone, so the steps test root.killed after running a callback or
 * child before they go on. JumpToEnd and Kill reach the end without playing what lies between.
 */
#include "engine/tween/TweenNode.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/EngineCall.h"

namespace eng::detail {

void TweenNode::Call(const std::function<void()>& callback) const {
    static const std::string kUnnamed = "tween";
    EngineCall("tween callback", id.empty() ? kUnnamed : id, callback);
}

void TweenNode::Advance(double elapsed, TweenNode& root, bool topLevel) {
    if (completed || root.killed) return;
    // The epsilon decides only when things happen (begin, loop, end), never a position.
    double t = elapsed - delay;
    // Nothing begins during the delay, so the start value is read when the delay ends, not when
    // the tween is made.
    if (t + kTweenEpsilon < 0) return;
    if (!begun) {
        // A target already gone when a child is due ends the whole sequence, not just that child.
        if (Dead()) {
            root.killed = true;
            return;
        }
        begun = true;
        Begin();
    }
    const bool endless = topLevel && loops < 0;
    const int total = loops > 1 ? loops : 1;
    const double d = CycleDuration();

    if (d <= kTweenEpsilon && endless) {
        // A zero-length endless loop plays once per tick instead of spinning for ever.
        Apply(d, cycle, root);
        if (root.killed) return;
        ++cycle;
        Restart();
        if (onUpdate) Call(onUpdate);
        return;
    }

    // With d = 0.5 and 3 loops, t = 1.2 gives reached 2 and local 0.2. At t = 1.5 reached is 3, so
    // the node finishes and is put back to loop 2 at local 0.5, the end of its last loop.
    double reached = d <= kTweenEpsilon ? total : std::floor((t + kTweenEpsilon) / d);
    double local = d <= kTweenEpsilon ? d : t - reached * d;
    const bool finishing = !endless && reached >= total;
    if (finishing) {
        reached = total - 1;
        local = d;
    }
    // A long step plays each loop it passes to its end, so a sequence's callbacks in those loops
    // still run.
    while (cycle < reached) {
        Apply(d, cycle, root);
        if (root.killed) return;
        ++cycle;
        Restart();
    }
    // The epsilon can start a loop slightly early and leave local just below 0, hence the clamp.
    Apply(std::clamp(local, 0.0, d), cycle, root);
    if (root.killed) return;
    if (onUpdate) {
        Call(onUpdate);
        if (root.killed) return;
    }
    if (finishing) {
        completed = true;
        if (onComplete) Call(onComplete);
    }
}

void TweenNode::JumpToEnd(TweenNode& root) {
    if (completed) return;
    if (!begun) {
        if (Dead()) return;
        begun = true;
        // Needed even for a jump: a yoyo with an even number of loops ends on its start value.
        Begin();
    }
    // An endless node has no last loop, so it stops at the end of the current one.
    int last = loops < 0 ? cycle : (loops > 1 ? loops : 1) - 1;
    cycle = std::max(cycle, last);
    ApplyEndSilently(cycle, root);
    completed = true;
}

void TweenNode::Kill(bool complete) {
    if (killed) return;
    killed = true;                    // first, so a callback that kills it again does nothing
    if (!complete || Dead()) return;  // a dead target ends quietly, whatever was asked
    JumpToEnd(*this);
    if (onComplete) Call(onComplete);
}

void SequenceNode::AddChild(double at, std::shared_ptr<TweenNode> node) {
    // The order matters beyond neatness: Apply and AdvanceChildren stop at the first item that is
    // not yet due.
    auto pos = std::upper_bound(children_.begin(), children_.end(), at,
                                [](double t, const Child& c) { return t < c.at; });
    children_.insert(pos, Child{at, std::move(node)});
}

void SequenceNode::AddCallback(double at, std::function<void()> call) {
    auto pos = std::upper_bound(callbacks_.begin(), callbacks_.end(), at,
                                [](double t, const Callback& c) { return t < c.at; });
    callbacks_.insert(pos, Callback{at, std::move(call)});
}

double SequenceNode::End() const {
    double end = length_;
    for (auto& c : children_) end = std::max(end, c.at + c.node->TotalDuration());
    for (auto& c : callbacks_) end = std::max(end, c.at);
    return end;
}

bool SequenceNode::Dead() const {
    if (TweenNode::Dead()) return true;
    for (auto& c : children_)
        if (c.node->Dead()) return true;
    return false;
}

bool SequenceNode::Animates(const void* what) const {
    if (TweenNode::Animates(what)) return true;
    for (auto& c : children_)
        if (c.node->Animates(what)) return true;
    return false;
}

void SequenceNode::Rewind() {
    TweenNode::Rewind();
    Restart();
}

// Rewind on a nested sequence comes back here, so deeper levels are re-armed too.
void SequenceNode::Restart() {
    for (auto& c : callbacks_) c.fired = false;
    for (auto& c : children_) c.node->Rewind();
}

void SequenceNode::Apply(double local, int, TweenNode& root) {
    // Callbacks split the step, so children and callbacks take turns in time order.
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        if (callbacks_[i].fired) continue;
        if (local + kTweenEpsilon < callbacks_[i].at) break;
        // For a callback at 0.3 in a step to 0.5, children move to 0.3, the callback runs, then
        // they move on to 0.5.
        AdvanceChildren(callbacks_[i].at, root);
        if (root.killed) return;
        callbacks_[i].fired = true;
        Call(callbacks_[i].call);
        if (root.killed) return;
    }
    AdvanceChildren(local, root);
}

void SequenceNode::AdvanceChildren(double position, TweenNode& root) {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (position + kTweenEpsilon < children_[i].at) break;
        children_[i].node->Advance(position - children_[i].at, root, false);
        if (root.killed) return;
    }
}

void SequenceNode::ApplyEndSilently(int, TweenNode& root) {
    for (auto& c : callbacks_) c.fired = true;
    // Children jump in order of their start, so where two move the same value the later one
    // decides it.
    for (auto& c : children_) c.node->JumpToEnd(root);
}

}  // namespace eng::detail
