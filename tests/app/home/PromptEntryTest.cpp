// The prompt entry in the application's scene: the home box mounted as the home screen mounts
// it, the in-game popup behind the pencil, the counter, start drawing and the prompt update,
// with the analytics they push; the random prompt against the real reference server.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/NetworkGroup.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/home/EnterPrompt.h"
#include "app/home/EnterPromptHome.h"
#include "app/home/PopupEnterPromptInGame.h"
#include "app/home/PromptLayout.h"
#include "app/state/GamePlayGroup.h"
#include "app/ui/TextCharacters.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/app/flow/FlowTestSupport.h"
#include "tests/app/play/PlayTestSupport.h"
#include "tests/support/ServerProcess.h"

namespace {

// Answers every generation at once with a small picture, and every preview with none; records
// the prompt each generation was asked with.
class PromptSource final : public Qor::IRenderSource {
public:
    // Reads the prompt from the shared game state at the moment of the call, so the record shows
    // what was current when the picture was asked for, even if the prompt changes later.
    eng::Promise<std::optional<Qor::GenImageResponse>> GenerateImage(bool, bool complete) override {
        prompts.push_back(Qor::Pool::Get<Qor::Game>()->currentPrompt.value_or(""));
        completes.push_back(complete);
        auto [promise, resolver] = eng::Promise<std::optional<Qor::GenImageResponse>>::Create();
        Qor::GenImageResponse answer;
        answer.data.emplace();
        // The prompt has already been pushed, so the ids count from 1: the first generation
        // answers 1, the second 2.
        answer.data->id = static_cast<int>(prompts.size());
        Qor::ImageResponse image;
        // The picture travels inside the answer as a data URL, so loading it needs no server.
        image.url = std::string(eng::kPngDataUrlPrefix) +
                    eng::Base64Encode(playtest::SolidPng(8, 8, 200, 100, 50));
        answer.data->images.push_back(image);
        resolver.Resolve(std::optional(answer));
        // A structured binding is not moved implicitly on return, so the move has to be spelled
        // out.
        return std::move(promise);
    }
    // Resolves with nullopt instead of rejecting: the request succeeds but carries no preview.
    eng::Promise<std::optional<Qor::GetImagePreviewResponse>> GetImagePreview(int) override {
        auto [promise, resolver] =
            eng::Promise<std::optional<Qor::GetImagePreviewResponse>>::Create();
        resolver.Resolve(std::nullopt);
        return std::move(promise);
    }
    // Both lists grow once per GenerateImage call, so the same index in each describes the same
    // request.
    std::vector<std::string> prompts;
    std::vector<bool> completes;
};

class PromptEntryTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        Prepare();
        Launch();
        Mount();
    }
    // As the home screen will: the entry under its "PromptSlot".
    void Mount() {
        // The source goes in before a level can start, so the opening render is recorded too. The
        // fixture shares ownership in order to read the lists afterwards.
        prompts = std::make_shared<PromptSource>();
        scene.inGame->SetRenderSource(prompts);
        auto& slot = eng::AddUIObjectAt(scene.home2->gameObject(), "PromptSlot", 60, 300, 960, 560);
        entry = &Qor::BuildEnterPromptHome(slot);
        game().uxVersion = 2;
        scene.ui->ShowScreen(scene.home2);
        Frames(2);
    }
    eng::InputField& Field(Qor::EnterPrompt& box) { return *box.inputPrompt; }
    // Taps the box only when it lacks the focus. In a focused box the text goes in at the present
    // caret, which lets a test place the caret first and then type there.
    void TypeInto(Qor::EnterPrompt& box, const std::string& text) {
        if (!Field(box).isFocused()) {
            input.Tap(eng::GetRect(Field(box).gameObject())->ScreenRect().center());
            Frames(3);
        }
        input.Type(text);
        Frames(2);
    }
    std::string Counter(Qor::EnterPrompt& box) { return box.textCount->text(); }
    bool Shown(eng::Button* b) { return b->gameObject().activeInHierarchy(); }
    // Gives an empty string when there is no toast, it is not showing or it has no text, so
    // callers can compare the result without checking for null.
    std::string ToastText() {
        auto* notify = scene.toasts->Notify();
        return notify && notify->IsShowing() && notify->text() ? notify->text()->text() : "";
    }
    // A typed prompt level running, its opening render asked for.
    void StartCustomLevel(const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the message
        // gathers what is needed to tell why no level opened: the front screen, the button's state
        // and the text in the box.
        TypeInto(*entry, text);
        Tap(entry->btnStartDrawing);
        ASSERT_TRUE(scene.inGame->IsShow())
            << "front: " << (Front() ? Front()->gameObject().name() : "none") << ", start "
            << entry->btnStartDrawing->IsInteractable() << ", text " << Field(*entry).text();
        Frames(40);  // the opening picture, and the loading popup's hide effect
    }
    Qor::PopupEnterPromptInGame& Popup() { return *scene.promptPopup; }

    std::shared_ptr<PromptSource> prompts;
    // Not owned: points at the box built under the slot, and stays null until Mount has run.
    Qor::EnterPromptHome* entry = nullptr;
};

