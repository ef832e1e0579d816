/*
 * Wraps OpenSSL for key derivation, hashing and AES-256-CBC, and converts bytes to and from
 * hexadecimal text. A failing library call is thrown as runtime_error, while input that cannot be
 * decoded gives nullopt from Decrypt or FromHex. Each cipher call makes its own context, and the
 * fetched algorithms are function statics shared by all calls.
 */
#include "engine/platform/prefs/Crypto.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace eng::crypto {
namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Fetched once: the implicit fetch behind EVP_md5()/EVP_aes_256_cbc() costs on every call.
const EVP_MD* Md5Method() {
    // The fetched object is kept for the whole process; a failed fetch is kept as null and not
    // retried, which Md5 turns into an exception.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}
const EVP_CIPHER* AesMethod() {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

}  // namespace

Bytes Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                     int iterations, size_t length) {
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha1(),
                          static_cast<int>(length), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data) {
    std::array<uint8_t, 16> digest{};
    unsigned int size = 0;
    if (!Md5Method() ||
        EVP_Digest(data.data(), data.size(), digest.data(), &size, Md5Method(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    return digest;
}

std::string Md5Hex(std::span<const uint8_t> data) {
    return ToHex(Md5(data));
}

Aes256Cbc::Aes256Cbc(std::span<const uint8_t, 32> key, std::span<const uint8_t, 16> iv) {
    // Copied, so the caller's buffers need not outlive this object.
    std::copy(key.begin(), key.end(), key_.begin());
    std::copy(iv.begin(), iv.end(), iv_.begin());
}

Bytes Aes256Cbc::Encrypt(std::span<const uint8_t> plain) const {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so 16 extra are enough. For 20 bytes the buffer is 36: the
    // update writes 16, the final step another 16 at offset n1, and the result is cut to 32.
    Bytes out(plain.size() + 16);
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), AesMethod(), nullptr, key_.data(), iv_.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n1, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
        throw std::runtime_error("AES encryption failed");
    }
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

std::optional<Bytes> Aes256Cbc::Decrypt(std::span<const uint8_t> cipher) const {
    // Padded output is never empty: even empty input encrypts to one block of 16 bytes.
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes out(cipher.size() + 16);
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), AesMethod(), nullptr, key_.data(), iv_.data()) != 1) {
        throw std::runtime_error("AES is not available");
    }
    // From here on a failure is put down to the data and gives nullopt, not an exception. For the
    // 32 bytes made from 20, the update yields 16, then the final step checks the padding and
    // yields 4.
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &n1, cipher.data(),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

std::string ToHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // High half first: 0xaf becomes a, then f.
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

std::optional<Bytes> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For aF, hi is 10 and lo is 15, giving 10 * 16 + 15 = 175. Empty text gives an empty
        // result, not nullopt.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

}  // namespace eng::crypto
