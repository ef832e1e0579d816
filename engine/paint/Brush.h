#pragma once
// What a stroke paints with: a colour, a size and whether it lays paint down or takes it away.
// Plain value, shared by whoever configures it (the tool panel holds the pen and the eraser as
// std::shared_ptr<Brush> and changes them in place); a canvas reads colour and size when a stroke
// begins, so a change takes effect for the next stroke.
//
// Size unit: a brush size is the brush's DIAMETER in hundredths of the canvas width. It does not
// depend on the layer's pixel count nor on how large the canvas is shown:
//   diameter in layer pixels = size * layerWidth / 100
//   diameter on screen       = size * displayedCanvasWidth / 100   (any unit: UI units, px)
// The round dab is anti-aliased so that coverage is exactly one half on that circle: a cursor
// circle of that diameter outlines exactly what the eraser removes. For a cursor image whose
// scale is set to size * k, give the image a diameter of displayedCanvasWidth / (100 * k) at
// scale 1 (see CursorBaseDiameter).
//
//   auto eraser = std::make_shared<eng::Brush>(eng::Brush::Eraser(6));
//   canvas.SetBrush(eraser);            // next stroke erases a band 6% of the canvas wide
#include <array>

#include "engine/graphics/Color.h"

namespace eng {

enum class BrushMode { Paint, Erase };

inline constexpr float kBrushUnitsPerCanvasWidth = 100.0f;

struct Brush {
    Color color =
        Color::Black();  // straight alpha; alpha is the stroke's opacity. Erasers ignore it.
    float size = 2.0f;   // diameter in hundredths of the canvas width
    BrushMode mode = BrushMode::Paint;

    static Brush Pen(Color color, float size) { return {color, size, BrushMode::Paint}; }
    static Brush Eraser(float size) { return {Color::Black(), size, BrushMode::Erase}; }
    bool IsEraser() const { return mode == BrushMode::Erase; }
};

// Radius in layer pixels of a brush of `size` on a layer `layerWidth` pixels wide; never below
// half a pixel so the thinnest brush still marks the pixel it passes over.
float BrushRadiusPixels(float size, int layerWidth);

// Diameter of the painted band when the canvas is shown `displayedCanvasWidth` wide.
constexpr float BrushDiameterOnScreen(float size, float displayedCanvasWidth) {
    return size * displayedCanvasWidth / kBrushUnitsPerCanvasWidth;
}

// Diameter at scale 1 of a cursor image that is scaled by size * scalePerSize, so that it
// outlines the brush exactly over a canvas shown `displayedCanvasWidth` wide.
constexpr float CursorBaseDiameter(float displayedCanvasWidth, float scalePerSize) {
    return displayedCanvasWidth / (kBrushUnitsPerCanvasWidth * scalePerSize);
}

// Sizes that feel right on a phone-sized canvas (about 6 cm shown): from a fine line to a
// marker for the pen (about 0.4 to 3 mm), and from touching up to wiping a quarter of the
// width for the eraser.
inline constexpr std::array<float, 5> kPenSizePresets{0.6f, 1.2f, 2.0f, 3.2f, 5.0f};
inline constexpr std::array<float, 5> kEraserSizePresets{2.5f, 4.0f, 6.0f, 9.0f, 14.0f};

}  // namespace eng