TEST_F(PromptEntryTest, AnEmptyBoxOffersARandomPromptAndCannotStart) {
    EXPECT_EQ(Counter(*entry), "0/300");
    EXPECT_TRUE(Shown(entry->btnRandomPrompt));
    EXPECT_FALSE(Shown(entry->btnClearPrompt));
    EXPECT_FALSE(entry->btnStartDrawing->IsInteractable());

    // One character is enough to swap the dice for the clear button and to enable the start.
    TypeInto(*entry, "a");
    EXPECT_EQ(Counter(*entry), "1/300");
    EXPECT_FALSE(Shown(entry->btnRandomPrompt));
    EXPECT_TRUE(Shown(entry->btnClearPrompt));
    EXPECT_TRUE(entry->btnStartDrawing->IsInteractable());
    EXPECT_EQ(entry->textCount->color(), entry->colorCount);

    // Clearing has to bring back the whole opening state, not just empty the text.
    Tap(entry->btnClearPrompt);
    EXPECT_EQ(Field(*entry).text(), "");
    EXPECT_EQ(Counter(*entry), "0/300");
    EXPECT_TRUE(Shown(entry->btnRandomPrompt));
    EXPECT_FALSE(Shown(entry->btnClearPrompt));
    EXPECT_FALSE(entry->btnStartDrawing->IsInteractable());
}

TEST_F(PromptEntryTest, TypingPastThreeHundredCharactersStopsAtThreeHundred) {
    TypeInto(*entry, std::string(299, 'x'));
    EXPECT_EQ(Counter(*entry), "299/300");
    // Only one place is left after 299, so "y" goes in and the rest of the typed text is dropped:
    // 299 + 1 = 300.
    TypeInto(*entry, "yz and more");
    EXPECT_EQ(Field(*entry).text(), std::string(299, 'x') + "y");
    EXPECT_EQ(Counter(*entry), "300/300");
    EXPECT_EQ(entry->textCount->color(), entry->colorCountFull);

    // Typing in the middle of a full box changes nothing; deleting makes room again.
    Field(*entry).SetCaretPosition(10);
    // The box still has the focus, so TypeInto does not tap and the caret stays at 10. The filler
    // has no "q", so finding one would mean that an insert had pushed out another character.
    TypeInto(*entry, "q");
    EXPECT_EQ(Qor::CountCharacters(Field(*entry).text()), 300);
    EXPECT_EQ(Field(*entry).text().find('q'), std::string::npos);
    // With the caret at 10 this removes the character at index 9 and leaves 299, so the next "q"
    // fits, lands at index 9 and fills the box again.
    input.Key(eng::Key::Backspace);
    Frames(2);
    TypeInto(*entry, "q");
    EXPECT_EQ(Field(*entry).text().find('q'), 9u) << "the insert lands where the caret was";
    EXPECT_EQ(Counter(*entry), "300/300");
}

