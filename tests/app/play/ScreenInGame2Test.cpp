// The in-game screen: level start and resume, the render cadence of strokes, cancelation, the
// order of answers, failures with the loading popup, the buttons and the layout fix.
#include <gtest/gtest.h>

#include "app/drawing/PopupChooseColor.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "tests/app/play/InGameTestSupport.h"

namespace {

using playtest::InGameTest;
using Qor::ScreenInGame2;

// Red channel of the picture on show, or -1.
int ShownRed(const ScreenInGame2& screen) {
    auto& tex = screen.previewImg->texture();
    return tex && !tex->IsDestroyed() ? tex->GetPixel(8, 8).R8() : -1;
}

class InGameLevel : public InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        StartLevel();
        AnswerOpeningPreview();
    }
};

// refreshRate 0.5 with live rendering: requests at about 0, 0.5 and 1.0 s of a 1.2 s stroke;
// lifting drops what is outstanding and sends one more at about 1.7 s. Every one is a complete
// generation without the loading popup.
TEST_F(InGameLevel, HeldStrokeSendsOnePeriodApartAndOneMoreAfterTheLift) {
    const double t0 = Now() + 1.0 / 60;  // the press lands on the next frame
    HoldStroke(1.2);
    Lift();
    Seconds(1.0);

    ASSERT_EQ(source->requests.size(), 4u);
    const double expected[] = {0.0, 0.5, 1.0, 1.7};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(source->requests[i].time - t0, expected[i], 2.5 / 60) << "request " << i;
        EXPECT_TRUE(source->requests[i].isCompleteImage)
            << "request " << i << " is a complete generation";
        EXPECT_FALSE(source->requests[i].isNeedLoading);
    }
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NE(source->requests[i].image, source->requests[i - 1].image);
    EXPECT_EQ(source->requests.back().image, game().currentImageBase64);
}

TEST_F(InGameLevel, AnswersOutstandingAtTheLiftAreDroppedButStayRecapFrames) {
    HoldStroke(1.2);
    ASSERT_EQ(source->requests.size(), 3u);
    Lift();
    source->Resolve(2, 200);
    Frames(3);
    EXPECT_EQ(ShownRed(*inGame), 9) << "the level's preview is still on show";
    EXPECT_FALSE(inGame->isChangeImagePreview());
    EXPECT_EQ(recap->GetFrameCount(), 1) << "a dropped live answer is still recorded";

    Seconds(0.6);  // the request after the lift
    ASSERT_EQ(source->requests.size(), 4u);
    source->Resolve(3, 120, 55);
    Frames(3);
    EXPECT_NEAR(ShownRed(*inGame), 120, 6);
    EXPECT_EQ(game().aiTexture, inGame->previewImg->texture());
    EXPECT_EQ(game().imgId, 55);
    EXPECT_TRUE(inGame->isChangeImagePreview());
    EXPECT_EQ(recap->GetFrameCount(), 2);
}

