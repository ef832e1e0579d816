#pragma once
// What one history step changed in one tile of a layer: the XOR of the tile's pixels before and
// after the step, run-length coded. XOR makes one record serve both ways (applying it to the
// "after" pixels gives "before" and back), and it is zero wherever the step did not touch, so a
// stroke costs roughly its outline, not its tiles.
//
// Coding, 32-bit words: a header (count << 1 | 1) followed by one value is a run of `count`
// equal pixels; a header (count << 1) followed by `count` values is a literal stretch. Pixels go
// row by row over the tile's rectangle.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {

struct TileDelta {
    int tile = 0;                 // index in the layer's tile grid, row-major
    std::vector<uint32_t> words;  // the coding above

    size_t bytes() const { return sizeof(TileDelta) + words.capacity() * sizeof(uint32_t); }
};

// XOR of `before` (the tile's pixels, packed w*h) against the layer's pixels in `rect`.
// Returns false (and leaves `out` empty) when nothing differs.
bool EncodeTileDelta(int tile, const IntRect& rect, const uint32_t* before, const uint32_t* layer,
                     int layerWidth, TileDelta& out);

// XORs the delta into the layer's pixels in `rect`; returns the rows it changed, as a rectangle
// of the tile's width (empty if none).
IntRect ApplyTileDelta(const TileDelta& delta, const IntRect& rect, uint32_t* layer,
                       int layerWidth);

}  // namespace eng
