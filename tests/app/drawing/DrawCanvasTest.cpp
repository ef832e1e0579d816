// The canvas adapter: backgrounds, the capture for generation, undo/redo through the pointer,
// and the undo/redo buttons.
#include <gtest/gtest.h>

#include "app/state/Utilities.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/input/ScriptPlayer.h"
#include "engine/paint/StrokeRecording.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "tests/app/drawing/DrawingTestSupport.h"
#include "tests/engine/graphics/LibpngReader.h"

namespace {

using drawtest::Hash;
using eng::Color;

// Adds the recorded stroke and a colour check to the shared drawing fixture, which supplies the
// running scene, the pointer input and the canvas pixels.
class Canvas : public drawtest::Playground {
protected:
    // The recorded S stroke, mapped onto the canvas on screen.
    std::vector<eng::Vector2> RecordedStroke() {
        // A fixture file that does not load fails the test through EXPECT but still returns, with
        // no points, because this function has a result and cannot use ASSERT.
        auto frames = eng::LoadStrokeRecording(std::string(SB_SOURCE_DIR) +
                                               "/tests/fixtures/strokes/s-curve.txt");
        EXPECT_TRUE(frames);
        std::vector<eng::Vector2> points;
        for (auto f : frames.value_or(std::vector<eng::Vector2>{}))
            points.push_back(OnCanvas(f.x, f.y));
        return points;
    }
    // Steps through four bytes per pixel and compares red, green and blue only; alpha is ignored.
    // An empty buffer counts as matching.
    bool AllPixels(const std::vector<uint8_t>& rgba, Color c) {
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] != c.R8() || rgba[i + 1] != c.G8() || rgba[i + 2] != c.B8()) return false;
        return true;
    }
};

TEST_F(Canvas, StartsAsABlankPageWithNothingToUndo) {
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown(), paint().texture()) << "the raw image shows the layer's composite";
    EXPECT_EQ(shown()->width(), 512);
    EXPECT_TRUE(AllPixels(Pixels(), Color::White()));
    EXPECT_FALSE(canvas->CanUndo());
    EXPECT_FALSE(canvas->CanRedo());
}

TEST_F(Canvas, ColourBackgroundIsAPlainTextureOfTheLayerSize) {
    const Color teal = Color::FromBytes(0x20, 0xB2, 0xAA);
    canvas->SetBackground(teal);
    auto bg = canvas->backgroundTexture();
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->width(), 512);
    EXPECT_EQ(bg->height(), 512);
    EXPECT_TRUE(AllPixels(bg->pixels(), teal));
    // The layer must hold the very same texture object, not a copy with equal pixels.
    EXPECT_EQ(paint().layer(0)->settings().baseImage, bg)
        << "the background is the fresh layer's base image";
    EXPECT_TRUE(AllPixels(Pixels(), teal));
}

TEST_F(Canvas, LayerSizeFromTheSettingsIsTruncated) {
    // The fractions are dropped, not rounded: 300.9 becomes 300. The background and the shown
    // composite must be cut alike, or the two would differ by a pixel.
    canvas->layerSettings.defaultSize = {300.9f, 200.2f};
    canvas->SetBackground(Color::Black());
    EXPECT_EQ(canvas->backgroundTexture()->width(), 300);
    EXPECT_EQ(canvas->backgroundTexture()->height(), 200);
    EXPECT_EQ(shown()->width(), 300);
    EXPECT_EQ(shown()->height(), 200);
}

TEST_F(Canvas, TwoColourBackgroundsLeaveExactlyOneTextureAlive) {
    canvas->SetBackground(Color(1, 0, 0, 1));
    // Holding the pointer keeps the object around so it can be asked afterwards. IsDestroyed
    // therefore proves that the canvas destroyed the old texture itself and did not merely drop
    // its reference.
    auto first = canvas->backgroundTexture();
    canvas->SetBackground(Color(0, 0, 1, 1));
    auto second = canvas->backgroundTexture();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_FALSE(second->IsDestroyed());
    EXPECT_TRUE(AllPixels(Pixels(), Color(0, 0, 1, 1)));
}

