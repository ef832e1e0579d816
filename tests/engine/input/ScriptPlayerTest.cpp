/*
 * Follows script text from parsing to its effects on a running application. ParseScript turns
 * lines into actions measured in frames, and a ScriptPlayer ticked from the input platform's hook
 * plays them against a small canvas with a button and a text field. Screenshot and dump requests
 * go to a ScriptHost, which here records them. The last test uses the same scene without a script,
 * to check the JSON built by SceneDump and its extensions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/input/InputPlatform.h"
#include "engine/input/ScriptPlayer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SceneDump.h"
#include "engine/ui/Text.h"

namespace {

struct ParseCase {
    const char* line;
    // When set, this is a fragment the error message must contain, not the whole message.
    const char* error;  // null: parses
};

// GoogleTest finds this overload by argument-dependent lookup and prints the script line in
// failure output.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.line;
}

class ScriptParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScriptParsing, AcceptsTheFormatAndNamesTheBadLine) {
    std::string text = std::string("# a comment\n\nwait 1f\n") + GetParam().line + "\n";
    std::string error;
    auto s = eng::ParseScript(text, &error);
    if (!GetParam().error) {
        EXPECT_TRUE(s.has_value()) << error;
    } else {
        EXPECT_FALSE(s.has_value());
        EXPECT_NE(error.find("line 4"), std::string::npos) << error;
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptParsing,
    ::testing::Values(
        ParseCase{"wait 0.5", nullptr}, ParseCase{"wait 30f", nullptr},
        ParseCase{"frames 3", nullptr}, ParseCase{"tap 540 960", nullptr},
        ParseCase{"drag 1 2 3 4 0.25", nullptr}, ParseCase{"key escape", nullptr},
        ParseCase{"key back 0.5", nullptr}, ParseCase{"type Hello world", nullptr},
        ParseCase{"screenshot /tmp/a b.png", nullptr}, ParseCase{"dump out.json", nullptr},
        ParseCase{"quit", nullptr}, ParseCase{"wait", "wait takes"},
        ParseCase{"wait -1", "wait takes"}, ParseCase{"tap 1", "tap takes"},
        ParseCase{"tap x 2", "tap takes"}, ParseCase{"drag 1 2 3 4", "drag takes"},
        ParseCase{"key meta", "unknown key"}, ParseCase{"type", "type takes"},
        ParseCase{"screenshot", "takes a file path"}, ParseCase{"jump 3", "unknown action"},
        // Durations past any frame count an int holds were undefined casts.
        ParseCase{"wait 2777777774f", "wait takes"}, ParseCase{"wait 1e30", "wait takes"},
        ParseCase{"frames 1e12", "frames takes"},
        ParseCase{"drag 1 2 3 4 99999999999", "drag takes"},
        ParseCase{"key escape 1e20", "bad hold duration"}, ParseCase{"wait 10000000f", nullptr}));

// The expected values follow from 60 frames per second: 0.5 s gives 30 frames and 0.1 s gives 6,
// while 0.001 s is only 0.06 of a frame and is raised to 1.
TEST(ScriptParsing, SecondsBecomeFramesAtTheStep) {
    std::string error;
    auto s = eng::ParseScript("wait 0.5\ndrag 0 0 10 10 0.1\nwait 0.001\ntype a\\nb\n", &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->actions[0].frames, 30);
    EXPECT_EQ(s->actions[1].frames, 6);
    EXPECT_EQ(s->actions[2].frames, 1);  // a tiny wait is still a frame
    // The script holds a backslash followed by the letter n, which the parser turns into a real
    // line break.
    EXPECT_EQ(s->actions[3].text, "a\nb");
}

// Writes no files; it keeps each requested path with the frame count at the time of the call, so
// tests can check when an action ran.
struct FakeHost : eng::ScriptHost {
    std::vector<std::pair<std::string, int64_t>> shots, dumps;
    void Screenshot(const std::string& path) override {
        shots.push_back({path, eng::Application::Current()->time().frameCount});
    }
    void Dump(const std::string& path) override {
        dumps.push_back({path, eng::Application::Current()->time().frameCount});
    }
};

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        app->scene().Load([this](eng::Scene& s) {
            auto& c = eng::Canvas::Create(s, "Canvas");
            c.gameObject().AddComponent<eng::EventSystem>();
            auto& b = eng::AddUIObject(c.gameObject(), "Ok");
            b.SetSize({200, 200});  // centred: 440..640 x 860..1060
            b.gameObject().AddComponent<eng::Image>();
            button = &b.gameObject().AddComponent<eng::Button>();
            button->onClick.AddListener([this] { clickFrames.push_back(app->time().frameCount); });
            auto& f = eng::InputField::Create(c.gameObject(), "Field", eng::LineType::SingleLine);
            // Anchored y grows upwards while screen y grows downwards, so -600 moves the centre
            // from 960 to 1560, the point the typing test taps.
            f.gameObject().GetComponent<eng::RectTransform>()->SetAnchoredPosition(
                {0, -600});  // screen y 1500..1620
            field = &f;
        });
    }
    // Plays a script, which must be valid, and returns the application's exit code. Positions
    // start afresh on each call, while clickFrames keeps adding up.
    int Run(const std::string& text) {
        std::string error;
        auto script = eng::ParseScript(text, &error);
        EXPECT_TRUE(script) << error;
        player = std::make_unique<eng::ScriptPlayer>(std::move(*script), host);
        positions.clear();
        // The player ticks before the pointer is sampled, so positions[i] is where the pointer
        // stands after tick i, counted from 0.
        input.SetHook([this](eng::Application& a) {
            player->Tick(a);
            positions.push_back(eng::Input::PointerPosition());
        });
        return app->Run();
    }
    // Declared ahead of app, which is handed its address: members are destroyed in reverse order,
    // so the platform outlives the application.
    eng::InputPlatform input;
    FakeHost host;
    std::unique_ptr<eng::Application> app;
    std::unique_ptr<eng::ScriptPlayer> player;
    eng::Button* button = nullptr;
    eng::InputField* field = nullptr;
    std::vector<int64_t> clickFrames;
    std::vector<eng::Vector2> positions;
};

TEST_F(Player, TapsClickAfterTheirWaitAndTheProgramQuitsAtTheEnd) {
    EXPECT_EQ(Run("wait 10f\ntap 540 960\nscreenshot a.png\n"), 0);
    ASSERT_EQ(clickFrames.size(), 1u);
    EXPECT_EQ(clickFrames[0], 12);  // frames 1-10 wait, 11 press, 12 release
    ASSERT_EQ(host.shots.size(), 1u);
    EXPECT_EQ(host.shots[0].first, "a.png");
    // The tap takes frames 11 and 12, and the next action runs in the frame after its release.
    EXPECT_EQ(host.shots[0].second, 13);
    EXPECT_TRUE(player->finished());
}

TEST_F(Player, DragsMoveEveryFrameFromStartToEnd) {
    EXPECT_EQ(Run("drag 100 100 100 400 3f\n"), 0);
    // A three-frame drag shows five positions: the press at the start, three moves of (400 - 100)
    // / 3 = 100 pixels, and the release at the end point.
    ASSERT_GE(positions.size(), 5u);
    EXPECT_EQ(positions[0], (eng::Vector2{100, 100}));
    EXPECT_EQ(positions[1], (eng::Vector2{100, 200}));
    EXPECT_EQ(positions[2], (eng::Vector2{100, 300}));
    EXPECT_EQ(positions[3], (eng::Vector2{100, 400}));
    EXPECT_EQ(positions[4], (eng::Vector2{100, 400}));  // released there
    // The path stays at x = 100, left of the button's 440..640.
    EXPECT_TRUE(clickFrames.empty());
}

TEST_F(Player, TypedTextGoesToTheFocusedFieldAndKeysEdit) {
    EXPECT_EQ(Run("tap 540 1560\ntype héllo wörld\nkey backspace\nwait 2f\ndump state.json\n"), 0);
    // Backspace took just the final d, and the accented letters came through whole.
    EXPECT_EQ(field->text(), "héllo wörl");
    ASSERT_EQ(host.dumps.size(), 1u);
}

TEST_F(Player, AFailureEndsTheRunWithExitCodeOne) {
    // Reports the failure to the player from inside the player's own call, so ReportFailure has to
    // work during a Tick.
    struct FailingHost : eng::ScriptHost {
        eng::ScriptPlayer* p = nullptr;
        void Screenshot(const std::string& path) override { p->ReportFailure("disk full"); }
        void Dump(const std::string&) override {}
    } failing;
    std::string error;
    auto script = eng::ParseScript("screenshot x.png\nwait 2f\n", &error);
    eng::ScriptPlayer p(std::move(*script), failing);
    // Host and player need each other: the player takes the host when constructed, so the pointer
    // back can only be set afterwards, but before the first Tick.
    failing.p = &p;
    input.SetHook([&](eng::Application& a) { p.Tick(a); });
    EXPECT_EQ(app->Run(), 1);
    EXPECT_EQ(p.failures(), 1);
}

TEST_F(Player, QuitStopsTheScriptEarly) {
    EXPECT_EQ(Run("quit\ntap 540 960\n"), 0);
    // The tap would have hit the button at its centre, so an empty list shows that nothing after
    // quit was played.
    EXPECT_TRUE(clickFrames.empty());
}

TEST_F(Player, TheDumpListsObjectsTextsAndExtensions) {
    app->RunFrames(1);
    field->SetText("a prompt");
    // Sections and component writers are registered through static calls rather than on this
    // application, so they are removed again below to keep them out of later dumps.
    eng::SceneDump::AddSection("game", [] { return nlohmann::json{{"level", 7}}; });
    // The writer picks its components by type, and what it writes lands in the entry of the object
    // that owns the component, beside "button". The returned id is needed to remove it.
    int id = eng::SceneDump::AddComponentWriter([](const eng::Component& c, nlohmann::json& out) {
        if (dynamic_cast<const eng::Button*>(&c)) out["custom"] = true;
    });
    auto j = eng::SceneDump::Build(app->scene());
    EXPECT_EQ(j["game"]["level"], 7);
    auto& canvas = j["objects"][0];
    EXPECT_EQ(canvas["name"], "Canvas");
    auto& ok = canvas["children"][0];
    EXPECT_EQ(ok["path"], "Canvas/Ok");
    EXPECT_EQ(ok["button"]["interactable"], true);
    EXPECT_EQ(ok["custom"], true);
    // The rect gives the left edge: centre 540 minus half the width of 200.
    EXPECT_NEAR(ok["rect"]["x"].get<double>(), 440, 1e-3);
    auto& f = canvas["children"][1];
    EXPECT_EQ(f["input"]["text"], "a prompt");
    bool foundText = false;
    // Searches by name, so the check does not depend on the order of the field's inner objects.
    for (auto& child : f["children"])
        if (child["name"] == "Text") foundText = child["text"] == "a prompt";
    EXPECT_TRUE(foundText);
    eng::SceneDump::RemoveComponentWriter(id);
    eng::SceneDump::RemoveSection("game");
    auto again = eng::SceneDump::Build(app->scene());
    EXPECT_FALSE(again.contains("game"));
    EXPECT_FALSE(again["objects"][0]["children"][0].contains("custom"));

    std::string err;
    // The directory does not exist, so writing must return false and name the path in the error.
    EXPECT_FALSE(eng::SceneDump::WriteFile(app->scene(), "/nonexistent-dir/x.json", &err));
    EXPECT_NE(err.find("/nonexistent-dir/x.json"), std::string::npos);
}

}  // namespace
