#pragma once
// A deflate encoder for rows of runs (internal to the PNG writer). Filtered sketch rows are mostly
// runs of one byte (zeros under Up, white under None) and strokes carried on from the row above; a
// general compressor spends its time searching matches there. This one looks for two matches
// only, the row above (distance rowDistance) and a run (distance 1, the byte before), and codes
// literals and lengths with one dynamic Huffman block built from their counts, so it runs at
// close to memory speed. On content without runs (photos) it gives up early and the
// caller uses the general compressor.
#include <cstddef>
#include <cstdint>

namespace eng::deflate {

// Raw deflate of in[0, size) into out; rowDistance 0 looks for runs only. final: the block ends the
// stream; otherwise the stream is left non-final and byte-aligned (an empty stored block follows),
// so another stream may be joined after it. Returns the bytes written, or 0 when out is too small
// or fewer than minRunShare of the bytes are in matches (then the data is better left to a general
// compressor).
size_t CompressRuns(const uint8_t* in, size_t size, size_t rowDistance, bool final, uint8_t* out,
                    size_t capacity, double minRunShare = 0.5);

}  // namespace eng::deflate
