#pragma once
// How a paint layer is built: its size, the colour it shows where nothing else is, and the picture
// under its paint. A plain record the owner of a canvas keeps and edits between initialisations;
// a layer copies what it needs when it is added, so a later change (or the base image being
// destroyed) does not reach a layer already made.
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"

namespace eng {

enum class TextureFilter { Point, Bilinear };

struct LayerSettings {
    Vector2 defaultSize{512, 512};  // pixels; truncated, clamped to 1..kMaxLayerSide, NaN: 512
    Color backgroundColor = Color::White();  // shown where neither base image nor paint covers
    TextureFilter filter = TextureFilter::Bilinear;  // shown texture, and base image resampling
    std::string textureName;
    std::shared_ptr<Texture> baseImage;  // optional; stretched to the layer's size
};

inline constexpr int kMaxLayerSide = 4096;

}  // namespace eng
