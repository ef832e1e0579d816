/*
 * Compresses bytes into one deflate block with dynamic Huffman codes, looking for matches at just
 * two distances: one byte back and one row back. CompressRunsInto first turns the input into
 * tokens while counting symbols, then derives code lengths and codes from the counts, and finally
 * writes the header and the tokens. Each token must be counted as it is pushed, or the writing
 * pass could meet a symbol that has no code. BitWriter remembers running out of room instead of
 * reporting it at once, so capacity is judged once, at the end. A block that is not final is
 * padded to a byte boundary so another can follow.
 */
#include "engine/graphics/DeflateRle.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::deflate {
namespace {

constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286;
// Smallest distance of each distance code; the extra bits in kDistExtra add the rest.
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kMaxBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// For every match length 3..258: its symbol and extra bits.
struct LengthCodes {
    // Sized 259 so a match length is the index itself; entries 0 to 2 are unused.
    std::array<uint16_t, 259> symbol{};
    std::array<uint8_t, 259> extraBits{};
    std::array<uint16_t, 259> extra{};
    LengthCodes() {
        for (int len = 3; len <= 258; ++len) {
            // Searching down from the top gives 258 its own symbol, 285, instead of 284 with extra
            // bits. Length 20 stops at base 19, index 12: symbol 269, 2 extra bits, value 1.
            size_t i = kLengthBase.size() - 1;
            while (kLengthBase[i] > len) --i;
            symbol[len] = static_cast<uint16_t>(257 + i);
            extraBits[len] = kLengthExtra[i];
            extra[len] = static_cast<uint16_t>(len - kLengthBase[i]);
        }
    }
};
const LengthCodes& Lengths() {
    static const LengthCodes codes;
    return codes;
}

class BitWriter {
public:
    BitWriter(uint8_t* out, size_t capacity) : out_(out), end_(out + capacity), at_(out) {}
    // Bits go in from the least significant end, as deflate packs them; count <= 32.
    void Put(uint32_t bits, int count) {
        // On entry used_ is below 32, so up to 32 new bits fit in the 64-bit accumulator. Bits
        // above count must be zero, since they would be ORed into the bits that come next.
        acc_ |= static_cast<uint64_t>(bits) << used_;
        used_ += count;
        if (used_ >= 32) {
            if (end_ - at_ >= 4) {
                const uint32_t word = static_cast<uint32_t>(acc_);
                std::memcpy(at_, &word, 4);  // little-endian machines only (x86, ARM)
                at_ += 4;
            } else {
                overflow_ = true;
            }
            // Drained even when the word could not be stored, so used_ stays below 32 after an
            // overflow too.
            acc_ >>= 32;
            used_ -= 32;
        }
    }
    // Writes the remaining bits, with zeros filling up the last byte: 11 pending bits become two
    // bytes.
    void AlignAndFlush() {
        while (used_ > 0) {
            Byte(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ = used_ > 8 ? used_ - 8 : 0;
        }
        acc_ = 0;
    }
    // Bypasses the accumulator, so pending bits must be flushed first or the bytes would land
    // ahead of them.
    void Byte(uint8_t b) {
        if (at_ < end_)
            *at_++ = b;
        else
            overflow_ = true;
    }
    // 0 means the output did not fit. Bits still in the accumulator are not counted, so
    // AlignAndFlush has to come first.
    size_t Finish() const { return overflow_ ? 0 : static_cast<size_t>(at_ - out_); }

private:
    uint8_t* out_;
    uint8_t* end_;
    uint8_t* at_;
    uint64_t acc_ = 0;
    int used_ = 0;
    bool overflow_ = false;
};

// Huffman codes are sent from their top bit, but Put sends the lowest bit first, so codes are
// stored mirrored: 110 becomes 011.
uint32_t Reverse(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return r;
}

// Huffman code lengths of at most maxBits for the counts; a symbol with count 0 gets none.
// At least two symbols must have counts. Too deep a tree halves the counts and tries again.
void HuffmanLengths(std::vector<uint32_t> freq, int maxBits, uint8_t* lengths) {
    const size_t n = freq.size();
    for (;;) {
        std::vector<uint32_t> order;
        for (size_t s = 0; s < n; ++s)
            if (freq[s]) order.push_back(static_cast<uint32_t>(s));
        // Equal counts are ordered by symbol, so the same input gives the same code each time.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
        });
        const size_t leaves = order.size();
        // Two-queue construction: leaves in order, then internal nodes as they are made.
        std::vector<uint64_t> weight(2 * leaves);
        std::vector<uint32_t> parent(2 * leaves, 0);
        for (size_t i = 0; i < leaves; ++i) weight[i] = freq[order[i]];
        size_t leaf = 0, node = leaves, made = leaves;
        auto take = [&]() {
            // Internal nodes are made in order of rising weight, so the lightest free node is at
            // the front of one of the two queues. A tie goes to the leaf, which keeps the tree
            // shallower.
            if (leaf < leaves && (node >= made || weight[leaf] <= weight[node])) return leaf++;
            return node++;
        };
        for (size_t k = 0; k + 1 < leaves; ++k) {
            const size_t a = take(), b = take();
            // Counts 1, 1, 2, 4 make nodes of weight 2, 4 and 8, and the leaves end up at depths
            // 3, 3, 2 and 1.
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = static_cast<uint32_t>(made);
            ++made;
        }
        // Depths from the root down (parents come after their children).
        std::vector<uint8_t> depth(made, 0);
        int deepest = 0;
        // The root is the last node made and keeps depth 0, so the loop starts just below it.
        for (size_t i = made - 1; i-- > 0;) {
            // Capped to fit a byte; 255 is still above either limit in use, so such a tree is
            // rebuilt.
            depth[i] = static_cast<uint8_t>(std::min(255, depth[parent[i]] + 1));
            deepest = std::max<int>(deepest, depth[i]);
        }
        if (deepest <= maxBits) {
            std::memset(lengths, 0, n);
            for (size_t i = 0; i < leaves; ++i) lengths[order[i]] = depth[i];
            return;
        }
        // Rounding up keeps a used symbol's count above 0, so it never loses its code. Repeated
        // halving evens the counts out; with all of them at 1, 286 symbols need depth 9 and 19
        // symbols depth 5, within the limits of 15 and 7, so the loop ends.
        for (auto& f : freq)
            if (f) f = (f + 1) / 2;
    }
}

