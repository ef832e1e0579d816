#pragma once
// A headless SDL surface with the real fonts and a scene to draw, read back pixel by pixel.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace rendertest {

// x, y: top-left corner in canvas units, down from the parent's top-left.
inline eng::RectTransform& Place(eng::GameObject& parent, const std::string& name, float x, float y,
                                 float w, float h) {
    return eng::AddUIObjectAt(parent, name, x, y, w, h);
}

inline eng::Image& Solid(eng::RectTransform& rt, eng::Color c) {
    auto& img = rt.gameObject().AddComponent<eng::Image>();
    img.SetColor(c);
    return img;
}

class RenderFixture : public ::testing::Test {
protected:
    // 540 x 960: half the reference canvas, so canvas unit (x, y) lands on pixel (x/2, y/2).
    void Open(int width = 540, int height = 960) {
        std::string error;
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        ASSERT_TRUE(fonts) << error;
        device = eng::SdlRenderDevice::CreateHeadless(width, height, &error);
        ASSERT_TRUE(device) << error;
        renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());
        renderer->SetClearColor(eng::Color(0, 0, 1));
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->scene().Load([this](eng::Scene& s) { canvas = &eng::Canvas::Create(s, "Canvas"); });
    }
    void SetUp() override { Open(); }
    void TearDown() override {
        app.reset();
        renderer.reset();
        device.reset();
        fonts.reset();
    }
    std::shared_ptr<eng::Texture> Frame() {
        renderer->Render(app->scene());
        return device->ReadPixels();
    }
    static eng::Color At(const std::shared_ptr<eng::Texture>& t, int x, int y) {
        return t->GetPixel(x, y);
    }
    static bool Near(eng::Color a, eng::Color b, float tol = 0.02f) {
        return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol &&
               std::fabs(a.b - b.b) <= tol;
    }

    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    std::unique_ptr<eng::Application> app;
    eng::Canvas* canvas = nullptr;
};

}  // namespace rendertest