// A live picture decodes at the decoder scale that covers previewImg, close to the full picture
// resampled; at 360 x 360 (this screen) no fast scale covers and it decodes in full, at 200 x 200
// (a smaller screen) at half size. The recap keeps the bytes as sent, and the final picture
// decodes at full size, exactly as a plain decode.
TEST_F(InGameLevel, LiveFramesDecodeAtTheShownSizeRecapAndFinalPictureKeepFullSize) {
    auto gradient = eng::Texture::Create(512, 512, eng::PixelFormat::RGB24);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            gradient->SetPixel(x, y, eng::Color::FromBytes(uint8_t(x / 2), uint8_t(y / 2), 90));
    const std::vector<uint8_t> jpeg = eng::EncodeJpeg(*gradient);
    const eng::DecodedImage full = eng::DecodeImage(jpeg);
    ASSERT_TRUE(full);

    Stroke();
    for (auto [shownSide, decodedSide] : {std::pair{0, 512}, std::pair{200, 256}}) {
        if (shownSide) {
            inGame->previewImg->rectTransform()->SetSize({float(shownSide), float(shownSide)});
            Stroke();
        }
        Seconds(0.6);
        ASSERT_FALSE(source->requests.empty());
        source->requests.back().resolver.Resolve(
            std::optional(playtest::ScriptedSource::Answer(jpeg, 5)));
        Frames(3);
        const auto& shown = inGame->previewImg->texture();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->width(), decodedSide) << "shown at " << shownSide;
        ASSERT_EQ(shown->height(), decodedSide) << "shown at " << shownSide;
        const int n = decodedSide;
        for (int y = 0; y < n; y += 17)
            for (int x = 0; x < n; x += 17) {
                const eng::Color got = shown->GetPixel(x, y);
                const int fx = (x * 512 + 256) / n, fy = (y * 512 + 256) / n;
                const uint8_t* want = &full.pixels[(static_cast<size_t>(fy) * 512 + fx) * 4];
                ASSERT_NEAR(got.R8(), want[0], 6) << x << "," << y << " of " << n;
                ASSERT_NEAR(got.G8(), want[1], 6) << x << "," << y << " of " << n;
            }
    }
    ASSERT_EQ(recap->GetFrameCount(), 2);
    EXPECT_EQ(recap->RenderTimeline.back(), jpeg) << "the recap keeps the bytes as sent";

    Tap(inGame->btnCompleted);
    source->requests.back().resolver.Resolve(
        std::optional(playtest::ScriptedSource::Answer(jpeg, 6)));
    Frames(3);
    ASSERT_TRUE(game().aiTexture);
    EXPECT_EQ(game().aiTexture->width(), 512);
    EXPECT_EQ(game().aiTexture->pixels(), full.pixels) << "the final picture at full size";
}

TEST_F(InGameLevel, UnchangedSketchSendsNothing) {
    Stroke();
    Seconds(0.6);
    const size_t sent = source->requests.size();
    ASSERT_GE(sent, 1u);
    inGame->CheckRenImg();  // as undo, redo or resume would
    Seconds(1.0);
    EXPECT_EQ(source->requests.size(), sent);
}

TEST_F(InGameLevel, WithoutLiveRenderingOnlyTheRequestAfterTheStrokeIsSent) {
    game().isHaveLiveRender = false;
    const double t0 = Now();
    HoldStroke(1.2);
    EXPECT_TRUE(source->requests.empty());
    Lift();
    Seconds(1.0);
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_NEAR(source->requests[0].time - t0, 1.2 + 0.5 + 1.0 / 60, 2.5 / 60);
}

// Renders are applied in the order they started: an older answer arriving after a newer one
// has been shown is not shown over it; both become recap frames in arrival order.
TEST_F(InGameLevel, OlderAnswerArrivingLateDoesNotReplaceANewerPicture) {
    HoldStroke(1.2);
    ASSERT_EQ(source->requests.size(), 3u);
    source->Resolve(1, 150, 21);
    Frames(3);
    EXPECT_NEAR(ShownRed(*inGame), 150, 6);
    source->Resolve(0, 60, 20);
    Frames(3);
    EXPECT_NEAR(ShownRed(*inGame), 150, 6)
        << "the older picture does not come back over the newer one";
    EXPECT_EQ(game().imgId, 21);
    source->Resolve(2, 250, 22);
    Frames(3);
    EXPECT_NEAR(ShownRed(*inGame), 250, 6);

    ASSERT_EQ(recap->GetFrameCount(), 3);
    std::vector<int> reds;
    for (auto& frame : recap->RenderTimeline) reds.push_back(eng::DecodeImage(frame).pixels[0]);
    EXPECT_NEAR(reds[0], 150, 6);
    EXPECT_NEAR(reds[1], 60, 6);
    EXPECT_NEAR(reds[2], 250, 6);
    Lift();
}

TEST_F(InGameLevel, RenderingIndicatorShowsWhileAnAnswerIsAwaited) {
    EXPECT_FALSE(inGame->renderingIndicator->activeSelf());
    HoldStroke(0.2);
    EXPECT_TRUE(inGame->renderingIndicator->activeSelf());
    source->Resolve(0, 100);
    Frames(2);
    EXPECT_FALSE(inGame->renderingIndicator->activeSelf());
    Seconds(0.4);  // the next tick
    EXPECT_TRUE(inGame->renderingIndicator->activeSelf());
    inGame->KillGen();  // cancelled: nothing is coming any more
    Frames(1);
    EXPECT_FALSE(inGame->renderingIndicator->activeSelf());
    Lift();
}

