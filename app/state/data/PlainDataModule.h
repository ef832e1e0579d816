#pragma once
// The plain data service: each operation maps onto the engine preference store under the same
// key. Booleans are the integers 1 and 0. Owned by the services hub; main thread.
#include <memory>

#include "app/state/data/IDataService.h"

namespace Qor {

class PlainDataModule final : public IDataService {
public:
    PlainDataModule(std::shared_ptr<const IJsonService> json,
                    std::shared_ptr<eng::IPreferenceStore> prefs);

    void SetInt(std::string_view key, int value) override;
    void SetBool(std::string_view key, bool value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    int GetInt(std::string_view key, int defaultValue) const override;
    // Reads the integer with -1 as its default: -1 gives defaultValue, anything else is != 0.
    bool GetBool(std::string_view key, bool defaultValue) const override;
    float GetFloat(std::string_view key, float defaultValue) const override;
    std::string GetString(std::string_view key, std::string_view defaultValue) const override;

    eng::PrefsSaveResult Save() override;
    void Load(std::function<void()> callback) override {}
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    const IJsonService& Jsoner() const override { return *json_; }

    eng::IPreferenceStore& prefs() { return *prefs_; }

private:
    std::shared_ptr<const IJsonService> json_;
    std::shared_ptr<eng::IPreferenceStore> prefs_;
};

}  // namespace Qor
