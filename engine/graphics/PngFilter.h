#pragma once
// Row filters of the PNG writer (internal to engine/graphics). A filter turns a row into the
// difference from a prediction, which deflate then compresses. The adaptive choice, per row:
//  - a row equal to the one above: Up (all zeros);
//  - a row made mostly of runs (fewer than half its bytes differ from the pixel to the left, as
//    on a sketch's blank canvas crossed by strokes): None, since deflate already repeats runs and
//    rows, and differences only break them up (about 15 % smaller than the next rule on sketches);
//  - otherwise the filter whose output has the smallest sum of absolute values (bytes read as
//    signed), the usual predictor of the smallest size for photo-like rows.
// All inputs are the raw rows, so every filter is computed 16 bytes at a time where SSE2 is
// available.
#include <cstddef>
#include <cstdint>

namespace eng::png {

enum class FilterType : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes the n filtered bytes of row cur to out and returns their score (sum of |int8|). prev is
// the raw previous row (all zeros for the first row); bpp is the bytes per pixel (3 or 4).
uint64_t ApplyFilter(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp,
                     uint8_t* out);
// The same, one byte at a time: the reference the vector code is tested against.
uint64_t ApplyFilterScalar(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t n,
                           int bpp, uint8_t* out);

// Writes the filter type byte and the n filtered bytes (n + 1 in all) to out, choosing among None,
// Sub, Up and Paeth as above. scratch holds 2 * n bytes.
FilterType FilterRowAdaptive(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp,
                             uint8_t* out, uint8_t* scratch);

}  // namespace eng::png
