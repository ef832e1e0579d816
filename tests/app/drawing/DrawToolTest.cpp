// The tool panel: set-up, tools and their size panels, swatches and the palette button, and the
// eraser cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "app/drawing/ChooseColorPalette.h"
#include "app/drawing/ChooseColorUI.h"
#include "app/drawing/ToolSizeUI.h"
#include "engine/paint/PaintLayer.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/SceneDump.h"
#include "tests/app/drawing/DrawingTestSupport.h"

namespace {

using eng::Color;

// Short ways to reach the panel's parts. They ask `tool` afresh on each call and keep no pointers
// of their own.
class Tools : public drawtest::Playground {
protected:
    float Y(eng::Button* tool) { return eng::GetRect(tool->gameObject())->anchoredPosition().y; }
    float Scale(eng::CanvasGroup* g) { return eng::GetRect(g->gameObject())->localScale().x; }
    bool Shown(eng::Component* c) { return c->gameObject().activeSelf(); }
    eng::Button* pen() { return tool->btnPen.Get(); }
    eng::Button* eraser() { return tool->btnEraser.Get(); }
    eng::Button* hide() { return tool->btnHidePanelSize.Get(); }
    eng::CanvasGroup* penPanel() { return tool->penSizeGroup.Get(); }
    eng::CanvasGroup* eraserPanel() { return tool->eraserSizeGroup.Get(); }
    eng::RectTransform* cursor() { return tool->eraserBorder.Get(); }
    Qor::ChooseColorUI* swatch(size_t i) { return tool->m_ListChooseColorUI()[i]; }
    float anim() { return config()->timeAnimPopup; }
    // Converts seconds to steps at 60 frames a second, so 0.5 s is 30 frames. Rounding keeps a
    // product just under a whole number from losing a frame.
    int Frames(double seconds) { return static_cast<int>(std::lround(seconds * 60)); }
    // Taps a tool and lets its animation run to the end.
    void Choose(eng::Button* b) {
        Tap(Centre(b));
        // The extra 0.05 s is three frames, enough to be past the end of the animation. Use Choose
        // only for a tool that is not selected, since a tap on the selected one opens its size
        // panel instead.
        Seconds(anim() + 0.05);
    }
};

TEST_F(Tools, SetUpSelectsThePenSwatchZeroAndTheDefaultSizes) {
    auto& cfg = *config();
    // The default sizes are the entries at index 2, so the lists need at least three.
    ASSERT_GE(cfg.listBrushSize.size(), 3u);
    EXPECT_EQ(tool->currentTool(), pen());
    EXPECT_TRUE(tool->IsCurrentPent());
    // The selected tool rests at 0 and the other one at -60; the tests below read the selection
    // from these two heights.
    EXPECT_EQ(Y(pen()), 0);
    EXPECT_EQ(Y(eraser()), -60);
    EXPECT_EQ(tool->brushConfig->size, cfg.listBrushSize[2]);
    EXPECT_EQ(tool->eraserConfig->size, cfg.listEraserSize[2]);
    // The cursor is sized by scale alone, twelve times the eraser size on each axis.
    EXPECT_EQ(cursor()->localScale(), eng::Vector3(1, 1, 1) * (cfg.listEraserSize[2] * 12));
    EXPECT_EQ(tool->currentPenSize(), tool->listPenSize[2].Get());
    EXPECT_EQ(tool->currentEraserSize(), tool->listEraserSize[2].Get());
    EXPECT_TRUE(tool->listPenSize[2]->isChoose);
    EXPECT_FALSE(tool->listPenSize[1]->isChoose);

    EXPECT_EQ(tool->currentColorChoose(), swatch(0));
    EXPECT_TRUE(swatch(0)->isChoose);
    EXPECT_TRUE(swatch(0)->choose->activeSelf());
    EXPECT_FALSE(swatch(1)->choose->activeSelf());
    // -1 says that the pen colour comes from a swatch and not from the picker.
    EXPECT_EQ(game().penColorId, -1);
    EXPECT_EQ(game().currentPenColor, cfg.listColor[0]);
    EXPECT_EQ(tool->brushConfig->color, cfg.listColor[0]);
    EXPECT_EQ(tool->imgPenColor->color(), cfg.listColor[0]);
    EXPECT_FALSE(tool->chooseColorPalette->isChoose());
    for (size_t i = 0; i < tool->m_ListChooseColorUI().size(); ++i)
        EXPECT_EQ(swatch(i)->color(), cfg.listColor[i]);

    EXPECT_FALSE(Shown(penPanel()));
    EXPECT_FALSE(Shown(eraserPanel()));
    EXPECT_FALSE(Shown(hide()));
    EXPECT_FALSE(Shown(cursor()));
    EXPECT_EQ(canvas->brush(), tool->brushConfig);
    EXPECT_EQ(tool->paintSize(), canvas->canvasRect()->size());
}

TEST_F(Tools, TappingTheEraserSlidesTheToolsAndSwitchesTheBrush) {
    Tap(Centre(eraser()));
    EXPECT_EQ(canvas->brush(), tool->eraserConfig);
    EXPECT_FALSE(tool->IsCurrentPent());
    // Linear over timeAnimPopup: halfway after half the time.
    const int total = Frames(anim());
    const float before = Y(eraser());
    app->RunFrames(total / 2 - 1);  // the tap's release frame already ran one step
    // Both tools cross at -30. The tolerance is the distance covered in one frame, 60 divided by
    // the number of frames, so a step more or less does not fail the test.
    EXPECT_NEAR(Y(eraser()), -30, 60.0f / total + 0.01f) << "from " << before;
    EXPECT_NEAR(Y(pen()), -30, 60.0f / total + 0.01f);
    // Runs well past the end, which also shows that the tools stop at their resting heights.
    app->RunFrames(total);
    EXPECT_EQ(Y(eraser()), 0);
    EXPECT_EQ(Y(pen()), -60);
    EXPECT_FALSE(Shown(eraserPanel())) << "the first tap only switches tools";
}

TEST_F(Tools, TappingTheSelectedToolOpensItsPanelAndTheHideButtonClosesIt) {
    Choose(eraser());
    Tap(Centre(eraser()));
    ASSERT_TRUE(Shown(eraserPanel()));
    EXPECT_TRUE(Shown(hide()));
    EXPECT_FALSE(hide()->interactable()) << "locked while animating";
    EXPECT_FALSE(eraserPanel()->interactable());
    // The panel opens by growing, so right after the tap it is already active but smaller than
    // full size.
    EXPECT_LT(Scale(eraserPanel()), 1);
    Seconds(anim());
    EXPECT_EQ(Scale(eraserPanel()), 1);
    EXPECT_TRUE(hide()->interactable());
    EXPECT_TRUE(eraserPanel()->interactable());

    // The hide button reaches far beyond its icon, so a tap 700 units from its centre still counts
    // as one on the button.
    Tap(Centre(hide()) + eng::Vector2(0, -700));  // anywhere over the canvas
    EXPECT_TRUE(Shown(eraserPanel())) << "closing";
    // Closing shrinks the panel over time: it stays active until the animation ends and is only
    // then switched off.
    EXPECT_GT(Scale(eraserPanel()), 0);
    Seconds(anim() + 0.05);
    EXPECT_FALSE(Shown(eraserPanel()));
    EXPECT_FALSE(Shown(hide()));
}

TEST_F(Tools, ThePreviewButtonWaitsForTheClosingPanel) {
    // The screen's preview button, as the in-game screen hands it over.
    auto& previewRt = eng::AddUIObject(screen->gameObject(), "BtnPreview");
    auto& preview = previewRt.gameObject().AddComponent<eng::Button>();
    // Assigned by hand because this scene has no in-game screen to do it. The tool switches it off
    // when a panel starts to open.
    tool->btnPreview = &preview;
    Tap(Centre(pen()));  // opens the pen panel (the pen is already selected)
    EXPECT_FALSE(preview.interactable());
    Seconds(anim() + 0.05);
    EXPECT_FALSE(preview.interactable()) << "stays off while the panel is open";
    // Closes the panel directly, without the hide button. The first check falls in the middle of
    // the animation and the second well after its end, so the button must come back with the end
    // and not with the call.
    tool->AnimGroup(penPanel(), false);
    Seconds(anim() / 2);
    EXPECT_FALSE(preview.interactable());
    Seconds(anim());
    EXPECT_TRUE(preview.interactable()) << "on again when the closing animation completes";
}

TEST_F(Tools, SwitchingToolsClosesTheOpenPanel) {
    Tap(Centre(pen()));
    Seconds(anim() + 0.05);
    ASSERT_TRUE(Shown(penPanel()));
    // The tap does two things at once: it selects the eraser and closes the pen's panel. The
    // eraser's own panel stays shut until a second tap.
    Tap(Centre(eraser()));
    Seconds(anim() + 0.05);
    EXPECT_FALSE(Shown(penPanel()));
    EXPECT_FALSE(Shown(eraserPanel()));
    EXPECT_EQ(tool->currentTool(), eraser());
    EXPECT_FALSE(Shown(hide()));
}

TEST_F(Tools, SizeItemsSetTheBrushSizes) {
    Tap(Centre(pen()));
    Seconds(anim() + 0.05);
    Tap(Centre(tool->listPenSize[4].Get()));
    EXPECT_EQ(tool->brushConfig->size, config()->listBrushSize[4]);
    EXPECT_TRUE(tool->listPenSize[4]->isChoose);
    EXPECT_FALSE(tool->listPenSize[2]->isChoose);

    // The pick has already started closing this panel, so this is a second request for the same
    // thing. The wait lets it finish before the tools are switched.
    tool->AnimGroup(penPanel(), false);
    Seconds(anim() + 0.05);
    Choose(eraser());
    Tap(Centre(eraser()));
    Seconds(anim() + 0.05);
    Tap(Centre(tool->listEraserSize[0].Get()));
    // A pick in the eraser panel must change the eraser size and the cursor's scale together, or
    // the outline would no longer fit what is erased.
    const float s = config()->listEraserSize[0];
    EXPECT_EQ(tool->eraserConfig->size, s);
    EXPECT_EQ(cursor()->localScale(), eng::Vector3(s * 12, s * 12, s * 12));
    EXPECT_EQ(tool->brushConfig->size, config()->listBrushSize[4]) << "the pen keeps its own";
}

// Tap the pen, tap it again, tap a size, draw: the stroke lands, also while the panel is still
// closing.
TEST_F(Tools, PickingASizeClosesItsPanelSoTheNextPressDraws) {
    // The pen has to come first: its line is what the eraser then removes in the second round.
    for (auto [toolButton, panel, items] :
         {std::tuple{pen(), penPanel(), &tool->listPenSize},
          std::tuple{eraser(), eraserPanel(), &tool->listEraserSize}}) {
        // The pen is selected already in the first round. Choosing it anyway would open its panel,
        // and the next tap would then meet an open panel and not a closed one.
        if (tool->currentTool() != toolButton) Choose(toolButton);
        Tap(Centre(toolButton));
        Seconds(anim() + 0.05);
        ASSERT_TRUE(Shown(panel));
        // Index 1 and not the default 2, so that isChoose has to change for the check to pass.
        Tap(Centre((*items)[1].Get()));
        EXPECT_TRUE((*items)[1]->isChoose);
        EXPECT_TRUE(Shown(panel)) << "closing, as the hide button would";
        EXPECT_LT(Scale(panel), 1);
        const uint64_t before = drawtest::Hash(Pixels());
        // Drawn with no wait after the pick, while the panel is still shrinking. The hide button
        // lies over the canvas and would swallow this press if it still took input during the
        // closing.
        Stroke({OnCanvas(0.2f, 0.3f), OnCanvas(0.5f, 0.3f), OnCanvas(0.8f, 0.35f)});
        Seconds(anim());
        EXPECT_FALSE(Shown(panel));
        EXPECT_FALSE(Shown(hide()));
        // The eraser goes over the pen's line, so it changes the page too.
        EXPECT_NE(drawtest::Hash(Pixels()), before) << "the press during closing drew";
    }
}

// Eraser panel open, then a level starts: both panels are closed, as at set-up.
TEST_F(Tools, ResetDrawClosesBothSizePanels) {
    auto& previewRt = eng::AddUIObject(screen->gameObject(), "BtnPreview");
    auto& preview = previewRt.gameObject().AddComponent<eng::Button>();
    tool->btnPreview = &preview;
    Choose(eraser());
    Tap(Centre(eraser()));
    ASSERT_TRUE(Shown(eraserPanel()));
    Seconds(anim() / 2);  // still opening
    // Called halfway through the opening animation. The checks that follow run without another
    // frame, so the reset must put everything in place at once, including the preview button that
    // a closing animation would otherwise turn on at its end.
    tool->ResetDraw();
    EXPECT_EQ(tool->currentTool(), pen());
    EXPECT_FALSE(Shown(eraserPanel()));
    EXPECT_FALSE(Shown(penPanel()));
    EXPECT_FALSE(Shown(hide()));
    EXPECT_TRUE(preview.interactable());
    // Longer than the rest of the interrupted animation, so one that was still running would show
    // its effect by now.
    Seconds(anim() + 0.05);
    EXPECT_FALSE(Shown(eraserPanel())) << "the stopped animation does not bring it back";
    EXPECT_TRUE(preview.interactable());
    // And the next open works as before.
    Tap(Centre(pen()));
    Seconds(anim() + 0.05);
    EXPECT_TRUE(Shown(penPanel()));
    EXPECT_EQ(Scale(penPanel()), 1);
}

TEST_F(Tools, SwatchesAndThePaletteBringThePenBack) {
    struct Case {
        const char* name;
        bool palette;
    } cases[] = {{"swatch", false}, {"palette", true}};
    for (auto& c : cases) {
        // Each round ends with the pen selected, so the eraser must be chosen again for the return
        // to mean anything.
        Choose(eraser());
        ASSERT_FALSE(tool->IsCurrentPent()) << c.name;
        if (c.palette) {
            Tap(Centre(tool->chooseColorPalette.Get()));
            EXPECT_TRUE(picker->IsShow()) << c.name;
            // The picker serves the background colour as well; opened from the tool panel it must
            // be set to change the pen.
            EXPECT_FALSE(picker->m_IsBgColor) << "pen mode";
            picker->Hide();
        } else {
            Tap(Centre(swatch(3)));
            EXPECT_EQ(game().currentPenColor, config()->listColor[3]);
        }
        // Covers the slide back to the pen, with 0.4 s to spare.
        Seconds(anim() + 0.4);
        EXPECT_TRUE(tool->IsCurrentPent()) << c.name;
        EXPECT_EQ(canvas->brush(), tool->brushConfig) << c.name;
        EXPECT_EQ(Y(pen()), 0) << c.name;
    }
}

TEST_F(Tools, AWhitePenDrawsItsSizesInBlack) {
    const auto& colors = config()->listColor;
    auto white = std::find(colors.begin(), colors.end(), Color::White());
    ASSERT_NE(white, colors.end()) << "the asset offers a white pen";
    // Swatch i shows listColor[i], so the position found in the list is also the swatch to tap.
    // Looking it up keeps the test valid when the colours are reordered.
    Tap(Centre(swatch(white - colors.begin())));
    EXPECT_EQ(tool->brushConfig->color, Color::White());
    for (auto& item : tool->listPenSize) {
        EXPECT_EQ(item->colorOff, Color::Black());
        // A chosen item carries its colour on the background, the others on the icon, so the part
        // to check depends on the state.
        auto* shows = item->isChoose ? item->bg.Get() : item->icon.Get();
        EXPECT_EQ(shows->color(), Color::Black());
    }
    for (auto& item : tool->listEraserSize)
        EXPECT_NE(item->colorOff, Color::Black()) << "eraser items keep theirs";
}

TEST_F(Tools, APickerColourSelectsThePaletteUntilTheNextLevel) {
    // Sets the game state by hand, with an id other than -1, as for a colour that came from the
    // picker; ResetPalette then brings the panel into line with it.
    game().currentPenColor = Color(0.2f, 0.4f, 0.6f, 1);
    game().penColorId = 30;
    tool->ResetPalette();
    EXPECT_TRUE(tool->chooseColorPalette->isChoose());
    EXPECT_TRUE(tool->chooseColorPalette->choose->activeSelf());
    EXPECT_FALSE(tool->chooseColorPalette->unChoose->activeSelf());
    EXPECT_EQ(tool->chooseColorPalette->chooseColor->color(), game().currentPenColor);
    for (auto* s : tool->m_ListChooseColorUI()) EXPECT_FALSE(s->choose->activeSelf());
    EXPECT_EQ(tool->currentColorChoose(), swatch(0))
        << "the group's remembered swatch is left as it was";
    EXPECT_EQ(tool->brushConfig->color, game().currentPenColor);

    Choose(eraser());
    // Undoes both choices at once: the tool goes back to the pen, and the picker's colour gives
    // way to swatch zero.
    tool->ResetDraw();
    Seconds(0.1);
    EXPECT_EQ(game().penColorId, -1);
    EXPECT_FALSE(tool->chooseColorPalette->isChoose());
    EXPECT_TRUE(swatch(0)->choose->activeSelf());
    EXPECT_EQ(game().currentPenColor, config()->listColor[0]);
    EXPECT_EQ(tool->currentTool(), pen());
    EXPECT_EQ(Y(pen()), 0);
    EXPECT_EQ(Y(eraser()), -60);
}

TEST_F(Tools, TheSceneDumpTellsTheDrawingState) {
    // Searches depth first and returns the value of the first match, or null when there is none. A
    // lambda cannot name itself, so it receives itself as `self` for the recursion.
    auto find = [](const nlohmann::json& node, const char* key, auto& self) -> nlohmann::json {
        if (node.is_object()) {
            if (node.contains(key)) return node[key];
            for (auto& [k, v] : node.items())
                if (auto r = self(v, key, self); !r.is_null()) return r;
        } else if (node.is_array()) {
            for (auto& v : node)
                if (auto r = self(v, key, self); !r.is_null()) return r;
        }
        return nullptr;
    };
    Stroke({OnCanvas(0.3f, 0.3f), OnCanvas(0.6f, 0.6f)});
    Choose(eraser());
    auto dump = eng::SceneDump::Build(app->scene());
    auto drawTool = find(dump, "drawTool", find);
    ASSERT_TRUE(drawTool.is_object()) << dump.dump(1).substr(0, 2000);
    EXPECT_EQ(drawTool["tool"], "eraser");
    // The pen's size is still reported while the eraser is selected, since each tool keeps its
    // own.
    EXPECT_EQ(drawTool["penSize"], config()->listBrushSize[2]);
    EXPECT_EQ(drawTool["penColorId"], -1);
    auto drawCanvas = find(dump, "drawCanvas", find);
    EXPECT_EQ(drawCanvas["width"], 512);
    EXPECT_EQ(drawCanvas["canUndo"], true);
    // One stroke makes one step; changing the tool adds nothing to the history.
    EXPECT_EQ(drawCanvas["steps"], 1);
    EXPECT_EQ(find(dump, "colorPicker", find)["shown"], false);
}

// ---- the eraser cursor ----

TEST_F(Tools, EraserCursorAppearsOnlyForPressesOnTheCanvas) {
    Choose(eraser());
    // Each step feeds one piece of input and is followed by one frame, after which the cursor must
    // be shown or hidden as `shown` says. The order matters: the move out counts only because the
    // press before it began on the canvas.
    struct Step {
        const char* what;
        std::function<void()> feed;
        bool shown;
    };
    const eng::Vector2 outside{300, 120};  // the title: nothing there takes the press
    const eng::Vector2 inside = OnCanvas(0.25f, 0.75f);
    const eng::Vector2 farRight = OnCanvas(1.6f, 0.75f);
    Step steps[] = {
        {"press outside",
         [&] { eng::Input::FeedPointerMove(outside), eng::Input::FeedPointerDown(outside); },
         false},
        {"release", [&] { eng::Input::FeedPointerUp(outside); }, false},
        {"press inside",
         [&] { eng::Input::FeedPointerMove(inside), eng::Input::FeedPointerDown(inside); }, true},
        {"move out", [&] { eng::Input::FeedPointerMove(farRight); }, true},
        {"lift", [&] { eng::Input::FeedPointerUp(farRight); }, false},
    };
    for (auto& s : steps) {
        // Queues the input for the coming frame, so it takes effect only in the Step below.
        input.Then(s.feed);
        app->Step();
        EXPECT_EQ(Shown(cursor()), s.shown) << s.what;
        if (std::string(s.what) == "press inside") {
            auto p = cursor()->localPosition();
            auto half = tool->paintSize() / 2;
            // Positions are measured from the canvas centre. A press at u = 0.25 is a quarter of
            // the width left of it, which is half of `half.x`; v = 0.75 runs downwards and so
            // gives a quarter of the height below.
            EXPECT_NEAR(p.x, -half.x / 2, 0.5f);
            EXPECT_NEAR(p.y, -half.y / 2, 0.5f);
        }
        if (std::string(s.what) == "move out") {
            // Unclamped, u = 1.6 would be 1.1 widths right of the centre; the cursor stops at half
            // a width. The height is not touched by this and still follows the pointer.
            EXPECT_NEAR(cursor()->localPosition().x, tool->paintSize().x / 2, 0.01f)
                << "clamped to the edge";
            EXPECT_NEAR(cursor()->localPosition().y, -tool->paintSize().y / 4, 0.5f);
        }
    }
}

TEST_F(Tools, NoCursorWithThePenOrWhileAPanelIsOpen) {
    Stroke({OnCanvas(0.5f, 0.5f), OnCanvas(0.6f, 0.5f), OnCanvas(0.7f, 0.5f)});
    EXPECT_FALSE(Shown(cursor())) << "pen";
    Choose(eraser());
    Tap(Centre(eraser()));  // opens the eraser panel
    // The point is copied into the lambda because it runs later, inside Step. There is no release,
    // so the pointer is still down when the cursor is checked.
    input.Then([p = OnCanvas(0.5f, 0.5f)] {
        eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p);
    });
    app->Step();
    EXPECT_FALSE(Shown(cursor())) << "panel opening";
}