TEST_F(PromptEntryTest, EmojiAndRightToLeftTextCountAsCharacters) {
    const std::string thumbs = "\U0001F44D\U0001F3FD";
    const std::string shalom = "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD";
    const std::string flag = "\U0001F1EB\U0001F1F7";
    // One for the thumb with its skin tone, 1 for a space, 4 for the Hebrew letters with their
    // points, 1 for a space and 1 for the flag make 8, though the text holds 13 code points.
    TypeInto(*entry, thumbs + " " + shalom + " " + flag);
    EXPECT_EQ(Counter(*entry), "8/300");

    // A paste of 301 families keeps 300 whole ones.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    std::string many;
    for (int i = 0; i < 301; ++i) many += family;
    Tap(entry->btnClearPrompt);
    entry->SetPromptText(many);
    Frames(1);
    EXPECT_EQ(Counter(*entry), "300/300");
    // A family is 25 bytes: four emoji of 4 and three joiners of 3. The size is checked because a
    // family cut short could still count as one character and leave the counter at 300.
    EXPECT_EQ(Field(*entry).text().size(), 300 * family.size()) << "no half family at the end";

    // Arabic at the limit: the last letter with its vowel mark fits as one character.
    entry->SetPromptText(std::string(299, 'a'));
    // The first letter and its mark take the 300th place together, so the second letter is
    // dropped.
    TypeInto(*entry, "\u0645\u064E\u0631");
    EXPECT_EQ(Field(*entry).text(), std::string(299, 'a') + "\u0645\u064E");
}

TEST_F(PromptEntryTest, APromptOfOnlySpacesDoesNotStart) {
    // Deliberately stricter than an enabled-when-not-empty button: nothing to draw, no level.
    for (const std::string spaces : {"   ", "\u3000\u00A0 ", " \u200B "}) {
        entry->SetPromptText(spaces);
        Frames(1);
        EXPECT_FALSE(entry->btnStartDrawing->IsInteractable()) << spaces;
        EXPECT_TRUE(Shown(entry->btnClearPrompt)) << "there is something to clear";
        // Called directly, past the disabled button, to show that StartDrawing itself refuses
        // blank text and pushes no event.
        entry->StartDrawing();
        Frames(2);
        EXPECT_FALSE(scene.inGame->IsShow());
        EXPECT_EQ(analytics.Count("click_start_drawing"), 0);
    }
}

TEST_F(PromptEntryTest, LineBreaksBecomeSpacesAndReturnEndsTyping) {
    entry->SetPromptText("a cat\non the\nmoon");
    EXPECT_EQ(Field(*entry).text(), "a cat on the moon");
    TypeInto(*entry, "!");
    // Without this check the one after Return would also pass for a box that had not been focused
    // at all.
    ASSERT_TRUE(Field(*entry).isFocused());
    input.Key(eng::Key::Return);
    Frames(2);
    EXPECT_FALSE(Field(*entry).isFocused());
    EXPECT_EQ(Field(*entry).text(), "a cat on the moon!");
}

TEST_F(PromptEntryTest, StartDrawingPlaysTheTextAsLevelMinusOne) {
    // The event reports the category as its index in this list, so "animals" in second place is
    // expected as 1.
    game().ListCategoriesData = {{}, {}};
    game().ListCategoriesData[0].code = "all";
    game().ListCategoriesData[1].code = "animals";
    game().currentCategory = "animals";
    // Starting a custom level changes the player's level to -1. A distinct 7 beforehand shows
    // which of the two values the event picked up.
    player().level = 7;
    const std::string text = "a lighthouse at dusk \U0001F30A";
    StartCustomLevel(text);

    EXPECT_EQ(game().currentPrompt, text);
    EXPECT_TRUE(game().isPlayCustomLevel);
    ASSERT_TRUE(game().currentLevelRecent);
    const auto& level = *game().currentLevelRecent;
    EXPECT_EQ(level.title, "Custom Prompt");
    EXPECT_EQ(level.prompt, text);
    EXPECT_EQ(level.description, text);
    EXPECT_TRUE(level.isCustomPromptLevel);
    EXPECT_EQ(level.level, -1);
    EXPECT_EQ(player().level, -1);
    EXPECT_EQ(scene.inGame->txtPrompt->text(), text) << "the in-game screen shows the text";
    EXPECT_EQ(prompts->prompts, (std::vector<std::string>{text})) << "a first complete picture";
    EXPECT_EQ(Field(*entry).text(), text) << "the box keeps its text";

    const auto* pushed = analytics.Last("click_start_drawing");
    ASSERT_NE(pushed, nullptr);
    // The keys are compared as a list, so their order matters as well as their names.
    EXPECT_EQ(pushed->Keys(), (std::vector<std::string>{"level", "category", "count", "Dx", "Dy"}));
    EXPECT_EQ(pushed->params["level"], 7) << "pushed before the level starts";
    EXPECT_EQ(pushed->params["category"], 1);
}