// Numbers the codes by length and then by symbol, the order a decoder uses to rebuild them from
// the lengths alone. A symbol of length 0 keeps code 0, which must not be written.
template <size_t N>
std::array<uint32_t, N> CanonicalCodes(const std::array<uint8_t, N>& lengths) {
    std::array<int, 16> count{};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + static_cast<uint32_t>(count[bits - 1])) << 1;
        next[bits] = code;
    }
    std::array<uint32_t, N> codes{};
    for (size_t s = 0; s < N; ++s)
        if (lengths[s]) codes[s] = Reverse(next[lengths[s]]++, lengths[s]);
    return codes;
}

// How many bytes from `from` on equal v, up to limit.
inline size_t RunLength(const uint8_t* p, size_t from, size_t limit, uint8_t v) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(v));
    // Whole 16-byte blocks only, so no load reaches past limit; the loop after it finishes the
    // tail.
    while (i + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The XOR turns the mask of equal bytes into one of differing bytes, whose lowest set bit
        // is the first mismatch. With three equal bytes and then none, 0x0007 becomes 0xFFF8 and
        // the count is 3.
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, pattern))) ^ 0xFFFFu;
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask)) - from;
        i += 16;
    }
#endif
    while (i < limit && p[i] == v) ++i;
    return i - from;
}

