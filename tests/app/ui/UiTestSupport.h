#pragma once
// Helpers for the screen manager and effects tests: a manual-clock application with a canvas,
// the event bus (which locates the groups) and a recorder of screen events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/ui/ScreenUI.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    UiTest() : app(std::make_unique<eng::ManualClock>()) {
        eng::Log::SetConsoleEnabled(false);
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
        eng::Input::Reset();
    }
    ~UiTest() override {
        eng::Input::Reset();
        Qor::Pool::ClearAll();
        Qor::Controllers::Clear();
        eng::Log::SetConsoleEnabled(true);
    }

    // Builds the scene: a bus object, a canvas, and whatever `build` adds under the canvas.
    template <class F>
    void Build(F&& build) {
        app.scene().Load([&](eng::Scene& s) {
            s.CreateObject("bus").AddComponent<Qor::EventController>();
            auto& canvas = eng::Canvas::Create(s, "canvas");
            build(canvas.gameObject());
        });
    }

    // A full-canvas screen object with a behaviour of type T.
    template <class T>
    static T& AddScreen(eng::GameObject& parent, const std::string& name, bool active = false) {
        auto& rt = eng::AddUIObject(parent, name);
        rt.StretchToParent();
        auto& screen = rt.gameObject().AddComponent<T>();
        rt.gameObject().SetActive(active);
        return screen;
    }

    // Runs frames until `seconds` of game time have passed (at 60 frames a second).
    void Seconds(double seconds) { app.RunFrames(static_cast<int>(seconds * 60 + 0.5)); }

    eng::Application app;
};

// Records every event of a screen as "name.event".
class ScreenRecorder {
public:
    void Watch(Qor::ScreenUI& s, const std::string& name) {
        s.onShow.AddListener([this, name] { calls.push_back(name + ".onShow"); });
        s.onHide.AddListener([this, name] { calls.push_back(name + ".onHide"); });
        s.onShowDone.AddListener([this, name] { calls.push_back(name + ".onShowDone"); });
        s.onHideDone.AddListener([this, name] { calls.push_back(name + ".onHideDone"); });
        s.onHaveFocus.AddListener([this, name](bool fx) {
            calls.push_back(name + ".onHaveFocus(" + (fx ? "fx" : "-") + ")");
        });
        s.onLostFocus.AddListener([this, name](bool fx) {
            calls.push_back(name + ".onLostFocus(" + (fx ? "fx" : "-") + ")");
        });
    }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

}  // namespace uitest
