#pragma once
// Anti-aliased coverage masks of the UI's shapes, rasterised on the CPU so that the window and
// the headless surface get the very same pixels: rounded rectangles, circles (ellipses in the
// rectangle), and the radial cut of a fill amount. Output: white RGBA8 with the coverage in
// alpha, ready to be tinted.
#include <memory>

#include "engine/graphics/Texture.h"
#include "engine/ui/Image.h"

namespace eng {

// radius is clamped to half the smaller side. radialFill < 1 keeps only the part clockwise from
// the top up to that fraction of a turn.
std::shared_ptr<Texture> RasterizeShape(ImageShape shape, int width, int height, float radius,
                                        float radialFill = 1);

// Coverage (0..1) of the rounded rectangle [0,w]x[0,h] with corner radius r at pixel (px, py).
float RoundedRectCoverage(float px, float py, float w, float h, float r);

// A copy of `source` scaled to width x height (bilinear) with its alpha multiplied by the rounded
// rectangle mask of radius r.
std::shared_ptr<Texture> RoundedCopy(const Texture& source, int width, int height, float radius);

}  // namespace eng
