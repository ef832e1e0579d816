#pragma once
// A running application with one canvas, an event system and the input platform.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/input/InputPlatform.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

// x, y: top-left corner in canvas units, down from the parent's top-left.
inline eng::RectTransform& Place(eng::GameObject& parent, const std::string& name, float x, float y,
                                 float w, float h) {
    return eng::AddUIObjectAt(parent, name, x, y, w, h);
}

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        app->scene().Load([this](eng::Scene& s) {
            canvas = &eng::Canvas::Create(s, "Canvas");
            events = &canvas->gameObject().AddComponent<eng::EventSystem>();
        });
    }
    void TearDown() override { app.reset(); }

    eng::GameObject& root() { return canvas->gameObject(); }
    // Frames until every queued input step has run, plus one.
    void Play() {
        while (input.pendingFrames() > 0) app->Step();
        app->Step();
    }

    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    eng::Canvas* canvas = nullptr;
    eng::EventSystem* events = nullptr;
};

}  // namespace uitest
