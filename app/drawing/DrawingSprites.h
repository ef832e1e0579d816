#pragma once
// Pictures the drawing screens draw in code: the colour picker's selection marks and the eraser
// cursor. Anti-aliased, straight-alpha RGBA8, made fresh at each call.
#include <memory>

#include "engine/graphics/Texture.h"

namespace Qor {

class DrawingSprites {
public:
    // A square ring for an inner or edge cell of the colour board: a white band with a thin dark
    // line inside it, so it shows on light and dark cells alike. `pixels` square.
    static std::shared_ptr<eng::Texture> ChooseCenter(int pixels = 96);
    // The same ring with its TOP-LEFT corner rounded like the board's corner (radius in pixels
    // of the mark); rotated by the picker for the other corners.
    static std::shared_ptr<eng::Texture> ChooseCorner(int pixels = 96, float cornerRadius = 34);
    // The eraser cursor for a brush shown `diameter` canvas units wide: a disc whose outer edge
    // is exactly the brush's edge (half coverage on the circle, as the eraser's own edge), drawn
    // as a dark line with a white line inside it over a faint fill. `pixels` square.
    static std::shared_ptr<eng::Texture> EraserCursor(int pixels, float diameter);
    // A white corner piece: opaque outside a quarter circle of radius `pixels` centred on the
    // picture's bottom-right corner, clear inside; laid over the TOP-LEFT corner of a picture it
    // rounds that corner (rotate it for the others).
    static std::shared_ptr<eng::Texture> CornerPiece(int pixels);
    // A white outline of a rounded rectangle (tint it with the image colour): `thickness`
    // pixels wide, inside the w x h picture, corners of `radius` pixels (half the height: a
    // pill; half the side of a square: a circle).
    static std::shared_ptr<eng::Texture> Outline(int w, int h, float radius, float thickness);
};

}  // namespace Qor
