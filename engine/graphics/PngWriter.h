#pragma once
// PNG encoding of RGB24 or RGBA8 pixels: 8-bit truecolour, one zlib stream compressed with
// libdeflate (or, at level 1 on rows that are mostly runs, a run encoder of our own), a filter
// chosen per row. This is the capture hot path (every live render request), so it is built for
// speed at a size close to common encoders' defaults.
//
// Threading::JobPool splits the rows into strips that are filtered and compressed on the job pool
// and joined into the same single zlib stream, so the file is an ordinary PNG either way. Do not
// ask for it from inside a job; it then runs the strips one after another. At level 1, pictures
// of up to 1 MiB of rows (a 512 x 512 capture) stay on the calling thread: their run coding takes
// less time than handing strips to workers and waiting for them.
// Safe on any thread; compressors and scratch buffers are kept per thread.
//
//   std::vector<uint8_t> png = eng::EncodePng(*texture);
//   auto fast = eng::EncodePng(*texture, {.threading = eng::PngThreading::JobPool});
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {

enum class PngThreading { Serial, JobPool };
// Adaptive chooses per row among None, Sub, Up and Paeth (engine/graphics/PngFilter.h says how);
// the others force one filter for every row (for tests and comparisons).
enum class PngFilterChoice { Adaptive, None, Sub, Up, Average, Paeth };
// Drop writes RGB from RGBA8 input (a capture has no alpha); Keep writes what the input has.
enum class PngAlpha { Keep, Drop };

struct PngOptions {
    PngThreading threading = PngThreading::Serial;
    // libdeflate level, 0 (stored) .. 12. At 1, the fastest, rows that are mostly runs and
    // strokes carried on from the row above (a sketch) are coded by our run encoder instead, at
    // about the same size (see runCoding).
    int compressionLevel = 1;
    PngFilterChoice filter = PngFilterChoice::Adaptive;
    PngAlpha alpha = PngAlpha::Keep;
    // false: libdeflate for every row also at level 1 (the baseline benchmarks and tests compare
    // the run encoder with).
    bool runCoding = true;
};

// Largest width or height written.
inline constexpr int kPngMaxDimension = 1 << 15;

// stride: bytes from one row to the next (0 = tightly packed). Returns no bytes for a null
// pointer, an empty size, a size over kPngMaxDimension, or when memory runs out.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, PixelFormat format,
                               size_t stride = 0, const PngOptions& options = {});
std::vector<uint8_t> EncodePng(const Texture& texture, const PngOptions& options = {});

}  // namespace eng
