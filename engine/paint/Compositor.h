#pragma once
// Putting a canvas together: the ground (background colour with the base image over it) and the
// paint layers over the ground, into the shown texture. Pure functions over pixel buffers, so the
// canvas can recompute exactly the rectangles a change touched.
#include <cstdint>
#include <vector>

#include "engine/graphics/Texture.h"
#include "engine/paint/LayerSettings.h"

namespace eng {

class PaintLayer;

// Premultiplied RGBA8 pixels, width * height: the base image stretched to that size (filtered
// as the settings say) over the background colour. A missing or destroyed base image leaves the
// background colour alone.
std::vector<uint32_t> BuildGround(int width, int height, const LayerSettings& settings);

// Writes ground + layers (bottom first) into `out` (RGBA8 of the same size, straight alpha)
// inside `area`, and marks that area changed for upload.
void CompositeArea(const IntRect& area, const std::vector<uint32_t>& ground,
                   const std::vector<const PaintLayer*>& layers, Texture& out);

}  // namespace eng
