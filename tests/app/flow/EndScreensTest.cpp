// The small screens around a level: preview, re-draw, and the back key on them.
#include "app/play/LiveRecapController.h"
#include "app/play/ScreenPreview.h"
#include "app/play/ScreenReDraw.h"
#include "app/play/ScreenResult.h"
#include "app/state/GamePlayGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

using flowtest::FlowTest;

// Checks the preview and re-draw screens by setting up the game state, showing a screen and
// pressing its buttons or the back key. Each test then looks at which screen is up, which textures
// the game and the screen hold, and which analytics events were sent. The pictures are plain
// squares whose red value and size tell them apart. State goes in before ShowScreen, because the
// screens pick up their pictures and texts when shown, and analytics are cleared just before the
// action under test.
std::shared_ptr<eng::Texture> Solid(uint8_t red, int size = 8) {
    auto tex = eng::Texture::Create(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) tex->SetPixel(x, y, eng::Color::FromBytes(red, 10, 20));
    return tex;
}

class EndScreensTest : public FlowTest {
protected:
    // A level being drawn, with a sketch and a generated picture, and the preview shown.
    void OpenPreview() {
        // The catalogue entry comes first, so that level 5 exists when it is started.
        AddCatalogueLevel(5, "Snow fox");
        scene.gamePlay->SetNewLevel(5, false);
        Frames(2);
        // Three different reds, so a picture shown in the wrong place cannot pass for the right
        // one.
        game().userTexture = Solid(1);
        game().aiTexture = Solid(200);
        game().thumbTexture = Solid(90);
        game().currentDescription = "A fox in the snow";
        scene.ui->ShowScreen(scene.preview);
        Frames(2);
        // Drops the events sent while getting here, so later counts cover the test's own actions
        // only.
        analytics.Clear();
    }
    Qor::ScreenPreview& preview() { return *scene.preview; }
    Qor::ScreenReDraw& reDraw() { return *scene.reDraw; }
};

TEST_F(EndScreensTest, PreviewShowsTheGeneratedPictureAndThePrompt) {
    OpenPreview();
    EXPECT_TRUE(preview().IsShow());
    EXPECT_FALSE(scene.inGame->IsShow()) << "the preview takes the whole screen";
    EXPECT_EQ(preview().imgAI->texture(), game().aiTexture);
    // The sketch is assigned even though its object stays inactive, so both halves are checked
    // separately.
    EXPECT_EQ(preview().imgUser->texture(), game().userTexture);
    EXPECT_FALSE(preview().imgUser->gameObject().activeSelf())
        << "only the generated picture is visible";
    EXPECT_TRUE(preview().btnDraw->gameObject().activeSelf());
    EXPECT_TRUE(preview().btnCompleted->gameObject().activeSelf());
    EXPECT_EQ(preview().txtPrompt->text(), "A fox in the snow");
    // The stored tick is the start from which the time spent on the preview is reported when Draw
    // is pressed.
    EXPECT_EQ(game().lastTickPreview, ticks) << "the preview timer starts";
}

TEST_F(EndScreensTest, DrawGoesBackToTheSameDrawingAndReportsThePreviewTime) {
    OpenPreview();
    // A reference of the test's own, so the texture can still be asked whether it was destroyed
    // once the game has let go of it.
    const auto thumb = game().thumbTexture;
    // Finished and waiting renders are added up, so one that merely moves from waiting to finished
    // does not look like a new request.
    const size_t rendersBefore = source->previews.size() + source->pending.size();
    // Half a second over, to pin down the rounding: 7.5 seconds are reported as 7, cut off rather
    // than rounded up to 8.
    AdvanceSeconds(7.5);
    Tap(preview().btnDraw);

    EXPECT_TRUE(thumb->IsDestroyed());
    EXPECT_FALSE(game().aiTexture->IsDestroyed()) << "only the thumbnail goes";
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_FALSE(preview().IsShow());
    EXPECT_EQ(source->previews.size() + source->pending.size(), rendersBefore)
        << "the drawing resumes: no new level, no opening picture";
    // An assertion rather than an expectation, because the event found next is dereferenced.
    ASSERT_EQ(analytics.Count("click_btn_draw_preview"), 1);
    const auto* evt = analytics.Last("click_btn_draw_preview");
    EXPECT_EQ(evt->params["times"], 7);
    EXPECT_EQ(evt->params["level"], 5);
}

