#include "server/AccessTokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <new>

namespace sbserver {

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

// Fetched once: the implicit fetch behind EVP_sha256() on every call costs more than hashing a
// token does.
const EVP_MD* Sha256() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

}  // namespace

std::optional<std::string> NewAccessToken() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return Hex(bytes.data(), bytes.size());
}

std::string HashAccessToken(std::string_view token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Never an empty hash: one stored or looked up would match any other failure.
    const EVP_MD* md = Sha256();
    if (!md || EVP_Digest(token.data(), token.size(), digest, &len, md, nullptr) != 1 || len == 0)
        throw std::bad_alloc();
    return Hex(digest, len);
}

bool LooksLikeAccessToken(std::string_view token) {
    if (token.size() != 64) return false;
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace sbserver
