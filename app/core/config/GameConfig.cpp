#include "app/core/config/GameConfig.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/json/JsonService.h"

namespace Qor {
namespace fs = std::filesystem;
namespace {

constexpr const char* kConfigFile = "config/GameConfig.json";

bool HoldsConfig(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kConfigFile, ec);
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool InUnit(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

bool CheckSizes(const std::vector<float>& sizes, const char* name, std::string* error) {
    if (sizes.empty()) return Fail(error, std::string(name) + " is empty");
    for (size_t i = 0; i < sizes.size(); ++i)
        if (!std::isfinite(sizes[i]) || sizes[i] <= 0.0f)
            return Fail(error,
                        std::string(name) + "[" + std::to_string(i) + "] must be a size above 0");
    return true;
}

bool Check(const GameConfig& c, std::string* error) {
    if (c.listColor.empty()) return Fail(error, "listColor is empty");
    for (size_t i = 0; i < c.listColor.size(); ++i) {
        const auto& col = c.listColor[i];
        if (!InUnit(col.r) || !InUnit(col.g) || !InUnit(col.b) || !InUnit(col.a))
            return Fail(error, "listColor[" + std::to_string(i) + "] has a channel outside 0..1");
    }
    if (!CheckSizes(c.listBrushSize, "listBrushSize", error)) return false;
    if (!CheckSizes(c.listEraserSize, "listEraserSize", error)) return false;
    if (!std::isfinite(c.timeAnimPopup) || c.timeAnimPopup < 0.0f)
        return Fail(error, "timeAnimPopup must be 0 or more");
    return true;
}

}  // namespace

fs::path GameConfig::Resolve(const std::string& relative) const {
    if (relative.empty()) return {};
    fs::path p(relative);
    return p.is_absolute() || assetsDir.empty() ? p : assetsDir / p;
}

fs::path FindAssetsDir(const std::optional<fs::path>& explicitDir) {
    if (explicitDir && !explicitDir->empty()) return *explicitDir;
    if (const char* env = std::getenv("SB_ASSETS_DIR"); env && *env && HoldsConfig(env)) return env;
    if (HoldsConfig("assets")) return fs::absolute("assets");
    return fs::path(SB_SOURCE_DIR) / "assets";
}

fs::path GameConfigPath(const std::optional<fs::path>& explicitAssetsDir) {
    return FindAssetsDir(explicitAssetsDir) / kConfigFile;
}

std::optional<GameConfig> LoadGameConfig(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open " + path.string());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        Fail(error, "cannot read " + path.string());
        return std::nullopt;
    }
    std::string why;
    auto config = JsonService().FromJson<GameConfig>(text.str(), &why);
    if (!config) {
        Fail(error, path.string() + ": " + why);
        return std::nullopt;
    }
    if (!Check(*config, &why)) {
        Fail(error, path.string() + ": " + why);
        return std::nullopt;
    }
    // <assets>/config/GameConfig.json -> <assets>
    config->assetsDir = path.parent_path().parent_path();
    if (config->assetsDir.empty()) config->assetsDir = ".";
    return config;
}

}  // namespace Qor