TEST_F(PromptEntryTest, ThePencilIsPlainlyOffOnCatalogueLevels) {
    auto* pencil = scene.inGame->btnPrompt;
    auto* icon = pencil->gameObject().FindChild("Icon")->GetComponent<eng::Icon>();
    AddCatalogueLevel(5, "Snow fox");
    game().isPlayCustomLevel = false;
    scene.gamePlay->SetNewLevel(5, false);
    Frames(2);
    EXPECT_FALSE(pencil->IsInteractable());
    // Kept as a copy, because the same icon changes colour once a custom level runs.
    const eng::Color off = icon->color();
    EXPECT_FALSE(pencil->Click());
    EXPECT_FALSE(Popup().IsShow());

    Frames(400);  // the failed preview's toast, which takes taps while it shows
    // The entry box is on the home screen, so that must be in front again before StartCustomLevel
    // can tap it.
    scene.ui->ShowScreen(scene.home2);
    Frames(2);
    StartCustomLevel("a cat");
    Frames(2);
    EXPECT_TRUE(pencil->IsInteractable());
    EXPECT_GT(off.r, icon->color().r + 0.3f) << "the off icon is pale, the on one dark";
}

TEST_F(PromptEntryTest, UpdatingThePromptInGameChangesTheNextRender) {
    StartCustomLevel("a cat");
    Tap(scene.inGame->btnPrompt);
    Frames(20);
    ASSERT_TRUE(Popup().IsShow());
    EXPECT_EQ(analytics.Count("click_edit_custom_prompt"), 1);
    // The popup is closed and opened again below, and this reference serves for both openings.
    Qor::EnterPrompt& box = *Popup().enterPrompt;
    EXPECT_EQ(Field(box).text(), "a cat");
    EXPECT_EQ(Counter(box), "5/300");

    // Edits not applied are dropped when the popup closes.
    TypeInto(box, " and a dog");
    // Closing must leave the game's prompt alone, and the next opening must fill the box from that
    // prompt, not from the abandoned edit.
    Tap(Popup().btnClose.Get());
    Frames(20);
    EXPECT_FALSE(Popup().IsShow());
    EXPECT_EQ(game().currentPrompt, "a cat");
    Tap(scene.inGame->btnPrompt);
    Frames(20);
    EXPECT_EQ(Field(box).text(), "a cat");

    Tap(box.btnClearPrompt);
    EXPECT_FALSE(Popup().btnUpdate->IsInteractable());
    TypeInto(box, "a cat on the moon");
    ASSERT_TRUE(Popup().btnUpdate->IsInteractable());
    // Taken after the opening render, so that only requests caused by the update are counted.
    const size_t before = prompts->prompts.size();
    Tap(Popup().btnUpdate);
    Frames(20);

    EXPECT_FALSE(Popup().IsShow());
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(game().currentPrompt, "a cat on the moon");
    EXPECT_EQ(game().currentDescription, "a cat on the moon");
    EXPECT_EQ(scene.inGame->txtPrompt->text(), "a cat on the moon");
    // Asserted, not just expected, since the lines below read the last entry of both lists.
    ASSERT_EQ(prompts->prompts.size(), before + 1) << "exactly one new rendering";
    EXPECT_EQ(prompts->prompts.back(), "a cat on the moon");
    EXPECT_TRUE(prompts->completes.back());
    const auto* pushed = analytics.Last("click_update_custom_prompt");
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->Keys(), (std::vector<std::string>{"level", "category", "count", "Dx", "Dy"}));
    // The custom level is already running here, so the event carries -1, unlike the start event,
    // which is pushed before the change.
    EXPECT_EQ(pushed->params["level"], -1);
}

TEST_F(PromptEntryTest, TheBackKeyClosesThePopupAndStaysInTheLevel) {
    StartCustomLevel("a cat");
    Tap(scene.inGame->btnPrompt);
    Frames(20);
    ASSERT_TRUE(Popup().IsShow());
    // One press may close only the top layer: the popup goes and the level beneath stays.
    input.Key(eng::Key::Escape);
    Frames(20);
    EXPECT_FALSE(Popup().IsShow());
    EXPECT_TRUE(scene.inGame->IsShow());
}

