/*
 * Checks CompressRuns, a deflate compressor that looks for runs of one byte and for matches with
 * the row above, by inflating its output with libdeflate. Each input in the table is compressed
 * twice: once as a complete stream, and once as a non-final one with a second stream appended,
 * which must read as a single stream. Two more tests cover its refusals, too few runs and too
 * little room, where it returns 0 and the Compress helper gives an empty vector.
 */
#include "engine/graphics/DeflateRle.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/DeflateJoin.h"

namespace {

struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The whole stream inflated, or nothing when it is malformed or ends early.
std::optional<std::vector<uint8_t>> Inflate(const std::vector<uint8_t>& stream, size_t size) {
    std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    // One byte more than expected, so output that is too long shows as a different length, and an
    // empty input still has a buffer to decode into.
    std::vector<uint8_t> out(size + 1);
    size_t in = 0, got = 0;
    if (libdeflate_deflate_decompress_ex(d.get(), stream.data(), stream.size(), out.data(),
                                         out.size(), &in, &got) != LIBDEFLATE_SUCCESS ||
        in != stream.size())
        return std::nullopt;
    out.resize(got);
    return out;
}

// Leaves room for twice the data and 1024 bytes more, so that even an empty input has space for
// its blocks. A minRunShare of 0 asks for no runs at all, so noise is compressed too.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, size_t rowDistance, bool final,
                              double minRunShare = 0) {
    std::vector<uint8_t> out(data.size() * 2 + 1024);
    out.resize(eng::deflate::CompressRuns(data.data(), data.size(), rowDistance, final, out.data(),
                                          out.size(), minRunShare));
    return out;
}

struct RleCase {
    std::string name;
    std::vector<uint8_t> data;
    size_t rowDistance;
};

// GoogleTest finds this by argument lookup and prints the name in place of the whole struct.
void PrintTo(const RleCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RleCase> RleCases() {
    std::vector<RleCase> cases;
    cases.push_back({"Empty", {}, 0});
    cases.push_back({"OneByte", {7}, 0});
    cases.push_back({"OneValueOnly", std::vector<uint8_t>(100000, 255), 0});
    // A run of every length from 1 to 600 after a different byte.
    std::vector<uint8_t> lengths;
    // Goes well past 258, the longest match deflate can code, so long runs have to be split into
    // several.
    for (int n = 1; n <= 600; ++n) {
        lengths.push_back(static_cast<uint8_t>(n));
        lengths.insert(lengths.end(), static_cast<size_t>(n), 0);
    }
    cases.push_back({"RunsOfEveryLength", lengths, 0});
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(5000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    cases.push_back({"Noise", noise, 0});
    // Rows of 97 bytes: noise repeated with small changes, so the row above matches in pieces.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> row(97);
    for (auto& b : row) b = static_cast<uint8_t>(rng());
    for (int y = 0; y < 200; ++y) {
        // One byte is redrawn in each row, so a row matches the one 97 bytes back except in at
        // most one place.
        row[static_cast<size_t>(rng() % 97)] = static_cast<uint8_t>(rng());
        rows.insert(rows.end(), row.begin(), row.end());
    }
    cases.push_back({"RowAbove", rows, 97});
    // Runs and row matches of 1 to 6 bytes (so some just too short to count) between stretches
    // of noise of up to 40 bytes.
    std::vector<uint8_t> near;
    for (int k = 0; near.size() < 40000; ++k) {
        for (size_t j = rng() % 41; j > 0; --j) near.push_back(static_cast<uint8_t>(rng()));
        // Deflate's shortest match is 3 bytes, so lengths of 1 and 2 have to go out as literals.
        const size_t n = 1 + rng() % 6;
        // A copy from 50 bytes back needs that much data before it; until then a run is written
        // instead.
        const bool above = near.size() >= 50 && rng() % 2;
        for (size_t j = 0; j < n; ++j)
            near.push_back(above ? near[near.size() - 50] : static_cast<uint8_t>(k % 5));
    }
    cases.push_back({"ShortRunsAndRowMatches", near, 50});
    // 32768 is the farthest distance deflate can code. The 40000 in the next case cannot be coded
    // at all, and the output still has to inflate to the same bytes.
    cases.push_back({"RowDistanceAtTheWindow", std::vector<uint8_t>(70000, 3), 32768});
    cases.push_back({"RowDistanceBeyondTheWindow", rows, 40000});
    return cases;
}

class DeflateRle : public testing::TestWithParam<RleCase> {};

TEST_P(DeflateRle, FinalAndJoinableStreamsInflateToTheInput) {
    const RleCase& c = GetParam();
    const auto final = Compress(c.data, c.rowDistance, true);
    ASSERT_FALSE(final.empty());
    EXPECT_EQ(Inflate(final, c.data.size()), c.data);

    // Non-final, then a second stream after it: one stream of both.
    auto joined = Compress(c.data, c.rowDistance, false);
    ASSERT_FALSE(joined.empty());
    // Ends in a run of six equal bytes, so the second stream has a match of its own to code after
    // the join.
    const std::vector<uint8_t> tail = {1, 2, 3, 3, 3, 3, 3, 3};
    const auto second = Compress(tail, 0, true);
    joined.insert(joined.end(), second.begin(), second.end());
    auto both = c.data;
    both.insert(both.end(), tail.begin(), tail.end());
    EXPECT_EQ(Inflate(joined, both.size()), both);
    const auto end = eng::deflate::FindStreamEnd(joined);
    ASSERT_TRUE(end);
    // Says that only the padding of the last byte follows the end: an end at bit 21 has 8 - 5 = 3
    // bits of padding in 3 bytes, 24 - 3 = 21. The outer % 8 gives 0 when the end falls on a whole
    // byte.
    EXPECT_EQ(end->endBit, joined.size() * 8 - (8 - end->endBit % 8) % 8);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, DeflateRle, testing::ValuesIn(RleCases()),
                         [](const auto& info) { return info.param.name; });

TEST(DeflateRleTest, GivesUpOnContentWithTooFewRuns) {
    std::mt19937 rng(9);
    std::vector<uint8_t> noise(20000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    // The same size and share as the next line, so only the content decides: noise is given up,
    // zeros are one long run.
    EXPECT_TRUE(Compress(noise, 0, true, 0.5).empty());
    EXPECT_FALSE(Compress(std::vector<uint8_t>(20000, 0), 0, true, 0.5).empty());
}

TEST(DeflateRleTest, TooSmallAnOutputFailsRatherThanWritingPastIt) {
    std::vector<uint8_t> data(10000);
    // The value grows by 1 or 2 each step, so no two neighbours are equal and there is no run to
    // shorten the output.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 / 5);
    const auto full = Compress(data, 0, true);
    ASSERT_FALSE(full.empty());
    // The marker bytes start at the stated capacity, one short of what the stream needs, and the
    // 17 from there on must keep their value.
    std::vector<uint8_t> out(full.size() + 16, 0xAB);
    EXPECT_EQ(eng::deflate::CompressRuns(data.data(), data.size(), 0, true, out.data(),
                                         full.size() - 1, 0),
              0u);
    for (size_t i = full.size() - 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
}

}  // namespace
