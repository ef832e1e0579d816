// The look of the in-game and result screens: where things are on the 1080 x 1920 canvas, and
// what the headless renderer draws. With SB_SCREENSHOT_DIR set, the frames are also written
// there as PNG files for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/drawing/DrawTool.h"
#include "engine/graphics/PngWriter.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Icon.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "tests/app/play/InGameTestSupport.h"

namespace {

// Lays out the in-game, preview and result screens and checks their rectangles, text sizes and
// drawn colours without a window. A test first brings a screen to a known state through the base
// fixture, usually by starting a level and answering its opening preview, and calls Render when it
// needs pixels. Rectangles are in units of the 1080 x 1920 canvas while the frame is 540 x 960, so
// colours are looked up through At, which converts between the two. Fonts, device and renderer are
// created anew for each test.
class PlayLayoutTest : public playtest::InGameTest {
protected:
    // The base fixture comes first because it provides the app that is drawn. Both assertions must
    // pass before the renderer is built, since it dereferences the device; a failure here also
    // skips the test body.
    void SetUp() override {
        InGameTest::SetUp();
        std::string error;
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        ASSERT_TRUE(fonts) << error;
        device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        ASSERT_TRUE(device) << error;
        renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());
    }
    // The renderer was given the device and the fonts without owning them, so it goes before
    // either. Resetting an empty pointer does nothing, so this also works after a SetUp that
    // stopped halfway.
    void TearDown() override {
        renderer.reset();
        device.reset();
        fonts.reset();
        InGameTest::TearDown();
    }
    // Draws the scene as it stands and runs no application frame, so callers step the app first
    // when they have changed something.
    std::shared_ptr<eng::Texture> Render(const std::string& name) {
        renderer->Render(app->scene());
        auto frame = device->ReadPixels();
        // The directory is expected to exist already. A file that cannot be opened makes the write
        // do nothing and does not fail the test.
        if (const char* dir = std::getenv("SB_SCREENSHOT_DIR")) {
            auto png = eng::EncodePng(*frame);
            std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
        }
        return frame;
    }
    static eng::Rect On(eng::Component* c) { return eng::GetRect(c->gameObject())->ScreenRect(); }
    // The size check keeps a rectangle that collapsed to nothing from passing as one that is on
    // the canvas.
    static bool Inside(const eng::Rect& r) {
        return r.x >= 0 && r.y >= 0 && r.xMax() <= 1080 && r.yMax() <= 1920 && r.width > 0 &&
               r.height > 0;
    }
    // The comparisons are strict, so rectangles that only share an edge do not overlap: one ending
    // at x = 100 and one starting there are fine.
    static bool Overlap(const eng::Rect& a, const eng::Rect& b) {
        return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
    }
    // Colour of the frame (540 x 960) at a canvas point.
    static eng::Color At(const std::shared_ptr<eng::Texture>& f, eng::Vector2 canvasPoint) {
        // One frame pixel covers two canvas units each way, and the cast drops the fraction:
        // canvas point (101, 41) reads pixel (50, 20).
        return f->GetPixel(static_cast<int>(canvasPoint.x / 2),
                           static_cast<int>(canvasPoint.y / 2));
    }

    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
};

TEST_F(PlayLayoutTest, InGameScreenPutsEverythingOnTheCanvasWithoutOverlaps) {
    StartLevel();
    AnswerOpeningPreview();
    Render("ingame-start");

    std::vector<std::pair<const char*, eng::Button*>> buttons = {
        {"back", inGame->btnBack},
        {"restart", inGame->btnRestart},
        {"preview", inGame->btnPreview},
        {"undo", inGame->btnUndo},
        {"redo", inGame->btnRedo},
        {"completed", inGame->btnCompleted},
        {"background", inGame->btnChangeBgColor},
        {"prompt", inGame->btnPrompt},
    };
    for (auto& [name, b] : buttons) {
        EXPECT_TRUE(Inside(On(b))) << name;
        EXPECT_TRUE(b->gameObject().activeInHierarchy()) << name;
    }
    // Starting j after i compares each pair once and never a button with itself: 28 pairs for the
    // eight buttons.
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(Overlap(On(buttons[i].second), On(buttons[j].second)))
                << buttons[i].first << " / " << buttons[j].first;

    const eng::Rect canvas = inGame->canvas->canvasRect()->ScreenRect();
    const eng::Rect preview = On(inGame->previewImg);
    EXPECT_GE(canvas.width, 800) << "the canvas is the large thing on the screen";
    EXPECT_TRUE(Inside(canvas));
    EXPECT_FALSE(Overlap(canvas, preview));
    // y grows downwards, so the picture's lower edge must come before the canvas's upper edge.
    EXPECT_LT(preview.yMax(), canvas.y) << "the live picture sits above the canvas";
    EXPECT_GT(On(inGame->drawTool).yMax(), 1600)
        << "the tool tray is at the bottom, within thumb reach";
    EXPECT_FALSE(inGame->btnLevelWin->gameObject().activeInHierarchy())
        << "test switches stay hidden";
}