TEST_F(PromptEntryTest, ALongPromptFitsTheInGameCard) {
    std::string text;
    while (Qor::CountCharacters(text) < 290) text += "a castle of clouds ";
    // The phrase has 19 characters, so the loop ends at 16 copies, or 304. The box keeps 300 of
    // them, which is why the description is compared with the field and not with `text`.
    StartCustomLevel(text);
    eng::Text& shown = *scene.inGame->txtPrompt;
    const eng::Rect box = shown.rectTransform()->rect();
    // The text must fit the card's height when wrapped to its width, and the font check shows that
    // shrinking helped to get it there.
    EXPECT_LE(shown.PreferredSize(box.width).y, box.height);
    EXPECT_LT(shown.fontSize(), Qor::ScreenInGame2::kPromptFontSize);
    EXPECT_EQ(game().currentDescription, Field(*entry).text()) << "only the display is cut";
}

// ---- against the real reference server ----

class RandomPromptTest : public PromptEntryTest {
protected:
    // Does the base steps itself instead of calling the base SetUp, because the server address and
    // the network flag have to be set before Prepare and Launch.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        sbtest::PointAppAt(server.baseUrl());
        withNetwork = true;
        Prepare();
        Launch();
        Mount();
        ASSERT_NE(scene.network, nullptr);
        bool done = false;
        // Both outcomes end the wait, so a refused login fails at once on the check below and not
        // by running out of frames.
        scene.network->Login().Then([&] { done = true; },
                                    [&](const eng::Rejection&) { done = true; });
        ASSERT_TRUE(Until([&] { return done; }));
        ASSERT_TRUE(game().IsLoginSuccess());
    }
    // The application goes down first, while its server is still there; then the address is reset
    // and the server stopped. A test may have killed the server already, so Kill can run twice.
    void TearDown() override {
        PromptEntryTest::TearDown();
        sbtest::PointAppAt(std::nullopt);
        server.Kill();
    }
    template <class F>
    bool Until(F&& done, int maxFrames = 2000) {
        return sbtest::StepUntil(*app, done, maxFrames);
    }
    // Failure output for waits that ran out; each line is cut to 200 bytes to keep it readable.
    std::string Lines() const {
        std::string out;
        for (auto& l : analytics.lines) out += l.substr(0, 200) + "\n";
        return out;
    }
    // Each test has its own fixture object and so its own server; killing it in one test does not
    // reach the other.
    sbtest::ServerProcess server;
};

TEST_F(RandomPromptTest, TheDiceFillsTheBoxWithTheServersSuggestion) {
    ASSERT_TRUE(entry->btnRandomPrompt->Click());
    ASSERT_TRUE(Until([&] { return !Field(*entry).text().empty(); })) << Lines();
    // The suggestion is the server's choice, so the test checks that it is not blank and works out
    // the expected counter from it.
    const std::string text = Field(*entry).text();
    EXPECT_FALSE(Qor::IsBlank(text));
    EXPECT_EQ(Counter(*entry), std::to_string(Qor::CountCharacters(text)) + "/300");
    EXPECT_FALSE(Shown(entry->btnRandomPrompt));
    EXPECT_TRUE(Shown(entry->btnClearPrompt));
    EXPECT_TRUE(entry->btnStartDrawing->IsInteractable());
}

TEST_F(RandomPromptTest, WithTheServerGoneTheBoxStaysEmptyAndSaysSo) {
    // Login has already succeeded in SetUp, so it is the prompt request that meets the dead
    // server.
    server.Kill();
    ASSERT_TRUE(entry->btnRandomPrompt->Click());
    ASSERT_TRUE(Until([&] { return ToastText() == Qor::EnterPrompt::kNoConnectionText; }))
        << ToastText();
    EXPECT_EQ(Field(*entry).text(), "");
    EXPECT_EQ(Counter(*entry), "0/300");
    EXPECT_TRUE(Shown(entry->btnRandomPrompt));
    EXPECT_EQ(ToastText(), Qor::EnterPrompt::kNoConnectionText);
}

}  // namespace
