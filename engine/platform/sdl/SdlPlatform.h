#pragma once
// The frame platform on a desktop: an SDL window (resizable, letterboxed portrait canvas), or a
// headless software surface for tests, automation and screenshots. PollInput feeds Input from
// the window's events (mouse as the primary pointer, keys, text input) and then runs the input
// hook (the script player); Render draws the scene through the UIRenderer and presents.
//
//   std::string error;
//   auto platform = eng::SdlPlatform::Create({.headless = true}, &error);
//   app.SetPlatform(platform.get());
//   platform->RequestScreenshot("frame.png");   // written at the end of the next frame
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FramePlatform.h"
#include "engine/core/Math.h"
#include "engine/graphics/Texture.h"

struct SDL_Window;

namespace eng {

class UIRenderer;
class RenderDevice;
class SdlFontBackend;
class SdlRenderDevice;

struct PlatformOptions {
    bool headless = false;
    int width = 540, height = 960;
    std::string title = "Sketchbloom";
    bool softwareRenderer = false;  // windowed: SDL's software renderer instead of the GPU
};

class SdlPlatform final : public FramePlatform {
public:
    static std::unique_ptr<SdlPlatform> Create(const PlatformOptions& options, std::string* error);
    ~SdlPlatform() override;

    void PollInput(Application& app) override;
    void Render(Application& app) override;

    // Runs in PollInput after the window's events.
    void SetInputHook(std::function<void(Application&)> hook) { inputHook_ = std::move(hook); }
    // Written at the end of the next rendered frame; `done` gets the result.
    void RequestScreenshot(std::string path,
                           std::function<void(bool ok, const std::string& error)> done = {});
    // The last rendered frame's pixels (RGBA8).
    std::shared_ptr<Texture> CaptureLastFrame();

    UIRenderer& renderer() { return *renderer_; }
    RenderDevice& device();
    bool headless() const { return window_ == nullptr; }
    // Reference size of the canvas the pointer is mapped into.
    void SetCanvasSize(Vector2 size) { canvasSize_ = size; }

private:
    SdlPlatform() = default;
    Vector2 WindowToCanvas(float x, float y) const;

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlFontBackend> fonts_;
    std::unique_ptr<SdlRenderDevice> device_;
    std::unique_ptr<UIRenderer> renderer_;
    std::function<void(Application&)> inputHook_;
    struct Shot {
        std::string path;
        std::function<void(bool, const std::string&)> done;
    };
    std::vector<Shot> shots_;
    std::shared_ptr<Texture> lastFrame_;
    Vector2 canvasSize_{1080, 1920};
    bool textInputOn_ = false;
    bool ownsVideo_ = false;
};

}  // namespace eng