// How many bytes from i on equal those `back` bytes before them, up to limit.
inline size_t MatchLength(const uint8_t* p, size_t i, size_t limit, size_t back) {
    const size_t from = i;
#if defined(__SSE2__)
    // The caller must make sure that i is at least back. A distance below 16 makes the two loads
    // overlap, which is harmless because the input is only read.
    while (i + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - back));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask)) - from;
        i += 16;
    }
#endif
    while (i < limit && p[i] == p[i - back]) ++i;
    return i - from;
}

// Tokens: a literal byte (below 256), kMatch + a match length (3..258) at distance 1, or
// kRowMatch + a length at the row distance.
constexpr uint32_t kMatch = 256;
// The ranges cannot meet: run tokens end at 256 + 258 = 514, and row tokens at 1282 still fit 16
// bits.
constexpr uint32_t kRowMatch = 1024;

// Kept between calls on a thread up to this many tokens (a capture reuses them; a huge picture
// does not pin its memory).
constexpr size_t kKeepTokens = size_t{4} << 20;

size_t CompressRunsInto(std::vector<uint16_t>& tokens, const uint8_t* in, size_t size,
                        size_t rowDistance, bool final, uint8_t* out, size_t capacity,
                        double minRunShare);

}  // namespace

// Returns the number of bytes written, or 0 when the output does not fit or literals take too
// large a share. After a 0 the contents of out are not a usable stream.
size_t CompressRuns(const uint8_t* in, size_t size, size_t rowDistance, bool final, uint8_t* out,
                    size_t capacity, double minRunShare) {
    // One buffer per thread, so parallel calls share no tokens.
    thread_local std::vector<uint16_t> tokens;
    const size_t written =
        CompressRunsInto(tokens, in, size, rowDistance, final, out, capacity, minRunShare);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    if (tokens.capacity() > kKeepTokens) std::vector<uint16_t>().swap(tokens);
    return written;
}

