#pragma once
// Where this installation talks to and the keys it holds: read once at start from the settings
// file named by every program's `--config FILE` option, over built-in defaults that point at the
// local reference backend. Keys and pass phrases live here, never as literals in the code that
// uses them, so a deployment can replace them without a rebuild.
//
// Settings file (JSON; every member optional, unknown members ignored):
//   {
//     "baseUrls": { "LIVE": "https://...", "DEV": "...", "PRE_LIVE": "..." },
//     "internetProbeUrl": "...", "timeServerUrl": "...", "locationUrl": "...",
//     "secureStore": { "passPhraseKey": "<32 hex>", "passPhraseValue": "<32 hex>",
//                      "salt": "<16 hex = 8 bytes>" },
//     "supportLogKey": "<32 ASCII characters>",
//     "consentRequired": false, "consentReportUrl": "https://..."
//   }
//
//   auto loaded = Qor::DeploymentSettings::Load(path);
//   if (!loaded.ok()) { fprintf(stderr, "%s\n", loaded.error.c_str()); return 2; }
//   Qor::DeploymentSettings::SetCurrent(*loaded.settings);
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Qor {

struct DeploymentSettingsResult;

struct DeploymentSettings {
    std::string baseUrlLive;
    std::string baseUrlDev;
    std::string baseUrlPreLive;
    std::string internetProbeUrl;
    std::string timeServerUrl;
    std::string locationUrl;
    // Secure preference store: the pass phrase the storage-key suffix is derived from, the one
    // the cipher key and IV are derived from, and the PBKDF2 salt.
    std::string securePassPhraseKey;
    std::string securePassPhraseValue;
    std::array<uint8_t, 8> secureSalt{};
    // Encrypts the support log attachment.
    std::string supportLogKey;
    // The user must accept the privacy terms before the application starts (false: no consent
    // dialog applies on this desktop).
    bool consentRequired = false;
    // Host of the tracking-consent report; empty: the report is not sent.
    std::string consentReportUrl;

    // The built-in values.
    static DeploymentSettings Defaults();

    // The base URL for a server type: "LIVE", "DEV", anything else is pre-production.
    const std::string& BaseUrlFor(std::string_view serverType) const;

    // Defaults overlaid with the file's members.
    static DeploymentSettingsResult Load(const std::filesystem::path& file);
    static DeploymentSettingsResult Parse(std::string_view json,
                                          std::string_view origin = "settings");

    // The settings in force in this process: Defaults() until SetCurrent.
    static const DeploymentSettings& Current();
    static void SetCurrent(DeploymentSettings settings);
};

struct DeploymentSettingsResult {
    std::optional<DeploymentSettings> settings;
    std::string error;  // says which file and which member, when settings is empty
    bool ok() const { return settings.has_value(); }
};

// The value of `--NAME VALUE` or `--NAME=VALUE` among the program's arguments, if given.
std::optional<std::string> FindOption(int argc, const char* const* argv, std::string_view name);

// Loads the `--config FILE` settings (defaults when the option is absent) and makes them current.
// Returns an error text for the program to print when the file is bad; empty on success.
std::string ApplyConfigOption(int argc, const char* const* argv);

}  // namespace Qor