TEST_F(InGameLevel, HidingTheScreenStopsTheTimersAndDropsAnswers) {
    HoldStroke(0.6);
    ASSERT_EQ(source->requests.size(), 2u);
    ui->ShowScreen(home);
    Frames(2);
    EXPECT_FALSE(eng::Tweens().IsTweening(ScreenInGame2::TIMER_ON_DRAG));
    source->Resolve(0, 200);
    source->Resolve(1, 200);
    Seconds(1.5);
    EXPECT_EQ(source->requests.size(), 2u);
    EXPECT_EQ(ShownRed(*inGame), 9);
}

// Back in the middle of a stroke, the finger lifted on the home screen: the next level's strokes
// render live again.
TEST_F(InGameLevel, LeavingMidStrokeEndsTheStrokeSoTheNextLevelRendersLive) {
    HoldStroke(0.3);
    const size_t before = source->requests.size();
    ui->ShowScreen(home);
    Frames(2);
    Lift();
    Seconds(1.0);
    EXPECT_EQ(source->requests.size(), before);
    StartLevel();
    AnswerOpeningPreview();
    const size_t start = source->requests.size();
    HoldStroke(1.2);
    EXPECT_EQ(source->requests.size() - start, 3u) << "requests at about 0, 0.5 and 1.0 s";
    Lift();
}

// Completing while live answers are outstanding: they are dropped, and the result screen opens
// only once the final picture is in.
TEST_F(InGameLevel, CompletingWaitsForTheFinalPictureAndDropsLiveAnswers) {
    EXPECT_FALSE(inGame->btnCompleted->interactable()) << "no generated picture yet";
    Stroke();
    Seconds(0.6);
    source->Resolve(source->requests.size() - 1, 100);
    Frames(3);
    ASSERT_TRUE(inGame->isChangeImagePreview());
    EXPECT_TRUE(inGame->btnCompleted->interactable());

    Stroke();
    Seconds(0.6);  // the request after this stroke is outstanding
    const size_t live = source->requests.size() - 1;
    Tap(inGame->btnCompleted);
    ASSERT_EQ(source->requests.size(), live + 2);
    auto& final = source->requests.back();
    EXPECT_TRUE(final.isNeedLoading);
    EXPECT_TRUE(final.isCompleteImage);
    EXPECT_GE(loading->countShow(), 1);

    source->Resolve(live, 30);
    Frames(3);
    EXPECT_NEAR(ShownRed(*inGame), 100, 6) << "the live answer was dropped";
    EXPECT_FALSE(result->IsShow()) << "the result screen waits for the final picture";

    const int framesBefore = recap->GetFrameCount();
    source->Resolve(live + 1, 240, 99);
    Frames(3);
    EXPECT_TRUE(result->IsShow());
    EXPECT_EQ(loading->countShow(), 0);
    EXPECT_EQ(game().imgId, 99);
    EXPECT_NEAR(game().aiTexture->GetPixel(8, 8).R8(), 240, 6);
    EXPECT_EQ(recap->GetFrameCount(), framesBefore) << "a final picture is not a recap frame";
    EXPECT_FALSE(game().isInTut);
}

TEST_F(InGameLevel, FinalRenderThatFailsReleasesThePopupAndLeavesTheButtonsUsable) {
    Stroke();
    Seconds(0.6);
    source->Resolve(source->requests.size() - 1, 100);
    Frames(3);
    Tap(inGame->btnCompleted);
    ASSERT_EQ(loading->countShow(), 1);
    source->requests.back().resolver.Resolve(std::nullopt);  // the backend gave nothing
    Frames(3);
    EXPECT_EQ(loading->countShow(), 0);
    EXPECT_EQ(ToastText(), ScreenInGame2::kRenderFailedText);
    EXPECT_FALSE(result->IsShow());
    EXPECT_TRUE(inGame->btnCompleted->interactable());

    Seconds(0.5);  // the popup's hide effect
    const size_t sent = source->requests.size();
    Tap(inGame->btnCompleted);  // and again, this time it works
    ASSERT_EQ(source->requests.size(), sent + 1);
    source->Resolve(sent, 200);
    Frames(3);
    EXPECT_TRUE(result->IsShow());
}