namespace {

size_t CompressRunsInto(std::vector<uint16_t>& tokens, const uint8_t* in, size_t size,
                        size_t rowDistance, bool final, uint8_t* out, size_t capacity,
                        double minRunShare) {
    if (rowDistance > 32768) rowDistance = 0;  // beyond deflate's window
    // The row distance's code and extra bits.
    int rowCode = 0;
    uint32_t rowExtra = 0;
    if (rowDistance) {
        // The last code whose base does not exceed the distance. 1000 gives code 19 with base 769,
        // so the extra value is 231 in 8 bits.
        rowCode = static_cast<int>(kDistBase.size()) - 1;
        while (kDistBase[static_cast<size_t>(rowCode)] > rowDistance) --rowCode;
        rowExtra = static_cast<uint32_t>(rowDistance - kDistBase[static_cast<size_t>(rowCode)]);
    }
    const int rowExtraBits = kDistExtra[static_cast<size_t>(rowCode)];
    // Distance codes 0 (distance 1) and rowCode, one bit each; code 1 stands in for the second
    // when no row distance is used, so the code stays complete.
    const int distCodes = std::max(rowCode, 1) + 1;
    // Codes between the two stay at length 0, meaning unused.
    std::vector<uint8_t> distLen(static_cast<size_t>(distCodes), 0);
    distLen[0] = 1;
    distLen[static_cast<size_t>(std::max(rowCode, 1))] = 1;
    tokens.clear();
    tokens.reserve(size / 4 + 64);
    std::array<uint32_t, kLitLenSymbols> litFreq{};
    const LengthCodes& lc = Lengths();
    size_t literals = 0;
    // Give up once the literals alone exceed what the share of runs allows.
    const auto literalLimit = static_cast<size_t>(static_cast<double>(size) * (1.0 - minRunShare));
    for (size_t i = 0; i < size;) {
        // The row above first: it carries strokes on from row to row.
        if (rowDistance && i >= rowDistance && in[i] == in[i - rowDistance] && i + 4 <= size &&
            std::memcmp(in + i, in + i - rowDistance, 4) == 0) {
            // Four equal bytes are required before a row match is taken; the first four are
            // already compared, so counting resumes at i + 4.
            size_t run = 4 + MatchLength(in, i + 4, size, rowDistance);
            i += run;
            while (run >= 3) {
                // 258 is the longest match deflate has. A run of 260 becomes one match of 258 and
                // two literals.
                const size_t take = std::min<size_t>(run, 258);
                tokens.push_back(static_cast<uint16_t>(kRowMatch + take));
                ++litFreq[lc.symbol[take]];
                run -= take;
            }
            for (; run > 0; --run) {
                // i already stands past the run, so in[i - run] is the first byte not yet covered.
                const uint8_t b = in[i - run];
                tokens.push_back(b);
                ++litFreq[b];
                ++literals;
            }
            continue;
        }
        // A run at distance 1 needs a byte to copy from, so its first byte goes out as a literal.
        const uint8_t v = in[i];
        tokens.push_back(v);
        ++litFreq[v];
        ++literals;
        // The 64 spare literals keep short inputs from being refused. With 10000 bytes and a share
        // of 0.5 the limit is 5000, and the 5065th literal gives up before any output is written.
        if (literals > literalLimit + 64) return 0;
        // Tests the next three bytes directly, since 3 is the shortest match. Six equal bytes give
        // one literal and a run of 3 + 2 = 5. With fewer than 4 bytes left, run is 0 and each is
        // handled in its own round.
        size_t run = i + 4 <= size && in[i + 1] == v && in[i + 2] == v && in[i + 3] == v
                         ? 3 + RunLength(in, i + 4, size, v)
                         : 0;
        i += 1 + run;
        while (run >= 3) {
            const size_t take = std::min<size_t>(run, 258);
            tokens.push_back(static_cast<uint16_t>(kMatch + take));
            ++litFreq[lc.symbol[take]];
            run -= take;
        }
        // A leftover of one or two repeats as literals.
        for (; run > 0; --run) {
            tokens.push_back(v);
            ++litFreq[v];
            ++literals;
        }
    }
    // The end symbol is written once per block, so it needs a code even though no token stands for
    // it.
    litFreq[kEndOfBlock] = 1;
    // Two symbols at least, so the code is a proper tree.
    if (std::count_if(litFreq.begin(), litFreq.end(), [](uint32_t f) { return f != 0; }) < 2)
        litFreq[litFreq[0] ? 1 : 0] = 1;

    std::array<uint8_t, kLitLenSymbols> litLen{};
    HuffmanLengths(std::vector<uint32_t>(litFreq.begin(), litFreq.end()), kMaxBits, litLen.data());
    const auto litCodes = CanonicalCodes(litLen);

    // The code lengths, run-length coded with 16 (repeat the last), 17 and 18 (zeros).
    int hlit = kLitLenSymbols;
    while (hlit > 257 && litLen[static_cast<size_t>(hlit - 1)] == 0) --hlit;
    // Both sets of lengths are coded as one sequence, so a run may cross from one into the other.
    std::vector<uint8_t> all(litLen.begin(), litLen.begin() + hlit);
    all.insert(all.end(), distLen.begin(), distLen.end());
    struct ClToken {
        uint8_t symbol, extra;
    };
    std::vector<ClToken> cl;
    std::array<uint32_t, 19> clFreq{};
    for (size_t i = 0; i < all.size();) {
        const uint8_t v = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == v) ++run;
        i += run;
        if (v == 0) {
            // 150 zeros become symbol 18 for 138, with extra 127, and another 18 for the remaining
            // 12, with extra 1.
            while (run >= 11) {
                const size_t take = std::min<size_t>(run, 138);
                cl.push_back({18, static_cast<uint8_t>(take - 11)});
                run -= take;
            }
            if (run >= 3) {
                cl.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            // Symbol 16 copies the previous length, so the value itself must be sent first. Eight
            // equal lengths become the value, a 16 for six more with extra 3, and one plain
            // repeat.
            cl.push_back({v, 0});
            --run;
            while (run >= 3) {
                const size_t take = std::min<size_t>(run, 6);
                cl.push_back({16, static_cast<uint8_t>(take - 3)});
                run -= take;
            }
        }
        // One or two leftovers are too short for a repeat symbol and are sent as they are.
        for (; run > 0; --run) cl.push_back({v, 0});
    }
    for (const ClToken& t : cl) ++clFreq[t.symbol];
    if (std::count_if(clFreq.begin(), clFreq.end(), [](uint32_t f) { return f != 0; }) < 2)
        clFreq[clFreq[0] ? 1 : 0] = 1;
    std::array<uint8_t, 19> clLen{};
    // The limit is 7 because these lengths are themselves sent in 3 bits.
    HuffmanLengths(std::vector<uint32_t>(clFreq.begin(), clFreq.end()), kMaxCodeLengthBits,
                   clLen.data());
    const auto clCodes = CanonicalCodes(clLen);
    int hclen = 19;
    while (hclen > 4 && clLen[kCodeLengthOrder[static_cast<size_t>(hclen - 1)]] == 0) --hclen;

    BitWriter w(out, capacity);
    w.Put(final ? 1 : 0, 1);
    w.Put(2, 2);  // dynamic Huffman codes
    // The header stores each count less its minimum: 257 literal/length codes, 1 distance code and
    // 4 code-length codes. The decoder reads them in this order.
    w.Put(static_cast<uint32_t>(hlit - 257), 5);
    w.Put(static_cast<uint32_t>(distCodes - 1), 5);
    w.Put(static_cast<uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) w.Put(clLen[kCodeLengthOrder[static_cast<size_t>(i)]], 3);
    static constexpr std::array<uint8_t, 19> kClExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 2, 3, 7};
    // The extra bits follow their symbol directly; only 16, 17 and 18 have some.
    for (const ClToken& t : cl) {
        w.Put(clCodes[t.symbol], clLen[t.symbol]);
        if (kClExtraBits[t.symbol]) w.Put(t.extra, kClExtraBits[t.symbol]);
    }

