#pragma once
// The PNG decoder's own path (internal to engine/graphics) for the layout our writer produces and
// every capture has: 8-bit RGB or RGBA, not interlaced, IHDR followed straight by the image data.
// It inflates the whole zlib stream in one call with libdeflate (many times faster than the
// incremental inflate of the general decoder) into a buffer of exactly the size the header
// promises, unfilters the rows and converts to the requested format. Anything else (palette, grey,
// 16-bit, interlaced, transparency or colour chunks before the data, a damaged header) is left to
// the general decoder, so those files decode exactly as before.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/graphics/ImageDecoder.h"

namespace eng::png {

// The chunks of a file up to the end of its image data.
struct ChunkWalk {
    // Empty when every chunk up to the end of the image data is complete and every IDAT CRC
    // matches; otherwise what is wrong.
    std::string error;
    size_t chunksBeforeData = 0;  // chunks between the signature and the first IDAT
    std::vector<std::span<const uint8_t>>
        imageData;  // the payloads of the (consecutive) IDAT chunks
};

// bytes start with the PNG signature.
ChunkWalk WalkChunks(std::span<const uint8_t> bytes);

// nullopt when the file is not one this path takes; otherwise the picture or a failure value.
// walk is WalkChunks(bytes) without an error.
std::optional<DecodedImage> DecodeFast(std::span<const uint8_t> bytes, const ChunkWalk& walk,
                                       PixelFormat format, const DecodeLimits& limits);

}  // namespace eng::png
