/*
 * Subtracts a prediction from every byte of a row and sums how far the results lie from zero, so
 * that filters can be compared by one number. The byte-wise loop defines the result. With SSE2 a
 * vector version does the middle of the row and hands its first pixel and its tail to that same
 * loop, so both routes must agree byte for byte. The adaptive chooser tries two cheap shortcuts
 * first, then runs the candidate filters into scratch and keeps the lowest score. Nothing is
 * stored between calls, and predictions read raw rows, so out must not overlap cur or prev.
 */
#include "engine/graphics/PngFilter.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::png {
namespace {

// Distance from zero with the byte read as signed: 1 and 255 both give 1, and 128 gives 128, the
// largest score.
inline uint32_t ByteScore(uint8_t v) {
    return v < 128 ? v : 256u - v;
}

// Picks the neighbour nearest to a + b - c, where c is the byte above a. With a = 10, b = 20, c =
// 12 the distances are 8, 2 and 6, so b is returned. Ties go to a, then b; a decoder makes the
// same choice, so the order of the comparisons must stay.
inline uint8_t PaethPredict(int a, int b, int c) {
    int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters bytes [from, to) one at a time; "a" and "c" are zero left of the first pixel.
uint64_t FilterRange(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t from,
                     size_t to, int bpp, uint8_t* out) {
    uint64_t score = 0;
    for (size_t i = from; i < to; ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? cur[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
        uint8_t pred = 0;
        switch (type) {
            case FilterType::None:
                pred = 0;
                break;
            case FilterType::Sub:
                pred = static_cast<uint8_t>(a);
                break;
            case FilterType::Up:
                pred = static_cast<uint8_t>(b);
                break;
            case FilterType::Average:
                // The sum is an int of up to 510, so its ninth bit survives until the shift.
                pred = static_cast<uint8_t>((a + b) >> 1);
                break;
            case FilterType::Paeth:
                pred = PaethPredict(a, b, c);
                break;
        }
        // Wraps modulo 256, which a decoder undoes by adding: 5 - 10 is stored as 251 and scores
        // 5.
        const uint8_t v = static_cast<uint8_t>(cur[i] - pred);
        out[i] = v;
        score += ByteScore(v);
    }
    return score;
}

#if defined(__SSE2__)

// |int8| of each byte, summed in two 64-bit lanes.
inline __m128i Score16(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    // The unsigned minimum of v and -v is the distance from zero, also for 128, which is its own
    // negation. The sum of absolute differences against zero then adds eight bytes per lane.
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline uint64_t Lanes(__m128i acc) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

// SSE2 has no 16-bit absolute value. The inputs here stay within -510..510, so the negation cannot
// overflow.
inline __m128i Abs16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

// Paeth prediction for eight pixels' bytes held as 16-bit lanes.
inline __m128i Paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    // pc needs no multiplication: (b - c) + (a - c) equals a + b - 2c.
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    // Strictly greater, so that equal distances keep a, and below it b, as in PaethPredict.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

// Instantiate for Sub, Up, Average or Paeth only: the last branch takes every other type as Paeth.
template <FilterType kType>
uint64_t FilterVector(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out) {
    // The first pixel has no left neighbour; every later byte reads cur[i - bpp] safely.
    const size_t head = n < static_cast<size_t>(bpp) ? n : static_cast<size_t>(bpp);
    uint64_t score = FilterRange(kType, cur, prev, 0, head, bpp, out);
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    size_t i = head;
    // With n = 50 and bpp = 3, the loop covers bytes 3 to 34 in two steps and leaves 15 for the
    // tail.
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        __m128i pred;
        if constexpr (kType == FilterType::Sub) {
            pred = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
        } else if constexpr (kType == FilterType::Up) {
            pred = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        } else if constexpr (kType == FilterType::Average) {
            // For a = 3 and b = 4 the rounded average is 4; the low bit of a ^ b is 1, so 3
            // remains.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
            // _mm_avg_epu8 rounds up; the filter rounds down.
            pred = _mm_sub_epi8(_mm_avg_epu8(a, b),
                                _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        } else {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
            const __m128i lo = Paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                      _mm_unpacklo_epi8(c, zero));
            const __m128i hi = Paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                      _mm_unpackhi_epi8(c, zero));
            // Every lane holds one of the input bytes, so the saturating pack changes no value.
            pred = _mm_packus_epi16(lo, hi);
        }
        const __m128i v = _mm_sub_epi8(x, pred);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        acc = _mm_add_epi64(acc, Score16(v));
    }
    return score + Lanes(acc) + FilterRange(kType, cur, prev, i, n, bpp, out);
}

uint64_t ScoreRaw(const uint8_t* row, size_t n) {
    __m128i acc = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        acc =
            _mm_add_epi64(acc, Score16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i))));
    uint64_t score = Lanes(acc);
    for (; i < n; ++i) score += ByteScore(row[i]);
    return score;
}