// Failures a live render can meet are dropped without a word; the next tick tries again.
TEST_F(InGameLevel, FailedLiveRendersAreDroppedQuietly) {
    HoldStroke(1.2);
    ASSERT_EQ(source->requests.size(), 3u);
    Qor::GenImageResponse noPicture;
    noPicture.data.emplace();
    Qor::GenImageResponse badBase64 = playtest::ScriptedSource::Answer({1, 2, 3}, 1);
    badBase64.data->images[0].url = "data:image/jpeg;base64,@@@";
    source->requests[0].resolver.Resolve(std::optional(noPicture));
    source->requests[1].resolver.Resolve(std::optional(badBase64));
    source->requests[2].resolver.Reject(eng::Rejection::Because("Lost Connection"));
    Frames(3);
    EXPECT_EQ(ShownRed(*inGame), 9);
    EXPECT_EQ(recap->GetFrameCount(), 0) << "only pictures that decode become recap frames";
    EXPECT_EQ(ToastText(), "");
    Lift();
    Seconds(0.6);
    EXPECT_EQ(source->requests.size(), 4u) << "the next request goes out as usual";
}

// The backend out of reach: the live card says so, and the last sketch is sent again until a
// picture comes back, without waiting for a new stroke.
TEST_F(InGameLevel, WhileTheBackendIsUnreachableTheCardSaysSoAndTheSketchIsSentAgain) {
    ASSERT_TRUE(inGame->offlineIndicator);
    EXPECT_FALSE(inGame->offlineIndicator->activeSelf());
    HoldStroke(0.2);
    Lift();
    Seconds(0.6);  // the render one period after the lift
    const size_t sent = source->requests.size();
    ASSERT_GE(sent, 2u);
    source->offline = true;
    for (size_t i = 0; i < sent; ++i) source->requests[i].resolver.Resolve(std::nullopt);
    Frames(2);
    EXPECT_TRUE(inGame->offlineIndicator->activeSelf());

    Seconds(ScreenInGame2::kOfflineRetrySeconds + 0.1);
    ASSERT_EQ(source->requests.size(), sent + 1) << "tried again with no new stroke";
    EXPECT_EQ(source->requests.back().image, source->requests[sent - 1].image);
    source->requests.back().resolver.Resolve(std::nullopt);
    Seconds(ScreenInGame2::kOfflineRetrySeconds + 0.1);
    ASSERT_EQ(source->requests.size(), sent + 2) << "and again while it stays unreachable";

    source->offline = false;
    source->Resolve(sent + 1, 200, 31);
    Frames(3);
    EXPECT_FALSE(inGame->offlineIndicator->activeSelf());
    EXPECT_NEAR(ShownRed(*inGame), 200, 6);
    Seconds(3 * ScreenInGame2::kOfflineRetrySeconds);
    EXPECT_EQ(source->requests.size(), sent + 2) << "nothing more once the picture is shown";
}

}  // namespace

