/*
 * Turns logical keys and text values into their stored forms and back. The constructor runs both
 * derivations up front, so later calls share only the fixed suffix and cipher. Set and Get each
 * compute the storage key and then seal or open the text, so a value can be read back only by a
 * store built from the same secrets.
 */
#include "app/state/data/SecureValueStore.h"

#include "engine/graphics/Base64.h"

namespace Qor {
namespace crypto = eng::crypto;

namespace {

struct CipherMaterial {
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 16> iv{};
};

CipherMaterial DeriveCipher(const SecureValueStore::Secrets& secrets) {
    // One run of 48 bytes: the key, then the IV.
    crypto::Bytes derived = crypto::Pbkdf2HmacSha1(crypto::AsBytes(secrets.passPhraseValue),
                                                   secrets.salt, SecureValueStore::kIterations, 48);
    CipherMaterial m;
    std::copy(derived.begin(), derived.begin() + 32, m.key.begin());
    // Bytes 0 to 31 are the key and 32 to 47 the IV. The 48 bytes fill both arrays exactly; a
    // longer run would write past the end of the IV.
    std::copy(derived.begin() + 32, derived.end(), m.iv.begin());
    return m;
}

// The 16 derived bytes become 24 Base64 characters. A change of phrase, salt or iteration count
// changes every storage key, so values saved before it are no longer found.
std::string DeriveSuffix(const SecureValueStore::Secrets& secrets) {
    crypto::Bytes derived = crypto::Pbkdf2HmacSha1(crypto::AsBytes(secrets.passPhraseKey),
                                                   secrets.salt, SecureValueStore::kIterations, 16);
    return eng::Base64Encode(derived);
}

eng::crypto::Aes256Cbc MakeCipher(const SecureValueStore::Secrets& secrets) {
    CipherMaterial m = DeriveCipher(secrets);
    return eng::crypto::Aes256Cbc(m.key, m.iv);
}

}  // namespace

SecureValueStore::Secrets SecureValueStore::Secrets::From(const DeploymentSettings& settings) {
    return {settings.securePassPhraseKey, settings.securePassPhraseValue, settings.secureSalt};
}

SecureValueStore::SecureValueStore(const Secrets& secrets)
    : keySuffix_(DeriveSuffix(secrets)), cipher_(MakeCipher(secrets)) {}

std::string SecureValueStore::StorageKey(std::string_view key) const {
    std::string input;
    input.reserve(key.size() + keySuffix_.size());
    input.append(key).append(keySuffix_);
    return crypto::Md5Hex(crypto::AsBytes(input));
}

std::string SecureValueStore::Seal(std::string_view value) const {
    std::string plain;
    plain.reserve(value.size() + 32);
    // The digest always adds 32 characters: a 5-character value makes 37 bytes, padded to 48 and
    // stored as 64 Base64 characters.
    plain.append(value).append(crypto::Md5Hex(crypto::AsBytes(value)));
    return eng::Base64Encode(cipher_.Encrypt(crypto::AsBytes(plain)));
}

std::optional<std::string> SecureValueStore::Open(std::string_view stored) const {
    if (stored.empty()) return std::nullopt;
    auto cipherBytes = eng::Base64Decode(stored);
    if (!cipherBytes) return std::nullopt;
    auto plain = cipher_.Decrypt(*cipherBytes);
    // Exactly 32 bytes is valid: it is the digest of an empty value, which opens as empty text and
    // not as none.
    if (!plain || plain->size() < 32) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    std::string_view value = text.substr(0, text.size() - 32);
    std::string_view check = text.substr(text.size() - 32);
    if (crypto::Md5Hex(crypto::AsBytes(value)) != check) return std::nullopt;
    // Both views point into the decrypted buffer, so the value is copied out before that buffer
    // goes.
    return std::string(value);
}

void SecureValueStore::Set(eng::IPreferenceStore& prefs, std::string_view key,
                           std::string_view value) const {
    prefs.SetString(StorageKey(key), Seal(value));
}

std::optional<std::string> SecureValueStore::Get(const eng::IPreferenceStore& prefs,
                                                 std::string_view key) const {
    std::string storageKey = StorageKey(key);
    // An entry of another type under this key counts as absent and is never read as text.
    if (!prefs.HasKey(storageKey) || prefs.TypeOf(storageKey) != eng::PrefType::String)
        return std::nullopt;
    return Open(prefs.GetString(storageKey));
}

void SecureValueStore::Delete(eng::IPreferenceStore& prefs, std::string_view key) const {
    prefs.DeleteKey(StorageKey(key));
}

}  // namespace Qor