TEST_F(Canvas, ATextureBackgroundShowsThatPicture) {
    auto picture = eng::Texture::Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture->SetPixel(x, y, x < 32 ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1));
    canvas->SetBackground(picture);
    EXPECT_EQ(shown()->width(), 512) << "stretched to the layer";
    // The picture is 64 wide and the layer 512, a factor of 8, so the colour edge at 32 lands on
    // 256. Columns 10 and 500 are far from it and do not depend on how the edge is filtered.
    EXPECT_EQ(shown()->GetPixel(10, 200), Color(1, 0, 0, 1));
    EXPECT_EQ(shown()->GetPixel(500, 200), Color(0, 1, 0, 1));
}

TEST_F(Canvas, NoTextureKeepsThePreviousBaseImage) {
    canvas->SetBackground(Color(0, 0, 1, 1));
    Stroke(RecordedStroke());
    // The typed empty pointer selects the texture overload. The layer is still started afresh, but
    // its base image is carried over.
    canvas->SetBackground(std::shared_ptr<eng::Texture>());
    EXPECT_TRUE(AllPixels(Pixels(), Color(0, 0, 1, 1))) << "strokes gone, previous background kept";
}

TEST_F(Canvas, ABackgroundChangeRemovesTheStrokes) {
    Stroke(RecordedStroke());
    ASSERT_FALSE(AllPixels(Pixels(), Color::White()));
    canvas->SetBackground(Color(1, 1, 0, 1));
    EXPECT_TRUE(AllPixels(Pixels(), Color(1, 1, 0, 1)));
}

// ---- capture ----

TEST_F(Canvas, CaptureOfAnUntouchedCanvasIsThePlainBackgroundWithoutAlpha) {
    // The three channels differ, so a swap of red and blue on the way to the PNG would show.
    const Color bg = Color::FromBytes(0xFF, 0xE0, 0xB2);
    canvas->SetBackground(bg);
    canvas->ClearHistory();
    auto sketch = canvas->Capture();
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch.texture->format(), eng::PixelFormat::RGB24);
    EXPECT_EQ(sketch.texture->width(), 512);
    EXPECT_EQ(sketch.texture->height(), 512);
    ASSERT_EQ(sketch.dataUrl.rfind("data:image/png;base64,", 0), 0u);

    auto png = eng::DecodeDataUrlPayload(sketch.dataUrl);
    ASSERT_TRUE(png);
    // IHDR: 512 x 512, 8 bits, colour type 2 (truecolour without alpha).
    ASSERT_GT(png->size(), 26u);
    // A PNG opens with 8 signature bytes, then 4 for the chunk length and 4 for its type, so the
    // width starts at byte 16, highest byte first: 0, 0, 2, 0 is 512. Depth and colour type follow
    // at 24 and 25, after the height.
    EXPECT_EQ((*png)[16] << 24 | (*png)[17] << 16 | (*png)[18] << 8 | (*png)[19], 512);
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 2);

    std::vector<uint8_t> expected;
    for (int i = 0; i < 512 * 512; ++i)
        expected.insert(expected.end(), {bg.R8(), bg.G8(), bg.B8()});
    auto ours = eng::DecodePng(*png, eng::PixelFormat::RGB24);
    ASSERT_TRUE(ours) << ours.error;
    EXPECT_EQ(ours.pixels, expected);
    auto sniffed = eng::DecodeImage(*png, eng::PixelFormat::RGB24);
    ASSERT_TRUE(sniffed) << sniffed.error;
    EXPECT_EQ(sniffed.pixels, expected);
    // The engine's own decoder could share a mistake with its encoder and still agree with it;
    // libpng gives an answer that depends on neither.
    auto libpng = sbtest::ReadWithLibpng(*png);
    ASSERT_TRUE(libpng.ok) << libpng.message;
    EXPECT_EQ(libpng.channels, 3);
    EXPECT_EQ(libpng.pixels, expected);
}

