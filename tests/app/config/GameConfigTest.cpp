// The game configuration asset and its loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/core/config/GameConfig.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Qor::GameConfig;

// A throw-away assets folder with config/GameConfig.json.
class ConfigDir : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with its own folder. The
    // config subfolder has to be made here because opening an ofstream does not create missing
    // folders.
    void SetUp() override {
        dir = sbtest::MakeTempDir("sb-config");
        fs::create_directories(dir / "config");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Opening the stream truncates the file, so a loop can call this repeatedly and each text
    // replaces the last one at the same path. The stream is a temporary that closes at the end of
    // its statement, so the text is on disk before the path is returned to the loader.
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
    // Colours have only a lower bound, while both size lists must hold exactly five entries.
    EXPECT_GE(config->listColor.size(), 5u);
    EXPECT_FLOAT_EQ(config->timeAnimPopup, 0.3f);
    // Loading alone does not prove that the named files exist, so the resolved paths are checked
    // on disk. Renaming either file without editing the asset fails here.
    EXPECT_TRUE(fs::is_regular_file(config->TutTexturePath())) << config->TutTexturePath();
    EXPECT_TRUE(fs::is_regular_file(config->AnimLikePath())) << config->AnimLikePath();
}

// The text leaves out timeAnimPopup and animLike and adds an unknown key, which must not stop the
// load. Its one-entry lists also show that the loader does not insist on five sizes; that count is
// a rule of the shipped asset alone.
TEST_F(ConfigDir, AbsentKeysKeepDefaultsAndPathsResolveAgainstTheAssetsFolder) {
    auto config =
        Qor::LoadGameConfig(Write(R"({"listColor":[{"r":1,"g":0.5,"b":0}],"listBrushSize":[1],)"
                                  R"("listEraserSize":[2,3],"tutTexture":"t/tut.png","extra":1})"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->listColor[0], eng::Color(1, 0.5f, 0, 1));  // absent alpha keeps 1
    EXPECT_FLOAT_EQ(config->timeAnimPopup, 0.3f);
    EXPECT_EQ(config->TutTexturePath(), dir / "t/tut.png");
    // The default is a relative path as well, and it is joined to the folder above config, not to
    // config itself.
    EXPECT_EQ(config->AnimLikePath(), dir / GameConfig::BuiltIn().animLike);
}

// The defaults exist twice, in code and in the asset, and this test ties them together: a change
// to one of these six values has to be made in both places.
TEST(GameConfigAsset, BuiltInValuesAreTheShippedAssetsValues) {
    auto shipped = Qor::LoadGameConfig(Qor::GameConfigPath(fs::path(SB_SOURCE_DIR) / "assets"));
    ASSERT_TRUE(shipped);
    auto builtIn = GameConfig::BuiltIn();
    EXPECT_EQ(builtIn.listColor, shipped->listColor);
    EXPECT_EQ(builtIn.listBrushSize, shipped->listBrushSize);
    EXPECT_EQ(builtIn.listEraserSize, shipped->listEraserSize);
    // This comparison is exact, unlike the EXPECT_FLOAT_EQ checks elsewhere, so the asset's number
    // must convert to the very same float as the built-in one.
    EXPECT_EQ(builtIn.timeAnimPopup, shipped->timeAnimPopup);
    EXPECT_EQ(builtIn.tutTexture, shipped->tutTexture);
    EXPECT_EQ(builtIn.animLike, shipped->animLike);
}

TEST_F(ConfigDir, FilesThatAreNotAnObjectAreClearErrors) {
    // The first text does not parse at all, while the other two are valid JSON whose top level is
    // not an object. All must fail with a message that names the file.
    for (const char* text : {"not json", "[1, 2]", "null"}) {
        std::string why;
        EXPECT_FALSE(Qor::LoadGameConfig(Write(text), &why)) << text;
        EXPECT_NE(why.find("GameConfig.json"), std::string::npos) << text << " -> " << why;
    }
    std::string why;
    EXPECT_FALSE(Qor::LoadGameConfig(dir / "missing.json", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos);
}

// Each row gives a file text, the exact list of replacements the loader should report, and a check
// on the resulting values. One bad value never fails the whole load, which is the difference from
// the file-level errors above.
TEST_F(ConfigDir, ABadValueTakesItsBuiltInValueAndTheRestIsKept) {
    const GameConfig builtIn = GameConfig::BuiltIn();
    const std::string goodSizes = R"("listBrushSize":[1,2,3],"listEraserSize":[4,5])";
    struct Case {
        std::string text;
        // Compared as a whole vector, so the wording and order count and an extra report fails
        // too. Absent keys are not reported: the row with only listBrushSize still falls back to
        // the built-in colours but lists just its four bad sizes.
        std::vector<std::string> replaced;
        std::function<void(const GameConfig&)> check;
    } cases[] = {
        {R"({"listColor":[{"r":0.5},{"r":1.2},{"g":1}],)" + goodSizes + "}",
         {"listColor[1]"},
         [&](const GameConfig& c) {
             // Entry 1 has r = 1.2, above the range, so the whole colour is replaced by the
             // built-in colour at the same index. Entries 0 and 2 are kept, with missing channels
             // read as 0 and missing alpha as 1. The ASSERT leaves only this lambda, which is
             // enough to protect the indexing below it.
             ASSERT_EQ(c.listColor.size(), 3u);
             EXPECT_EQ(c.listColor[0], eng::Color(0.5f, 0, 0, 1));
             EXPECT_EQ(c.listColor[1], builtIn.listColor[1]);
             EXPECT_EQ(c.listColor[2], eng::Color(0, 1, 0, 1));
             EXPECT_EQ(c.listBrushSize, (std::vector<float>{1, 2, 3}));
         }},
        {R"({"listColor":[],)" + goodSizes + "}",
         {"listColor is empty"},
         [&](const GameConfig& c) { EXPECT_EQ(c.listColor, builtIn.listColor); }},
        {R"({"listColor":"red",)" + goodSizes + "}",
         {"listColor is not a list"},
         [&](const GameConfig& c) { EXPECT_EQ(c.listColor, builtIn.listColor); }},
        {R"({"listBrushSize":[1,0,"big",null,7,8,-9]})",
         {"listBrushSize[1]", "listBrushSize[2]", "listBrushSize[3]", "listBrushSize[6]"},
         [&](const GameConfig& c) {
             // Entries past the built-in list's end have no built-in value: dropped.
             EXPECT_EQ(c.listBrushSize,
                       (std::vector<float>{1, builtIn.listBrushSize[1], builtIn.listBrushSize[2],
                                           builtIn.listBrushSize[3], 7, 8}));
             EXPECT_EQ(c.listColor, builtIn.listColor) << "absent: built-in";
         }},
        {R"({"listEraserSize":[-1]})",
         {"listEraserSize[0]"},
         [&](const GameConfig& c) {
             // Replacement goes entry by entry: one bad size yields a list of one built-in size,
             // not the full built-in list.
             EXPECT_EQ(c.listEraserSize, std::vector<float>{builtIn.listEraserSize[0]});
         }},
        {R"({"timeAnimPopup":-1,"tutTexture":5})",
         {"timeAnimPopup", "tutTexture"},
         [&](const GameConfig& c) {
             EXPECT_FLOAT_EQ(c.timeAnimPopup, builtIn.timeAnimPopup);
             EXPECT_EQ(c.tutTexture, builtIn.tutTexture);
         }},
        {R"({"timeAnimPopup":null})",
         {"timeAnimPopup"},
         [&](const GameConfig& c) { EXPECT_FLOAT_EQ(c.timeAnimPopup, builtIn.timeAnimPopup); }},
    };
    for (const auto& c : cases) {
        std::string why;
        std::vector<std::string> replaced;
        auto config = Qor::LoadGameConfig(Write(c.text), &why, &replaced);
        // The ASSERT ends the test at the first failed load, because the lines below dereference
        // the result.
        ASSERT_TRUE(config) << c.text << " -> " << why;
        EXPECT_EQ(replaced, c.replaced) << c.text;
        // Whatever the row did to the lists, a loaded config has at least one entry in each of
        // them.
        EXPECT_FALSE(config->listColor.empty());
        EXPECT_FALSE(config->listBrushSize.empty());
        EXPECT_FALSE(config->listEraserSize.empty());
        c.check(*config);
    }
}

TEST_F(ConfigDir, AnExplicitAssetsDirWins) {
    // No GameConfig.json has been written in this test, so an explicit folder is returned without
    // requiring the asset to be in it.
    EXPECT_EQ(Qor::FindAssetsDir(dir), dir);
    EXPECT_EQ(Qor::GameConfigPath(dir), dir / "config" / "GameConfig.json");
    // Without one, some folder holding the asset is found (the checkout's at the latest).
    EXPECT_TRUE(fs::is_regular_file(Qor::GameConfigPath()));
}

// The counter in make shows when a value is really built; a lookup that finds an entry must leave
// it unchanged.
TEST(BaseConfigCache, CreatesOnceByNameOrType) {
    GameConfig config;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::vector<int>{1, 2};
    };
    auto& a = config.SingleCreateIfNotExist<std::vector<int>>(make);
    // An empty name means the same entry as no name, so this returns the first vector and made
    // stays at 1.
    auto& b = config.SingleCreateIfNotExist<std::vector<int>>(make, "");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(made, 1);
    auto& named = config.SingleCreateIfNotExist<std::vector<int>>("other", make);
    EXPECT_NE(&named, &a);
    EXPECT_EQ(made, 2);
    // Setting overwrites the existing entry without running make, and the next lookup returns {9}
    // instead of {1, 2}.
    config.SetSingleCreateIfNotExist<std::vector<int>>({9});
    EXPECT_EQ(config.SingleCreateIfNotExist<std::vector<int>>(make), std::vector<int>{9});
    config.SingleClear<std::vector<int>>();
    config.SingleClear("other");
    config.SingleCreateIfNotExist<std::vector<int>>(make);
    config.SingleCreateIfNotExist<std::vector<int>>("other", make);
    // Two builds before the clears plus one for each cleared entry gives 4.
    EXPECT_EQ(made, 4);
    // The entry "other" holds a vector, and asking for it as a string throws instead of counting
    // as a miss and building a new value.
    EXPECT_THROW(config.SingleCreateIfNotExist<std::string>([] { return std::string(); }, "other"),
                 std::bad_any_cast);
}

}  // namespace
