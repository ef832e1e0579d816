#pragma once
// The drawing and animation settings, an asset under assets/config/GameConfig.json. One
// instance, registered in Pool by DataController at awake and read through Config(). Main thread.
//
//   std::string why;
//   auto config = Qor::LoadGameConfig(Qor::GameConfigPath(), &why);
//   if (!config) eng::Log::Error("GameConfig: " + why);
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/config/BaseConfig.h"
#include "engine/graphics/Color.h"

namespace Qor {

class GameConfig : public BaseConfig {
public:
    std::vector<eng::Color> listColor;  // the pen swatches, in display order
    std::vector<float> listBrushSize;   // pen sizes, in brush units (eng::Brush), display order
    std::vector<float> listEraserSize;  // eraser sizes, likewise
    float timeAnimPopup = 0.3f;         // seconds of the tool panel's slide and scale tweens
    std::string tutTexture;  // the first-run canvas background, relative to the assets dir
    std::string animLike;    // the heart image cloned when a level is liked, likewise

    // Where the asset paths above are resolved; set by the loader.
    std::filesystem::path assetsDir;

    // The shipped asset's values, for a file that is missing or holds a bad value.
    static GameConfig BuiltIn();

    std::filesystem::path TutTexturePath() const { return Resolve(tutTexture); }
    std::filesystem::path AnimLikePath() const { return Resolve(animLike); }

    static void Describe(auto& v, auto& self) {
        v.Field("listColor", self.listColor);
        v.Field("listBrushSize", self.listBrushSize);
        v.Field("listEraserSize", self.listEraserSize);
        v.Field("timeAnimPopup", self.timeAnimPopup);
        v.Field("tutTexture", self.tutTexture);
        v.Field("animLike", self.animLike);
    }

private:
    std::filesystem::path Resolve(const std::string& relative) const;
};

// The assets folder: `explicitDir` when given; else $SB_ASSETS_DIR; else "assets" in the working
// directory; else the checkout's assets (SB_SOURCE_DIR). The first that holds
// config/GameConfig.json wins; the explicit one is taken as it is, so a wrong path is reported
// by the load rather than silently replaced.
std::filesystem::path FindAssetsDir(
    const std::optional<std::filesystem::path>& explicitDir = std::nullopt);
std::filesystem::path GameConfigPath(
    const std::optional<std::filesystem::path>& explicitAssetsDir = std::nullopt);

// Reads and checks the asset: every colour channel in 0..1, every size above 0, at least one
// swatch and one size of each kind, timeAnimPopup not negative. A value that fails a check (or
// has the wrong type) is logged and takes its built-in value (BuiltIn()); a list entry takes
// the built-in entry at its place, and a list never ends up empty. Absent keys keep the built-in
// values. `replaced` lists what was replaced ("listColor[3]", "timeAnimPopup"). Relative asset
// paths resolve against the assets folder that holds the file (the parent of its config/
// folder). Empty, with the reason, when the file is missing, unreadable, not JSON or not an
// object.
std::optional<GameConfig> LoadGameConfig(const std::filesystem::path& path,
                                         std::string* error = nullptr,
                                         std::vector<std::string>* replaced = nullptr);

}  // namespace Qor
