// The home screen end to end: the real reference server on a free loopback port and the real
// `sketchbloom` program, headless, started with no level option. Three runs over one data
// directory, each driven by an input script that taps what the previous run's scene dump showed:
// the first-run level and back to the home; a category, Try on a card, three strokes, finish,
// home, Recent; then Recent again, View, re-draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "app/drawing/DrawCanvas.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenReDraw.h"
#include "app/play/ScreenResult.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"
#include "tests/e2e/E2ESupport.h"
#include "tests/support/ServerProcess.h"

namespace {

using namespace e2e;

// Where the application's own layout puts the fixed buttons of the play screens.
struct Layout {
    eng::Vector2 back, finish, resultHome, reDraw;
    Box canvas;
};

Layout MeasureLayout(const fs::path& scratch) {
    Layout out;
    MeasureMainScene(scratch, [&](Qor::MainScene& scene) {
        auto center = [](eng::Button* b) {
            return eng::GetRect(b->gameObject())->ScreenRect().center();
        };
        eng::Rect c = scene.inGame->canvas->canvasRect()->ScreenRect();
        out.canvas = {c.x, c.y, c.width, c.height};
        out.back = center(scene.inGame->btnBack);
        out.finish = center(scene.inGame->btnCompleted);
        out.resultHome = center(scene.result->btnNext);
        out.reDraw = center(scene.reDraw->btnReDraw);
    });
    return out;
}

class HomeE2ETest : public E2ETest {
protected:
    // One run of the program, no level option, on the shared data directory.
    int Run(const std::string& name, const std::string& script) {
        std::ofstream(dir / (name + ".script")) << script;
        return RunProgram(
            {SB_BIN_DIR "/sketchbloom", "--headless", "--size", "216x384", "--data-dir", P("data"),
             "--config", P("settings.json"), "--script", P(name + ".script")},
            dir / (name + ".log"));
    }
    static std::string Tap(eng::Vector2 p) {
        return "tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
};

TEST_F(HomeE2ETest, FromTheHomeThroughACategoryAndALevelToRecentAndARedraw) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    const Layout layout = MeasureLayout(dir / "layout");
    ASSERT_FALSE(layout.canvas.empty());
    WriteSettings(server.baseUrl());

    // 1. A new user: login, the first-run level; its back arrow leads to the home screen.
    ASSERT_EQ(
        Run("first", "wait 6\ndump " + P("tutorial.json") + "\n" + Tap(layout.back) +
                         "wait 3\ndump " + P("home.json") + "\nscreenshot " + P("home.png") + "\n"),
        0)
        << ReadText(dir / "first.log");
    const Json tutorial = Dump("tutorial.json"), home = Dump("home.json");
    ASSERT_TRUE(tutorial.is_object() && home.is_object());
    EXPECT_EQ(tutorial["flow"]["gameState"], "ScreenInGame2") << "a first run opens its level";
    EXPECT_EQ(tutorial["flow"]["level"], 0);
    EXPECT_EQ(home["flow"]["gameState"], "ScreenHome2");
    EXPECT_TRUE(home["home"]["shown"].get<bool>());
    EXPECT_EQ(home["home"]["tab"], "home");
    ASSERT_GT(home["home"]["levels"].size(), 3u) << "the catalogue is on the home screen";
    EXPECT_EQ(home["home"]["selectedCategory"], 0);

