// Renders a full home-screen-like frame at 1080 x 1920 with the headless renderer: 60 widgets
// (cards, buttons, chips, icons), 20 texts and 4 pictures. Target: 8 ms or less per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Application.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

eng::RectTransform& Box(eng::GameObject& parent, const std::string& name, float x, float y, float w,
                        float h) {
    return eng::AddUIObjectAt(parent, name, x, y, w, h);
}

void BuildHome(eng::Scene& s) {
    auto& canvas = eng::Canvas::Create(s, "Canvas");
    auto& root = canvas.gameObject();
    Box(root, "Bg", 0, 0, 1080, 1920)
        .gameObject()
        .AddComponent<eng::Image>()
        .SetColor(eng::Color(0.96f, 0.95f, 0.98f));
    int widgets = 1, texts = 0;
    auto text = [&](eng::GameObject& parent, const std::string& t, float x, float y, float w,
                    float h, float size) {
        auto& rt = Box(parent, "Text", x, y, w, h);
        auto& tx = rt.gameObject().AddComponent<eng::Text>();
        tx.SetText(t);
        tx.SetFontSize(size);
        tx.SetColor(eng::Color(0.14f, 0.14f, 0.23f));
        ++texts;
    };
    text(root, "Free <b>Draw</b>", 60, 80, 800, 100, 72);
    // Tabs: 3 buttons with icons and labels.
    for (int i = 0; i < 3; ++i) {
        auto& tab = Box(root, "Tab", 60 + i * 330, 1760, 300, 120);
        tab.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::RoundedRect, 60);
        tab.gameObject().AddComponent<eng::Button>();
        auto& ic = Box(tab.gameObject(), "Icon", 20, 20, 80, 80);
        ic.gameObject().AddComponent<eng::Icon>().SetName(i == 0   ? "home"
                                                          : i == 1 ? "history"
                                                                   : "bookmark");
        text(tab.gameObject(), i == 0 ? "Home" : i == 1 ? "Recent" : "Saved", 110, 30, 180, 60, 40);
        widgets += 2;
    }
    // Category chips.
    for (int i = 0; i < 6; ++i) {
        auto& chip = Box(root, "Chip", 60 + i * 170, 220, 150, 90);
        auto& img = chip.gameObject().AddComponent<eng::Image>();
        img.SetShape(eng::ImageShape::RoundedRect, 45);
        img.SetColor(i == 0 ? eng::Color(0.42f, 0.36f, 0.9f) : eng::Color::White());
        chip.gameObject().AddComponent<eng::Button>();
        text(chip.gameObject(), "Cat " + std::to_string(i), 20, 15, 130, 60, 34);
        ++widgets;
    }
    // Four cards with a picture, a like and a save button, a try button.
    for (int i = 0; i < 4; ++i) {
        float y = 360 + i * 350;
        auto& card = Box(root, "Card", 60, y, 960, 320);
        card.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::RoundedRect, 48);
        auto pic = eng::Texture::Create(512, 512, eng::PixelFormat::RGBA8);
        pic->Fill(eng::Color(0.5f + 0.1f * i, 0.6f, 0.8f));
        auto& raw = Box(card.gameObject(), "Picture", 20, 20, 280, 280)
                        .gameObject()
                        .AddComponent<eng::RawImage>();
        raw.SetTexture(pic);
        raw.SetCornerRadius(36);
        for (int b = 0; b < 3; ++b) {
            auto& btn = Box(card.gameObject(), "Btn", 330 + b * 120, 200, 100, 100);
            btn.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::Circle);
            btn.gameObject().AddComponent<eng::Button>();
            Box(btn.gameObject(), "Icon", 10, 10, 80, 80)
                .gameObject()
                .AddComponent<eng::Icon>()
                .SetName(b == 0   ? "favorite"
                         : b == 1 ? "bookmark"
                                  : "brush");
            widgets += 2;
        }
        auto& deco = Box(card.gameObject(), "Badge", 880, 20, 60, 60);
        deco.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::Circle);
        widgets += 3;
        if (i < 3) text(card.gameObject(), "Level " + std::to_string(i + 1), 330, 30, 600, 60, 44);
        text(card.gameObject(), "A <b>fox</b> in a misty forest at dawn", 330, 100, 600, 80, 32);
    }
    while (widgets < 60) {
        auto& dot = Box(root, "Dot", 60 + (widgets % 10) * 90, 1700, 40, 40);
        dot.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::Circle);
        ++widgets;
    }
    while (texts < 20) text(root, "Footnote " + std::to_string(texts), 60, 1650, 500, 40, 28);
}

void BM_RenderHomeFrame(benchmark::State& state) {
    std::string error;
    auto fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
    auto device = eng::SdlRenderDevice::CreateHeadless(1080, 1920, &error);
    if (!fonts || !device) {
        state.SkipWithError(error.c_str());
        return;
    }
    eng::UIRenderer renderer(*device, fonts.get());
    eng::Application app(std::make_unique<eng::ManualClock>());
    app.scene().Load(BuildHome);
    renderer.Render(app.scene());  // warm the caches: steady-state frames are what a user sees
    for (auto _ : state) {
        renderer.Render(app.scene());
        device->Present();
    }
    state.counters["draw_calls"] = device->drawCalls();
}
BENCHMARK(BM_RenderHomeFrame)->Unit(benchmark::kMillisecond);

// The first frame of a screen: every shape, text and icon rasterised from nothing.
void BM_RenderHomeFrameCold(benchmark::State& state) {
    std::string error;
    auto fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
    auto device = eng::SdlRenderDevice::CreateHeadless(1080, 1920, &error);
    if (!fonts || !device) {
        state.SkipWithError(error.c_str());
        return;
    }
    eng::Application app(std::make_unique<eng::ManualClock>());
    app.scene().Load(BuildHome);
    for (auto _ : state) {
        eng::UIRenderer renderer(*device, fonts.get());
        renderer.Render(app.scene());
    }
}
BENCHMARK(BM_RenderHomeFrameCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
