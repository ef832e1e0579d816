#pragma once
// The only way the brush rasteriser reaches pixels. A surface stamps round dabs and groups them
// into atomic changes; closing a change says which rectangles of the layer it altered, so the
// caller recomputes and uploads only those. What a dab does to a pixel (its colour, whether it
// paints or erases, how overlapping dabs combine) is the surface's business, not the
// rasteriser's.
//
//   surface.BeginAtomic();
//   surface.Dab({120.5f, 40.0f}, 6.0f);
//   for (IntRect r : surface.EndAtomic()) RecomputeComposite(r);
#include <vector>

#include "engine/core/Math.h"
#include "engine/graphics/Texture.h"

namespace eng {

class PaintSurface {
public:
    virtual ~PaintSurface() = default;
    virtual void BeginAtomic() = 0;
    // One anti-aliased round dab; centre and radius in layer pixels (pixel i spans [i, i+1)).
    virtual void Dab(Vector2 centre, float radius) = 0;
    // Rectangles (layer pixels, clipped to the layer) changed since BeginAtomic; may be empty.
    virtual std::vector<IntRect> EndAtomic() = 0;
};

}  // namespace eng