namespace {

// ---- level start ----

TEST_F(InGameTest, CatalogueLevelOpensWithItsPreviewFetchedOnceThenFromTheDevice) {
    StartLevel();
    ASSERT_EQ(source->previews.size(), 1u);
    EXPECT_EQ(source->previews[0].level, 3);
    EXPECT_EQ(loading->countShow(), 1) << "the opening picture shows the loading popup";
    EXPECT_TRUE(source->requests.empty()) << "a catalogue level does not generate to open";
    AnswerOpeningPreview();
    EXPECT_EQ(loading->countShow(), 0);
    EXPECT_EQ(ShownRed(*inGame), 9);
    EXPECT_FALSE(inGame->isChangeImagePreview()) << "a preview is not a generated picture";
    EXPECT_FALSE(inGame->btnCompleted->interactable());
    EXPECT_EQ(game().imgId, -1);
    EXPECT_TRUE(std::filesystem::exists(Qor::Utilities::GetImgPath(3, Qor::PathType::Preview)));

    StartLevel();  // the same level again: the stored picture, no request
    EXPECT_EQ(source->previews.size(), 1u);
    Frames(2);
    EXPECT_EQ(ShownRed(*inGame), 9);
    EXPECT_EQ(loading->countShow(), 0);
}

TEST_F(InGameTest, TypedPromptOpensWithACompletePictureFromTheEmptyCanvas) {
    StartLevel(/*custom=*/true);
    EXPECT_TRUE(source->previews.empty());
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_TRUE(source->requests[0].isNeedLoading);
    EXPECT_TRUE(source->requests[0].isCompleteImage);
    EXPECT_EQ(source->requests[0].image.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_GE(loading->countShow(), 1);
    EXPECT_TRUE(inGame->btnPrompt->interactable());
    source->Resolve(0, 180, 44);
    Frames(3);
    EXPECT_EQ(loading->countShow(), 0);
    EXPECT_NEAR(ShownRed(*inGame), 180, 6);
    EXPECT_TRUE(inGame->isChangeImagePreview());
    EXPECT_EQ(recap->GetFrameCount(), 0) << "the opening picture is not a recap frame";
}

TEST_F(InGameTest, PreviewThatCannotBeHadReleasesThePopupAndSaysSo) {
    StartLevel();
    ASSERT_EQ(source->previews.size(), 1u);
    source->previews[0].resolver.Resolve(
        std::optional(Qor::GetImagePreviewResponse{}));  // an empty list
    Frames(3);
    EXPECT_EQ(loading->countShow(), 0);
    EXPECT_EQ(ToastText(), ScreenInGame2::kRenderFailedText);
    EXPECT_EQ(inGame->previewImg->texture(), nullptr);
}

TEST_F(InGameTest, LevelStartGivesAFreshCanvasOnTheLevelsColourWithoutHistory) {
    game().currentBGColor = eng::Color::FromBytes(250, 220, 120);
    StartLevel();
    AnswerOpeningPreview();
    Stroke();
    EXPECT_TRUE(inGame->btnUndo->interactable());
    StartLevel();  // a new level
    AnswerOpeningPreview();
    auto page = inGame->canvas->Capture().texture;
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetPixel(10, 10), eng::Color::FromBytes(250, 220, 120))
        << "the strokes are gone";
    EXPECT_FALSE(inGame->btnUndo->interactable());
    EXPECT_FALSE(inGame->btnRedo->interactable());
    EXPECT_TRUE(inGame->disableUndo->activeSelf());
    EXPECT_FALSE(inGame->enableUndo->activeSelf());
    EXPECT_EQ(game().penColorId, -1);
}

TEST_F(InGameTest, TutorialUsesTheTutorialPicture) {
    player().isCompleteTut = false;
    game().currentBGColor = eng::Color::FromBytes(10, 10, 10);
    StartLevel();
    auto page = inGame->canvas->Capture().texture;
    ASSERT_TRUE(page);
    EXPECT_NE(page->GetPixel(page->width() / 2, page->height() / 2),
              eng::Color::FromBytes(10, 10, 10));
}

// Back from the preview screen in the same level: the drawing stays, and one render goes out
// one period later when the sketch changed since the last one sent.
TEST_F(InGameLevel, ShowingAgainInTheSameLevelKeepsTheDrawingAndRendersOnce) {
    game().isHaveLiveRender = false;
    Stroke();
    Seconds(0.6);
    ASSERT_EQ(source->requests.size(), 1u);
    ui->ShowScreen(home);
    Frames(2);
    game().currentImageBase64 = "something older";  // as if a newer sketch was never sent
    ui->ShowScreen(inGame);
    Frames(2);
    EXPECT_TRUE(inGame->btnUndo->interactable()) << "the strokes are still there";
    Seconds(0.6);
    ASSERT_EQ(source->requests.size(), 2u);
    EXPECT_FALSE(source->requests[1].isNeedLoading);
}

// ---- buttons ----

TEST_F(InGameLevel, UndoAndRedoRenderOnePeriodLater) {
    game().isHaveLiveRender = false;
    Stroke();
    Seconds(0.6);
    ASSERT_EQ(source->requests.size(), 1u);
    Tap(inGame->btnUndo);
    EXPECT_TRUE(inGame->btnRedo->interactable());
    EXPECT_FALSE(inGame->btnUndo->interactable());
    Seconds(0.6);
    ASSERT_EQ(source->requests.size(), 2u);
    Tap(inGame->btnRedo);
    Seconds(0.6);
    ASSERT_EQ(source->requests.size(), 3u);
    EXPECT_EQ(source->requests[2].image, source->requests[0].image)
        << "redo brings the same sketch back";
}

TEST_F(InGameLevel, BackGoesHomeAndEmptiesTheRecap) {
    recap->AddFrame(playtest::SolidJpeg(8, 8, 1, 2, 3));
    game().isInTut = true;
    Tap(inGame->btnBack);
    EXPECT_TRUE(home->IsShow());
    EXPECT_FALSE(inGame->IsShow());
    EXPECT_EQ(recap->GetFrameCount(), 0);
    EXPECT_TRUE(player().doneTutorialSession);
    EXPECT_FALSE(game().isInTut);
}

TEST_F(InGameLevel, TheBackKeyActsAsTheBackButton) {
    input.Key(eng::Key::Escape);
    Frames(2);
    EXPECT_TRUE(home->IsShow());
    EXPECT_FALSE(inGame->IsShow());
}

TEST_F(InGameLevel, PromptEditSetsTheTextAndRendersACompletePicture) {
    inGame->OnPromptConfirmed("a blue whale");
    EXPECT_EQ(game().currentPrompt, "a blue whale");
    EXPECT_EQ(inGame->txtPrompt->text(), "a blue whale");
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_TRUE(source->requests[0].isNeedLoading);
    EXPECT_TRUE(source->requests[0].isCompleteImage);
}

// Edit after the result, then complete again: the first attempt's frames stay, the new ones follow.
TEST_F(InGameLevel, EditingAfterTheResultKeepsTheFirstAttemptsFrames) {
    Stroke();
    Seconds(0.6);
    source->Resolve(source->requests.size() - 1, 50);
    Frames(3);
    Tap(inGame->btnCompleted);
    source->Resolve(source->requests.size() - 1, 60);
    Frames(3);
    ASSERT_TRUE(result->IsShow());
    ASSERT_EQ(recap->GetFrameCount(), 1);

    Seconds(0.5);
    Tap(result->btnEdit);
    ASSERT_TRUE(inGame->IsShow());
    Seconds(0.5);
    Stroke();
    Seconds(0.6);
    source->Resolve(source->requests.size() - 1, 70);
    Frames(3);
    ASSERT_EQ(recap->GetFrameCount(), 2);
    EXPECT_NEAR(eng::DecodeImage(recap->RenderTimeline.front()).pixels[0], 50, 6);
    EXPECT_NEAR(eng::DecodeImage(recap->RenderTimeline.back()).pixels[0], 70, 6);
}

// On a screen shorter than 13:6 the top block takes the drawing block's scale, once it has one.
TEST_F(InGameTest, TopBlockFollowsTheDrawingBlocksScaleOnShorterScreens) {
    struct Case {
        int width, height;
        float expected;
    };
    for (const Case c : {Case{1000, 2000, 0.9f}, Case{1000, 2200, 1.0f}}) {
        SCOPED_TRACE(std::to_string(c.height) + " / " + std::to_string(c.width));
        TearDown();
        SetUp();
        Qor::Game::SetScreenSize(c.width, c.height);
        inGame->scalerDraw->SetLocalScale({0, 0, 1});  // the drawing block not laid out yet
        StartLevel();
        Frames(3);
        EXPECT_EQ(inGame->scalerTop->localScale().x, 1.0f) << "it waits for the drawing block";
        inGame->scalerDraw->SetLocalScale({0.9f, 0.9f, 1});
        Frames(2);
        EXPECT_FLOAT_EQ(inGame->scalerTop->localScale().x, c.expected);
        EXPECT_FLOAT_EQ(inGame->scalerTop->localScale().y, c.expected);
        ui->ShowScreen(home);
        Frames(2);
        ui->ShowScreen(inGame);  // the fix runs on the first show only
        Frames(3);
        EXPECT_FLOAT_EQ(inGame->scalerTop->localScale().x, c.expected);
    }
}

}  // namespace

