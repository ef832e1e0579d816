// Frame cost of the headless renderer, each damage-based frame side by side with a full redraw
// of the same scene in the same run (medians, with the ratio printed at the end):
//   - a home-like screen at 1080 x 1920 (60 widgets, 20 texts, 4 pictures): a frame where nothing
//     changed, one where a button shows its pressed look, one where every text is new (the text
//     cache cold for all of them), and the first frame of a new renderer (every cache cold);
//   - drawing with live rendering at 540 x 960: the canvas playground with a stroke growing every
//     frame and a new 512 x 512 live picture every half second (as the in-game screen gets it);
//     median and 99th percentile of 600 frames.
// Targets: drawing median <= 1.5 ms and p99 <= 4 ms; home frame warm <= 1.5 ms, cold texts
// <= 8 ms.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/drawing/DrawCanvas.h"
#include "app/scene/CanvasPlayground.h"
#include "bench/support/BenchMain.h"
#include "engine/core/Application.h"
#include "engine/input/InputPlatform.h"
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

// Adds a UI object under the parent and hands back its rect; callers go on through gameObject() to
// attach the visible component.
eng::RectTransform& Box(eng::GameObject& parent, const std::string& name, float x, float y, float w,
                        float h) {
    return eng::AddUIObjectAt(parent, name, x, y, w, h);
}

// Builds the same scene on each call, with no randomness, so full and damage runs draw identical
// content. The two counters below steer the filling at the end, which brings the screen to exactly
// 60 widgets and 20 texts.
void BuildHome(eng::Scene& s) {
    auto& canvas = eng::Canvas::Create(s, "Canvas");
    auto& root = canvas.gameObject();
    Box(root, "Bg", 0, 0, 1080, 1920)
        .gameObject()
        .AddComponent<eng::Image>()
        .SetColor(eng::Color(0.96f, 0.95f, 0.98f));
    // The background is the first widget. Tabs add 6, chips 6 and cards 36, which makes 49, so 11
    // dots follow. Texts come to 1 title, 3 tab labels, 6 chip labels and 7 on the cards, which
    // makes 17, so 3 footnotes follow.
    int widgets = 1, texts = 0;
    // Every text goes through this helper, because it keeps the count that the footnote loop
    // relies on.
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
        // The tabs start at x 60, 390 and 720: 300 wide with a gap of 30.
        auto& tab = Box(root, "Tab", 60 + i * 330, 1760, 300, 120);
        tab.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::RoundedRect, 60);
        tab.gameObject().AddComponent<eng::Button>();
        auto& ic = Box(tab.gameObject(), "Icon", 20, 20, 80, 80);
        ic.gameObject().AddComponent<eng::Icon>().SetName(i == 0   ? "home"
                                                          : i == 1 ? "history"
                                                                   : "bookmark");
        text(tab.gameObject(), i == 0 ? "Home" : i == 1 ? "Recent" : "Saved", 110, 30, 180, 60, 40);
        // Counts the tab's background and its icon; the label is counted as a text instead.
        widgets += 2;
    }
    // Category chips.
    for (int i = 0; i < 6; ++i) {
        auto& chip = Box(root, "Chip", 60 + i * 170, 220, 150, 90);
        auto& img = chip.gameObject().AddComponent<eng::Image>();
        img.SetShape(eng::ImageShape::RoundedRect, 45);
        // Only the first chip has the accent colour, like a selected category; the other five are
        // white.
        img.SetColor(i == 0 ? eng::Color(0.42f, 0.36f, 0.9f) : eng::Color::White());
        chip.gameObject().AddComponent<eng::Button>();
        text(chip.gameObject(), "Cat " + std::to_string(i), 20, 15, 130, 60, 34);
        ++widgets;
    }
    // Four cards with a picture, a like and a save button, a try button.
    for (int i = 0; i < 4; ++i) {
        // Cards are 320 high and 350 apart, so they start at 360, 710, 1060 and 1410.
        float y = 360 + i * 350;
        auto& card = Box(root, "Card", 60, y, 960, 320);
        card.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::RoundedRect, 48);
        // Each card has a texture of its own, so the four pictures can't share one. The red part
        // runs from 0.5 to 0.8 and makes their colours differ.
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
            // The button's circle and its icon.
            widgets += 2;
        }
        auto& deco = Box(card.gameObject(), "Badge", 880, 20, 60, 60);
        deco.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::Circle);
        // The card's background, its picture and its badge. With the three buttons a card comes to
        // 9 widgets.
        widgets += 3;
        // The last card has no level title, so the four cards hold 7 texts rather than 8.
        if (i < 3) text(card.gameObject(), "Level " + std::to_string(i + 1), 330, 30, 600, 60, 44);
        text(card.gameObject(), "A <b>fox</b> in a misty forest at dawn", 330, 100, 600, 80, 32);
    }
    while (widgets < 60) {
        // The column comes from the running count: the first dot, at count 49, lands in column 9
        // at x 870, and counts 50 to 59 then fill columns 0 to 9.
        auto& dot = Box(root, "Dot", 60 + (widgets % 10) * 90, 1700, 40, 40);
        dot.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::Circle);
        ++widgets;
    }
    while (texts < 20) text(root, "Footnote " + std::to_string(texts), 60, 1650, 500, 40, 28);
}

