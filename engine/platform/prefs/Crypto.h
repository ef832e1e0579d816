#pragma once
// The cryptographic primitives the secure preference store is built from, over OpenSSL (kept
// here so that only the platform layer sees OpenSSL headers). Pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng::crypto {

using Bytes = std::vector<uint8_t>;

inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// PBKDF2 with HMAC-SHA1. Returns `length` bytes.
Bytes Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                     int iterations, size_t length);

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data);
// The digest as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> data);

// AES-256 in CBC mode with PKCS#7 padding under one key and initialisation vector.
class Aes256Cbc {
public:
    Aes256Cbc(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv);
    Bytes Encrypt(std::span<const uint8_t> plain) const;
    // None when the input is not a whole number of blocks or its padding is wrong.
    std::optional<Bytes> Decrypt(std::span<const uint8_t> cipher) const;

private:
    std::array<uint8_t, 32> key_;
    std::array<uint8_t, 16> iv_;
};

// Lowercase hexadecimal text of the bytes, and back (none on odd length or a non-hex digit).
std::string ToHex(std::span<const uint8_t> bytes);
std::optional<Bytes> FromHex(std::string_view text);

}  // namespace eng::crypto
