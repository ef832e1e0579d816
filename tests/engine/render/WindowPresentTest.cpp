// Presenting to a window with the software renderer: only the damaged rectangles reach the
// window, and they carry the frame's pixels. SDL's dummy video driver gives a window surface in
// memory, so no display is needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/sdl/SdlRenderDevice.h"

namespace {

struct DummyWindow {
    SDL_Window* window = nullptr;
    DummyWindow() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            window = SDL_CreateWindow("present", 0, 0, 120, 90, 0);
    }
    ~DummyWindow() {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The window surface's pixel at (x, y) as RGB.
    uint32_t Shown(int x, int y) const {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(row[x], s->format, &r, &g, &b);
        return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    }
};

void Fill(eng::SdlRenderDevice& device, const eng::IntRect& r, eng::Color c) {
    device.SetClip(&r);
    device.FillRect(eng::Rect{static_cast<float>(r.x), static_cast<float>(r.y),
                              static_cast<float>(r.w), static_cast<float>(r.h)},
                    c);
    device.SetClip(nullptr);
}

TEST(WindowPresent, SoftwareWindowGetsTheDamagedRectanglesOnly) {
    DummyWindow w;
    if (!w.window) GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
    std::string error;
    auto device = eng::SdlRenderDevice::CreateForWindow(w.window, true, &error);
    ASSERT_TRUE(device) << error;

    const eng::IntRect all{0, 0, 120, 90};
    device->BeginFrame();
    Fill(*device, all, eng::Color{1, 1, 1, 1});
    device->NotePresentDamage(all);
    device->Present();  // the first frame goes out whole
    EXPECT_EQ(w.Shown(5, 5), 0xFFFFFFu);

    // Red inside the noted damage, blue outside it (which a renderer noting damage never does):
    // the window shows the red and not the blue, so only the damage was handed over.
    device->BeginFrame();
    Fill(*device, {10, 10, 20, 20}, eng::Color{1, 0, 0, 1});
    Fill(*device, {60, 50, 20, 20}, eng::Color{0, 0, 1, 1});
    device->NotePresentDamage({10, 10, 20, 20});
    device->Present();
    EXPECT_EQ(w.Shown(15, 15), 0xFF0000u);
    EXPECT_EQ(w.Shown(29, 29), 0xFF0000u);
    EXPECT_EQ(w.Shown(30, 30), 0xFFFFFFu);
    EXPECT_EQ(w.Shown(65, 55), 0xFFFFFFu) << "drawn outside the damage, not presented";

    // A frame that noted no damage, or a lost window, presents everything.
    device->BeginFrame();
    Fill(*device, {0, 0, 5, 5}, eng::Color{0, 1, 0, 1});
    device->Present();
    EXPECT_EQ(w.Shown(65, 55), 0x0000FFu);
    EXPECT_EQ(w.Shown(2, 2), 0x00FF00u);
}

}  // namespace