    // 2. A category, Try on its first card, three strokes, finish, home, Recent.
    const Box chip = RectOf(home, {"ScreenHome2", "Category animals"});
    ASSERT_FALSE(chip.empty()) << "the category bar shows the backend's categories";
    const Box recentTab = RectOf(home, {"ScreenHome2", "BtnRecent"});
    ASSERT_FALSE(recentTab.empty());
    // The prompt box leads the feed: scroll the first card's Try button into view. Runs are
    // frame-exact, so the same steps put it at the same place in the next run.
    const std::string browse = "wait 6\n" + Tap(chip.Center()) +
                               "wait 3\ndrag 540 1500 540 900 1\nwait 3\ndump " +
                               P("category.json") + "\n";
    ASSERT_EQ(Run("browse", browse), 0) << ReadText(dir / "browse.log");
    const Box tryButton = RectOf(Dump("category.json"), {"ScreenHome2", "Cell 0", "BtnTry"});
    ASSERT_FALSE(tryButton.empty());
    ASSERT_LT(tryButton.Center().y, recentTab.y) << "Try is above the tab bar";
    std::string play = browse + Tap(tryButton.Center()) + "wait 4\ndump " + P("level.json") + "\n";
    const std::vector<std::array<float, 4>> strokes = {
        {0.15f, 0.2f, 0.85f, 0.3f}, {0.2f, 0.75f, 0.8f, 0.55f}, {0.5f, 0.1f, 0.52f, 0.9f}};
    for (const auto& s : strokes) {
        auto a = layout.canvas.At(s[0], s[1]), b = layout.canvas.At(s[2], s[3]);
        play += "drag " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
                std::to_string(b.x) + " " + std::to_string(b.y) + " 0.4\nwait 0.5\n";
    }
    play += "wait 2\n" + Tap(layout.finish) + "wait 4\ndump " + P("result.json") + "\n" +
            Tap(layout.resultHome) + "wait 2\n" + Tap(recentTab.Center()) + "wait 2\ndump " +
            P("recent.json") + "\nscreenshot " + P("recent.png") + "\n";
    ASSERT_EQ(Run("play", play), 0) << ReadText(dir / "play.log");
    const Json category = Dump("category.json"), level = Dump("level.json"),
               result = Dump("result.json"), recent = Dump("recent.json");
    ASSERT_TRUE(category.is_object() && level.is_object() && result.is_object() &&
                recent.is_object());
    EXPECT_EQ(category["home"]["category"], "animals");
    ASSERT_GT(category["home"]["levels"].size(), 0u);
    EXPECT_NE(category["home"]["levels"], home["home"]["levels"]) << "the category's own list";
    const auto& codes = category["home"]["categories"];
    const auto animals = std::find(codes.begin(), codes.end(), "animals");
    ASSERT_NE(animals, codes.end());
    EXPECT_EQ(category["home"]["selectedCategory"], animals - codes.begin())
        << "the tapped chip is the selected one";
    const int tried = category["home"]["levels"][0].get<int>();
    const std::string prompt = TextOf(category, {"ScreenHome2", "Cell 0", "TxtPrompt"});
    EXPECT_EQ(level["flow"]["gameState"], "ScreenInGame2");
    EXPECT_EQ(level["flow"]["level"], tried) << "Try opens the card's level";
    EXPECT_EQ(level["flow"]["prompt"], prompt);
    EXPECT_EQ(result["flow"]["gameState"], "ScreenResult");
    EXPECT_EQ(result["flow"]["recentCount"], 1);
    EXPECT_EQ(recent["home"]["tab"], "recent");
    ASSERT_EQ(recent["home"]["levels"].size(), 1u) << "the finished drawing is listed";
    EXPECT_EQ(recent["home"]["levels"][0], tried);

    // 3. Recent again in a new run (the list is kept), View, re-draw.
    const Box view = RectOf(recent, {"ScreenHome2", "Cell 0", "BtnView"});
    ASSERT_FALSE(view.empty()) << "a Recent card offers View";
    EXPECT_TRUE(RectOf(recent, {"ScreenHome2", "Cell 0", "BtnTry"}).empty());
    EXPECT_TRUE(RectOf(recent, {"ScreenHome2", "NoRecent"}).empty());
    ASSERT_EQ(
        Run("view", "wait 6\n" + Tap(recentTab.Center()) + "wait 1\n" + Tap(view.Center()) +
                        "wait 1\ndump " + P("redraw.json") + "\nscreenshot " + P("redraw.png") +
                        "\n" + Tap(layout.reDraw) + "wait 3\ndump " + P("again.json") + "\n"),
        0)
        << ReadText(dir / "view.log");
    const Json redraw = Dump("redraw.json"), again = Dump("again.json");
    ASSERT_TRUE(redraw.is_object() && again.is_object());
    EXPECT_EQ(redraw["flow"]["gameState"], "ScreenReDraw");
    EXPECT_FALSE(RectOf(redraw, {"ScreenReDraw", "Picture"}).empty());
    EXPECT_TRUE(RectOf(redraw, {"ScreenReDraw", "EmptyPicture"}).empty())
        << "the re-draw screen shows the picture that was drawn";
    EXPECT_EQ(again["flow"]["gameState"], "ScreenInGame2");
    EXPECT_EQ(again["flow"]["level"], tried) << "re-draw opens the same level again";
    EXPECT_EQ(again["flow"]["prompt"], prompt);
}

// The prompt box that leads the Home feed: a prompt longer than the box takes is cut at 300
// characters, the counter says so, and Start drawing opens the typed-prompt level with the cut
// text.
TEST_F(HomeE2ETest, ALongPromptTypedOnTheHomeIsCutAt300AndStartsItsOwnLevel) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    const Layout layout = MeasureLayout(dir / "layout");
    WriteSettings(server.baseUrl());

