#pragma once
// Draws every active Canvas of a scene onto a RenderDevice: the reference canvas fitted to the
// output (letterboxed), each element through its world transform, graphics in tree order (later
// siblings on top), canvas group alpha, RectMask clipping. Shapes, texts, icons and rounded
// picture copies are rasterised once per pixel size and kept in caches; entries unused for a
// while are dropped. Main thread only.
//
// Only what changed is drawn again. Each graphic's primitives are kept from the frame that drew
// them; a graphic whose frame, colour, clip or draw version changed, or whose pictures changed,
// damages the area it covered and the area it covers now (a changed picture drawn by the same
// quads only the part of it that changed). Each damaged rectangle is then drawn from the clear
// colour up, with every graphic that touches it, clipped to it. The output keeps last frame's
// pixels elsewhere, so a frame without changes draws nothing. A full redraw is one damaged
// rectangle covering the output; the result is the same pixels either way.
//
//   eng::UIRenderer renderer(device, &fonts);
//   renderer.Render(app.scene());   // once per frame, then device.Present()
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
class Graphic;

struct RenderStats {
    int shapeRasterizations = 0;  // cumulative
    int textRasterizations = 0;
    int iconRasterizations = 0;
    int graphicsDrawn = 0;  // last frame
    int damageRects = 0;    // last frame
    int64_t damagedPixels = 0;
    size_t cachedTextures = 0;
};

class UIRenderer {
public:
    struct Op;  // the rest are the renderer's own
    struct Dependency;
    struct Item;

    UIRenderer(RenderDevice& device, FontBackend* fonts);
    ~UIRenderer();

    // Colour of the letterbox bars (and of anything no canvas covers).
    void SetClearColor(const Color& c) { clear_ = c; }
    // Layout, then every canvas; does not present.
    void Render(Scene& scene);
    const RenderStats& stats() const { return stats_; }
    // Every frame redraws the whole output: the baseline damage-based frames are measured and
    // checked against.
    void SetFullRedraw(bool on) { fullRedraw_ = on; }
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
    class Context;
    void CollectCanvas(Canvas& canvas);
    void CollectNode(GameObject& o, const Affine2& parentToScreen, const Rect& parentRect,
                     float alpha, IntRect clip);
    void CollectGraphic(const class Graphic& g, const Affine2& toScreen, const Rect& r, float alpha,
                        const IntRect& clip);
    void AddDamage(const IntRect& r);
    void DamageReordered();
    void MergeDamage(const IntRect& screen);
    void DrawRoundedRect(DrawContext& ctx, const Rect& dest, float radius, const Color& c);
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
    std::vector<Item> items_, previous_;  // this frame's graphics in drawing order, last frame's
    std::unordered_map<const Graphic*, size_t> previousIndex_;
    std::vector<IntRect> damage_;
    IntRect lastScreen_;
    Color lastClear_;
    bool fullRedraw_ = false;
    static constexpr size_t kMaxDamageRects = 16;
    RenderStats stats_;
    int64_t frame_ = 0;
    int cacheLifetime_ = 120;
};

// Writes a texture as a PNG file; false with a message on failure.
bool WritePngFile(const Texture& texture, const std::string& path, std::string* error);

}  // namespace eng
