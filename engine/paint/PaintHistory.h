#pragma once
// The undo/redo history of painting: one per application (Shared()), used by every canvas, so
// undo takes back the last step whichever canvas made it. Main thread only; lives for the
// process (tests may make their own).
//
// A step is one stroke or one clear-all. It keeps, per layer it touched, only the tiles it
// changed, as XOR deltas (TileDelta): undo and redo give back byte-identical pixels. Steps of a
// layer that has been dropped expire and are skipped. The oldest steps are dropped once the
// steps together exceed the memory budget (64 MB by default: thousands of ordinary strokes, one
// is a few KB to a few tens of KB), but never below the minimum step count (100 by default): the
// budget gives way only when 100 steps alone outgrow it (at worst ~1 MB each on 512 x 512).
//
//   auto history = eng::PaintHistory::Shared();
//   if (history->CanUndo()) history->Undo();
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/paint/TileDelta.h"

namespace eng {

class PaintLayer;

// What a step changed in one layer. An empty tile list is allowed: a stroke that changed
// nothing is still a step.
struct LayerChange {
    std::weak_ptr<PaintLayer> layer;
    std::vector<TileDelta> tiles;
    size_t bytes() const;
};

class PaintHistory {
public:
    using StepId = uint64_t;
    static constexpr size_t kDefaultMemoryBudget = size_t{64} << 20;
    static constexpr size_t kDefaultMinimumSteps = 100;

    explicit PaintHistory(size_t memoryBudgetBytes = kDefaultMemoryBudget,
                          size_t minimumSteps = kDefaultMinimumSteps);
    PaintHistory(const PaintHistory&) = delete;
    PaintHistory& operator=(const PaintHistory&) = delete;

    static const std::shared_ptr<PaintHistory>& Shared();

    bool CanUndo() const;
    bool CanRedo() const;
    // Restores the content before the last step; false when there is none.
    bool Undo();
    // Re-applies the last undone step; false when there is none.
    bool Redo();
    // Removes every step; afterwards neither undo nor redo is possible.
    void Clear();

    size_t undoCount() const { return undo_.size(); }
    size_t redoCount() const { return redo_.size(); }
    size_t memoryUsed() const { return memoryUsed_; }
    size_t memoryBudget() const { return memoryBudget_; }
    void SetMemoryBudget(size_t bytes);
    size_t minimumSteps() const { return minimumSteps_; }
    // At least 1: the newest step always stays, however large.
    void SetMinimumSteps(size_t steps);

    // For canvases. A step recorded when a stroke begins, whose content is known only when it
    // ends: `close` must end the stroke (which calls Complete). The history calls it before it
    // undoes or redoes, so an undo in the middle of a stroke takes back the whole stroke.
    StepId Open(std::function<void()> close);
    // Fills an open step; ignored if the step is gone meanwhile (history cleared or trimmed).
    void Complete(StepId id, std::vector<LayerChange> changes);
    // A finished step (a clear-all). Discards the redo steps, as does Open. `also`, when given,
    // runs after the tiles are applied, with true on undo and false on redo: for what the step
    // changed besides paint (the ground under it); `alsoBytes` is what it holds.
    void Push(std::vector<LayerChange> changes, std::function<void(bool undo)> also = {},
              size_t alsoBytes = 0);
    // Forgets steps whose layers are all gone.
    void DropExpired();

private:
    struct Step {
        StepId id = 0;
        std::vector<LayerChange> changes;
        std::function<void()> close;  // set while the step is open
        std::function<void(bool undo)> also;
        size_t bytes = 0;
    };
    static bool IsLive(const Step& step);
    static void Apply(Step& step, bool undo);
    void CloseOpenSteps();
    void DiscardRedo();
    void Remove(std::deque<Step>& from, size_t index);
    void Trim();

    std::deque<Step> undo_;  // oldest first
    std::deque<Step> redo_;  // the next to redo last
    size_t memoryUsed_ = 0;
    size_t memoryBudget_;
    size_t minimumSteps_;
    StepId nextId_ = 1;
};

}  // namespace eng
