/*
 * Tests the PNG row filters in two stages. First the vector and scalar versions must agree on
 * bytes and score, and an unfilter written here must turn their output back into the input. Then
 * the adaptive chooser is compared with a search over its candidates, except for rows with long
 * runs, where a fixed filter is expected even if another scores lower. Both stages share the
 * unfilter, so a row that cannot be restored fails in either.
 */
#include "engine/graphics/PngFilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using eng::png::FilterType;

// The row a decoder rebuilds from filtered bytes, written from the format's definition.
std::vector<uint8_t> Unfilter(FilterType type, const std::vector<uint8_t>& filtered,
                              const std::vector<uint8_t>& prev, int bpp) {
    // Bytes are rebuilt from left to right because a is read from the row being rebuilt, not from
    // the filtered bytes. The first pixel has no left neighbour, so a and c are 0 there.
    std::vector<uint8_t> row(filtered.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0, b = prev[i];
        const int c = i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
        int pred = 0;
        if (type == FilterType::Sub) pred = a;
        if (type == FilterType::Up) pred = b;
        if (type == FilterType::Average) pred = (a + b) / 2;
        if (type == FilterType::Paeth) {
            // With a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6, so b is
            // the prediction. Ties go to a, then b, then c; another order would rebuild different
            // bytes.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The sum wraps modulo 256, undoing the encoder's wrapping subtraction: 250 + 10 gives 4.
        row[i] = static_cast<uint8_t>(filtered[i] + pred);
    }
    return row;
}

uint64_t Score(const std::vector<uint8_t>& v) {
    uint64_t s = 0;
    // Each byte counts by its distance from zero as a signed value: 3 adds 3, 255 adds 1 and 128
    // adds 128.
    for (uint8_t b : v) s += b < 128 ? b : 256 - b;
    return s;
}

TEST(PngFilter, VectorAndScalarFiltersAgreeAndInvert) {
    std::mt19937 rng(5);
    const FilterType types[] = {FilterType::None, FilterType::Sub, FilterType::Up,
                                FilterType::Average, FilterType::Paeth};
    for (int bpp : {3, 4}) {
        // Lengths around the 16-byte vector width and its tail; extreme values stress Paeth's ties.
        for (size_t pixels : {1, 2, 5, 6, 11, 16, 33, 100}) {
            // At 3 bytes per pixel, 5 pixels are 15 bytes, one short of a vector; 6 are 18, and 16
            // are exactly three vectors.
            const size_t n = pixels * bpp;
            std::vector<uint8_t> cur(n), prev(n);
            for (size_t i = 0; i < n; ++i) {
                cur[i] = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
                prev[i] = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
            }
            for (FilterType t : types) {
                std::vector<uint8_t> fast(n), slow(n);
                const uint64_t fastScore =
                    eng::png::ApplyFilter(t, cur.data(), prev.data(), n, bpp, fast.data());
                const uint64_t slowScore =
                    eng::png::ApplyFilterScalar(t, cur.data(), prev.data(), n, bpp, slow.data());
                const auto where = testing::Message()
                                   << "filter " << int(t) << ", bpp " << bpp << ", n " << n;
                EXPECT_EQ(fast, slow) << where;
                EXPECT_EQ(fastScore, slowScore) << where;
                EXPECT_EQ(fastScore, Score(fast)) << where;
                // Inverting catches a mistake that the vector and scalar versions have in common.
                EXPECT_EQ(Unfilter(t, fast, prev, bpp), cur) << where;
            }
        }
    }
}

TEST(PngFilter, AdaptiveKeepsRunsAndOtherwiseTakesTheSmallestScore) {
    struct Case {
        const char* what;
        std::vector<uint8_t> cur, prev;
        std::optional<FilterType> expected;  // nullopt: the smallest score decides
    };
    std::vector<uint8_t> ramp(24), ramp2(24), white(24, 255);
    for (int i = 0; i < 24; ++i) {
        // Every pixel of the ramp differs from its left neighbour, so the row has no runs of its
        // own: pixel 2 is 20, 21, 22.
        ramp[i] = static_cast<uint8_t>(i / 3 * 10 + i % 3);
        ramp2[i] = static_cast<uint8_t>(i / 3 * 11 + 5);
    }
    std::vector<uint8_t> crossed = white;  // a blank row crossed by one stroke, two pixels wide
    for (int i = 9; i < 15; ++i) crossed[i] = static_cast<uint8_t>(40 + i);
    std::vector<Case> cases = {
        {"equal to the row above", ramp, ramp, FilterType::Up},
        {"blank under a ramp", white, ramp, FilterType::None},
        {"blank crossed by a stroke", crossed, white, FilterType::None},
        {"ramp under another ramp", ramp, ramp2, std::nullopt},
    };
    std::mt19937 rng(8);
    for (int i = 0; i < 50; ++i) {  // rows without runs and no obvious winner
        std::vector<uint8_t> cur(48), prev(48);
        for (size_t k = 0; k < cur.size(); ++k) {
            cur[k] = static_cast<uint8_t>(k * (rng() % 5) + rng() % 20);
            prev[k] = static_cast<uint8_t>(k * (rng() % 5) + rng() % 20);
        }
        size_t changes = 0;
        // Counts bytes that differ from the same channel one pixel back. A row is kept when at
        // least 24 of its 48 bytes changed, so that the rule for runs does not decide in place of
        // the score.
        for (size_t k = 3; k < cur.size(); ++k) changes += cur[k] != cur[k - 3];
        if (changes * 2 >= cur.size()) cases.push_back({"random", cur, prev, std::nullopt});
    }
    // With four fixed cases, this demands at least 27 random rows that passed the test for
    // changes.
    ASSERT_GT(cases.size(), 30u);
    const FilterType order[] = {FilterType::None, FilterType::Sub, FilterType::Up,
                                FilterType::Paeth};
    for (const Case& c : cases) {
        const size_t n = c.cur.size();
        // The output holds the filter type byte and then the row, hence n + 1; the scratch space
        // is two rows long.
        std::vector<uint8_t> out(n + 1), scratch(2 * n), tmp(n);
        const FilterType chosen = eng::png::FilterRowAdaptive(c.cur.data(), c.prev.data(), n, 3,
                                                              out.data(), scratch.data());
        FilterType best = FilterType::None;  // the first candidate with the smallest score
        uint64_t bestScore = UINT64_MAX;
        for (FilterType t : order) {
            const uint64_t score =
                eng::png::ApplyFilterScalar(t, c.cur.data(), c.prev.data(), n, 3, tmp.data());
            // The strict comparison keeps the earlier candidate on a tie, so the order of the list
            // matters.
            if (score < bestScore) best = t, bestScore = score;
        }
        EXPECT_EQ(chosen, c.expected.value_or(best)) << c.what;
        EXPECT_EQ(out[0], static_cast<uint8_t>(chosen)) << c.what;
        const std::vector<uint8_t> filtered(out.begin() + 1, out.end());
        EXPECT_EQ(Unfilter(chosen, filtered, c.prev, 3), c.cur) << c.what;
    }
}

}  // namespace
