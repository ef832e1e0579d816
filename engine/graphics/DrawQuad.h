#pragma once
// One textured quad as the renderer draws it onto an output surface.
#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"

namespace eng {

struct DrawQuad {
    Rect dest;                    // output pixels, top-left origin, before rotation
    float rotation = 0;           // degrees clockwise about the centre of dest
    IntRect source;               // texture pixels; empty: the whole texture
    Color tint = Color::White();  // multiplies the texture (alpha included)
    bool flipX = false, flipY = false;
};

}  // namespace eng
