// The game configuration asset and its loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/config/GameConfig.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Qor::GameConfig;

// A throw-away assets folder with config/GameConfig.json.
class ConfigDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = sbtest::MakeTempDir("sb-config");
        fs::create_directories(dir / "config");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& text) {
        fs::path p = dir / "config" / "GameConfig.json";
        std::ofstream(p) << text;
        return p;
    }

    fs::path dir;
};

TEST(GameConfigAsset, TheShippedAssetLoadsWithFiveSizesOfEachKind) {
    std::string why;
    auto config =
        Qor::LoadGameConfig(Qor::GameConfigPath(fs::path(SB_SOURCE_DIR) / "assets"), &why);
    ASSERT_TRUE(config) << why;
    EXPECT_EQ(config->listBrushSize.size(), 5u);
    EXPECT_EQ(config->listEraserSize.size(), 5u);
    EXPECT_GE(config->listColor.size(), 5u);
    EXPECT_FLOAT_EQ(config->timeAnimPopup, 0.3f);
    EXPECT_TRUE(fs::is_regular_file(config->TutTexturePath())) << config->TutTexturePath();
    EXPECT_TRUE(fs::is_regular_file(config->AnimLikePath())) << config->AnimLikePath();
}

TEST_F(ConfigDir, AbsentKeysKeepDefaultsAndPathsResolveAgainstTheAssetsFolder) {
    auto config =
        Qor::LoadGameConfig(Write(R"({"listColor":[{"r":1,"g":0.5,"b":0}],"listBrushSize":[1],)"
                                  R"("listEraserSize":[2,3],"tutTexture":"t/tut.png","extra":1})"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->listColor[0], eng::Color(1, 0.5f, 0, 1));  // absent alpha keeps 1
    EXPECT_FLOAT_EQ(config->timeAnimPopup, 0.3f);
    EXPECT_EQ(config->TutTexturePath(), dir / "t/tut.png");
    EXPECT_EQ(config->AnimLikePath(), fs::path());
}

TEST_F(ConfigDir, BadFilesAreClearErrors) {
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"not json", "GameConfig.json"},
        {R"({"listColor":[],"listBrushSize":[1],"listEraserSize":[1]})", "listColor is empty"},
        {R"({"listColor":[{"r":2}],"listBrushSize":[1],"listEraserSize":[1]})", "listColor[0]"},
        {R"({"listColor":[{}],"listBrushSize":[1,0],"listEraserSize":[1]})", "listBrushSize[1]"},
        {R"({"listColor":[{}],"listBrushSize":[1],"listEraserSize":[]})",
         "listEraserSize is empty"},
        {R"({"listColor":[{}],"listBrushSize":[1],"listEraserSize":[1],"timeAnimPopup":-1})",
         "timeAnimPopup"},
        {R"({"listColor":[{}],"listBrushSize":[1],"listEraserSize":[1],"timeAnimPopup":null})",
         "timeAnimPopup"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(Qor::LoadGameConfig(Write(c.text), &why)) << c.text;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.text << " -> " << why;
    }
    std::string why;
    EXPECT_FALSE(Qor::LoadGameConfig(dir / "missing.json", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos);
}

TEST_F(ConfigDir, AnExplicitAssetsDirWins) {
    EXPECT_EQ(Qor::FindAssetsDir(dir), dir);
    EXPECT_EQ(Qor::GameConfigPath(dir), dir / "config" / "GameConfig.json");
    // Without one, some folder holding the asset is found (the checkout's at the latest).
    EXPECT_TRUE(fs::is_regular_file(Qor::GameConfigPath()));
}

TEST(BaseConfigCache, CreatesOnceByNameOrType) {
    GameConfig config;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::vector<int>{1, 2};
    };
    auto& a = config.SingleCreateIfNotExist<std::vector<int>>(make);
    auto& b = config.SingleCreateIfNotExist<std::vector<int>>(make, "");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(made, 1);
    auto& named = config.SingleCreateIfNotExist<std::vector<int>>("other", make);
    EXPECT_NE(&named, &a);
    EXPECT_EQ(made, 2);
    config.SetSingleCreateIfNotExist<std::vector<int>>({9});
    EXPECT_EQ(config.SingleCreateIfNotExist<std::vector<int>>(make), std::vector<int>{9});
    config.SingleClear<std::vector<int>>();
    config.SingleClear("other");
    config.SingleCreateIfNotExist<std::vector<int>>(make);
    config.SingleCreateIfNotExist<std::vector<int>>("other", make);
    EXPECT_EQ(made, 4);
    EXPECT_THROW(config.SingleCreateIfNotExist<std::string>([] { return std::string(); }, "other"),
                 std::bad_any_cast);
}

}  // namespace
