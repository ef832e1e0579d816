#pragma once
// Draws every active Canvas of a scene onto a RenderDevice: the reference canvas fitted to the
// output (letterboxed), each element through its world transform, graphics in tree order (later
// siblings on top), canvas group alpha, RectMask clipping. Shapes, texts, icons and rounded
// picture copies are rasterised once per pixel size and kept in caches; entries unused for a
// while are dropped. Main thread only.
//
//   eng::UIRenderer renderer(device, &fonts);
//   renderer.Render(app.scene());   // once per frame, then device.Present()
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/graphics/Color.h"
#include "engine/render/FontBackend.h"
#include "engine/render/RenderDevice.h"
#include "engine/ui/Affine2.h"
#include "engine/ui/DrawContext.h"

namespace eng {

class Scene;
class Canvas;
class GameObject;
class RectTransform;

struct RenderStats {
    int shapeRasterizations = 0;  // cumulative
    int textRasterizations = 0;
    int iconRasterizations = 0;
    int graphicsDrawn = 0;  // last frame
    size_t cachedTextures = 0;
};

class UIRenderer {
public:
    UIRenderer(RenderDevice& device, FontBackend* fonts);
    ~UIRenderer();

    // Colour of the letterbox bars (and of anything no canvas covers).
    void SetClearColor(const Color& c) { clear_ = c; }
    // Layout, then every canvas; does not present.
    void Render(Scene& scene);
    const RenderStats& stats() const { return stats_; }
    // Frames an unused cache entry survives.
    void SetCacheLifetime(int frames) { cacheLifetime_ = frames; }
    RenderDevice& device() { return device_; }

private:
    struct Entry {
        std::shared_ptr<Texture> texture;
        int64_t lastUsed = 0;
        float extra = 0;  // texts: the layout's pixel size, width
        float extraH = 0;
    };
    struct Ctx;
    class Context;
    void DrawCanvas(Canvas& canvas);
    void DrawNode(GameObject& o, const Affine2& parentToScreen, const Rect& parentRect, float alpha,
                  Ctx& ctx);
    void DrawGraphic(class Graphic& g, const Affine2& toScreen, const Rect& r, float alpha);
    void DrawRoundedRect(const Rect& dest, float radius, const Color& c);
    // The cached pictures the draw context hands out.
    std::shared_ptr<Texture> ShapeMask(ImageShape shape, int w, int h, float radius,
                                       float radialFill);
    std::shared_ptr<Texture> RoundedPicture(const std::shared_ptr<Texture>& source, int w, int h,
                                            float radius);
    TextPicture TextPictureOf(std::string_view text, const TextLayoutParams& params);
    std::shared_ptr<Texture> IconGlyph(char32_t codepoint, int pixelSize);
    Entry& Cached(const std::string& key);
    void Evict();

    RenderDevice& device_;
    FontBackend* fonts_;
    Color clear_{0.93f, 0.93f, 0.96f, 1};
    std::unordered_map<std::string, Entry> cache_;
    std::shared_ptr<Texture> white_;
    std::unique_ptr<Context> context_;
    RenderStats stats_;
    int64_t frame_ = 0;
    int cacheLifetime_ = 120;
};

// Writes a texture as a PNG file; false with a message on failure.
bool WritePngFile(const Texture& texture, const std::string& path, std::string* error);

}  // namespace eng
