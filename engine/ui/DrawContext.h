#pragma once
// What a graphic sees of the renderer while it draws itself (Graphic::Draw): where its rectangle
// lies on the output, the colour it is drawn with, and the renderer's primitives: textured quads,
// solid and rounded fills, and pictures the renderer rasterises once and caches (shape masks,
// rounded copies of pictures, texts, icon glyphs). A new widget overrides Graphic::Draw and needs
// no renderer change. Main thread only.
#include <memory>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/DrawQuad.h"
#include "engine/graphics/Texture.h"
#include "engine/ui/Affine2.h"
#include "engine/ui/TextLayout.h"

namespace eng {

enum class ImageShape;

// An element's rectangle as the renderer places it: centre, size and rotation on the output.
struct ElementFrame {
    Affine2 toScreen;    // the element's local space to output pixels
    Vector2 center;      // output pixels
    float w = 0, h = 0;  // output pixels
    float rotation = 0;  // degrees clockwise
    bool mirrored = false;
    float sx = 1, sy = 1;  // output pixels per local unit along each axis

    static ElementFrame Make(const Affine2& toScreen, const Rect& localRect);
    // A quad for a sub-rectangle given in the unrotated frame, relative to the top-left corner.
    // Unrotated quads are snapped to whole pixels.
    DrawQuad Place(float x, float y, float qw, float qh) const;
    // Too small to show anything inside the rectangle.
    bool empty() const { return w < 0.5f || h < 0.5f; }
    bool operator==(const ElementFrame&) const = default;
};

// A text laid out and rasterised: white, its coverage in alpha, cropped to the ink's columns.
struct TextPicture {
    std::shared_ptr<Texture> texture;
    float left = 0;      // pixels from the layout box's left edge to the picture's
    float boxWidth = 0;  // the layout's box: the wrap width, or the widest line
};

class DrawContext {
public:
    virtual ~DrawContext() = default;

    const ElementFrame& frame() const { return frame_; }
    // The graphic's colour times its state tint and the canvas group alpha above it.
    const Color& color() const { return color_; }

    virtual void Draw(const std::shared_ptr<Texture>& texture, const DrawQuad& quad) = 0;
    // Axis-aligned, output pixels, blended by the colour's alpha.
    virtual void FillRect(const Rect& rect, const Color& c) = 0;
    virtual void FillRoundedRect(const Rect& rect, float radiusPixels, const Color& c) = 0;
    // 1 x 1 white: solid quads stretch it.
    virtual const std::shared_ptr<Texture>& white() const = 0;

    // Anti-aliased mask of a shape (white, coverage in alpha), one per size.
    virtual std::shared_ptr<Texture> Shape(ImageShape shape, int width, int height, float radius,
                                           float radialFill) = 0;
    // The picture scaled to width x height with rounded corners, one per picture revision.
    virtual std::shared_ptr<Texture> RoundedPicture(const std::shared_ptr<Texture>& source,
                                                    int width, int height, float radius) = 0;
    // False without fonts: texts and icons then draw nothing.
    virtual bool hasFonts() const = 0;
    // The text laid out with `params` (sizes in pixels) and rasterised.
    virtual TextPicture Text(std::string_view text, const TextLayoutParams& params) = 0;
    // An icon glyph at a pixel size (white, coverage in alpha).
    virtual std::shared_ptr<Texture> IconGlyph(char32_t codepoint, int pixelSize) = 0;

protected:
    ElementFrame frame_;
    Color color_;
};

}  // namespace eng
