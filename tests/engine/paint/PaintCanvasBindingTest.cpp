/*
 * Drives a PaintCanvasBinding through a small UI scene, from fed pointer events to painted layer
 * pixels. Each test feeds screen positions into Input, steps the Application one frame at a time
 * and then reads the canvas, the history or the count of strokes begun. The binding has to turn a
 * press on the visible surface into a stroke, follow the pointer while it is held, and end the
 * stroke on release, on leaving the surface or on undo. Input is global, so the fixture resets it
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/paint/PaintCanvasBinding.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/paint/PaintTestUtil.h"

using namespace eng;
using painttest::B;

namespace {

// An 800 x 800 drawing surface centred on the 1080 x 1920 canvas: on screen it spans
// x 140..940 and y 560..1360, so canvas point (u, v) sits at (140 + 800 u, 560 + 800 v).
class PaintCanvasBindingTest : public ::testing::Test {
protected:
    // Input is reset before the scene is loaded, so no pointer state from an earlier test reaches
    // it. The binding is initialised last, once the brush and the stroke callback are in place.
    PaintCanvasBindingTest() : app(std::make_unique<ManualClock>()) {
        Input::Reset();
        app.scene().Load([&](Scene& s) {
            auto& ui = Canvas::Create(s, "UI");
            ui.gameObject().AddComponent<EventSystem>();
            auto& rt = AddUIObject(ui.gameObject(), "DrawImage");
            rt.SetSize({800, 800});
            image = &rt.gameObject().AddComponent<RawImage>();
            binding = &rt.gameObject().AddComponent<PaintCanvasBinding>(history);
            // Centred at screen (190, 610), it spans x 140..240 and y 560..660, which hides canvas
            // points with u and v both below 0.125.
            auto& cover = AddUIObject(ui.gameObject(), "Cover");  // over the top-left corner
            cover.SetSize({100, 100});
            cover.SetAnchoredPosition({-350, 350});
            cover.gameObject().AddComponent<RawImage>();
        });
        binding->canvas().onStrokeBegin = [&] { ++strokeBegins; };
        binding->canvas().SetBrush(pen);
        binding->Initialise(settings);
    }
    ~PaintCanvasBindingTest() override { Input::Reset(); }

    // The inverse of the binding's mapping: Screen(0.5, 0.5) is (540, 960), the middle of the
    // surface. Values outside 0..1 give points off the surface.
    static Vector2 Screen(float u, float v) { return {140 + 800 * u, 560 + 800 * v}; }
    // Runs one frame: the input frame opens, feed adds its events, then the application steps and
    // handles them. Events fed in one call therefore belong to the same frame.
    void Frame(const std::function<void()>& feed = {}) {
        Input::BeginFrame();
        if (feed) feed();
        app.Step();
    }
    // Returns the alpha of the paint layer, not of the composite, so the background does not
    // count. Both u and v must stay below 1: 0.999 gives column 511 of 512, while 1 would give
    // column 512, past the end.
    float PaintAt(float u, float v) {
        const PaintLayer& l = *binding->canvas().layer(0);
        return l.GetPaint(static_cast<int>(u * l.width()), static_cast<int>(v * l.height())).a;
    }

    std::shared_ptr<PaintHistory> history = std::make_shared<PaintHistory>();
    // Size 2 gives a radius of 5.12 layer pixels on the 512-pixel canvas, about 8 pixels on
    // screen.
    std::shared_ptr<Brush> pen = std::make_shared<Brush>(Brush::Pen(Color::Black(), 2));
    LayerSettings settings;
    Application app;
    RawImage* image = nullptr;
    PaintCanvasBinding* binding = nullptr;
    int strokeBegins = 0;
};

TEST_F(PaintCanvasBindingTest, RawImageShowsTheComposite) {
    ASSERT_NE(image->texture(), nullptr);
    EXPECT_EQ(image->texture(), binding->canvas().texture());
    EXPECT_EQ(image->texture()->width(), 512);
}

TEST_F(PaintCanvasBindingTest, TextureShownBeforeInitialisingBecomesTheBaseImage) {
    auto background = Texture::Create(512, 512);
    background->Fill(Color(0, 0.5f, 1));
    image->SetTexture(background);
    binding->Initialise(settings);
    // Initialise takes the texture the image was showing and writes it into the settings passed to
    // it.
    EXPECT_EQ(settings.baseImage, background);
    EXPECT_EQ(image->texture(), binding->canvas().texture());
    EXPECT_EQ(B(image->texture()->GetPixel(10, 10)), B(Color(0, 0.5f, 1)));

    // Initialising again over the composite keeps that base image, and drops the strokes.
    Frame([] { Input::FeedPointerDown(Screen(0.5f, 0.5f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.5f, 0.5f)); });
    // The image now shows the composite, strokes included. Taking that as the new base would bake
    // the strokes in, so the earlier base image has to be kept.
    binding->Initialise(settings);
    EXPECT_EQ(settings.baseImage, background);
    EXPECT_EQ(B(image->texture()->GetPixel(256, 256)), B(Color(0, 0.5f, 1)));
}

TEST_F(PaintCanvasBindingTest, PressDragReleaseDrawsOneStroke) {
    Frame([] { Input::FeedPointerDown(Screen(0.2f, 0.5f)); });
    EXPECT_EQ(strokeBegins, 1);
    EXPECT_TRUE(binding->canvas().IsStroking());
    for (int i = 1; i <= 6; ++i)
        Frame([i] { Input::FeedPointerMove(Screen(0.2f + i * 0.1f, 0.5f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.8f, 0.5f)); });
    Frame();
    EXPECT_FALSE(binding->canvas().IsStroking());
    EXPECT_EQ(strokeBegins, 1);
    EXPECT_EQ(history->undoCount(), 1u);
    // The points 0.35 and 0.65 fall between two pointer positions, so they are painted only if the
    // moves are joined into a line.
    for (float u : {0.2f, 0.35f, 0.5f, 0.65f, 0.8f}) EXPECT_EQ(PaintAt(u, 0.5f), 1.0f) << u;
    EXPECT_EQ(PaintAt(0.5f, 0.3f), 0.0f);
    EXPECT_EQ(PaintAt(0.9f, 0.5f), 0.0f);
}

// Screen and canvas both count downwards. A flipped axis would put the dot at 0.9 instead.
TEST_F(PaintCanvasBindingTest, VerticalPositionCountsFromTheTop) {
    Frame([] { Input::FeedPointerDown(Screen(0.5f, 0.1f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.5f, 0.1f)); });
    EXPECT_EQ(PaintAt(0.5f, 0.1f), 1.0f);
    EXPECT_EQ(PaintAt(0.5f, 0.9f), 0.0f);
}

TEST_F(PaintCanvasBindingTest, LeavingTheSurfaceEndsTheStrokeAtTheEdge) {
    Frame([] { Input::FeedPointerDown(Screen(0.5f, 0.5f)); });
    Frame([] { Input::FeedPointerMove(Screen(0.8f, 0.5f)); });
    // 1.3 maps to screen x 1180, while the surface ends at 940.
    Frame([] { Input::FeedPointerMove(Screen(1.3f, 0.5f)); });  // off the right edge
    EXPECT_FALSE(binding->canvas().IsStroking());
    EXPECT_EQ(PaintAt(0.999f, 0.5f), 1.0f) << "drawn up to the edge, clamped";
    // Coming back while still held does not draw: a new press is needed.
    Frame([] { Input::FeedPointerMove(Screen(0.5f, 0.2f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.5f, 0.2f)); });
    EXPECT_EQ(PaintAt(0.5f, 0.2f), 0.0f);
    EXPECT_EQ(history->undoCount(), 1u);
    EXPECT_EQ(strokeBegins, 1);
}

TEST_F(PaintCanvasBindingTest, PressesOffTheSurfaceDrawNothing) {
    struct Case {
        const char* name;
        Vector2 screen;
    };
    // The second point is screen (180, 600), inside the surface but under Cover. In both cases the
    // pointer then moves onto free surface while held, which must not start a stroke either.
    for (Case c : {Case{"outside", Screen(-0.1f, 0.5f)},
                   Case{"under a covering element", Screen(0.05f, 0.05f)}}) {
        SCOPED_TRACE(c.name);
        Frame([&] { Input::FeedPointerDown(c.screen); });
        Frame([&] { Input::FeedPointerMove(Screen(0.5f, 0.5f)); });
        Frame([] { Input::FeedPointerUp(Screen(0.5f, 0.5f)); });
        EXPECT_EQ(strokeBegins, 0);
        EXPECT_FALSE(binding->canvas().CanUndo());
    }
}

// Press and release arrive within one frame, so a binding that looked only at whether the pointer
// is held at the end of the frame would miss the tap.
TEST_F(PaintCanvasBindingTest, TapInOneFrameLeavesADot) {
    Frame([] {
        Input::FeedPointerDown(Screen(0.3f, 0.3f));
        Input::FeedPointerUp(Screen(0.3f, 0.3f));
    });
    Frame();
    EXPECT_EQ(strokeBegins, 1);
    EXPECT_FALSE(binding->canvas().IsStroking());
    EXPECT_EQ(PaintAt(0.3f, 0.3f), 1.0f);
}

TEST_F(PaintCanvasBindingTest, DisabledBindingIgnoresThePointer) {
    binding->SetEnabled(false);
    Frame([] { Input::FeedPointerDown(Screen(0.5f, 0.5f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.5f, 0.5f)); });
    EXPECT_EQ(strokeBegins, 0);
}

TEST_F(PaintCanvasBindingTest, UndoWhileHeldEndsTheStrokeAndTheFingerStopsDrawing) {
    Frame([] { Input::FeedPointerDown(Screen(0.2f, 0.5f)); });
    Frame([] { Input::FeedPointerMove(Screen(0.4f, 0.5f)); });
    // Undo removes the whole stroke while the pointer is still down.
    ASSERT_TRUE(binding->canvas().Undo());
    Frame([] { Input::FeedPointerMove(Screen(0.6f, 0.5f)); });
    Frame([] { Input::FeedPointerUp(Screen(0.6f, 0.5f)); });
    EXPECT_TRUE(binding->canvas().layer(0)->IsClear());
    // Redo survives only if the later move began no new stroke, since a new stroke discards the
    // redo steps.
    EXPECT_TRUE(binding->canvas().CanRedo());
}

// The fourth point gives (40 - 140) / 800 = -0.125: points outside are still mapped, not clamped,
// and only the flag tells them apart. In the last case the middle of a UV rectangle starting at
// (0.5, 0) with sides 0.5 is 0.5 + 0.5 * 0.5 = 0.75 across and 0.25 down. Points exactly on the
// corners count as inside.
TEST_F(PaintCanvasBindingTest, ScreenPointsMapThroughTheRectangleAndUvRect) {
    struct Case {
        Vector2 screen;
        Rect uv;
        Vector2 expected;
        bool inside;
    };
    for (Case c : {Case{{140, 560}, {0, 0, 1, 1}, {0, 0}, true},
                   Case{{940, 1360}, {0, 0, 1, 1}, {1, 1}, true},
                   Case{{540, 960}, {0, 0, 1, 1}, {0.5f, 0.5f}, true},
                   Case{{40, 960}, {0, 0, 1, 1}, {-0.125f, 0.5f}, false},
                   Case{{540, 960}, {0.5f, 0, 0.5f, 0.5f}, {0.75f, 0.25f}, true}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        image->SetUvRect(c.uv);
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag untouched.
        bool inside = !c.inside;
        auto p = binding->ScreenToCanvas(c.screen, &inside);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.expected.x, 1e-4f);
        EXPECT_NEAR(p->y, c.expected.y, 1e-4f);
        EXPECT_EQ(inside, c.inside);
    }
}

}  // namespace