// Bytes that differ from the same channel of the pixel to their left.
size_t CountChanges(const uint8_t* row, size_t n, int bpp) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i acc = _mm_setzero_si128();
    // The first pixel has no left neighbour and is not counted.
    size_t i = static_cast<size_t>(bpp);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
        // 1 in every byte that differs, summed in two 64-bit lanes.
        acc = _mm_add_epi64(
            acc, _mm_sad_epu8(_mm_andnot_si128(_mm_cmpeq_epi8(x, a), one), _mm_setzero_si128()));
    }
    size_t changes = static_cast<size_t>(Lanes(acc));
    for (; i < n; ++i) changes += row[i] != row[i - bpp];
    return changes;
}

#else

size_t CountChanges(const uint8_t* row, size_t n, int bpp) {
    size_t changes = 0;
    for (size_t i = static_cast<size_t>(bpp); i < n; ++i) changes += row[i] != row[i - bpp];
    return changes;
}

uint64_t ScoreRaw(const uint8_t* row, size_t n) {
    uint64_t score = 0;
    for (size_t i = 0; i < n; ++i) score += ByteScore(row[i]);
    return score;
}

#endif

}  // namespace

uint64_t ApplyFilterScalar(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t n,
                           int bpp, uint8_t* out) {
    return FilterRange(type, cur, prev, 0, n, bpp, out);
}

uint64_t ApplyFilter(FilterType type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp,
                     uint8_t* out) {
#if defined(__SSE2__)
    // Each named type returns from inside the switch.
    switch (type) {
        case FilterType::None:
            std::memcpy(out, cur, n);
            // None leaves the bytes as they are, so the raw row's score is the filtered score.
            return ScoreRaw(cur, n);
        case FilterType::Sub:
            return FilterVector<FilterType::Sub>(cur, prev, n, bpp, out);
        case FilterType::Up:
            return FilterVector<FilterType::Up>(cur, prev, n, bpp, out);
        case FilterType::Average:
            return FilterVector<FilterType::Average>(cur, prev, n, bpp, out);
        case FilterType::Paeth:
            return FilterVector<FilterType::Paeth>(cur, prev, n, bpp, out);
    }
#endif
    return FilterRange(type, cur, prev, 0, n, bpp, out);
}

FilterType FilterRowAdaptive(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp,
                             uint8_t* out, uint8_t* scratch) {
    // A row equal to the one above (most of a sketch's blank canvas) is all zeros under Up.
    if (std::memcmp(cur, prev, n) == 0) {
        out[0] = static_cast<uint8_t>(FilterType::Up);
        std::memset(out + 1, 0, n);
        return FilterType::Up;
    }
    // A row made of runs of one colour (a blank canvas crossed by strokes) compresses best as it
    // is: deflate repeats the runs and the rows above. Differences would break them up.
    if (n > static_cast<size_t>(bpp) && CountChanges(cur, n, bpp) * 2 < n) {
        // Reached only with more than one pixel, since a single one would always count zero
        // changes. For n = 1536, 767 changes still land here and 768 do not.
        out[0] = static_cast<uint8_t>(FilterType::None);
        std::memcpy(out + 1, cur, n);
        return FilterType::None;
    }
    FilterType best = FilterType::None;
    // None competes without a trial copy, as its output is cur itself.
    const uint8_t* bestBytes = cur;
    uint64_t bestScore = ScoreRaw(cur, n);
    uint8_t* trial = scratch;
    for (FilterType t : {FilterType::Sub, FilterType::Up, FilterType::Paeth}) {
        // A score of zero cannot be beaten.
        if (bestScore == 0) break;
        const uint64_t score = ApplyFilter(t, cur, prev, n, bpp, trial);
        // On a tie the earlier candidate stays, None first.
        if (score < bestScore) {
            best = t;
            bestScore = score;
            bestBytes = trial;
            // The winner's half of scratch must survive, so the next trial goes to the other half.
            // If Sub wins in the first, Up is written to the second; should Up lose, Paeth
            // overwrites it there.
            trial = trial == scratch ? scratch + n : scratch;
        }
    }
    out[0] = static_cast<uint8_t>(best);
    std::memcpy(out + 1, bestBytes, n);
    return best;
}

}  // namespace eng::png
