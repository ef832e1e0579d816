/*
 * Forwards typed reads and writes to one shared preference store under the unchanged key. Booleans
 * share the integer entries, so SetBool and GetInt on one key see the same value. Save hands back
 * the store's own result.
 */
#include "app/state/data/PlainDataModule.h"

namespace Qor {

PlainDataModule::PlainDataModule(std::shared_ptr<const IJsonService> json,
                                 std::shared_ptr<eng::IPreferenceStore> prefs)
    : json_(std::move(json)), prefs_(std::move(prefs)) {}

void PlainDataModule::SetInt(std::string_view key, int value) {
    prefs_->SetInt(key, value);
}
void PlainDataModule::SetBool(std::string_view key, bool value) {
    prefs_->SetInt(key, value ? 1 : 0);
}
void PlainDataModule::SetFloat(std::string_view key, float value) {
    prefs_->SetFloat(key, value);
}
void PlainDataModule::SetString(std::string_view key, std::string_view value) {
    prefs_->SetString(key, value);
}

int PlainDataModule::GetInt(std::string_view key, int defaultValue) const {
    return prefs_->GetInt(key, defaultValue);
}

bool PlainDataModule::GetBool(std::string_view key, bool defaultValue) const {
    // A stored 0 gives false and 1 or 2 gives true, whatever the default. A -1 written with SetInt
    // under this key cannot be told from a missing entry and gives defaultValue.
    int stored = prefs_->GetInt(key, -1);
    return stored == -1 ? defaultValue : stored != 0;
}

float PlainDataModule::GetFloat(std::string_view key, float defaultValue) const {
    return prefs_->GetFloat(key, defaultValue);
}

std::string PlainDataModule::GetString(std::string_view key, std::string_view defaultValue) const {
    return prefs_->GetString(key, defaultValue);
}

eng::PrefsSaveResult PlainDataModule::Save() {
    return prefs_->Save();
}
bool PlainDataModule::HasKey(std::string_view key) const {
    return prefs_->HasKey(key);
}
void PlainDataModule::DeleteKey(std::string_view key) {
    prefs_->DeleteKey(key);
}

}  // namespace Qor
