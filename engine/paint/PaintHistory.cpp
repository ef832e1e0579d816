/*
 * Keeps the steps on two stacks and moves them across as they are undone and redone. Open and Push
 * add to undo_ and empty redo_; Complete later fills an open step in place. memoryUsed_ is the sum
 * of the bytes in both stacks, so a move leaves it unchanged while a removal must subtract, which
 * is how Trim gets back towards the budget.
 */
#include "engine/paint/PaintHistory.h"

#include <algorithm>

#include "engine/paint/PaintLayer.h"

namespace eng {

size_t LayerChange::bytes() const {
    size_t total = sizeof(LayerChange);
    for (const TileDelta& t : tiles) total += t.bytes();
    return total;
}

PaintHistory::PaintHistory(size_t memoryBudgetBytes, size_t minimumSteps)
    : memoryBudget_(memoryBudgetBytes), minimumSteps_(std::max<size_t>(1, minimumSteps)) {}

const std::shared_ptr<PaintHistory>& PaintHistory::Shared() {
    static const std::shared_ptr<PaintHistory> instance = std::make_shared<PaintHistory>();
    return instance;
}

// An open step has no changes yet, so the layer test alone would call it dead. Otherwise one
// surviving layer is enough.
bool PaintHistory::IsLive(const Step& step) {
    if (step.close) return true;
    return std::any_of(step.changes.begin(), step.changes.end(),
                       [](const LayerChange& c) { return !c.layer.expired(); });
}

bool PaintHistory::CanUndo() const {
    return std::any_of(undo_.begin(), undo_.end(), IsLive);
}
bool PaintHistory::CanRedo() const {
    return std::any_of(redo_.begin(), redo_.end(), IsLive);
}

// XOR is its own inverse, so the same tiles serve both directions: old 0x0F and new 0x3C store
// 0x33, and 0x3C ^ 0x33 = 0x0F.
void PaintHistory::Apply(Step& step, bool undo) {
    // XOR deltas of different layers are independent; the order does not matter.
    for (LayerChange& c : step.changes)
        if (auto layer = c.layer.lock()) layer->ApplyDeltas(c.tiles);
    if (step.also) step.also(undo);
}

void PaintHistory::CloseOpenSteps() {
    // The closers are moved out before the first one runs: ending a stroke calls Complete, which
    // resets the step's close and may trim undo_, and either would upset a loop that ran them in
    // place.
    std::vector<std::function<void()>> closers;
    for (Step& s : undo_)
        if (s.close) closers.push_back(std::move(s.close)), s.close = nullptr;
    for (auto& close : closers) close();
}

bool PaintHistory::Undo() {
    CloseOpenSteps();
    while (!undo_.empty()) {
        Step step = std::move(undo_.back());
        undo_.pop_back();
        if (!IsLive(step)) {
            memoryUsed_ -= step.bytes;
            continue;
        }
        Apply(step, true);
        redo_.push_back(std::move(step));
        return true;
    }
    return false;
}

bool PaintHistory::Redo() {
    // Open has already emptied redo_, so a redo in mid-stroke ends the stroke and returns false.
    CloseOpenSteps();
    while (!redo_.empty()) {
        Step step = std::move(redo_.back());
        redo_.pop_back();
        if (!IsLive(step)) {
            memoryUsed_ -= step.bytes;
            continue;
        }
        Apply(step, false);
        undo_.push_back(std::move(step));
        return true;
    }
    return false;
}

void PaintHistory::Clear() {
    // An open stroke keeps drawing; its Complete finds no step and is dropped.
    undo_.clear();
    redo_.clear();
    memoryUsed_ = 0;
}

void PaintHistory::SetMinimumSteps(size_t steps) {
    minimumSteps_ = std::max<size_t>(1, steps);
    Trim();
}

void PaintHistory::SetMemoryBudget(size_t bytes) {
    memoryBudget_ = bytes;
    Trim();
}

PaintHistory::StepId PaintHistory::Open(std::function<void()> close) {
    DiscardRedo();
    Step s;
    s.id = nextId_++;
    s.close = std::move(close);
    s.bytes = sizeof(Step);
    memoryUsed_ += s.bytes;
    undo_.push_back(std::move(s));
    Trim();
    // Trim leaves the last undo step in place, so back() is still this one.
    return undo_.back().id;
}

void PaintHistory::Complete(StepId id, std::vector<LayerChange> changes) {
    auto it = std::find_if(undo_.begin(), undo_.end(), [&](const Step& s) { return s.id == id; });
    if (it == undo_.end()) return;
    it->close = nullptr;
    size_t bytes = sizeof(Step);
    for (const LayerChange& c : changes) bytes += c.bytes();
    // Both sums include sizeof(Step), so the unsigned difference cannot drop below zero.
    memoryUsed_ += bytes - it->bytes;
    it->bytes = bytes;
    it->changes = std::move(changes);
    Trim();
}

void PaintHistory::Push(std::vector<LayerChange> changes, std::function<void(bool undo)> also,
                        size_t alsoBytes) {
    DiscardRedo();
    Step s;
    s.id = nextId_++;
    s.also = std::move(also);
    s.bytes = sizeof(Step) + alsoBytes;
    for (const LayerChange& c : changes) s.bytes += c.bytes();
    s.changes = std::move(changes);
    memoryUsed_ += s.bytes;
    undo_.push_back(std::move(s));
    Trim();
}

void PaintHistory::DiscardRedo() {
    for (const Step& r : redo_) memoryUsed_ -= r.bytes;
    redo_.clear();
}

void PaintHistory::Remove(std::deque<Step>& from, size_t index) {
    memoryUsed_ -= from[index].bytes;
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
}

// Walks from the back so that erasing a step does not shift those still to be visited.
void PaintHistory::DropExpired() {
    for (auto* stack : {&undo_, &redo_})
        for (size_t i = stack->size(); i-- > 0;)
            if (!IsLive((*stack)[i])) Remove(*stack, i);
}

// Steps go from the far ends, because deltas must be applied in order from the near end. With a
// minimum of 100, 103 steps over budget lose at most 3. The last undo step stays, and redo_ gives
// way instead.
void PaintHistory::Trim() {
    while (memoryUsed_ > memoryBudget_ && undo_.size() + redo_.size() > minimumSteps_) {
        if (undo_.size() > 1) {
            Remove(undo_, 0);
        } else if (!redo_.empty()) {
            Remove(redo_, 0);  // the step farthest from being redone
        } else {
            break;
        }
    }
}

}  // namespace eng
