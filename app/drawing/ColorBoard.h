#pragma once
// The colour picker's board picture, made in code: 12 columns of hues (red, orange, yellow ...
// round to pink) by 9 rows from light pastels at the top to deep shades, over one bottom row of
// greys from white to black. Colours are spaced evenly in perceived lightness (OKLab), so every
// row reads as one lightness and every column as one hue. Cells are flush; the board's outer
// corners are rounded. Pure functions; the texture is made fresh at each call.
#include <memory>

#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"

namespace Qor {

class ColorBoard {
public:
    static constexpr int kColumns = 12;
    static constexpr int kRows = 10;  // row 0 at the bottom: the greys

    // The colour of a cell (whole 8-bit steps); column 0 is the left, row 0 the bottom.
    static eng::Color CellColor(int column, int row);
    // The picture, `cellPixels` square pixels per cell, the outer corners rounded by
    // `cornerRadius` pixels (transparent outside).
    static std::shared_ptr<eng::Texture> MakeTexture(int cellPixels = 80, float cornerRadius = 28);
};

}  // namespace Qor
