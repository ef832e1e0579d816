#pragma once
// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /", '=' padding), as pictures travel inside
// data URLs and the secure store keeps its cipher text. Encoding never fails. Decoding is strict:
// the length must be a multiple of 4, only alphabet characters may appear, and '=' only as one or
// two final pad characters; anything else yields std::nullopt (no partial output). Whitespace is
// not skipped: no peer of ours wraps lines. Unused low bits of a padded final group are ignored,
// as common encoders and decoders do. Pure functions, safe on any thread.
//
//   std::string text = eng::Base64Encode(bytes);
//   if (auto back = eng::Base64Decode(text)) use(*back);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Characters needed for n bytes, padding included.
constexpr size_t Base64EncodedLength(size_t n) {
    return (n + 2) / 3 * 4;
}

std::string Base64Encode(std::span<const uint8_t> bytes);
inline std::string Base64Encode(std::string_view text) {
    return Base64Encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// Appends to out, so a prefix (a data URL's header) costs no extra copy.
void Base64EncodeAppend(std::span<const uint8_t> bytes, std::string& out);

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);
// Appends the decoded bytes to out; on invalid input returns false and leaves out as it was.
bool Base64DecodeAppend(std::string_view text, std::vector<uint8_t>& out);
// Bytes that valid text of this length and padding decodes to, without decoding it; nullopt when
// the text cannot be valid Base64 by its length or padding alone.
std::optional<size_t> Base64DecodedLength(std::string_view text);

// Where the processor has AVX2 the calls above take 32 characters a step; these never do, for
// comparisons in tests and benchmarks. Same results, byte for byte.
void Base64EncodeAppendPortable(std::span<const uint8_t> bytes, std::string& out);
bool Base64DecodeAppendPortable(std::string_view text, std::vector<uint8_t>& out);

}  // namespace eng