    for (uint16_t t : tokens) {
        if (t < kMatch) {
            w.Put(litCodes[t], litLen[t]);
        } else {
            // Subtracting the token's base gives back the match length: 276 is length 20 at
            // distance 1, and 1044 is the same length at the row distance.
            const int len = t - (t < kRowMatch ? kMatch : kRowMatch);
            const uint16_t s = lc.symbol[static_cast<size_t>(len)];
            // symbol, extra bits, then distance code 0 (distance 1): at most 15 + 5 + 1 bits
            w.Put(litCodes[s] |
                      (static_cast<uint32_t>(lc.extra[static_cast<size_t>(len)]) << litLen[s]),
                  litLen[s] + lc.extraBits[static_cast<size_t>(len)]);
            // Both used distance codes are one bit long, so the lower symbol is 0 and the other is
            // 1. For the row distance the extra bits go above that 1 in the same Put.
            if (t < kRowMatch)
                w.Put(0, 1);
            else
                w.Put(1u | (rowExtra << 1), 1 + rowExtraBits);  // rowCode's code is 1
        }
    }
    w.Put(litCodes[kEndOfBlock], litLen[kEndOfBlock]);
    if (!final) w.Put(0, 3);  // an empty stored block: ends on a byte boundary
    // Must come before the four bytes below, which skip the accumulator. It also pads the stored
    // block's header, because LEN and NLEN have to start on a byte boundary.
    w.AlignAndFlush();
    if (!final)
        for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) w.Byte(b);
    return w.Finish();
}

}  // namespace
}  // namespace eng::deflate
