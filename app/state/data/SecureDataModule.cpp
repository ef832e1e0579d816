/*
 * Keeps values as text through values_, which reads and writes the shared preference store.
 * Numbers are formatted on the way in and parsed on the way out, and booleans travel as integers.
 * A read that yields no text, or a number that does not parse to its end, gives the caller's
 * default. Empty text counts as absent for GetString and HasKey.
 */
#include "app/state/data/SecureDataModule.h"

#include <charconv>
#include <climits>

namespace Qor {
namespace {

// The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Decimal integer, optional sign, surrounding white space allowed; none when unparsable or out
// of range.
std::optional<int> ParseInt(std::string_view text) {
    text = Trim(text);
    // std::from_chars takes a minus but no plus, so the plus is removed first: " +42 " gives 42,
    // while "42x" stops early and gives none.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    float value = 0;
    // The default format also takes exponents, which SetFloat's shortest form may contain.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

SecureDataModule::SecureDataModule(std::shared_ptr<const IJsonService> json,
                                   std::shared_ptr<eng::IPreferenceStore> prefs,
                                   const SecureValueStore::Secrets& secrets)
    : json_(std::move(json)), prefs_(std::move(prefs)), values_(secrets) {}

void SecureDataModule::SetInt(std::string_view key, int value) {
    values_.Set(*prefs_, key, std::to_string(value));
}

void SecureDataModule::SetBool(std::string_view key, bool value) {
    SetInt(key, value ? 1 : 0);
}

void SecureDataModule::SetFloat(std::string_view key, float value) {
    // 32 characters hold the shortest form of any float, so ec needs no check.
    char buf[32];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value);  // shortest text that reads back exactly
    values_.Set(*prefs_, key, std::string_view(buf, static_cast<size_t>(end - buf)));
}

void SecureDataModule::SetString(std::string_view key, std::string_view value) {
    values_.Set(*prefs_, key, value);
}

int SecureDataModule::GetInt(std::string_view key, int defaultValue) const {
    auto text = values_.Get(*prefs_, key);
    if (!text) return defaultValue;
    return ParseInt(*text).value_or(defaultValue);
}

bool SecureDataModule::GetBool(std::string_view key, bool defaultValue) const {
    // Text that is no integer also comes back as -1 here, and so gives defaultValue.
    int stored = GetInt(key, -1);
    return stored == -1 ? defaultValue : stored != 0;
}

float SecureDataModule::GetFloat(std::string_view key, float defaultValue) const {
    auto text = values_.Get(*prefs_, key);
    if (!text) return defaultValue;
    return ParseFloat(*text).value_or(defaultValue);
}

std::string SecureDataModule::GetString(std::string_view key, std::string_view defaultValue) const {
    auto text = values_.Get(*prefs_, key);
    if (!text || text->empty()) return std::string(defaultValue);
    return std::move(*text);
}

eng::PrefsSaveResult SecureDataModule::Save() {
    return prefs_->Save();
}

bool SecureDataModule::HasKey(std::string_view key) const {
    // Reads the value instead of asking prefs_ for the key, so an entry that yields no text
    // reports false, as does one set to empty text.
    auto text = values_.Get(*prefs_, key);
    return text && !text->empty();
}

void SecureDataModule::DeleteKey(std::string_view key) {
    values_.Delete(*prefs_, key);
}

}  // namespace Qor
