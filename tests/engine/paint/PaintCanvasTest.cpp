/*
 * Tests PaintCanvas directly, with strokes given as points in 0..1 rather than pointer events. A
 * stroke goes through BeginStroke, ExtendStroke and EndStroke, paints into the active layer,
 * updates the shown texture and leaves one step in the PaintHistory that canvas and test share.
 * Many tests compare whole layers or textures byte by byte, either with an earlier state or with a
 * composite built from scratch. A layer has to be added before anything can be drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/paint/PaintCanvas.h"
#include "tests/engine/paint/PaintTestUtil.h"

using namespace eng;
using namespace painttest;

namespace {

// The brushes are shared with the canvas, so a test can change pen or eraser in place. No layer is
// added here, because several tests need their own settings or an empty canvas.
class PaintCanvasTest : public ::testing::Test {
protected:
    PaintCanvasTest() : history(std::make_shared<PaintHistory>()), canvas(history) {
        pen = std::make_shared<Brush>(Brush::Pen(Color(0.2f, 0.4f, 0.9f), 2.0f));
        eraser = std::make_shared<Brush>(Brush::Eraser(6.0f));
        canvas.SetBrush(pen);
    }
    PaintLayer& Layer() { return *canvas.layer(0); }
    // Needs at least one point, since the first is read without a check. A single point draws a
    // dot.
    void Stroke(std::initializer_list<Vector2> points) {
        auto it = points.begin();
        canvas.BeginStroke(*it);
        for (++it; it != points.end(); ++it) canvas.ExtendStroke(*it);
        canvas.EndStroke();
    }

    // Must stay declared before canvas: members are initialised in this order, and canvas is built
    // from history.
    std::shared_ptr<PaintHistory> history;
    PaintCanvas canvas;
    std::shared_ptr<Brush> pen, eraser;
};

TEST_F(PaintCanvasTest, FirstLayerMakesTheTextureFromTheSettings) {
    std::shared_ptr<Texture> shown;
    canvas.onTextureChanged = [&](const std::shared_ptr<Texture>& t) { shown = t; };
    EXPECT_EQ(canvas.texture(), nullptr);
    LayerSettings s;
    s.defaultSize = {300.9f, 200.2f};
    s.backgroundColor = Color::FromBytes(10, 20, 30);
    ASSERT_NE(canvas.AddLayer(s), nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, canvas.texture());
    EXPECT_EQ(shown->width(), 300);  // truncated
    EXPECT_EQ(shown->height(), 200);
    EXPECT_EQ(B(shown->GetPixel(150, 100)), B(Color::FromBytes(10, 20, 30)));
}

// Fractions are cut off, zero and negative sides become 1, and huge ones stop at kMaxLayerSide. A
// side that is not finite falls back to the default of 512.
TEST(PaintCanvasSize, LayerSizesAreTruncatedAndKeptInRange) {
    struct Case {
        Vector2 size;
        int width, height;
    };
    for (Case c : {Case{{300.9f, 200.2f}, 300, 200}, Case{{0, -5}, 1, 1},
                   Case{{1e9f, 64}, kMaxLayerSide, 64}, Case{{NAN, INFINITY}, 512, 512}}) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        PaintCanvas canvas(std::make_shared<PaintHistory>());
        LayerSettings s;
        s.defaultSize = c.size;
        ASSERT_NE(canvas.AddLayer(s), nullptr);
        EXPECT_EQ(canvas.width(), c.width);
        EXPECT_EQ(canvas.height(), c.height);
        EXPECT_EQ(canvas.texture()->width(), c.width);
        // A stroke on a one-pixel canvas still works.
        EXPECT_TRUE(ReplayStroke(canvas, {{0.5f, 0.5f}, {0.9f, 0.9f}}));
    }
}

TEST_F(PaintCanvasTest, DefaultLayerIs512WhiteSquare) {
    canvas.AddLayer({});
    EXPECT_EQ(canvas.width(), 512);
    EXPECT_EQ(canvas.height(), 512);
    EXPECT_EQ(B(canvas.texture()->GetPixel(0, 511)), B(Color::White()));
}

TEST_F(PaintCanvasTest, RecordedStrokeGivesTheSamePixelsEveryRun) {
    const auto frames = LoadFixture("s-curve.txt");
    // Guards against a fixture that failed to load, with which two empty canvases would match and
    // prove nothing.
    ASSERT_GT(frames.size(), 10u);
    canvas.AddLayer({});
    ASSERT_TRUE(ReplayStroke(canvas, frames));
    const auto layer = LayerBytes(Layer());
    const auto shown = TextureBytes(canvas);

    // A second canvas replaying the same file matches byte for byte ...
    PaintCanvas again(std::make_shared<PaintHistory>());
    again.SetBrush(pen);
    again.AddLayer({});
    ReplayStroke(again, frames);
    EXPECT_EQ(LayerBytes(*again.layer(0)), layer);
    EXPECT_EQ(TextureBytes(again), shown);
    // ... and matches what this code produced when the fixture was recorded.
    EXPECT_EQ(Hash(layer.data(), layer.size()), 0x090a638f186c6dc0ull);
}

// Strokes and undo update the shown texture step by step. This mixes two layers, a
// half-transparent pen and an eraser, so an area left stale by those updates would differ from the
// full composite.
TEST_F(PaintCanvasTest, IncrementalCompositeEqualsACompositeFromScratch) {
    LayerSettings s;
    s.backgroundColor = Color(0.9f, 0.8f, 0.1f);
    canvas.AddLayer(s);
    canvas.AddLayer(s);  // paint of the upper layer over the lower one
    pen->color = Color(1, 0, 0, 0.5f);
    ReplayStroke(canvas, LoadFixture("s-curve.txt"));
    // Sends the following strokes to the lower layer, whose changes must show up correctly beneath
    // the paint above.
    canvas.SetActiveLayer(0);
    pen->color = Color(0, 0, 1);
    Stroke({{0.1f, 0.9f}, {0.9f, 0.1f}});
    canvas.SetBrush(eraser);
    Stroke({{0.5f, 0.0f}, {0.5f, 1.0f}});
    EXPECT_EQ(TextureBytes(canvas), FreshComposite(canvas));
    canvas.Undo();
    EXPECT_EQ(TextureBytes(canvas), FreshComposite(canvas));
}

TEST_F(PaintCanvasTest, UndoAndRedoRestoreByteIdenticalCanvases) {
    canvas.AddLayer({});
    Stroke({{0.1f, 0.1f}, {0.5f, 0.6f}, {0.9f, 0.2f}});
    // State after the first of three strokes. The two undos below must come back to exactly this,
    // and the two redos to the state after the third.
    const auto layer1 = LayerBytes(Layer()), shown1 = TextureBytes(canvas);
    ReplayStroke(canvas, LoadFixture("s-curve.txt"));
    canvas.SetBrush(eraser);
    Stroke({{0.2f, 0.5f}, {0.8f, 0.5f}});
    const auto layer3 = LayerBytes(Layer()), shown3 = TextureBytes(canvas);

    ASSERT_TRUE(canvas.Undo());
    ASSERT_TRUE(canvas.Undo());
    EXPECT_EQ(LayerBytes(Layer()), layer1);
    EXPECT_EQ(TextureBytes(canvas), shown1);
    ASSERT_TRUE(canvas.Redo());
    ASSERT_TRUE(canvas.Redo());
    EXPECT_FALSE(canvas.CanRedo());
    EXPECT_EQ(LayerBytes(Layer()), layer3);
    EXPECT_EQ(TextureBytes(canvas), shown3);
    // Three strokes make three steps, so the third undo empties the layer and a fourth returns
    // false.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(canvas.Undo());
    EXPECT_TRUE(Layer().IsClear());
    EXPECT_FALSE(canvas.CanUndo());
    EXPECT_FALSE(canvas.Undo());
}

TEST_F(PaintCanvasTest, EachStrokeIsOneStepRecordedAsItBegins) {
    canvas.AddLayer({});
    EXPECT_FALSE(canvas.CanUndo());
    canvas.BeginStroke({0.3f, 0.3f});
    EXPECT_TRUE(canvas.CanUndo()) << "the stroke is a step from its first point";
    canvas.ExtendStroke({0.6f, 0.3f});
    canvas.ExtendStroke({0.6f, 0.6f});
    canvas.EndStroke();
    EXPECT_EQ(history->undoCount(), 1u);
}

// Undo ends the running stroke and removes all of it, not just the last segment. Redo then brings
// its paint back.
TEST_F(PaintCanvasTest, UndoInTheMiddleOfAStrokeTakesBackTheWholeStroke) {
    canvas.AddLayer({});
    canvas.BeginStroke({0.3f, 0.3f});
    canvas.ExtendStroke({0.6f, 0.3f});
    ASSERT_TRUE(canvas.Undo());
    EXPECT_FALSE(canvas.IsStroking());
    EXPECT_TRUE(Layer().IsClear());
    EXPECT_EQ(TextureBytes(canvas), FreshComposite(canvas));
    ASSERT_TRUE(canvas.Redo());
    EXPECT_FALSE(Layer().IsClear());
}

TEST_F(PaintCanvasTest, NewStrokeDiscardsRedo) {
    canvas.AddLayer({});
    Stroke({{0.1f, 0.1f}, {0.2f, 0.2f}});
    canvas.Undo();
    ASSERT_TRUE(canvas.CanRedo());
    Stroke({{0.5f, 0.5f}, {0.6f, 0.6f}});
    EXPECT_FALSE(canvas.CanRedo());
}

TEST_F(PaintCanvasTest, ClearAllIsOneUndoableStep) {
    LayerSettings s;
    s.backgroundColor = Color::FromBytes(200, 220, 240);
    canvas.AddLayer(s);
    canvas.AddLayer(s);
    Stroke({{0.1f, 0.1f}, {0.9f, 0.9f}});
    canvas.SetActiveLayer(0);
    Stroke({{0.9f, 0.1f}, {0.1f, 0.9f}});
    const auto lower = LayerBytes(*canvas.layer(0)), upper = LayerBytes(*canvas.layer(1));
    const auto shown = TextureBytes(canvas);
    // Taken before the clear, so the test shows that two layers are cleared by one step and come
    // back with one undo.
    const size_t steps = history->undoCount();

    canvas.ClearAll();
    EXPECT_EQ(history->undoCount(), steps + 1);
    EXPECT_TRUE(canvas.layer(0)->IsClear());
    EXPECT_TRUE(canvas.layer(1)->IsClear());
    EXPECT_EQ(B(canvas.texture()->GetPixel(256, 256)), B(Color::FromBytes(200, 220, 240)));

    ASSERT_TRUE(canvas.Undo());
    EXPECT_EQ(LayerBytes(*canvas.layer(0)), lower);
    EXPECT_EQ(LayerBytes(*canvas.layer(1)), upper);
    EXPECT_EQ(TextureBytes(canvas), shown);
}

// The step is recorded even though no pixel changes.
TEST_F(PaintCanvasTest, ClearAllOfAnEmptyCanvasIsStillAStep) {
    canvas.AddLayer({});
    canvas.ClearAll();
    EXPECT_TRUE(canvas.CanUndo());
}

TEST_F(PaintCanvasTest, EraserRemovesPaintDownToTheBaseImage) {
    // A base image of another size, stretched: left half green, right half see-through.
    auto base = Texture::Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            base->SetPixel(x, y, x < 32 ? Color(0, 1, 0) : Color(1, 0, 0, 0));
    LayerSettings s;
    s.baseImage = base;
    // Point sampling keeps the two halves sharp. The 64-pixel base is stretched eight times to
    // 512, so column 100 reads base column 12, which is green, and column 400 reads column 50,
    // which is see-through and shows the background colour.
    s.filter = TextureFilter::Point;
    s.backgroundColor = Color::FromBytes(0, 0, 80);
    canvas.AddLayer(s);
    const auto bare = TextureBytes(canvas);
    EXPECT_EQ(B(canvas.texture()->GetPixel(100, 300)), B(Color(0, 1, 0)));
    EXPECT_EQ(B(canvas.texture()->GetPixel(400, 300)), B(Color::FromBytes(0, 0, 80)));

    pen->size = 10;
    Stroke({{0.05f, 0.5f}, {0.95f, 0.5f}});
    EXPECT_EQ(B(canvas.texture()->GetPixel(100, 256)), B(pen->color));
    // On 512 pixels, size 10 has a radius of 25.6 and size 16 one of 40.96. The eraser's path is
    // also longer at both ends, so no soft rim of the pen stroke is left.
    eraser->size = 16;  // wider than the pen: takes all of it
    canvas.SetBrush(eraser);
    Stroke({{0.0f, 0.5f}, {1.0f, 0.5f}});
    EXPECT_TRUE(Layer().IsClear());
    EXPECT_EQ(TextureBytes(canvas), bare);
}

TEST_F(PaintCanvasTest, FastMovesLeaveNoGaps) {
    canvas.AddLayer({});
    pen->size = 1.0f;                                      // 5 px wide on 512
    Stroke({{0.02f, 0.5f}, {0.5f, 0.5f}, {0.98f, 0.5f}});  // ~245 px per frame
    // The stroke runs from x = 0.02 * 512 = 10.24 to 501.76, and the loop covers the columns in
    // between. Dabs placed only at the pointer positions would leave gaps of about 240 pixels.
    for (int x = 11; x <= 501; ++x)
        ASSERT_EQ(Layer().GetPaint(x, 255).a, 1.0f) << "gap at x = " << x;
    // A diagonal flick, one frame.
    Stroke({{0.1f, 0.1f}, {0.9f, 0.9f}});
    for (int i = 60; i <= 450; ++i) ASSERT_GT(Layer().GetPaint(i, i).a, 0.9f) << "gap at " << i;
}

TEST_F(PaintCanvasTest, PointsOutsideAreClampedToTheEdge) {
    canvas.AddLayer({});
    pen->size = 2;  // radius 5 px
    // The first point is moved to x = 0 and the last to the bottom edge. A point outside is still
    // drawn, only at the nearest place on the canvas.
    Stroke({{-3.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 7.0f}});
    EXPECT_EQ(Layer().GetPaint(0, 256).a, 1.0f) << "dragged off the left edge: painted at it";
    EXPECT_EQ(Layer().GetPaint(256, 511).a, 1.0f) << "dragged off the bottom: painted at it";
    EXPECT_EQ(TextureBytes(canvas), FreshComposite(canvas));
}

TEST_F(PaintCanvasTest, PointsThatAreNotNumbersAreIgnored) {
    canvas.AddLayer({});
    // A stroke that cannot start returns false and records no step.
    EXPECT_FALSE(canvas.BeginStroke({NAN, 0.5f}));
    EXPECT_FALSE(canvas.CanUndo());
    ASSERT_TRUE(canvas.BeginStroke({0.5f, 0.5f}));
    // Skipped rather than clamped: clamping infinity to the right edge would paint the row that
    // the loop below expects to be empty. The dot at 256 has a radius of about 5, so it ends well
    // before column 300.
    canvas.ExtendStroke({INFINITY, 0.5f});
    canvas.EndStroke();
    for (int x = 300; x < 512; x += 8)
        EXPECT_EQ(Layer().GetPaint(x, 256).a, 0.0f) << "the dot stays a dot";
}

TEST_F(PaintCanvasTest, StrokeBeginCallbackRunsAfterTheFirstDab) {
    canvas.AddLayer({});
    int calls = 0;
    Color seen;
    // Reads the shown texture inside the callback, so the first dab must already be in the
    // composite by then, not just in the layer.
    canvas.onStrokeBegin = [&] {
        ++calls;
        seen = canvas.texture()->GetPixel(256, 256);
    };
    canvas.BeginStroke({0.5f, 0.5f});
    canvas.ExtendStroke({0.6f, 0.5f});
    canvas.EndStroke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(B(seen), B(pen->color));
}

TEST_F(PaintCanvasTest, BrushIsReadWhenTheStrokeBegins) {
    canvas.AddLayer({});
    canvas.BeginStroke({0.2f, 0.5f});
    pen->color = Color(1, 0, 0);  // the tool panel changes colour mid-stroke
    pen->size = 20;
    canvas.ExtendStroke({0.8f, 0.5f});
    canvas.EndStroke();
    EXPECT_EQ(B(Layer().GetPaint(256, 256)), B(Color(0.2f, 0.4f, 0.9f)))
        << "colour of the stroke's start";
    // Row 230 lies 26 pixels above the stroke. The starting size 2 reaches 5.12 pixels, while the
    // new size 20 would reach 51.2 and cover it.
    EXPECT_EQ(Layer().GetPaint(256, 230).a, 0.0f) << "size of the stroke's start";
    Stroke({{0.2f, 0.1f}, {0.8f, 0.1f}});
    EXPECT_EQ(B(Layer().GetPaint(256, 51)), B(Color(1, 0, 0))) << "the next stroke uses the change";
}

TEST_F(PaintCanvasTest, SemiTransparentStrokeHasEvenOpacity) {
    canvas.AddLayer({});
    pen->color = Color(0, 0, 0, 0.5f);
    pen->size = 6;
    // Where the path doubles back, blending each dab separately would build up alpha, 0.5 over 0.5
    // giving 0.75. Within one stroke the opacity has to stay at the pen's own 0.5. With a radius
    // of 15.36, row 256 stays covered although the path strays about 10 pixels from it.
    Stroke({{0.1f, 0.5f}, {0.3f, 0.52f}, {0.5f, 0.5f}, {0.3f, 0.48f}});  // doubles back over itself
    for (int x = 80; x < 240; x += 7) ASSERT_NEAR(Layer().GetPaint(x, 256).a, 0.5f, 0.003f) << x;
}

// The stroke and the clear both refer to the removed layer. Their steps must go with it, and must
// not come back to life for the new layer added afterwards.
TEST_F(PaintCanvasTest, RemovingLayersExpiresTheirSteps) {
    canvas.AddLayer({});
    Stroke({{0.1f, 0.1f}, {0.2f, 0.2f}});
    canvas.ClearAll();
    ASSERT_TRUE(canvas.CanUndo());
    canvas.RemoveAllLayers();
    EXPECT_FALSE(canvas.CanUndo()) << "nothing left that undo could restore";
    EXPECT_FALSE(canvas.Undo());
    canvas.AddLayer({});
    EXPECT_FALSE(canvas.CanUndo());
    EXPECT_TRUE(canvas.layer(0)->IsClear());
}

// The first layer fixes the canvas size, and a later one of another size is refused with a null
// result, leaving the layer count as it was. Once the layers are gone the size is free again.
TEST_F(PaintCanvasTest, LayerOfAnotherSizeIsRefused) {
    canvas.AddLayer({});
    LayerSettings other;
    other.defaultSize = {256, 256};
    EXPECT_EQ(canvas.AddLayer(other), nullptr);
    EXPECT_EQ(canvas.layerCount(), 1u);
    canvas.RemoveAllLayers();
    ASSERT_NE(canvas.AddLayer(other), nullptr) << "after dropping the layers the size may change";
    EXPECT_EQ(canvas.texture()->width(), 256);
}

TEST_F(PaintCanvasTest, ReinitialisingKeepsTheTextureObjectAndTellsTheListener) {
    canvas.AddLayer({});
    auto first = canvas.texture();
    // The listener is set after the first AddLayer, so the count covers only what follows: nothing
    // for the stroke, and one call when a layer is added again. The texture object stays the same,
    // so holders of the pointer see the new pixels.
    int told = 0;
    canvas.onTextureChanged = [&](const std::shared_ptr<Texture>& t) {
        ++told;
        EXPECT_EQ(t, first);
    };
    Stroke({{0.1f, 0.1f}, {0.9f, 0.9f}});
    EXPECT_EQ(told, 0) << "strokes change pixels, not the texture";
    canvas.RemoveAllLayers();
    LayerSettings s;
    s.backgroundColor = Color(0, 0, 0);
    canvas.AddLayer(s);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(B(first->GetPixel(256, 256)), B(Color(0, 0, 0)))
        << "fresh layer: only the new ground";
}

TEST_F(PaintCanvasTest, BaseImageIsCopiedSoDestroyingItLaterIsHarmless) {
    auto base = Texture::Create(512, 512);
    base->Fill(Color(1, 0, 0));
    LayerSettings s;
    s.baseImage = base;
    canvas.AddLayer(s);
    base->Destroy();  // the owner replaces its background
    canvas.SetBrush(eraser);
    // Erasing makes the canvas rebuild this strip from the base image, after the source texture
    // has been destroyed. The red can only come from the canvas's own copy.
    Stroke({{0.1f, 0.5f}, {0.9f, 0.5f}});
    EXPECT_EQ(B(canvas.texture()->GetPixel(256, 256)), B(Color(1, 0, 0)));
}

// The calls without a layer must do nothing rather than fail, and ClearAll records no step here,
// unlike on an empty layer.
TEST_F(PaintCanvasTest, WithoutLayersNothingHappens) {
    EXPECT_FALSE(canvas.BeginStroke({0.5f, 0.5f}));
    canvas.ExtendStroke({0.6f, 0.5f});
    canvas.EndStroke();
    canvas.ClearAll();
    EXPECT_FALSE(canvas.CanUndo());
}

TEST_F(PaintCanvasTest, DestroyedCanvasLeavesNoLiveSteps) {
    {
        // Shares the fixture's history, which outlives this canvas. Steps that still referred to
        // its layers would be left with nothing to restore, so they must no longer count, even
        // though the stroke was never ended.
        PaintCanvas other(history);
        other.AddLayer({});
        other.BeginStroke({0.5f, 0.5f});  // still drawing when it goes
    }
    EXPECT_FALSE(history->CanUndo());
    EXPECT_EQ(history->undoCount(), 0u);
}

}  // namespace