// The home-like screen on a 1080 x 1920 headless surface, drawn once so the caches are warm.
struct HomeRig {
    // The renderer is given the device and a raw pointer to the fonts. Members are destroyed in
    // reverse order, so it goes before both; keep it declared after them.
    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    eng::Application app{std::make_unique<eng::ManualClock>()};
    std::string error;

    // If the fonts or the device can't be made, this returns early with no renderer. Callers must
    // check ok() before Frame(), which uses the renderer unchecked.
    explicit HomeRig(bool fullRedraw) {
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        device = eng::SdlRenderDevice::CreateHeadless(1080, 1920, &error);
        if (!fonts || !device) return;
        renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());
        renderer->SetFullRedraw(fullRedraw);
        app.scene().Load(BuildHome);
        Frame();
    }
    bool ok() const { return renderer != nullptr; }
    void Frame() {
        renderer->Render(app.scene());
        device->Present();
    }
    // Splits the scene's graphics in two: true gives the Text components, false gives everything
    // else. The pointers belong to the scene.
    std::vector<eng::Graphic*> All(bool texts) {
        std::vector<eng::Graphic*> out;
        for (auto* g : app.scene().FindObjectsOfType<eng::Graphic>())
            if ((dynamic_cast<eng::Text*>(g) != nullptr) == texts) out.push_back(g);
        return out;
    }
};

void Report(benchmark::State& state, const HomeRig& rig) {
    state.counters["draw_calls"] = rig.device->drawCalls();
    // Shown in thousands of pixels: the whole 1080 x 1920 surface, 2,073,600 pixels, would read
    // 2073.6.
    state.counters["damaged_kpx"] = static_cast<double>(rig.renderer->stats().damagedPixels) / 1e3;
}

// Nothing changed since the last frame.
void HomeFrame(benchmark::State& state, bool full) {
    HomeRig rig(full);
    if (!rig.ok()) return state.SkipWithError(rig.error.c_str());
    for (auto _ : state) rig.Frame();
    Report(state, rig);
}
void BM_HomeFrame_FullRedraw(benchmark::State& state) {
    HomeFrame(state, true);
}
void BM_HomeFrame_Damage(benchmark::State& state) {
    HomeFrame(state, false);
}
BENCHMARK(BM_HomeFrame_FullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeFrame_Damage)->Unit(benchmark::kMillisecond);

