// The shipped catalogue's first-run level: the level a first run opens (the first of page 1, as
// the backend lists it, highest number first) is the tutorial level 0 itself in subject, so its
// title, its preview (drawn from level 0's sketch) and the tracing guide tell one subject.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

nlohmann::json Levels(const char* file) {
    std::ifstream in(std::filesystem::path(SB_SOURCE_DIR) / "assets" / "catalogue" / file);
    return nlohmann::json::parse(in);
}

TEST(CatalogueAsset, TheFirstRunLevelIsOneSubjectInBothCatalogues) {
    for (const char* file : {"levels-v3.json", "levels-v4.json"}) {
        auto levels = Levels(file);
        ASSERT_TRUE(levels.is_array()) << file;
        auto tutorial = std::find_if(levels.begin(), levels.end(),
                                     [](const auto& l) { return l.at("level") == 0; });
        ASSERT_NE(tutorial, levels.end()) << file;
        auto first =
            std::max_element(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
                return a.at("level").template get<int>() < b.at("level").template get<int>();
            });
        for (const char* key : {"title", "prompt", "description", "sketch", "backgroundColor"})
            EXPECT_EQ(first->at(key), tutorial->at(key)) << file << ": " << key;
        // The tracing guide is a flower too (assets/textures/tutorial_canvas.png).
        EXPECT_EQ(tutorial->at("sketch"), "flower") << file;
    }
}

}  // namespace
