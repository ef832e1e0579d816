#pragma once
// The secure data service: every value is kept as encrypted, checked text (SecureValueStore)
// in the engine preference store. Integers and floats as decimal text, booleans as 1 and 0.
// A value that fails its check reads as absent, so the getter's default comes back.
// Owned by the services hub; main thread.
#include <memory>

#include "app/state/data/IDataService.h"
#include "app/state/data/SecureValueStore.h"

namespace Qor {

class SecureDataModule final : public IDataService {
public:
    SecureDataModule(std::shared_ptr<const IJsonService> json,
                     std::shared_ptr<eng::IPreferenceStore> prefs,
                     const SecureValueStore::Secrets& secrets);

    void SetInt(std::string_view key, int value) override;
    void SetBool(std::string_view key, bool value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    int GetInt(std::string_view key, int defaultValue) const override;
    bool GetBool(std::string_view key, bool defaultValue) const override;
    float GetFloat(std::string_view key, float defaultValue) const override;
    // The default when the value is absent or empty.
    std::string GetString(std::string_view key, std::string_view defaultValue) const override;

    eng::PrefsSaveResult Save() override;
    void Load(std::function<void()> callback) override {}
    // True when the key reads as a value that is not empty.
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    const IJsonService& Jsoner() const override { return *json_; }

    const SecureValueStore& values() const { return values_; }
    eng::IPreferenceStore& prefs() { return *prefs_; }

private:
    std::shared_ptr<const IJsonService> json_;
    std::shared_ptr<eng::IPreferenceStore> prefs_;
    SecureValueStore values_;
};

}  // namespace Qor