// Prompts and titles come from users and the catalogue: a 300-character prompt, long words,
// emoji and right-to-left text all stay inside their boxes (wrapped, then an ellipsis), so they
// never run over the Preview / Canvas buttons or the Save / Share / Edit row.
TEST_F(PlayLayoutTest, TextsFromUsersAndTheBackendFitTheirBoxes) {
    std::string words, longWords, emoji, rtl;
    while (words.size() < 300) words += "a red fox running through deep snow at dusk ";
    // The loop adds whole phrases and overshoots, so the text is cut to exactly 300 characters.
    words.resize(300);
    // Twenty copies of a 34-letter word with no spaces make 680 letters without a place to wrap,
    // so the layout has to break inside the word.
    for (int i = 0; i < 20; ++i) longWords += "Supercalifragilisticexpialidocious";
    for (int i = 0; i < 80; ++i) emoji += "\U0001F98A\U0001F332 ";
    for (int i = 0; i < 40; ++i)
        rtl += "\u062B\u0639\u0644\u0628 \u0641\u064A \u0627\u0644\u062B\u0644\u062C ";
    StartLevel();
    AnswerOpeningPreview();
    ui->ShowScreen(preview);
    Frames(2);
    std::vector<std::pair<const char*, eng::Text*>> boxes = {
        {"in-game title", inGame->txtTitle},
        {"in-game prompt", inGame->txtPrompt},
        {"result prompt", result->txtPrompt},
        {"preview prompt", preview->txtPrompt},
    };
    for (const std::string& text : {words, longWords, emoji, rtl}) {
        for (auto& [name, t] : boxes) {
            ASSERT_NE(t, nullptr) << name;
            t->SetText(text);
            const eng::Rect box = eng::GetRect(t->gameObject())->rect();
            // Measured with the label's own layout parameters and the width of its box, so a
            // change to either is picked up here.
            auto layout = eng::LayoutText(t->text(), t->LayoutParams(box.width), *fonts);
            // The half unit allows for rounding in the float sums.
            EXPECT_LE(layout.height, box.height + 0.5f) << name << ": " << text.substr(0, 20);
            EXPECT_LE(layout.width, box.width + 0.5f) << name << ": " << text.substr(0, 20);
            // Each sample must be too long for each box; one that fitted would show nothing about
            // how overflow is handled.
            EXPECT_TRUE(layout.truncated) << name;
        }
    }
    // What fits stays whole.
    inGame->txtPrompt->SetText("A red fox in the snow");
    const eng::Rect box = eng::GetRect(inGame->txtPrompt->gameObject())->rect();
    EXPECT_FALSE(
        eng::LayoutText("A red fox in the snow", inGame->txtPrompt->LayoutParams(box.width), *fonts)
            .truncated);
    Render("ingame-long-prompt");
}

// Small glitches: the size panel's dim covers the whole screen, disabled undo/redo stand out
// from their greyed button, and "color" is spelt one way on screen.
TEST_F(PlayLayoutTest, SizePanelDimDisabledLooksAndSpelling) {
    StartLevel();
    AnswerOpeningPreview();
    auto* tool = inGame->drawTool;
    tool->ChooseTool(tool->btnPen.Get());  // the pen again: its size panel opens
    Seconds(0.5);
    auto* hide = tool->btnHidePanelSize.Get();
    ASSERT_TRUE(hide->gameObject().activeInHierarchy());
    const eng::Rect dim = On(hide);
    // The dim may reach past the screen, so its edges are compared as limits and not as exact
    // values.
    EXPECT_LE(dim.x, 0);
    EXPECT_LE(dim.y, 0) << "the dim reaches the top of the screen, not only the drawing block";
    EXPECT_GE(dim.xMax(), 1080);
    EXPECT_GE(dim.yMax(), 1920);

    // The disabled look against the white button: clearly darker than the page around it.
    auto icons = inGame->disableUndo->GetComponentsInChildren<eng::Icon>(eng::IncludeInactive::Yes);
    ASSERT_FALSE(icons.empty());
    const eng::Color c = icons.front()->color();
    // The weights add up to 1, so white gives 1.0 and a neutral grey gives its own level: a pale
    // grey of 0.75 fails the limit below.
    const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    EXPECT_LT(luminance, 0.6f) << "not pale grey on grey";

    // Inactive objects are included so that the texts of hidden screens are checked too.
    for (auto* t : app->scene().FindObjectsOfType<eng::Text>(eng::IncludeInactive::Yes)) {
        std::string lower = t->text();
        // tolower is undefined for negative values, which bytes of non-ASCII text can be where
        // char is signed; hence the cast to unsigned char first.
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower.find("colour"), std::string::npos) << t->text();
    }
}

