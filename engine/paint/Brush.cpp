#include "engine/paint/Brush.h"

#include <cmath>

namespace eng {

float BrushRadiusPixels(float size, int layerWidth) {
    float radius = size * static_cast<float>(layerWidth) / kBrushUnitsPerCanvasWidth * 0.5f;
    // NaN fails the comparison too: a broken size still paints the thinnest line.
    return std::isfinite(radius) && radius > 0.5f ? radius : 0.5f;
}

}  // namespace eng
