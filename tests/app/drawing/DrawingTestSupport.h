#pragma once
// The drawing playground under a manual clock with input the test feeds frame by frame: the
// canvas, the tool panel and the colour picker as the application builds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawTool.h"
#include "app/drawing/PopupChooseColor.h"
#include "app/scene/CanvasPlayground.h"
#include "app/state/Game.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/InputPlatform.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/paint/PaintHistory.h"
#include "engine/scene/Scene.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace drawtest {

inline uint64_t Hash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

class Playground : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetConsoleEnabled(false);
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
        eng::PaintHistory::Shared()->Clear();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        app->scene().Load([](eng::Scene& s) { Qor::BuildCanvasPlayground(s); });
        screen = app->scene().FindObjectOfType<Qor::CanvasPlayground>();
        canvas = screen->canvas.Get();
        tool = screen->drawTool.Get();
        picker = Qor::Pool::Find<Qor::PopupChooseColor>();
        if (configure) configure(*config());
        app->Step();  // starts: set-up of the tool panel, a white page
    }
    void TearDown() override {
        app.reset();
        eng::PaintHistory::Shared()->Clear();
        Qor::Pool::ClearAll();
        Qor::Controllers::Clear();
        eng::Log::SetConsoleEnabled(true);
    }

    Qor::Game& game() { return *Qor::Pool::Get<Qor::Game>(); }
    Qor::GameConfig* config() { return Qor::Pool::Find<Qor::GameConfig>(); }
    eng::PaintCanvas& paint() { return canvas->paintCanvas(); }
    const std::shared_ptr<eng::Texture>& shown() { return canvas->rawImage()->texture(); }
    std::vector<uint8_t> Pixels() { return shown()->pixels(); }

    // Screen point of a normalised canvas point (u from the left, v from the top).
    eng::Vector2 OnCanvas(float u, float v) {
        auto* rt = canvas->canvasRect();
        eng::Rect r = rt->rect();
        return rt->LocalToScreen({r.x + u * r.width, r.y + (1 - v) * r.height});
    }
    static eng::Vector2 Centre(eng::RectTransform* rt) { return rt->ScreenRect().center(); }
    template <class C>
    static eng::Vector2 Centre(C* component) {
        return eng::GetRect(component->gameObject())->ScreenRect().center();
    }

    // Queued input, then the frames it takes plus one.
    void Play() {
        while (input.pendingFrames() > 0) app->Step();
        app->Step();
    }
    void Tap(eng::Vector2 p) {
        input.Tap(p);
        Play();
    }
    // One stroke through the pointer: press, one position per frame, release.
    void Stroke(const std::vector<eng::Vector2>& points) {
        input.Then([p = points.front()] {
            eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p);
        });
        for (size_t i = 1; i < points.size(); ++i)
            input.Then([p = points[i]] { eng::Input::FeedPointerMove(p); });
        input.Then([p = points.back()] { eng::Input::FeedPointerUp(p); });
        Play();
    }
    void Seconds(double s) { app->RunFrames(static_cast<int>(s * 60 + 0.5)); }

    std::function<void(Qor::GameConfig&)> configure;
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    Qor::CanvasPlayground* screen = nullptr;
    Qor::DrawCanvas* canvas = nullptr;
    Qor::DrawTool* tool = nullptr;
    Qor::PopupChooseColor* picker = nullptr;
};

}  // namespace drawtest
