/*
 * Drives strokes through PaintCanvas objects that record into a PaintHistory, then undoes and
 * redoes them while checking step counts, memory use and layer pixels. A finished stroke adds one
 * undo step. The tests that paint build their own history, because a default-constructed canvas
 * joins the process-wide one and steps would leak between tests. When the budget is exceeded the
 * oldest steps go first, and their paint stays on the layer for good.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/paint/PaintCanvas.h"
#include "tests/engine/paint/PaintTestUtil.h"

using namespace eng;
using namespace painttest;

namespace {

TEST(PaintHistory, HundredFiftyStrokesStayWithinTheBudgetAndAllUndo) {
    auto history = std::make_shared<PaintHistory>();
    PaintCanvas canvas(history);
    canvas.AddLayer({});
    auto pen = std::make_shared<Brush>(Brush::Pen(Color::Black(), 3));
    canvas.SetBrush(pen);
    const auto frames = LoadFixture("s-curve.txt");
    for (int i = 0; i < 150; ++i) {
        // The same gesture moved around, in changing colours.
        std::vector<Vector2> moved;
        // The shifts run from -0.06 to 0.06 on both axes, and the pair repeats after 35 strokes,
        // so later strokes land on earlier ones.
        for (Vector2 p : frames)
            moved.push_back({p.x + (i % 7 - 3) * 0.02f, p.y + (i % 5 - 2) * 0.03f});
        // The casts keep the low byte, so the channels wrap: i = 7 gives 259 for red, stored as 3.
        pen->color =
            Color::FromBytes(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11), 90);
        ReplayStroke(canvas, moved);
    }
    EXPECT_EQ(history->undoCount(), 150u);
    EXPECT_LE(history->memoryUsed(), history->memoryBudget());
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(canvas.Undo()) << "step " << i;
    EXPECT_TRUE(canvas.layer(0)->IsClear());
}

TEST(PaintHistory, OldestStepsGoOnceTheBudgetIsExceededButTheNewestStays) {
    // The second argument is the number of steps kept whatever they cost; 1 lets the budget evict
    // all but the newest.
    auto history = std::make_shared<PaintHistory>(PaintHistory::kDefaultMemoryBudget, 1);
    PaintCanvas canvas(history);
    canvas.AddLayer({});
    canvas.SetBrush(std::make_shared<Brush>(Brush::Pen(Color::Black(), 4)));
    const auto frames = LoadFixture("s-curve.txt");
    auto strokeAt = [&](float dy) {
        std::vector<Vector2> moved;
        for (Vector2 p : frames) moved.push_back({p.x, p.y + dy});
        ReplayStroke(canvas, moved);
    };
    strokeAt(-0.2f);
    const size_t oneStep = history->memoryUsed();

    // Room for three and a half steps of the measured size. Strokes at other heights may encode to
    // other sizes, so the count is only bounded: at least 2, and below the 6 strokes drawn.
    history->SetMemoryBudget(oneStep * 3 + oneStep / 2);
    for (int i = 0; i < 5; ++i) strokeAt(-0.1f + i * 0.05f);
    EXPECT_LE(history->memoryUsed(), history->memoryBudget());
    EXPECT_GE(history->undoCount(), 2u);
    EXPECT_LT(history->undoCount(), 6u);
    while (canvas.Undo()) {
    }
    EXPECT_FALSE(canvas.layer(0)->IsClear()) << "the oldest steps are gone for good";

    history->SetMemoryBudget(1);
    EXPECT_EQ(history->undoCount(), 0u) << "all steps were undone, so redo steps go";
    strokeAt(0.1f);
    EXPECT_EQ(history->undoCount(), 1u) << "the newest step always stays";
    EXPECT_TRUE(canvas.Undo());
}

TEST(PaintHistory, KeepsTheMinimumStepCountEvenBeyondTheBudget) {
    // A budget of 1 is always exceeded, so the minimum of 100 alone decides what stays.
    auto history = std::make_shared<PaintHistory>(1, 100);
    PaintCanvas canvas(history);
    canvas.AddLayer({});
    for (int i = 0; i < 150; ++i) {
        // The remainder picks the row and the integer quotient the start: i = 31 starts at x =
        // 0.2, y = 0.08.
        const float y = 0.05f + (i % 30) * 0.03f;
        ReplayStroke(canvas, {{0.1f + (i / 30) * 0.1f, y}, {0.5f, y + 0.02f}});
    }
    const auto after = LayerBytes(*canvas.layer(0));
    EXPECT_EQ(history->undoCount(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(canvas.Undo());
    EXPECT_FALSE(canvas.Undo());
    EXPECT_FALSE(canvas.layer(0)->IsClear()) << "the 50 oldest strokes stay painted";
    while (canvas.Redo()) {
    }
    EXPECT_EQ(LayerBytes(*canvas.layer(0)), after);
}

TEST(PaintHistory, ClearRemovesEverything) {
    auto history = std::make_shared<PaintHistory>();
    PaintCanvas canvas(history);
    canvas.AddLayer({});
    ReplayStroke(canvas, {{0.1f, 0.1f}, {0.5f, 0.5f}});
    ReplayStroke(canvas, {{0.5f, 0.1f}, {0.5f, 0.5f}});
    // Leaves one step to undo and one to redo, so the clear has both kinds to remove.
    canvas.Undo();
    canvas.ClearHistory();
    EXPECT_FALSE(canvas.CanUndo());
    EXPECT_FALSE(canvas.CanRedo());
    EXPECT_EQ(history->memoryUsed(), 0u);
    EXPECT_FALSE(canvas.layer(0)->IsClear()) << "clearing the history keeps the picture";
}

TEST(PaintHistory, ClearDuringAStrokeDropsThatStrokesStep) {
    auto history = std::make_shared<PaintHistory>();
    PaintCanvas canvas(history);
    canvas.AddLayer({});
    canvas.BeginStroke({0.2f, 0.2f});
    // The open stroke can still be extended and ended after the clear, but ending it must not add
    // a step.
    canvas.ClearHistory();
    canvas.ExtendStroke({0.4f, 0.2f});
    canvas.EndStroke();
    EXPECT_FALSE(canvas.CanUndo());
    EXPECT_EQ(history->memoryUsed(), 0u);
}

TEST(PaintHistory, OneHistoryServesEveryCanvas) {
    auto history = std::make_shared<PaintHistory>();
    PaintCanvas a(history), b(history);
    a.AddLayer({});
    b.AddLayer({});
    ReplayStroke(a, {{0.1f, 0.1f}, {0.5f, 0.5f}});
    ReplayStroke(b, {{0.1f, 0.1f}, {0.5f, 0.5f}});
    ASSERT_TRUE(a.Undo());  // the last step was b's
    EXPECT_FALSE(a.layer(0)->IsClear());
    EXPECT_TRUE(b.layer(0)->IsClear());
    // The undo was called on a, yet b's texture must be recomposited too.
    EXPECT_EQ(TextureBytes(b), FreshComposite(b));
    EXPECT_TRUE(b.CanRedo());
}

TEST(PaintHistory, SharedIsTheDefaultAndOnePerProcess) {
    PaintCanvas canvas;
    EXPECT_EQ(&canvas.history(), PaintHistory::Shared().get());
    // 64 MiB. This holds only while no other test in the process changes the shared budget.
    EXPECT_EQ(PaintHistory::Shared()->memoryBudget(), size_t{64} << 20);
}

}  // namespace
