#include "engine/graphics/Base64.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SB_BASE64_AVX2 1
#endif

namespace eng {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: 3 bytes become 4 characters in two look-ups.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int i = 0; i < 4096; ++i) {
            chars[2 * i] = kAlphabet[i >> 6];
            chars[2 * i + 1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// One table per character position holding the value already shifted into its place in the
// 24-bit group; invalid characters carry bit 24 so a whole group is checked with one test.
constexpr uint32_t kInvalid = 1u << 24;
struct DecodeTables {
    std::array<std::array<uint32_t, 256>, 4> shifted{};
    constexpr DecodeTables() {
        for (auto& t : shifted) t.fill(kInvalid);
        for (uint32_t v = 0; v < 64; ++v) {
            auto c = static_cast<unsigned char>(kAlphabet[v]);
            shifted[0][c] = v << 18;
            shifted[1][c] = v << 12;
            shifted[2][c] = v << 6;
            shifted[3][c] = v;
        }
    }
};
constexpr DecodeTables kDecode;

inline uint32_t Group(const unsigned char* s) {
    return kDecode.shifted[0][s[0]] | kDecode.shifted[1][s[1]] | kDecode.shifted[2][s[2]] |
           kDecode.shifted[3][s[3]];
}

}  // namespace

namespace {

// Encodes src[i, n) into dst, three bytes to four characters, padding the end.
void EncodeTail(const uint8_t* src, size_t i, size_t n, char* dst) {
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
        std::memcpy(dst, &kPairs.chars[2 * (v >> 12)], 2);
        std::memcpy(dst + 2, &kPairs.chars[2 * (v & 4095)], 2);
        dst += 4;
    }
    if (const size_t rest = n - i; rest > 0) {
        uint32_t v = uint32_t{src[i]} << 16;
        if (rest == 2) v |= uint32_t{src[i + 1]} << 8;
        dst[0] = kAlphabet[(v >> 18) & 63];
        dst[1] = kAlphabet[(v >> 12) & 63];
        dst[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        dst[3] = '=';
    }
}

#if SB_BASE64_AVX2
// 24 bytes to 32 characters a step: each 32-bit lane gathers three bytes, splits them into four
// 6-bit indices with two multiplies, and maps the indices to the alphabet through a small table
// of offsets. Reads 4 bytes past the 24 it encodes.
__attribute__((target("avx2"))) size_t EncodeAvx2(const uint8_t* src, size_t n, char* dst) {
    const __m256i gather = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    size_t i = 0;
    for (; i + 28 <= n; i += 24, dst += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
        __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), gather);
        const __m256i a = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                             _mm256_set1_epi32(0x04000040));
        const __m256i b = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                             _mm256_set1_epi32(0x01000010));
        const __m256i indices = _mm256_or_si256(a, b);
        // 0..25 -> 13 ('A'), 26..51 -> 0, 52..63 -> 1..12: the slot of each range's offset.
        __m256i slot = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
        slot = _mm256_or_si256(slot, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, slot), indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), chars);
    }
    return i;
}

// 32 characters to 24 bytes a step. Two nibble tables flag any byte outside the alphabet; a
// third gives the offset from character to value by high nibble ('/' apart). Writes 8 bytes past
// the 24 it decodes.
__attribute__((target("avx2"))) size_t DecodeAvx2(const unsigned char* s, size_t n, uint8_t* dst,
                                                  bool* bad) {
    const __m256i lowTable =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i rollTable =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x2f);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    __m256i invalid = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32, dst += 24) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
        const __m256i lo = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(in, nibble));
        const __m256i hi = _mm256_shuffle_epi8(highTable, hiNibbles);
        invalid = _mm256_or_si256(invalid, _mm256_and_si256(lo, hi));
        const __m256i slash = _mm256_cmpeq_epi8(in, nibble);
        const __m256i roll = _mm256_shuffle_epi8(rollTable, _mm256_add_epi8(slash, hiNibbles));
        const __m256i values = _mm256_add_epi8(in, roll);
        // Four 6-bit values to one 24-bit number per lane, then the three bytes big-endian.
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
    }
    *bad = !_mm256_testz_si256(invalid, invalid);
    return i;
}