// A tap: one chip shows its pressed look, the next frame its normal one.
void HomePress(benchmark::State& state, bool full) {
    HomeRig rig(full);
    if (!rig.ok()) return state.SkipWithError(rig.error.c_str());
    eng::Graphic* chip = nullptr;
    // There is no break, so of the six chips the last one found is used. It is the chip's Image
    // that takes the tint, not the Button.
    for (auto* b : rig.app.scene().FindObjectsOfType<eng::Button>())
        if (b->gameObject().name() == "Chip") chip = b->gameObject().GetComponent<eng::Image>();
    bool pressed = false;
    for (auto _ : state) {
        // Flips on every iteration, so each timed frame has a change to draw: the first shows the
        // pressed look, the second the normal one, and so on.
        pressed = !pressed;
        chip->SetStateTint(pressed ? eng::Color(0.8f, 0.8f, 0.8f) : eng::Color::White());
        rig.Frame();
    }
    Report(state, rig);
}
void BM_HomePress_FullRedraw(benchmark::State& state) {
    HomePress(state, true);
}
void BM_HomePress_Damage(benchmark::State& state) {
    HomePress(state, false);
}
BENCHMARK(BM_HomePress_FullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomePress_Damage)->Unit(benchmark::kMillisecond);

// Every text says something new (fresh data on the screen): each is laid out and rasterised.
void HomeNewTexts(benchmark::State& state, bool full) {
    HomeRig rig(full);
    if (!rig.ok()) return state.SkipWithError(rig.error.c_str());
    // The list is gathered once before the loop; the scene's objects stay the same and only their
    // strings change.
    auto texts = rig.All(true);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (auto* g : texts) {
            // The cast holds because All(true) returns nothing but Text components.
            auto* t = static_cast<eng::Text*>(g);
            std::string s = t->text();
            // Cuts off the previous round's suffix, so the string doesn't grow from round to
            // round: "Cat 0 #7" becomes "Cat 0" and then "Cat 0 #8". In the first round there is
            // no " #" and the whole text is kept.
            s.resize(s.find(" #") == std::string::npos ? s.size() : s.find(" #"));
            t->SetText(s + " #" + std::to_string(round));
        }
        rig.Frame();
    }
    Report(state, rig);
}
void BM_HomeNewTexts_FullRedraw(benchmark::State& state) {
    HomeNewTexts(state, true);
}
void BM_HomeNewTexts_Damage(benchmark::State& state) {
    HomeNewTexts(state, false);
}
BENCHMARK(BM_HomeNewTexts_FullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeNewTexts_Damage)->Unit(benchmark::kMillisecond);

// The first frame of a screen: every shape, text and icon rasterised from nothing, everything
// drawn (a new renderer's first frame is a full redraw either way).
void BM_HomeFirstFrame(benchmark::State& state) {
    std::string error;
    // Fonts, device and scene are made once, outside the timing; only the renderer is new in each
    // iteration.
    auto fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
    auto device = eng::SdlRenderDevice::CreateHeadless(1080, 1920, &error);
    if (!fonts || !device) {
        state.SkipWithError(error.c_str());
        return;
    }
    eng::Application app(std::make_unique<eng::ManualClock>());
    app.scene().Load(BuildHome);
    for (auto _ : state) {
        // Created inside the loop on purpose: its caches start empty each time. Its construction
        // and destruction are therefore part of the measured time, while presenting is not.
        eng::UIRenderer renderer(*device, fonts.get());
        renderer.Render(app.scene());
    }
}
BENCHMARK(BM_HomeFirstFrame)->Unit(benchmark::kMillisecond);

// ---- drawing with live rendering --------------------------------------------------------------

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

// The canvas playground (the drawing canvas with its tools) at 540 x 960, plus a live picture
// card that gets a new 512 x 512 picture every 30 frames, as the in-game preview does.
struct DrawRig {
    // Declared before the application, which keeps a pointer to it through SetPlatform, so it is
    // destroyed after the application.
    eng::InputPlatform input;
    eng::Application app{std::make_unique<eng::ManualClock>()};
    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    // Both pointers refer to objects owned by the scene. canvasRect stays null when no drawing
    // canvas is found, and ok() then reports failure.
    eng::RectTransform* canvasRect = nullptr;
    eng::RawImage* live = nullptr;
    std::string error;
    // Counts calls of Feed() only, so the frames drawn while setting up don't shift the stroke
    // pattern.
    int frame = 0;

