#pragma once
// The services configuration asset (assets/config/ServicesConfig.json): the platform this build
// reports, its version records, and the settings of the outside services. Loaded once at start
// and handed to ServicesController (its `config`); read-only afterwards. Main thread.
//
//   std::string why;
//   auto config = Qor::LoadServicesConfig(Qor::ServicesConfigPath(), &why);
//   if (!config) eng::Log::Error("ServicesConfig: " + why);
//   std::string version = config->GetPlatformVersion().version;   // the "version_code" header
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/config/BaseConfig.h"
#include "app/core/json/JsonValue.h"

namespace Qor {

class ServicesConfig : public BaseConfig {
public:
    struct VersionConfig {
        std::string version = "1.0.0";  // sent to the backend as "version_code"
        std::string abTest =
            "AB_20220414";  // the AB test active on this platform (isVersionByPlatform)

        static void Describe(auto& v, auto& self) {
            v.Field("version", self.version);
            v.Field("abTest", self.abTest);
        }
    };

    struct PlatformConfig {
        std::string androidID;
        std::string iosID;

        static void Describe(auto& v, auto& self) {
            v.Field("androidID", self.androidID);
            v.Field("iosID", self.iosID);
        }
    };

    std::string platform = "android";
    bool isVersionByPlatform = false;
    VersionConfig versionAndroid;
    VersionConfig versionIOS;
    // The AB-test definitions and the attribution event table, kept as written: the AB and
    // analytics modules read them into their own records.
    json::Value abTestConfigs = json::Value::array();
    PlatformConfig attributionConfig;
    json::Value attributionEventConfig;  // null: absent
    std::string appAnalyticSDKVersion;
    std::string emailSupport;
    std::string privacyPolicy;
    std::string termOfUse;

    // versionIOS when the lower-cased platform is "ios", else versionAndroid.
    const VersionConfig& GetPlatformVersion() const { return GetPlatformVersion(platform); }
    const VersionConfig& GetPlatformVersion(const std::string& platformName) const;

    static void Describe(auto& v, auto& self) {
        v.Field("platform", self.platform);
        v.Field("isVersionByPlatform", self.isVersionByPlatform);
        v.Field("versionAndroid", self.versionAndroid);
        v.Field("versionIOS", self.versionIOS);
        v.Field("abTestConfigs", self.abTestConfigs);
        v.Field("attributionConfig", self.attributionConfig);
        v.Field("attributionEventConfig", self.attributionEventConfig);
        v.Field("appAnalyticSDKVersion", self.appAnalyticSDKVersion);
        v.Field("emailSupport", self.emailSupport);
        v.Field("privacyPolicy", self.privacyPolicy);
        v.Field("termOfUse", self.termOfUse);
    }
};

// <assets>/config/ServicesConfig.json, the assets folder found as for GameConfig.
std::filesystem::path ServicesConfigPath(
    const std::optional<std::filesystem::path>& explicitAssetsDir = std::nullopt);

// Reads and checks the asset: a platform name, a version text for each platform, abTestConfigs a
// list. Empty, with the reason, when the file is missing, unreadable or fails a check.
std::optional<ServicesConfig> LoadServicesConfig(const std::filesystem::path& path,
                                                 std::string* error = nullptr);

}  // namespace Qor
