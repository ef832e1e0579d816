#pragma once
// RenderDevice over SDL_Renderer: on a window (accelerated or software), or headless on an
// RGBA surface with SDL's software renderer, which gives the same pixels on every machine.
// eng::Texture objects are uploaded on first draw and re-uploaded by their changed area.
// Both keep their pixels from frame to frame: headless the surface itself, in a window a target
// texture of the window's size that Present copies to the screen (the window's own back buffer
// is undefined after a present).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderDevice.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace eng {

class SdlRenderDevice final : public RenderDevice {
public:
    static std::unique_ptr<SdlRenderDevice> CreateHeadless(int width, int height,
                                                           std::string* error);
    static std::unique_ptr<SdlRenderDevice> CreateForWindow(SDL_Window* window, bool software,
                                                            std::string* error);
    ~SdlRenderDevice() override;

    int width() const override;
    int height() const override;
    void BeginFrame() override;
    void Clear(const Color& c) override;
    void Draw(Texture& texture, const DrawQuad& quad) override;
    void FillRect(const Rect& rect, const Color& c) override;
    void SetClip(const IntRect* clip) override;
    std::shared_ptr<Texture> ReadPixels() override;
    void Present() override;
    void NotePresentDamage(const IntRect& rect) override;
    int drawCalls() const override { return drawCalls_; }
    bool headless() const { return surface_ != nullptr; }
    // The window lost what it showed (exposed): the next Present copies the frame even when
    // nothing was drawn.
    void RepaintWindow() { repaint_ = true; }
    // false: every present hands the whole window over, also with the software renderer (the
    // baseline the window benchmark compares with).
    void SetPresentDamageOnly(bool only) { presentDamageOnly_ = only; }

private:
    SdlRenderDevice() = default;
    void* Handle(Texture& texture);
    void* Upload(Texture& texture);
    // The texture's `source` resampled to w x h, updated where the texture changed.
    Texture* Stretched(Texture& texture, const IntRect& source, int w, int h);
    void DrawCopy(Texture& texture, const DrawQuad& quad);
    // The window's target texture at the output's size; false when it cannot be made.
    bool EnsureTarget();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target
    SDL_Texture* target_ = nullptr;   // windowed target
    int targetW_ = 0, targetH_ = 0;
    bool repaint_ = true;
    // Software renderer on a window: its output is the window surface, so a present can hand
    // the window system the damaged rectangles only.
    bool softwareWindow_ = false;
    std::vector<IntRect> presentDamage_;
    bool presentDamageOnly_ = true;
    uint32_t targetFormat_ = 0;  // the window target's SDL pixel format
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    uint64_t id_ = 0;
    int drawCalls_ = 0;
};

}  // namespace eng