    // Null for the headless rig; the destructor uses that to tell the two kinds apart.
    SDL_Window* window = nullptr;

    // `windowed`: an SDL window with the software renderer (under Xvfb on a server) instead of
    // the headless surface.
    DrawRig(bool fullRedraw, bool windowed) {
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        if (windowed) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                error = std::string("no display: ") + SDL_GetError();
                return;
            }
            window = SDL_CreateWindow("bench", 0, 0, 540, 960, 0);
            if (!window) {
                error = std::string("no window: ") + SDL_GetError();
                return;
            }
            // From here on both kinds of rig are set up alike, so windowed and headless runs
            // differ in the device alone.
            device = eng::SdlRenderDevice::CreateForWindow(window, true, &error);
        } else {
            device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        }
        if (!fonts || !device) return;
        renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());
        renderer->SetFullRedraw(fullRedraw);
        app.SetPlatform(&input);
        // The live card is added to the playground's own canvas, on top of the scene that the
        // playground builder made.
        app.scene().Load([this](eng::Scene& s) {
            Qor::BuildCanvasPlayground(s);
            auto* canvas = s.FindObjectsOfType<eng::Canvas>().front();
            auto& card = Box(canvas->gameObject(), "LiveCard", 40, 40, 380, 380);
            card.gameObject().AddComponent<eng::Image>().SetShape(eng::ImageShape::RoundedRect, 40);
            auto& pic = Box(card.gameObject(), "LivePicture", 20, 20, 340, 340);
            live = &pic.gameObject().AddComponent<eng::RawImage>();
            live->SetCornerRadius(28);
        });
        // Ten frames without any input, so first-time work is done before the timed loop starts.
        // They run before the canvas is looked up below.
        for (int i = 0; i < 10; ++i) Step();
        if (auto canvases = app.scene().FindObjectsOfType<Qor::DrawCanvas>(); !canvases.empty())
            canvasRect = canvases.front()->canvasRect();
        if (!canvasRect) error = "no drawing canvas";
    }
    // The renderer refers to the device, and the device was made for the window, so they are taken
    // down in that order. Left to the members' own destruction, both would outlive the window.
    ~DrawRig() {
        renderer.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
        if (window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return renderer && canvasRect; }
    // Turns a position given as fractions of the drawing canvas into a screen point. v is counted
    // from the edge with the highest local y: on a rect 800 high, v 0.25 lies at r.y + 600.
    eng::Vector2 OnCanvas(float u, float v) {
        eng::Rect r = canvasRect->rect();
        return canvasRect->LocalToScreen({r.x + u * r.width, r.y + (1 - v) * r.height});
    }
    // Strokes of 1.5 s with a short lift between them; a live picture every half second.
    void Feed() {
        // A cycle is 100 frames: the pointer goes down at 0, moves from 1 to 89, lifts at 90 and
        // rests from 91 to 99. The 600 timed frames thus hold six strokes.
        const int phase = frame % 100;
        const float t = static_cast<float>(frame) * 0.05f;
        // The two sines run at different speeds, so the path keeps changing direction. An
        // amplitude of 0.35 around 0.5 keeps it between 0.15 and 0.85 of the canvas, away from the
        // edges.
        auto p = OnCanvas(0.5f + 0.35f * std::sin(t), 0.5f + 0.35f * std::sin(t * 1.3f + 1));
        if (phase == 0)
            input.Then([p] { eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p); });
        else if (phase == 90)
            input.Then([p] { eng::Input::FeedPointerUp(p); });
        else if (phase < 90)
            input.Then([p] { eng::Input::FeedPointerMove(p); });
        else
            input.Then({});
        // Also true at frame 0, so the card has a picture from the first timed frame, and 600
        // frames bring 20 pictures.
        if (frame % 30 == 0) {
            // A new texture each time rather than new pixels in the old one, the way a freshly
            // received picture would arrive.
            auto pic = eng::Texture::Create(512, 512, eng::PixelFormat::RGB24);
            uint8_t* d = pic->data();
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    uint8_t* px = d + (static_cast<size_t>(y) * 512 + x) * 3;
                    // The frame number shifts the gradient, so successive pictures differ. The
                    // cast wraps at 256: x 511 at frame 30 gives 255 + 30 = 285, stored as 29.
                    px[0] = static_cast<uint8_t>(x / 2 + frame),
                    px[1] = static_cast<uint8_t>(y / 2);
                    px[2] = static_cast<uint8_t>((x + y) / 4 + frame * 3);
                }
            pic->MarkChanged();
            live->SetTexture(pic);
        }
        ++frame;
    }
    // The untimed frame used for the warm-up. The benchmark loop spells out the same three calls
    // itself, because it has to read the clock between them.
    void Step() {
        app.Step();
        renderer->Render(app.scene());
        device->Present();
    }
};

