/*
 * Turns the services asset into a checked config in fixed steps: read, parse, replace a null test
 * list, check. A failure in any step goes through one lambda that fills the optional error text
 * and yields an empty optional, so a returned config has passed Check.
 */
#include "app/services/ServicesConfig.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonService.h"

namespace Qor {
namespace fs = std::filesystem;
namespace {

bool Blank(const std::string& text) {
    // all_of is true for an empty range, so empty text counts as blank too.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string Check(const ServicesConfig& c) {
    if (Blank(c.platform)) return "platform must name the platform (\"android\" or \"ios\")";
    if (Blank(c.versionAndroid.version)) return "versionAndroid.version is empty";
    if (Blank(c.versionIOS.version)) return "versionIOS.version is empty";
    if (!c.abTestConfigs.is_array() && !c.abTestConfigs.is_null())
        return "abTestConfigs must be a list";
    return {};
}

}  // namespace

const ServicesConfig::VersionConfig& ServicesConfig::GetPlatformVersion(
    const std::string& platformName) const {
    std::string lower = platformName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // "iOS" lowers to "ios" and picks versionIOS; an unknown name such as "web" falls to
    // versionAndroid.
    return lower == "ios" ? versionIOS : versionAndroid;
}

fs::path ServicesConfigPath(const std::optional<fs::path>& explicitAssetsDir) {
    return FindAssetsDir(explicitAssetsDir) / "config/ServicesConfig.json";
}

std::optional<ServicesConfig> LoadServicesConfig(const fs::path& path, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<ServicesConfig> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail("cannot read " + path.string());

    std::string why;
    auto config = JsonService().FromJson<ServicesConfig>(text.str(), &why);
    if (!config) return fail(path.string() + ": " + why);
    // Done before the check, so whoever receives the config finds an array and needs no null test.
    if (config->abTestConfigs.is_null()) config->abTestConfigs = json::Value::array();
    if (auto problem = Check(*config); !problem.empty())
        return fail(path.string() + ": " + problem);
    return config;
}

}  // namespace Qor