TEST_F(Tools, TheCursorOutlinesWhatTheEraserRemoves) {
    // Paint the whole canvas with a wide pen, then erase one dot in the middle.
    tool->brushConfig->size = 100;
    tool->brushConfig->color = Color::Black();
    // Four strokes, at v = 0.05, 0.35, 0.65 and 0.95, wide enough to overlap.
    for (float v = 0.05f; v < 1; v += 0.3f)
        Stroke({OnCanvas(0, v), OnCanvas(0.5f, v), OnCanvas(1, v)});
    Choose(eraser());
    const auto* layer = paint().layer(0);
    // The middle must be fully painted first, or bare pixels would be counted as erased below.
    ASSERT_EQ(layer->GetPaint(256, 256).a, 1.0f);
    Tap(OnCanvas(0.5f, 0.5f));

    // Width of the erased band across the centre row: pixels with less than half the paint.
    int erased = 0;
    // Taking half the paint as the limit puts the edge in the middle of a soft rim. Row 256 is the
    // centre of the layer, where the dot is widest.
    for (int x = 0; x < layer->width(); ++x) erased += layer->GetPaint(x, 256).a < 0.5f ? 1 : 0;
    // The cursor as shown, converted to layer pixels.
    const float shownCursor = cursor()->size().x * cursor()->localScale().x;
    // From canvas units to layer pixels: the cursor's share of the paint area's width, times the
    // layer's width.
    const float cursorPixels = shownCursor / tool->paintSize().x * layer->width();
    EXPECT_NEAR(erased, cursorPixels, 1.5f);
    // The eraser size is a percentage of the layer's width: a size of 5 on 512 pixels would be
    // 25.6 pixels across.
    EXPECT_NEAR(cursorPixels, tool->eraserConfig->size * layer->width() / 100, 0.01f);
}

}  // namespace