namespace {

TEST_F(InGameTest, PromptButtonOpensThePromptPopupOfTypedPromptsOnly) {
    int opened = 0;
    inGame->openPromptPopup = [&] { ++opened; };
    StartLevel();
    AnswerOpeningPreview();
    EXPECT_FALSE(inGame->btnPrompt->interactable()) << "a catalogue prompt is not edited";
    Tap(inGame->btnPrompt);
    EXPECT_EQ(opened, 0);

    StartLevel(/*custom=*/true);
    source->Resolve(0, 90);
    Seconds(0.5);
    EXPECT_TRUE(inGame->btnPrompt->interactable());
    Tap(inGame->btnPrompt);
    EXPECT_EQ(opened, 1);
}

}  // namespace

namespace {

TEST_F(InGameLevel, PreviewButtonShowsThePreviewAtOnceBeforeAnyGeneratedPicture) {
    EXPECT_FALSE(preview->btnCompleted->interactable());
    Tap(inGame->btnPreview);
    EXPECT_TRUE(preview->IsShow());
    EXPECT_TRUE(source->requests.empty());
}

// With a generated picture on show, the preview button asks for a final picture first.
TEST_F(InGameLevel, PreviewButtonRequestsAFinalPictureOnceOneWasShown) {
    Stroke();
    Seconds(0.6);
    source->Resolve(source->requests.size() - 1, 100);
    Frames(3);
    EXPECT_TRUE(preview->btnCompleted->interactable())
        << "the preview's finish follows the in-game one";
    Stroke();
    Seconds(0.2);  // the render after the stroke is not sent yet
    const size_t sent = source->requests.size();
    Tap(inGame->btnPreview);
    ASSERT_EQ(source->requests.size(), sent + 1);
    EXPECT_TRUE(source->requests.back().isNeedLoading);
    EXPECT_FALSE(preview->IsShow()) << "it waits for the picture";
    Seconds(1);
    EXPECT_EQ(source->requests.size(), sent + 1)
        << "the stroke's own render was dropped with the timers";
    source->Resolve(sent, 150);
    Frames(3);
    EXPECT_TRUE(preview->IsShow());
}

TEST_F(InGameLevel, BackgroundButtonOpensThePickerForTheCanvas) {
    auto* picker = Qor::Pool::Find<Qor::PopupChooseColor>();
    ASSERT_NE(picker, nullptr);
    Tap(inGame->btnChangeBgColor);
    EXPECT_TRUE(picker->IsShow());
    EXPECT_TRUE(picker->m_IsBgColor);
    game().currentBGColor = eng::Color::FromBytes(30, 160, 90);
    inGame->SetColorBackground();  // what the picker calls on its screen
    auto page = inGame->canvas->Capture().texture;
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetPixel(5, 5), eng::Color::FromBytes(30, 160, 90));
}