// Measures drawing by hand, because the benchmark's own time per iteration also covers feeding the
// input, making the live picture and stepping the application. The percentiles reported as
// counters leave those out.
void DrawingFrame(benchmark::State& state, bool full, bool windowed = false,
                  bool presentDamageOnly = true) {
    DrawRig rig(full, windowed);
    if (!rig.ok()) return state.SkipWithError(rig.error.c_str());
    // Set after the rig's warm-up frames and before the first timed one.
    rig.device->SetPresentDamageOnly(presentDamageOnly);
    std::vector<double> ms, present;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    for (auto _ : state) {
        rig.Feed();
        rig.app.Step();
        // The clock starts after the application step, so ms holds rendering plus presenting, and
        // present holds the second part alone.
        auto t0 = Clock::now();
        rig.renderer->Render(rig.app.scene());
        auto t1 = Clock::now();
        rig.device->Present();
        present.push_back(since(t1));
        ms.push_back(since(t0));
    }
    // The summary looks these counters up by name, so the strings here and in PrintSummary must
    // match.
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["present_p50"] = Percentile(present, 0.5);
}
void BM_DrawingFrame_FullRedraw(benchmark::State& state) {
    DrawingFrame(state, true);
}
void BM_DrawingFrame_Damage(benchmark::State& state) {
    DrawingFrame(state, false);
}
// The iteration count is fixed so that each run has 600 samples for its percentiles and covers the
// same strokes and live pictures.
BENCHMARK(BM_DrawingFrame_FullRedraw)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingFrame_Damage)->Iterations(600)->Unit(benchmark::kMillisecond);

// The same in a window (frame drawn into its target, copied to the window, presented).
void BM_WindowDrawingFrame_FullRedraw(benchmark::State& state) {
    DrawingFrame(state, true, true);
}
void BM_WindowDrawingFrame_Damage(benchmark::State& state) {
    DrawingFrame(state, false, true);
}
// Damage-based drawing, but the whole window handed over at every present (before presenting
// the damaged rectangles only).
void BM_WindowDrawingFrame_DamageWholePresent(benchmark::State& state) {
    // Differs from the plain damage run in the last argument only, so the gap between the two is
    // the cost of presenting the whole window.
    DrawingFrame(state, false, true, false);
}
BENCHMARK(BM_WindowDrawingFrame_FullRedraw)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDrawingFrame_Damage)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowDrawingFrame_DamageWholePresent)->Iterations(600)->Unit(benchmark::kMillisecond);

using SummaryReporter = sbbench::MedianReporter;