TEST_F(Canvas, CaptureHoldsTheStrokesAndIsACopy) {
    Stroke(RecordedStroke());
    auto sketch = canvas->Capture();
    ASSERT_TRUE(sketch);
    // Converts the composite as it is now, for comparison with the captured RGB pixels. The
    // capture must be a separate texture, so that later strokes do not alter a sketch already
    // taken.
    auto rgb = Qor::Utilities::ToTexture(shown());
    EXPECT_EQ(sketch.texture->pixels(), rgb->pixels());
    EXPECT_NE(sketch.texture, shown());
    auto png = eng::DecodeDataUrlPayload(sketch.dataUrl);
    ASSERT_TRUE(png);
    EXPECT_EQ(eng::DecodePng(*png, eng::PixelFormat::RGB24).pixels, rgb->pixels());
    // Same canvas, same string: the live render loop relies on it to skip unchanged sketches.
    EXPECT_EQ(canvas->Capture().dataUrl, sketch.dataUrl);
}

// ---- strokes, undo and redo through the pointer ----

TEST_F(Canvas, ARecordedStrokeGivesTheSamePixelsEveryRun) {
    auto blank = Pixels();
    Stroke(RecordedStroke());
    auto first = Pixels();
    EXPECT_NE(first, blank);
    // However many moves a press contains, it makes one undo step.
    EXPECT_EQ(paint().history().undoCount(), 1u);

    // A whole new run: fresh scene, fresh history, the same input.
    TearDown();
    // Called by hand to rebuild everything in the middle of a test. The calls must stay paired,
    // because the test framework runs TearDown once more at the end. `first` is a copy of the
    // pixels and outlives the old scene.
    SetUp();
    Stroke(RecordedStroke());
    EXPECT_EQ(Hash(Pixels()), Hash(first));
}

TEST_F(Canvas, UndoAndRedoRestoreByteIdenticalCanvases) {
    auto blank = Pixels();
    Stroke(RecordedStroke());
    auto one = Pixels();
    Stroke(
        {OnCanvas(0.2f, 0.8f), OnCanvas(0.5f, 0.7f), OnCanvas(0.8f, 0.9f), OnCanvas(0.9f, 0.2f)});
    auto two = Pixels();
    // If the second stroke changed nothing, the comparisons after Undo and Redo would prove
    // nothing.
    ASSERT_NE(one, two);

    ASSERT_TRUE(canvas->Undo());
    EXPECT_EQ(Pixels(), one);
    ASSERT_TRUE(canvas->Undo());
    EXPECT_EQ(Pixels(), blank);
    EXPECT_FALSE(canvas->CanUndo());
    ASSERT_TRUE(canvas->Redo());
    EXPECT_EQ(Pixels(), one);
    ASSERT_TRUE(canvas->Redo());
    EXPECT_EQ(Pixels(), two);
    EXPECT_FALSE(canvas->CanRedo());
}

TEST_F(Canvas, AScriptedDragDrawsLikeTheSameMovesFedDirectly) {
    // The script player's drag: press, one linear move per frame, release.
    eng::Vector2 a = OnCanvas(0.1f, 0.1f), b = OnCanvas(0.9f, 0.6f);
    // The drag takes 12 frames, and the wait after it gives the release time to be handled before
    // the script counts as finished.
    std::string text = "drag " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
                       std::to_string(b.x) + " " + std::to_string(b.y) + " 12f\nwait 2f\n";
    std::string error;
    auto script = eng::ParseScript(text, &error);
    ASSERT_TRUE(script) << error;
    // The player needs a host, but this script asks for no screenshot or dump, so both do nothing.
    struct NoHost : eng::ScriptHost {
        void Screenshot(const std::string&) override {}
        void Dump(const std::string&) override {}
    } host;
    eng::ScriptPlayer player(*script, host);
    input.SetHook([&](eng::Application& app) { player.Tick(app); });
    while (!player.finished()) app->Step();
    // The hook refers to `player` and `host`, which are local to this test, so it has to be gone
    // before they are.
    input.SetHook(nullptr);
    auto scripted = Pixels();
    // Guards the comparison below: two untouched white pages would match as well.
    ASSERT_NE(scripted, std::vector<uint8_t>(scripted.size(), 255));

    TearDown();
    SetUp();
    std::vector<eng::Vector2> moves;
    // Thirteen points for a drag of 12 frames: the press at f = 0, then one move for each frame,
    // with the last exactly on `b`.
    for (int f = 0; f <= 12; ++f) moves.push_back(eng::Vector2::Lerp(a, b, f / 12.0f));
    Stroke(moves);
    EXPECT_EQ(Hash(Pixels()), Hash(scripted));
}