bool HasAvx2() {
    // Initialised here too, so a call from another file's static constructors sees the processor.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

// Decodes text of n characters (a multiple of 4, n > 0) into dst, which holds exactly the
// decoded length; false on any character outside the alphabet or misplaced padding. `from` is
// where the plain loop starts (a vector loop may have done the groups before it).
bool DecodeGroups(const unsigned char* s, size_t n, size_t from, uint8_t* dst) {
    // Every full group but the last has no padding.
    const size_t full = n - 4;
    uint32_t bad = 0;
    dst += from / 4 * 3;
    for (size_t i = from; i < full; i += 4) {
        uint32_t v = Group(s + i);
        bad |= v;
        dst[0] = static_cast<uint8_t>(v >> 16);
        dst[1] = static_cast<uint8_t>(v >> 8);
        dst[2] = static_cast<uint8_t>(v);
        dst += 3;
    }

    const unsigned char* last = s + full;
    uint32_t v;
    if (last[3] != '=') {
        v = Group(last);
        dst[0] = static_cast<uint8_t>(v >> 16);
        dst[1] = static_cast<uint8_t>(v >> 8);
        dst[2] = static_cast<uint8_t>(v);
    } else if (last[2] != '=') {  // "xyz=": two bytes
        v = kDecode.shifted[0][last[0]] | kDecode.shifted[1][last[1]] | kDecode.shifted[2][last[2]];
        dst[0] = static_cast<uint8_t>(v >> 16);
        dst[1] = static_cast<uint8_t>(v >> 8);
    } else {  // "xy==": one byte
        v = kDecode.shifted[0][last[0]] | kDecode.shifted[1][last[1]];
        dst[0] = static_cast<uint8_t>(v >> 16);
    }
    // '=' is not in the alphabet, so a pad character anywhere else shows up as invalid here.
    return ((bad | v) & kInvalid) == 0;
}

bool DecodeAppend(std::string_view text, std::vector<uint8_t>& out, bool vector) {
    const auto length = Base64DecodedLength(text);
    if (!length) return false;
    const size_t n = text.size();
    if (n == 0) return true;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t start = out.size();
    out.resize(start + *length);
    uint8_t* dst = out.data() + start;
    size_t done = 0;
    bool bad = false;
#if SB_BASE64_AVX2
    // The vector loop stays clear of the last group (padding) and of the last 8 output bytes
    // (it stores 32 for every 24).
    if (vector && n >= 48 && HasAvx2()) done = DecodeAvx2(s, (n - 44) / 32 * 32, dst, &bad);
#else
    (void)vector;
#endif
    if (bad || !DecodeGroups(s, n, done, dst)) {
        out.resize(start);
        return false;
    }
    return true;
}

void EncodeAppend(std::span<const uint8_t> bytes, std::string& out, bool vector) {
    const size_t n = bytes.size();
    const size_t start = out.size();
    out.resize(start + Base64EncodedLength(n));
    char* dst = out.data() + start;
    size_t done = 0;
#if SB_BASE64_AVX2
    if (vector && n >= 28 && HasAvx2()) done = EncodeAvx2(bytes.data(), n, dst);
#else
    (void)vector;
#endif
    EncodeTail(bytes.data(), done, n, dst + done / 3 * 4);
}

}  // namespace

void Base64EncodeAppend(std::span<const uint8_t> bytes, std::string& out) {
    EncodeAppend(bytes, out, true);
}

void Base64EncodeAppendPortable(std::span<const uint8_t> bytes, std::string& out) {
    EncodeAppend(bytes, out, false);
}

bool Base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out) {
    return DecodeAppend(text, out, true);
}

bool Base64DecodeAppendPortable(std::string_view text, std::vector<uint8_t>& out) {
    return DecodeAppend(text, out, false);
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    Base64EncodeAppend(bytes, out);
    return out;
}

std::optional<size_t> Base64DecodedLength(std::string_view text) {
    const size_t n = text.size();
    if (n % 4 != 0) return std::nullopt;
    if (n == 0) return 0;
    size_t pad = text[n - 1] == '=' ? (text[n - 2] == '=' ? 2 : 1) : 0;
    return n / 4 * 3 - pad;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    std::vector<uint8_t> out;
    if (!Base64DecodeAppend(text, out)) return std::nullopt;
    return out;
}

}  // namespace eng