TEST_F(EndScreensTest, FinishingFromThePreviewOpensTheResultWithoutARecap) {
    OpenPreview();
    scene.inGame->SetRenderSource(source);
    ASSERT_NE(Qor::LiveRecapController::Instance, nullptr);
    // Fills the recorder, so the count of 0 after the tap shows that the frames were thrown away
    // and not that there were none.
    for (int i = 0; i < 6; ++i) Qor::LiveRecapController::Instance->AddFrame({1, 2, 3});
    // Enabled by hand, so the tap reaches the button whatever state the preview left it in.
    preview().btnCompleted->SetInteractable(true);
    Tap(preview().btnCompleted);

    EXPECT_EQ(Qor::LiveRecapController::Instance->GetFrameCount(), 0);
    EXPECT_TRUE(player().doneTutorialSession);
    EXPECT_TRUE(scene.result->IsShow());
    EXPECT_FALSE(preview().IsShow());
    ASSERT_NE(scene.result->btnRecapVideoRA, nullptr);
    // Looks at the whole hierarchy, so it does not matter whether the button itself or one of its
    // parents is switched off.
    EXPECT_FALSE(scene.result->btnRecapVideoRA->gameObject().activeInHierarchy())
        << "no recap offered";
}

TEST_F(EndScreensTest, BackKeyOnThePreviewGoesBackToDrawing) {
    OpenPreview();
    // Press and release are queued as separate steps, so the key is seen going down before it goes
    // up; the three frames cover both and one more.
    input.Then([] { eng::Input::FeedKeyDown(eng::Key::Escape); });
    input.Then([] { eng::Input::FeedKeyUp(eng::Key::Escape); });
    Frames(3);
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_FALSE(preview().IsShow());
}

TEST_F(EndScreensTest, ReDrawOfARecentEntryWithoutItsPictureShowsAnEmptyPictureAndStillReDraws) {
    auto entry = std::make_shared<Qor::LevelResponseData>();
    entry->level = 5;
    entry->title = "My fox";
    entry->prompt = "a fox";
    // A path to a file that this test does not create, so there is nothing to load.
    entry->imageUrl = (dataDir / "gone.png").string();
    game().currentLevelRecent = entry;
    // A leftover picture from before. It has to be gone once the screen is up, or the entry would
    // be shown with a picture that is not its own.
    game().aiTexture = Solid(200);
    player().level = 5;
    scene.ui->ShowScreen(scene.reDraw);
    Frames(2);

    EXPECT_TRUE(reDraw().IsShow());
    EXPECT_EQ(game().aiTexture, nullptr);
    EXPECT_EQ(reDraw().imgPreview->texture(), nullptr);
    ASSERT_NE(reDraw().emptyPicture, nullptr);
    EXPECT_TRUE(reDraw().emptyPicture->activeSelf());
    EXPECT_EQ(reDraw().txtTitle->text(), "My fox");

    // Cleared so that the first name in the list is the first event caused by the tap.
    analytics.Clear();
    Tap(reDraw().btnReDraw);
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(analytics.Names().front(), "click_btn_re_draw");
    EXPECT_EQ(game().currentPrompt, "a fox");
    EXPECT_EQ(game().currentLevelRecent->imageUrl, "") << "the re-draw becomes a new entry";
}

