/*
 * Finds the assets folder, reads the JSON settings under it and builds a GameConfig that stays
 * usable when single values are bad. LoadGameConfig starts from a copy of BuiltIn(), then lets
 * ReadList and ReadValue overwrite one member at a time while they collect the names of the values
 * they had to replace. It gives no config when the file can't be opened, read or parsed. The
 * assets folder is then taken from the file's own path, and Resolve joins the texture paths to it
 * on request.
 */
#include "app/core/config/GameConfig.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/json/JsonService.h"
#include "engine/core/Log.h"

namespace Qor {
namespace fs = std::filesystem;
namespace {

constexpr const char* kConfigFile = "config/GameConfig.json";

// The error_code overload reports a missing or unreadable folder as false instead of throwing.
bool HoldsConfig(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kConfigFile, ec);
}

// Returns false in every case; with a null error the message is dropped.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool InUnit(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

bool GoodColor(const eng::Color& c) {
    return InUnit(c.r) && InUnit(c.g) && InUnit(c.b) && InUnit(c.a);
}

// Infinity would pass v > 0, so isfinite is what rejects it.
bool GoodSize(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Reads one value; false when it is missing a usable form (wrong type, null).
template <class T>
bool TryRead(const json::Value& j, T& out) {
    try {
        // Reads into a copy, so a Read that throws halfway leaves out untouched.
        T v = out;
        json::Codec<T>::Read(j, v);
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A list member: each bad entry takes the built-in entry at its place (dropped when the built-in
// list is shorter); a list left empty, or a value that is not a list, takes the built-in list.
template <class T, class Good>
void ReadList(const json::Value& root, const char* name, std::vector<T>& out,
              const std::vector<T>& builtIn, Good good, std::vector<std::string>& replaced) {
    auto it = root.find(name);
    if (it == root.end()) return;  // absent: the built-in value stays
    if (!it->is_array()) {
        replaced.push_back(std::string(name) + " is not a list");
        out = builtIn;
        return;
    }
    std::vector<T> list;
    for (size_t i = 0; i < it->size(); ++i) {
        T v{};
        if (TryRead((*it)[i], v) && good(v)) {
            list.push_back(v);
            continue;
        }
        // With the built-in brush sizes, [1, -2, 3] becomes [1, 1.2, 3]: the bad entry at index 1
        // takes the built-in 1.2. A bad sixth entry has no counterpart and is dropped, so entries
        // after it move up.
        replaced.push_back(std::string(name) + "[" + std::to_string(i) + "]");
        if (i < builtIn.size()) list.push_back(builtIn[i]);
    }
    if (list.empty()) {
        replaced.push_back(std::string(name) + " is empty");
        list = builtIn;
    }
    out = std::move(list);
}

template <class T, class Good>
void ReadValue(const json::Value& root, const char* name, T& out, const T& builtIn, Good good,
               std::vector<std::string>& replaced) {
    auto it = root.find(name);
    if (it == root.end()) return;
    T v = builtIn;
    if (TryRead(*it, v) && good(v)) {
        out = v;
    } else {
        replaced.push_back(name);
        out = builtIn;
    }
}

}  // namespace

fs::path GameConfig::Resolve(const std::string& relative) const {
    // Joining an empty name would give the folder itself, so an unset texture stays an empty path.
    if (relative.empty()) return {};
    fs::path p(relative);
    return p.is_absolute() || assetsDir.empty() ? p : assetsDir / p;
}

fs::path FindAssetsDir(const std::optional<fs::path>& explicitDir) {
    if (explicitDir && !explicitDir->empty()) return *explicitDir;
    // A folder named by the environment counts only if it holds the config file; otherwise the
    // search goes on. The last fallback below is returned unchecked.
    if (const char* env = std::getenv("SB_ASSETS_DIR"); env && *env && HoldsConfig(env)) return env;
    if (HoldsConfig("assets")) return fs::absolute("assets");
    return fs::path(SB_SOURCE_DIR) / "assets";
}

fs::path GameConfigPath(const std::optional<fs::path>& explicitAssetsDir) {
    return FindAssetsDir(explicitAssetsDir) / kConfigFile;
}

GameConfig GameConfig::BuiltIn() {
    // The shipped asset's values (a test keeps the two equal).
    GameConfig c;
    c.listColor = {{0.13f, 0.13f, 0.13f, 1.0f}, {0.9f, 0.22f, 0.21f, 1.0f},
                   {0.98f, 0.55f, 0.0f, 1.0f},  {1.0f, 0.84f, 0.0f, 1.0f},
                   {0.26f, 0.63f, 0.28f, 1.0f}, {0.12f, 0.53f, 0.9f, 1.0f},
                   {0.56f, 0.27f, 0.68f, 1.0f}, {0.93f, 0.35f, 0.6f, 1.0f},
                   {0.47f, 0.33f, 0.28f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    c.listBrushSize = {0.6f, 1.2f, 2.0f, 3.2f, 5.0f};
    c.listEraserSize = {2.5f, 4.0f, 6.0f, 9.0f, 14.0f};
    c.timeAnimPopup = 0.3f;
    c.tutTexture = "textures/tutorial_canvas.png";
    c.animLike = "textures/heart.png";
    // LoadGameConfig replaces this with the folder of the file it has read.
    c.assetsDir = FindAssetsDir();
    return c;
}

std::optional<GameConfig> LoadGameConfig(const fs::path& path, std::string* error,
                                         std::vector<std::string>* replaced) {
    if (replaced) replaced->clear();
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
    auto tree = JsonService().ToJObject(text.str(), &why);
    if (!tree) {
        Fail(error, path.string() + ": " + why);
        return std::nullopt;
    }
    // One bad value costs that value only: it takes the built-in one, the rest is kept.
    const GameConfig builtIn = GameConfig::BuiltIn();
    std::optional<GameConfig> config = builtIn;
    std::vector<std::string> bad;
    ReadList(*tree, "listColor", config->listColor, builtIn.listColor, GoodColor, bad);
    ReadList(*tree, "listBrushSize", config->listBrushSize, builtIn.listBrushSize, GoodSize, bad);
    ReadList(*tree, "listEraserSize", config->listEraserSize, builtIn.listEraserSize, GoodSize,
             bad);
    ReadValue(
        *tree, "timeAnimPopup", config->timeAnimPopup, builtIn.timeAnimPopup,
        [](float v) { return std::isfinite(v) && v >= 0.0f; }, bad);
    // Accepts every string, so only a wrong type brings back the built-in path; whether the image
    // exists is not checked here.
    auto anyText = [](const std::string&) { return true; };
    ReadValue(*tree, "tutTexture", config->tutTexture, builtIn.tutTexture, anyText, bad);
    ReadValue(*tree, "animLike", config->animLike, builtIn.animLike, anyText, bad);
    for (const auto& what : bad)
        eng::Log::Warning("GameConfig: " + what + " is not usable; the built-in value is used");
    // The move has to follow the loop above, which still reads bad.
    if (replaced) *replaced = std::move(bad);
    // <assets>/config/GameConfig.json -> <assets>
    config->assetsDir = path.parent_path().parent_path();
    // For "config/GameConfig.json" the second parent_path() is empty, so the working directory is
    // written as ".".
    if (config->assetsDir.empty()) config->assetsDir = ".";
    return config;
}

}  // namespace Qor
