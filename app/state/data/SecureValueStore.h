#pragma once
// Encrypts and checks the values of the secure data service. Keys are derived once, when the
// store is made (PBKDF2-HMAC-SHA1, 1000 iterations, from the deployment settings' two pass
// phrases and salt); every call after that is cheap. Immutable after construction; any thread.
//
// Stored form of a logical key k: MD5-hex(k + keySuffix). Stored form of a text v:
// Base64(AES-256-CBC-PKCS7(v + MD5-hex(v))). A stored text that is not Base64, does not decrypt
// or fails the MD5 check reads as absent, so an edited or damaged value is never returned.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/settings/DeploymentSettings.h"
#include "engine/platform/prefs/Crypto.h"
#include "engine/platform/prefs/PreferenceStore.h"

namespace Qor {

class SecureValueStore {
public:
    static constexpr int kIterations = 1000;

    struct Secrets {
        std::string passPhraseKey;    // derives the storage-key suffix
        std::string passPhraseValue;  // derives the cipher key and IV
        std::array<uint8_t, 8> salt{};
        static Secrets From(const DeploymentSettings& settings);
    };

    explicit SecureValueStore(const Secrets& secrets);

    // The preference key under which a logical key is kept.
    std::string StorageKey(std::string_view key) const;
    // The stored text of a value, and back (none when absent, damaged or altered).
    std::string Seal(std::string_view value) const;
    std::optional<std::string> Open(std::string_view stored) const;

    void Set(eng::IPreferenceStore& prefs, std::string_view key, std::string_view value) const;
    // None when nothing (or the empty text) is stored, or the stored text fails its check.
    std::optional<std::string> Get(const eng::IPreferenceStore& prefs, std::string_view key) const;
    void Delete(eng::IPreferenceStore& prefs, std::string_view key) const;

    const std::string& keySuffix() const { return keySuffix_; }

private:
    std::string keySuffix_;
    eng::crypto::Aes256Cbc cipher_;
};

}  // namespace Qor
