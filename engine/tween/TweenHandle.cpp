/*
 * Implements handle calls by locking the weak node first, so an expired handle does nothing.
 * Sequence edits all pass through Open, which refuses a sequence that has begun, is nested or was
 * killed. Append and Join only choose a time and leave the work to Insert, which records it in
 * lastInsertAt for the next Join.
 */
#include "engine/tween/TweenHandle.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace eng {

bool TweenRef::IsActive() const {
    auto n = Lock();
    // A nested tween stays active until killed, even while its completed flag is set.
    return n && !n->killed && (n->nested || !n->completed);
}

void TweenRef::Kill(KillMode mode) const {
    auto n = Lock();
    if (!n || n->killed) return;
    if (n->nested) {
        Log::Warning("a tween inside a sequence ends with its sequence: kill the sequence instead");
        return;
    }
    n->Kill(mode == KillMode::Complete);
}

detail::SequenceNode* TweenSequence::Open(const char* what) const {
    auto n = Lock();
    if (!n) return nullptr;
    if (n->begun || n->nested || n->killed) {
        Log::Error(std::string("tween sequence: ") + what +
                   " ignored: add items before the sequence starts or joins another sequence");
        return nullptr;
    }
    // The cast holds because TweenManager makes TweenSequence handles from SequenceNode objects
    // only.
    return static_cast<detail::SequenceNode*>(n.get());
}

TweenSequence& TweenSequence::Insert(double at, const TweenRef& tween) {
    auto* seq = Open("Insert");
    auto child = tween.Lock();
    if (!seq || !child) return *this;
    // The first test stops a sequence from being inserted into itself, which would make it own
    // itself.
    if (child.get() == seq || child->nested || child->begun || child->killed) {
        Log::Error("tween sequence: a tween joins one sequence, before it has started");
        return *this;
    }
    if (child->loops < 0)
        Log::Warning("tween sequence: an endless tween plays once inside a sequence");
    at = std::max(0.0, at);
    // Set before the pointer is moved away. The flag makes the manager drop the node from its own
    // list at the next Tick, leaving the sequence as owner.
    child->nested = true;
    seq->AddChild(at, std::move(child));
    seq->lastInsertAt = at;
    return *this;
}

TweenSequence& TweenSequence::Append(const TweenRef& tween) {
    auto* seq = Open("Append");
    // A refusal returns here, before Insert calls Open again, so the error is logged once and
    // under this name.
    return seq ? Insert(seq->End(), tween) : *this;
}

TweenSequence& TweenSequence::Join(const TweenRef& tween) {
    auto* seq = Open("Join");
    // After Insert(2, a), Join(b) also starts b at 2.
    return seq ? Insert(seq->lastInsertAt, tween) : *this;
}

TweenSequence& TweenSequence::InsertCallback(double at, std::function<void()> call) {
    if (auto* seq = Open("InsertCallback"); seq && call) {
        seq->AddCallback(std::max(0.0, at), std::move(call));
        seq->lastInsertAt = std::max(0.0, at);
    }
    return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> call) {
    auto* seq = Open("AppendCallback");
    return seq ? InsertCallback(seq->End(), std::move(call)) : *this;
}

TweenSequence& TweenSequence::AppendInterval(double seconds) {
    // Leaves lastInsertAt alone, so a Join after an interval lines up with the item before the
    // interval.
    if (auto* seq = Open("AppendInterval")) seq->Extend(seq->End() + std::max(0.0, seconds));
    return *this;
}

double TweenSequence::Duration() const {
    auto n = Lock();
    return n ? n->CycleDuration() : 0;
}

}  // namespace eng