// On a dark page the rounded corner masks must cover the canvas's corners exactly: nothing of the
// page shows outside the rounding at any of the four.
TEST_F(PlayLayoutTest, CanvasCornersAreRoundedOnAllFourSides) {
    // Set before the level starts, because the start fills the page with this colour. A dark page
    // makes anything that shows outside the rounding stand out.
    game().currentBGColor = eng::Color::FromBytes(20, 20, 60);
    StartLevel();
    AnswerOpeningPreview();
    auto frame = Render("ingame-dark-page");
    const eng::Rect c = inGame->canvas->canvasRect()->ScreenRect();
    const eng::Vector2 corners[] = {
        {c.x, c.y}, {c.xMax(), c.y}, {c.x, c.yMax()}, {c.xMax(), c.yMax()}};
    // The order of corners matters: odd i is the right side and i from 2 up is the bottom, so sx
    // and sy point inwards. For i = 1, the top right, they are -1 and 1.
    for (int i = 0; i < 4; ++i) {
        // Two canvas units (one frame pixel) in from the corner along both edges.
        const float sx = i % 2 ? -1.0f : 1.0f, sy = i < 2 ? 1.0f : -1.0f;
        for (float d : {1.0f, 2.0f, 3.0f}) {
            auto px = At(frame, {corners[i].x + sx * d, corners[i].y + sy * d});
            EXPECT_GT(px.r, 0.8f) << "corner " << i << " at " << d;
        }
        // Sixty units in lies past the rounding. The page's red is 20 / 255, about 0.08, so this
        // fails if the mask covers more than the corner.
        auto inside = At(frame, {corners[i].x + sx * 60, corners[i].y + sy * 60});
        EXPECT_LT(inside.r, 0.3f) << "corner " << i << ": the page itself is dark";
    }
}

TEST_F(PlayLayoutTest, LivePictureAndRenderingBadgeAreDrawn) {
    StartLevel();
    AnswerOpeningPreview();
    // The stroke is still held and its request has no answer yet, which is what keeps the badge on
    // show.
    HoldStroke(0.3);
    auto waiting = Render("ingame-rendering");
    const eng::Rect badge = eng::GetRect(*inGame->renderingIndicator)->ScreenRect();
    EXPECT_TRUE(inGame->renderingIndicator->activeInHierarchy());
    EXPECT_LT(At(waiting, {badge.x + badge.width * 0.7f, badge.y + 4}).r, 0.5f)
        << "the dark badge is on the picture";

    // The answer has to arrive before Lift, because lifting drops live answers that are still
    // outstanding.
    source->Resolve(0, 230);
    Frames(3);
    Lift();
    auto shown = Render("ingame-picture");
    const eng::Rect preview = On(inGame->previewImg);
    auto c = At(shown, preview.center());
    // The picture's red is 230, about 0.90; the tolerance of 0.05 is some 13 levels out of 255 and
    // absorbs the loss from JPEG coding.
    EXPECT_NEAR(c.r, 230 / 255.0f, 0.05f);
    EXPECT_NEAR(c.g, 40 / 255.0f, 0.05f);
    EXPECT_NEAR(At(shown, inGame->canvas->canvasRect()->ScreenRect().center()).b, 1.0f, 0.3f)
        << "the canvas shows the sketch on its white page";
}

TEST_F(PlayLayoutTest, ResultScreenShowsThePictureLargeWithItsActions) {
    // No level is played here: the picture, the description and the recap flag go straight into
    // the game state, and they must be there before the screen is shown.
    game().aiTexture = playtest::SolidTexture(64, 64, 40, 120, 220);
    game().currentDescription = "A lighthouse on a cliff at dusk, waves below";
    game().isHaveLiveRecap = true;
    // The recap button is among those expected to be active below, so the timeline gets some
    // frames as well as the flag.
    for (int i = 0; i < 4; ++i) recap->AddFrame(playtest::SolidJpeg(16, 16, 10, 10, 10));
    ui->ShowScreen(result);
    Frames(30);
    auto frame = Render("result");

    const eng::Rect picture = On(result->imgResult);
    EXPECT_GE(picture.width, 850);
    // The source is one solid colour, so the sampled point does not depend on how its 64 pixels
    // are stretched to 850 units or more.
    auto c = At(frame, {picture.center().x, picture.y + 100});
    EXPECT_NEAR(c.b, 220 / 255.0f, 0.05f);
    for (eng::Button* b : {result->btnSaveToDevice, result->btnShare, result->btnEdit,
                           result->btnNext, result->btnRecapVideoRA}) {
        EXPECT_TRUE(Inside(On(b)));
        EXPECT_TRUE(b->gameObject().activeInHierarchy());
    }
    EXPECT_FALSE(Overlap(On(result->btnSaveToDevice), On(result->btnShare)));
    EXPECT_FALSE(Overlap(On(result->btnShare), On(result->btnEdit)));
    EXPECT_FALSE(Overlap(On(result->btnEdit), On(result->btnNext)));
}

}  // namespace