TEST_F(EndScreensTest, ReDrawOfATypedPromptStartsLevelMinusOneWithTheSamePrompt) {
    // A typed prompt has no catalogue level, so the entry carries -1 and brings its own prompt.
    auto entry = std::make_shared<Qor::LevelResponseData>();
    entry->level = -1;
    entry->title = "Custom Prompt";
    entry->prompt = "a cat on the moon";
    entry->description = "a cat on the moon";
    entry->isCustomPromptLevel = true;
    game().currentLevelRecent = entry;
    game().isPlayCustomLevel = true;
    player().level = 9;  // whatever was played last
    scene.ui->ShowScreen(scene.reDraw);
    Frames(2);
    Tap(reDraw().btnReDraw);
    // The level goes from 9 to -1, so it is taken from the entry and not from what the player last
    // played.
    EXPECT_EQ(player().level, -1);
    EXPECT_EQ(game().currentPrompt, "a cat on the moon");
    EXPECT_TRUE(scene.inGame->IsShow());
}

TEST_F(EndScreensTest, ReDrawOnUx1ShowsTheLevelsSavedPicture) {
    game().uxVersion = 1;
    player().level = 4;
    // Picture and thumbnail differ in size, 16 against 4, so the width check below also shows
    // which of the two was loaded.
    game().aiTexture = Solid(120, 16);
    game().thumbTexture = Solid(60, 4);
    Qor::Utilities::SaveLevelData();
    // Replaces the picture in memory after saving. Getting red 120 and width 16 back, not red 3
    // and width 8, proves that the screen read the saved one.
    game().aiTexture = Solid(3);
    game().currentTitle = "Four";
    scene.ui->ShowScreen(scene.reDraw);
    Frames(2);

    ASSERT_NE(game().aiTexture, nullptr);
    EXPECT_EQ(game().aiTexture->width(), 16);
    EXPECT_EQ(game().aiTexture->GetPixel(5, 5), eng::Color::FromBytes(120, 10, 20));
    EXPECT_EQ(reDraw().imgPreview->texture(), game().aiTexture);
    EXPECT_FALSE(reDraw().emptyPicture->activeSelf());
    EXPECT_EQ(reDraw().txtTitle->text(), "Four");

    player().level = 8;  // nothing saved for it: no picture rather than the last one
    scene.ui->ShowScreen(scene.home1);
    // Passing through the home screen makes this a fresh opening. No frame runs before the checks,
    // so the picture must already be settled within ShowScreen.
    scene.ui->ShowScreen(scene.reDraw);
    EXPECT_EQ(game().aiTexture, nullptr);
    EXPECT_TRUE(reDraw().emptyPicture->activeSelf());
}

TEST_F(EndScreensTest, ReDrawSavesAndSharesThePictureAndGoesHome) {
    // In this version the screen shows what was saved for level 4, and the back key at the end
    // leads to home1.
    game().uxVersion = 1;
    player().level = 4;
    game().aiTexture = Solid(120, 16);
    game().thumbTexture = Solid(60, 4);
    Qor::Utilities::SaveLevelData();
    scene.ui->ShowScreen(scene.reDraw);
    Frames(2);
    analytics.Clear();

    Tap(reDraw().btnSaveToDevice);
    // The whole list is compared, so a second copy saved by the same tap would fail as well.
    EXPECT_EQ(gallery->saved,
              (std::vector<std::string>{"Sketchbloom/" + Qor::Utilities::PictureFileName()}));
    Tap(reDraw().btnShare);
    EXPECT_EQ(share->shared.size(), 1u);
    // Exact list in order: each tap reports one event, and nothing else is sent in between.
    EXPECT_EQ(analytics.Names(),
              (std::vector<std::string>{"click_save_to_device", "click_btn_share"}));
    EXPECT_EQ(analytics.events[0].params["level"], 4);

    input.Then([] { eng::Input::FeedKeyDown(eng::Key::Escape); });
    input.Then([] { eng::Input::FeedKeyUp(eng::Key::Escape); });
    Frames(3);
    EXPECT_TRUE(scene.home1->IsShow()) << "the back key presses the back button";
    EXPECT_FALSE(reDraw().IsShow());
}

}  // namespace
