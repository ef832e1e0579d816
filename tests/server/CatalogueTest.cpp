// The catalogue seed shipped in assets/catalogue and the checks on seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "server/Catalogue.h"
#include "server/SqliteStore.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

const std::string kSeedDir = std::string(SB_SOURCE_DIR) + "/assets/catalogue";

TEST(Catalogue, ShippedSeedIsRichAndConsistent) {
    auto loaded = LoadCatalogueSeed(kSeedDir);
    // An empty error text means success. The check is fatal because everything below reads the
    // loaded seed.
    ASSERT_EQ(loaded.error, "");
    const auto& seed = loaded.seed;
    ASSERT_GE(seed.categories.size(), 7u);  // all, completed and at least five real ones
    EXPECT_EQ(seed.categories[0].code, "all");
    EXPECT_EQ(seed.categories[1].code, "completed");
    // A set drops repeats, so the size check below counts distinct level numbers per version, not
    // entries.
    std::map<std::string, std::set<int>> numbers;
    std::map<std::string, std::string> levelZeroPrompt;
    for (const auto& l : seed.levels) {
        numbers[l.version].insert(l.level);
        if (l.level == 0) levelZeroPrompt[l.version] = l.prompt;
    }
    for (const char* v : kLevelVersions) {
        EXPECT_GE(numbers[v].size(), 30u) << v;
        EXPECT_TRUE(numbers[v].count(0)) << v << " has a first-run level";
    }
    // The preview call names a level by number alone: apart from the shared first-run level the
    // two catalogues never use the same number.
    for (int n : numbers["v3"]) {
        if (n != 0) {
            EXPECT_FALSE(numbers["v4"].count(n)) << n;
        }
    }
    // Two absent prompts would compare equal as empty strings; the check for level 0 in each
    // version above reports that case.
    EXPECT_EQ(levelZeroPrompt["v3"], levelZeroPrompt["v4"]);
    EXPECT_GE(seed.prompts.size(), 10u);
}

TEST(Catalogue, SeedIsWrittenOnceAndAgainWhenItChanges) {
    testing_support::TempDir dir;
    auto loaded = LoadCatalogueSeed(kSeedDir);
    ASSERT_EQ(loaded.error, "");
    SqliteStore store(dir.File("c.db"));
    // True means that the catalogue was written, false that the store already held this seed.
    EXPECT_TRUE(EnsureCatalogue(store, loaded.seed));
    EXPECT_FALSE(EnsureCatalogue(store, loaded.seed));
    auto changed = loaded.seed;
    changed.levels.pop_back();
    // Removing a level does not touch the fingerprint stored in the seed, so the test alters it by
    // hand to mark the seed as changed.
    changed.fingerprint += "-edited";
    EXPECT_TRUE(EnsureCatalogue(store, changed));
    // The two versions together must hold exactly the shortened list. If the second write had only
    // added to the first, the removed level would still be counted.
    EXPECT_EQ(store.Levels({"v3", "", 1, 500, LevelOrder::LevelAscending}).total +
                  store.Levels({"v4", "", 1, 500, LevelOrder::LevelAscending}).total,
              static_cast<int>(changed.levels.size()));
}

class BrokenSeed : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Starts from a full copy of the shipped seed, so a test can spoil one file while the others
    // stay valid.
    void SetUp() override {
        for (auto& f : std::filesystem::directory_iterator(kSeedDir))
            std::filesystem::copy(f.path(), dir.path() + "/" + f.path().filename().string());
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream replaces the old content and closes at the end of the statement, so
        // the text is on disk before the loader reads it.
        std::ofstream(dir.File(name)) << text;
    }
};

TEST_F(BrokenSeed, EachFaultIsNamed) {
    const std::string good =
        R"({"level":0,"title":"T","prompt":"p","description":"d","backgroundColor":"#FFFFFF","category":["animals"],"sketch":"cat","ink":"#000000"})";
    // Swaps the first occurrence of a piece of the good level and wraps the result in a list. The
    // piece must occur in it, otherwise replace throws. Turning "level":0 into "level":1, for
    // instance, gives a list whose only level is 1, hence the complaint about a missing level 0.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return "[" + s + "]";
    };
    struct Case {
        std::string file, text, mentions;
    };
    // The categories case lists "all" a single time and still expects "used twice", so that code
    // counts as taken even when the file names it only once.
    const Case cases[] = {
        {"levels-v3.json", "{}", "JSON list"},
        {"levels-v3.json", "[" + good + "," + good + "]", "used twice"},
        {"levels-v3.json", with("\"level\":0", "\"level\":1"), "no level 0"},
        {"levels-v3.json", with("\"level\":0", "\"level\":-2"), "start at 0"},
        {"levels-v3.json", with("#FFFFFF", "white"), "#rrggbb"},
        {"levels-v3.json", with("\"cat\"", "\"unicorn-spaceship\""), "unknown sketch"},
        {"levels-v3.json", with("[\"animals\"]", "[\"nope\"]"), "unknown category"},
        {"levels-v3.json", with("[\"animals\"]", "[]"), "at least one category"},
        {"levels-v4.json", with("\"title\":\"T\",", ""), "\"title\""},
        {"categories.json", R"([{"code":"all","name":"Again"}])", "used twice"},
        {"prompts.json", "[]", "non-empty"},
    };
    for (const auto& c : cases) {
        // Puts every file back first. Otherwise the file spoiled by the previous case would
        // remain, and the loader could report that fault instead of the new one.
        for (auto& f : std::filesystem::directory_iterator(kSeedDir))
            std::filesystem::copy_file(f.path(), dir.path() + "/" + f.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        Write(c.file, c.text);
        auto loaded = LoadCatalogueSeed(dir.path());
        EXPECT_NE(loaded.error.find(c.mentions), std::string::npos)
            << c.file << ": " << c.text << "\n-> " << loaded.error;
    }
    // A directory that does not exist must also come back as an error text, not as an empty seed.
    EXPECT_NE(LoadCatalogueSeed(dir.path() + "/nowhere").error.find("cannot read"),
              std::string::npos);
}

}  // namespace
}  // namespace sbserver