// Draw, change the background: undo brings back the strokes on the previous background, redo
// the change, and the live picture is rendered for the new page.
TEST_F(InGameLevel, UndoAfterABackgroundChangeBringsBackTheStrokesAndTheOldBackground) {
    game().isHaveLiveRender = false;
    Stroke();
    Seconds(0.6);
    const size_t sent = source->requests.size();
    auto drawn = inGame->canvas->Capture().texture;
    ASSERT_TRUE(drawn);

    const auto green = eng::Color::FromBytes(30, 160, 90);
    game().currentBGColor = green;
    inGame->SetColorBackground();
    auto changed = inGame->canvas->Capture().texture;
    EXPECT_EQ(changed->GetPixel(5, 5), green);
    EXPECT_NE(changed->pixels(), drawn->pixels()) << "the strokes are cleared";
    // Refreshed at once rather than at the next stroke: the change itself can be undone now.
    EXPECT_TRUE(inGame->btnUndo->interactable());
    Seconds(0.6);
    EXPECT_EQ(source->requests.size(), sent + 1) << "the new page is rendered";

    Tap(inGame->btnUndo);
    auto undone = inGame->canvas->Capture().texture;
    EXPECT_EQ(undone->pixels(), drawn->pixels()) << "strokes and previous background are back";
    EXPECT_TRUE(inGame->btnRedo->interactable());
    EXPECT_TRUE(inGame->btnUndo->interactable()) << "the stroke itself is undoable still";

    Tap(inGame->btnRedo);
    EXPECT_EQ(inGame->canvas->Capture().texture->pixels(), changed->pixels());

    // Undo twice: the background back, then the stroke gone as well.
    Tap(inGame->btnUndo);
    Tap(inGame->btnUndo);
    EXPECT_EQ(inGame->canvas->Capture().texture->GetPixel(5, 5), eng::Color::White());
    EXPECT_FALSE(inGame->btnUndo->interactable());
}

}  // namespace
