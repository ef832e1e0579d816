#pragma once
// Joining independently compressed raw deflate streams into one (internal to engine/graphics),
// so strips of a picture can be compressed in parallel and still form one zlib stream.
// A compressor ends its stream with a block marked final, at an arbitrary bit. To let another
// stream follow, that mark is cleared and an empty stored block is appended, which ends on a
// byte boundary (the same bytes a sync flush writes). Finding the final block means walking the
// blocks' codes, without producing output.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace eng::deflate {

struct StreamEnd {
    size_t finalBlockBit = 0;  // bit offset of the final block's header (its "final" flag)
    size_t endBit = 0;         // bit offset just after the final block
};

// Walks a complete raw deflate stream; nullopt when it is malformed, or when bytes follow its end.
std::optional<StreamEnd> FindStreamEnd(std::span<const uint8_t> stream);

// Makes a complete raw deflate stream of `size` bytes non-final and byte-aligned, in place.
// Needs 5 bytes of room beyond size. Returns the new size, or nullopt when the stream is malformed.
constexpr size_t kJoinSlack = 5;
std::optional<size_t> MakeJoinable(uint8_t* data, size_t size);

// The Adler-32 of A followed by B, from the checksums of A and B and B's length.
uint32_t Adler32Combine(uint32_t adlerA, uint32_t adlerB, size_t lengthB);

}  // namespace eng::deflate