TEST_F(Canvas, AHundredAndFiftyStrokesStayUndoableWithinTheBudget) {
    auto blank = Pixels();
    for (int i = 0; i < 150; ++i) {
        // Thirty rows down the canvas, gone over five times, each round shifted right by 0.02.
        // Stroke 31, for example, starts at u = 0.12, v = 0.081. The furthest points are u = 0.93
        // and v = 0.97, so no stroke leaves the canvas.
        float v = 0.05f + 0.9f * (i % 30) / 29.0f, u = 0.1f + 0.02f * (i / 30);
        Stroke({OnCanvas(u, v), OnCanvas(u + 0.3f, v + 0.02f), OnCanvas(u + 0.6f, v - 0.02f),
                OnCanvas(u + 0.75f, v)});
    }
    auto& history = paint().history();
    // Count and budget are checked together: the history must fit all 150 steps without dropping
    // the oldest. Undoing back to the blank page confirms it, since a lost first step would leave
    // its stroke behind.
    EXPECT_EQ(history.undoCount(), 150u);
    EXPECT_LE(history.memoryUsed(), history.memoryBudget());
    auto last = Pixels();
    int undone = 0;
    while (canvas->Undo()) ++undone;
    EXPECT_EQ(undone, 150);
    EXPECT_EQ(Pixels(), blank);
    // The work is in the condition; the loop ends when Redo reports nothing left.
    while (canvas->Redo()) {
    }
    EXPECT_EQ(Pixels(), last);
}

// ---- the undo/redo buttons ----

TEST_F(Canvas, ButtonsFollowTheHistory) {
    auto& ur = screen->undoRedo;
    // Three flags for undo, then the same three for redo: button usable, enabled look shown,
    // disabled look shown. The two looks of one button must always be opposites.
    auto state = [&] {
        return std::vector<bool>{ur.btnUndo->interactable(),   ur.enableUndo->activeSelf(),
                                 ur.disableUndo->activeSelf(), ur.btnRedo->interactable(),
                                 ur.enableRedo->activeSelf(),  ur.disableRedo->activeSelf()};
    };
    using S = std::vector<bool>;
    // Level start: both disabled, both disabled looks.
    EXPECT_EQ(state(), (S{false, false, true, false, false, true}));
    Stroke({OnCanvas(0.3f, 0.3f), OnCanvas(0.6f, 0.6f)});
    EXPECT_EQ(state(), (S{true, true, false, false, false, true}))
        << "refreshed at the end of the stroke";
    // With a single stroke drawn, undoing it empties the undo side and fills the redo side, so the
    // two halves swap.
    Tap(Centre(ur.btnUndo.Get()));
    EXPECT_EQ(state(), (S{false, false, true, true, true, false}));
    Tap(Centre(ur.btnRedo.Get()));
    EXPECT_EQ(state(), (S{true, true, false, false, false, true}));

    // A background change clears the strokes but leaves the buttons until the next refresh.
    canvas->SetBackground(Color(0, 1, 0, 1));
    EXPECT_EQ(state(), (S{true, true, false, false, false, true}));
    EXPECT_TRUE(AllPixels(Pixels(), Color(0, 1, 0, 1)));
}

}  // namespace
