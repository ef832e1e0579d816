#include "engine/graphics/Base64.h"

#include <array>
#include <cstring>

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

void Base64EncodeAppend(std::span<const uint8_t> bytes, std::string& out) {
    const size_t n = bytes.size();
    const size_t start = out.size();
    out.resize(start + Base64EncodedLength(n));
    char* dst = out.data() + start;
    const uint8_t* src = bytes.data();
    size_t i = 0;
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

bool Base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out) {
    const auto length = Base64DecodedLength(text);
    if (!length) return false;
    const size_t n = text.size();
    if (n == 0) return true;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t start = out.size();
    out.resize(start + *length);
    uint8_t* dst = out.data() + start;

    // Every full group but the last has no padding.
    const size_t full = n - 4;
    uint32_t bad = 0;
    for (size_t i = 0; i < full; i += 4) {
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
    if ((bad | v) & kInvalid) {
        out.resize(start);
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    std::vector<uint8_t> out;
    if (!Base64DecodeAppend(text, out)) return std::nullopt;
    return out;
}

}  // namespace eng
