/*
 * Checks that raw deflate streams compressed apart can be put together into one. RawDeflate makes
 * a complete stream, MakeJoinable rewrites it so that another may follow, and Inflate, which uses
 * libdeflate, judges the result. In a chain each stream but the last is made joinable, and the
 * last keeps its final block, which ends the whole. FindStreamEnd, which walks the blocks to find
 * the end, and Adler32Combine, which merges the checksums of two parts, are tested on their own.
 */
#include "engine/graphics/DeflateJoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <random>

#include "tests/engine/graphics/Pictures.h"

namespace {

// One deleter for both kinds of libdeflate handle, chosen by overload, so each unique_ptr frees
// its own kind.
struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level) {
    std::unique_ptr<libdeflate_compressor, Free> c(libdeflate_alloc_compressor(level));
    // libdeflate returns 0 when the output does not fit; the bound rules that out, so the length
    // passed to resize is that of a complete stream.
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), data.size()) +
                             eng::deflate::kJoinSlack);
    out.resize(
        libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

// `size` is only an upper limit: because &got is passed, libdeflate accepts a shorter output and
// reports its length. Callers pass one byte more than they expect, so a stream that yields one
// byte too many comes back with the wrong length, and a longer one fails for lack of room.
std::optional<std::vector<uint8_t>> Inflate(const std::vector<uint8_t>& stream, size_t size) {
    std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    std::vector<uint8_t> out(size);
    size_t in = 0, got = 0;
    if (libdeflate_deflate_decompress_ex(d.get(), stream.data(), stream.size(), out.data(),
                                         out.size(), &in, &got) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    if (in != stream.size())
        return std::nullopt;  // the whole stream, not a final block in its middle
    out.resize(got);
    return out;
}

// Inputs that make the compressor choose each block kind: stored (noise), fixed codes (short
// text), dynamic codes (a sketch's filtered rows), many blocks (long varied data), and nothing.
std::vector<std::pair<const char*, std::vector<uint8_t>>> Inputs() {
    std::mt19937 rng(2);
    // 70000 bytes of noise are more than the 65535 a stored block can hold, so storing them takes
    // more than one block.
    std::vector<uint8_t> noise(70000), text,
        sketch = sbtest::SketchPicture(160, 160, eng::PixelFormat::RGB24).pixels;
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    for (const char* s =
             "the quick brown fox jumps over the lazy dog; the quick brown fox jumps over the lazy "
             "dog";
         *s; ++s)
        text.push_back(static_cast<uint8_t>(*s));
    // Matches at every distance up to the 32 KiB window, the longest distance codes included.
    std::vector<uint8_t> far(noise.begin(),
                             noise.begin() + 40000);  // longer than the farthest distance
    for (long d : {32768, 24578, 16386, 12290, 8194, 6146, 4098, 3074, 2050, 1538, 1026,
                   770,   514,   386,   258,   194,  130,  98,   66,   50,   34,   26,
                   18,    14,    10,    8,     6,    5,    4,    3,    2,    1}) {
        const std::vector<uint8_t> copy(far.end() - d, far.end() - d + 40);
        far.insert(far.end(), copy.begin(), copy.end());
        for (int k = 0; k < 40; ++k)
            far.push_back(static_cast<uint8_t>(rng()));  // keep the next copy apart
    }
    // Compressible rows first and noise after them, so the content changes character within a
    // single stream.
    std::vector<uint8_t> mixed = sketch;
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    // The order matters: the test of three streams in a row picks sketch, noise and mixed by their
    // indices 2, 0 and 3.
    return {{"noise", noise},     {"short text", text}, {"sketch", sketch}, {"mixed", mixed},
            {"far repeats", far}, {"empty", {}},        {"one byte", {42}}};
}

TEST(DeflateJoin, JoinedStreamsInflateToTheConcatenation) {
    const auto inputs = Inputs();
    // Level 0 makes libdeflate store without compressing, and 12 is its highest level.
    for (int level : {0, 1, 6, 12}) {
        std::vector<std::vector<uint8_t>> streams, joinables;
        for (const auto& [name, data] : inputs) {
            streams.push_back(RawDeflate(data, level));
            // MakeJoinable works in place, so it gets a copy; the untouched stream is needed later
            // as the last one of a pair.
            std::vector<uint8_t> j = streams.back();
            const size_t size = j.size();
            // The slack has to be there before the call, as MakeJoinable gets a bare pointer and
            // the stream's length. The length it returns then decides where the buffer is cut.
            j.resize(size + eng::deflate::kJoinSlack);
            const auto joinable = eng::deflate::MakeJoinable(j.data(), size);
            ASSERT_TRUE(joinable.has_value()) << name << " at level " << level;
            j.resize(*joinable);
            // Alone, a joinable stream is not complete: it has no final block.
            EXPECT_FALSE(Inflate(j, data.size() + 1).has_value()) << name << " at level " << level;
            joinables.push_back(std::move(j));
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Seven inputs on either side make 49 pairs a level, the empty input first, last and
            // with itself among them.
            for (size_t k = 0; k < inputs.size(); ++k) {
                const auto where = testing::Message() << inputs[i].first << " + " << inputs[k].first
                                                      << " at level " << level;
                std::vector<uint8_t> joined = joinables[i];
                // Streams are appended as whole bytes while deflate blocks may end at any bit, so
                // a joinable stream has to fill its last byte in a way the decoder can read on
                // from.
                joined.insert(joined.end(), streams[k].begin(), streams[k].end());
                std::vector<uint8_t> expected = inputs[i].second;
                expected.insert(expected.end(), inputs[k].second.begin(), inputs[k].second.end());
                // One spare byte lets surplus output show, and gives the decoder a real buffer
                // when both inputs are empty.
                const auto inflated = Inflate(joined, expected.size() + 1);
                ASSERT_TRUE(inflated.has_value()) << where;
                EXPECT_TRUE(*inflated == expected) << where;
            }
        }
        // Three in a row: the middle one is joined on both sides.
        std::vector<uint8_t> three = joinables[2];
        three.insert(three.end(), joinables[0].begin(), joinables[0].end());
        three.insert(three.end(), streams[3].begin(), streams[3].end());
        std::vector<uint8_t> expected = inputs[2].second;
        expected.insert(expected.end(), inputs[0].second.begin(), inputs[0].second.end());
        expected.insert(expected.end(), inputs[3].second.begin(), inputs[3].second.end());
        EXPECT_EQ(Inflate(three, expected.size() + 1), expected) << "level " << level;
    }
}

TEST(DeflateJoin, JoinsEveryStripOfPictures) {
    // Pictures cut into strips, each compressed alone and joined, as the PNG writer does; many
    // streams, so a walker that loses its place on some code shows up here.
    const std::vector<uint8_t> pictures[] = {
        sbtest::SketchPicture(512, 512, eng::PixelFormat::RGB24).pixels,
        sbtest::PhotoPicture(300, 300, eng::PixelFormat::RGBA8).pixels};
    for (const auto& data : pictures) {
        for (int level : {1, 3, 6, 9}) {
            // The + 1 keeps the strip from being zero and the count at 23 or fewer: 786432 bytes
            // give strips of 34193, the last one 34186.
            const size_t strip = data.size() / 23 + 1;
            std::vector<uint8_t> joined;
            for (size_t at = 0; at < data.size(); at += strip) {
                const std::vector<uint8_t> part(
                    data.begin() + static_cast<long>(at),
                    data.begin() + static_cast<long>(std::min(data.size(), at + strip)));
                std::vector<uint8_t> z = RawDeflate(part, level);
                // Only a strip with another after it is made joinable. The last keeps its final
                // block, without which the joined stream would never end.
                if (at + strip < data.size()) {
                    const size_t size = z.size();
                    z.resize(size + eng::deflate::kJoinSlack);
                    const auto joinable = eng::deflate::MakeJoinable(z.data(), size);
                    ASSERT_TRUE(joinable.has_value()) << "strip at " << at << ", level " << level;
                    z.resize(*joinable);
                }
                joined.insert(joined.end(), z.begin(), z.end());
            }
            // The joined strips have to read as one stream to the last byte: Inflate refuses input
            // left over after the final block.
            const auto inflated = Inflate(joined, data.size() + 1);
            ASSERT_TRUE(inflated.has_value()) << "level " << level;
            EXPECT_TRUE(*inflated == data) << "level " << level;
        }
    }
}

TEST(DeflateJoin, WalkerFindsTheEndOrRefuses) {
    const std::vector<uint8_t> data = sbtest::SketchPicture(64, 64, eng::PixelFormat::RGB24).pixels;
    const std::vector<uint8_t> stream = RawDeflate(data, 1);
    const auto end = eng::deflate::FindStreamEnd(stream);
    ASSERT_TRUE(end.has_value());
    // Ends are counted in bits, so the last byte may be partly used: an end at bit 17 takes (17 +
    // 7) / 8 = 3 bytes.
    EXPECT_EQ((end->endBit + 7) / 8, stream.size());
    // Strictly less, since even an empty block has header bits.
    EXPECT_LT(end->finalBlockBit, end->endBit);

    std::vector<uint8_t> trailing = stream;
    trailing.push_back(0);
    EXPECT_FALSE(eng::deflate::FindStreamEnd(trailing).has_value()) << "bytes after the end";
    const std::vector<uint8_t> truncated(stream.begin(),
                                         stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_FALSE(eng::deflate::FindStreamEnd(truncated).has_value()) << "truncated";
    EXPECT_FALSE(eng::deflate::FindStreamEnd({}).has_value()) << "empty";
    // Bits are read from the lowest up: the first 1 marks the final block, and the next two, both
    // 1, give type 3.
    const std::vector<uint8_t> reservedType = {0x07};  // final block of the reserved type 3
    EXPECT_FALSE(eng::deflate::FindStreamEnd(reservedType).has_value());
    // 0x01 opens a final stored block. LEN is 5, so its complement NLEN would have to be 0xFFFA,
    // not 0.
    const std::vector<uint8_t> badStored = {0x01, 0x05, 0x00, 0x00, 0x00};  // LEN and NLEN disagree
    EXPECT_FALSE(eng::deflate::FindStreamEnd(badStored).has_value());
    std::mt19937 rng(9);
    for (int i = 0; i < 200; ++i) {  // garbage must end the walk, one way or the other
        std::vector<uint8_t> junk(1 + rng() % 300);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        // Random bytes may happen to form a stream, so an end is not an error here, but it must
        // lie in the last byte, as bytes after the end are refused.
        if (auto e = eng::deflate::FindStreamEnd(junk)) {
            EXPECT_EQ((e->endBit + 7) / 8, junk.size());
        }
    }
}

TEST(DeflateJoin, Adler32CombineMatchesOneChecksumOverBoth) {
    std::vector<uint8_t> data(200000);
    std::mt19937 rng(4);
    // About one byte in seven is forced to 255, on top of those the generator gives by chance, to
    // drive the sums higher.
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 7 == 0 ? 255 : rng());
    // Adler-32 counts modulo 65521, so the splits at 65520 and 65521 lie on either side of a wrap.
    // The first and the last split leave one part empty, with a checksum of 1.
    for (size_t split :
         {size_t{0}, size_t{1}, size_t{65520}, size_t{65521}, size_t{100000}, data.size()}) {
        // Both parts start from 1, the checksum of no data, so combining them must not count that
        // start twice.
        const uint32_t a = libdeflate_adler32(1, data.data(), split);
        const uint32_t b = libdeflate_adler32(1, data.data() + split, data.size() - split);
        EXPECT_EQ(eng::deflate::Adler32Combine(a, b, data.size() - split),
                  libdeflate_adler32(1, data.data(), data.size()))
            << "split at " << split;
    }
}

}  // namespace