    // The first-run level done: its back arrow leads to the home, whose dump says where things are.
    ASSERT_EQ(Run("first", "wait 6\n" + Tap(layout.back) + "wait 3\ndump " + P("home.json") + "\n"),
              0)
        << ReadText(dir / "first.log");
    const Json home = Dump("home.json");
    ASSERT_TRUE(home.is_object());
    ASSERT_EQ(home["flow"]["gameState"], "ScreenHome2");
    const Box field = RectOf(home, {"ScreenHome2", "EnterPromptHome", "InputPrompt"});
    const Box start = RectOf(home, {"ScreenHome2", "EnterPromptHome", "BtnStartDrawing"});
    ASSERT_FALSE(field.empty()) << "the prompt box is on the home screen";
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(TextOf(home, {"ScreenHome2", "EnterPromptHome", "TextCount"}), "0/300");

    // 320 characters: words, so the cut falls inside one, and a mark at each hundred to read it.
    std::string typed;
    while (typed.size() < 320) typed += "a fox " + std::to_string(typed.size()) + " in a wood, ";
    typed.resize(320);
    const std::string kept = typed.substr(0, 300);
    ASSERT_EQ(Run("prompt", "wait 6\n" + Tap(layout.back) + "wait 3\n" + Tap(field.Center()) +
                                "wait 2f\ntype " + typed + "\nwait 2f\ndump " + P("typed.json") +
                                "\nscreenshot " + P("typed.png") + "\n" + Tap(start.Center()) +
                                "wait 4\ndump " + P("level.json") + "\n"),
              0)
        << ReadText(dir / "prompt.log");
    const Json typedDump = Dump("typed.json"), level = Dump("level.json");
    ASSERT_TRUE(typedDump.is_object() && level.is_object());
    const Json* input = Find(typedDump, {"ScreenHome2", "EnterPromptHome", "InputPrompt"});
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->contains("input"));
    EXPECT_TRUE((*input)["input"]["focused"].get<bool>()) << "the tap focused the prompt box";
    EXPECT_EQ((*input)["input"]["text"], kept) << "the box keeps the first 300 characters";
    EXPECT_EQ(TextOf(typedDump, {"ScreenHome2", "EnterPromptHome", "TextCount"}), "300/300")
        << "the counter stops at 300";
    const Box startNow = RectOf(typedDump, {"ScreenHome2", "EnterPromptHome", "BtnStartDrawing"});
    EXPECT_TRUE(startNow.Contains(start.Center())) << "Start drawing is where the home had it";
    const Json* startButton =
        Find(typedDump, {"ScreenHome2", "EnterPromptHome", "BtnStartDrawing"});
    ASSERT_NE(startButton, nullptr);
    EXPECT_TRUE((*startButton)["button"]["interactable"].get<bool>());

    EXPECT_EQ(level["flow"]["gameState"], "ScreenInGame2");
    EXPECT_EQ(level["flow"]["level"], -1) << "a typed prompt plays the typed-prompt level";
    EXPECT_EQ(level["flow"]["prompt"], kept);
}

}  // namespace