// Benchmarks are found by their function names with the suffixes _FullRedraw and _Damage, so
// renaming one means changing the name here too.
void PrintSummary(const SummaryReporter& r) {
    std::printf("\nDamage-based frames against full redraws (medians)\n");
    auto pair = [&](const char* what, const std::string& name, double target) {
        const double full = r.Get(name + "_FullRedraw"), damage = r.Get(name + "_Damage");
        // A median that isn't positive counts as not measured. The line is then left out, which
        // also keeps the ratio from dividing by zero.
        if (full <= 0 || damage <= 0) return;
        // The factor is full over damage, so above 1 the damage-based frame is faster: 6 ms
        // against 1.2 ms prints 5.0x.
        std::printf("  %-34s full %7.3f ms  damage %7.3f ms  %6.1fx", what, full, damage,
                    full / damage);
        // A target of 0 or less would print no verdict; it is the damage time that is held against
        // the target, not the full redraw.
        if (target > 0)
            std::printf("  (target <= %.1f ms: %s)", target, damage <= target ? "met" : "missed");
        std::printf("\n");
    };
    pair("home, nothing changed", "BM_HomeFrame", 1.5);
    pair("home, a button pressed", "BM_HomePress", 1.5);
    pair("home, every text new (cold texts)", "BM_HomeNewTexts", 8);
    // Has no partner to compare with, as a new renderer redraws everything in either mode, so it
    // gets a line of its own.
    if (const double first = r.Get("BM_HomeFirstFrame"); first > 0)
        std::printf("  home, a new renderer's first frame: %7.3f ms (everything rasterised)\n",
                    first);
    // Uses the p50 and p99 counters instead of the benchmark's own time, since the targets are
    // meant for rendering and presenting alone.
    auto drawing = [&](const char* what, const std::string& name) {
        const std::string f = name + "_FullRedraw", d = name + "_Damage";
        // Without a damage result there is nothing to hold against the targets, so the whole block
        // is skipped.
        if (r.Counter(d, "p50_ms") <= 0) return;
        std::printf(
            "  drawing with live pictures, 540 x 960, %s:\n    full p50 %.3f / p99 %.3f ms, "
            "damage p50 %.3f / p99 %.3f ms, %.1fx at the median  (targets p50 <= 1.5 ms: %s, "
            "p99 <= 4 ms: %s)\n",
            what, r.Counter(f, "p50_ms"), r.Counter(f, "p99_ms"), r.Counter(d, "p50_ms"),
            r.Counter(d, "p99_ms"), r.Counter(f, "p50_ms") / r.Counter(d, "p50_ms"),
            r.Counter(d, "p50_ms") <= 1.5 ? "met" : "missed",
            r.Counter(d, "p99_ms") <= 4 ? "met" : "missed");
        std::printf("    of which presenting the frame p50 %.3f ms (full) / %.3f ms (damage)\n",
                    r.Counter(f, "present_p50"), r.Counter(d, "present_p50"));
    };
    drawing("headless", "BM_DrawingFrame");
    drawing("window, software renderer", "BM_WindowDrawingFrame");
    // Compares the two ways of presenting, both with damage-based drawing. The ratios are whole
    // over rectangles, so above 1 the rectangles are cheaper; the small floor in the last one
    // keeps a present time of 0 from being a divisor.
    const std::string whole = "BM_WindowDrawingFrame_DamageWholePresent",
                      rects = "BM_WindowDrawingFrame_Damage";
    if (r.Counter(whole, "p50_ms") > 0 && r.Counter(rects, "p50_ms") > 0)
        std::printf(
            "    presenting the damaged rectangles only vs the whole window: frame p50 %.3f / "
            "%.3f ms (%.2fx), present p50 %.3f / %.3f ms (%.2fx)\n",
            r.Counter(rects, "p50_ms"), r.Counter(whole, "p50_ms"),
            r.Counter(whole, "p50_ms") / r.Counter(rects, "p50_ms"),
            r.Counter(rects, "present_p50"), r.Counter(whole, "present_p50"),
            r.Counter(whole, "present_p50") / std::max(1e-6, r.Counter(rects, "present_p50")));
}

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    // The summary reads what the reporter collected, so it comes after the run and is left out
    // when the run fails.
    if (sbbench::RunRepeated(argc, argv, reporter) != 0) return 1;
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
