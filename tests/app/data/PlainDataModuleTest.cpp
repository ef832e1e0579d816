/*
 * Checks the data module that keeps plain values in a preference store under their own keys. The
 * tests write through the module and read the store, or the other way round, to pin the stored
 * form: booleans as integers and objects as JSON text. The fixture opens the store in a scratch
 * directory and gives the module that same store, so both sides see one set of values.
 */
#include "app/state/data/PlainDataModule.h"

#include <gtest/gtest.h>

#include "app/core/json/JsonService.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

struct PlainDataTest : ::testing::Test {
    sbtest::ScratchDir dir;
    std::shared_ptr<eng::IPreferenceStore> prefs = eng::FilePreferenceStore::Open(dir.path());
    std::shared_ptr<Qor::JsonService> json = std::make_shared<Qor::JsonService>();
    // Members are built in the order declared, so json, prefs and the directory must stay above
    // this line.
    Qor::PlainDataModule data{json, prefs};
};

TEST_F(PlainDataTest, BooleansAreIntegersAndMinusOneMeansUnset) {
    struct Case {
        const char* name;
        std::function<void()> store;
        bool withDefaultFalse;
        bool withDefaultTrue;
    };
    // Where the two expected columns agree, the stored value decided; where they differ, the
    // default did. So 7 and -5 are true and 0 is false, while -1 and the text "1" count as unset.
    const Case cases[] = {
        {"missing", [] {}, false, true},
        {"stored 7", [&] { prefs->SetInt("b", 7); }, true, true},
        {"stored 1", [&] { prefs->SetInt("b", 1); }, true, true},
        {"stored 0", [&] { prefs->SetInt("b", 0); }, false, false},
        {"stored -5", [&] { prefs->SetInt("b", -5); }, true, true},
        {"stored -1", [&] { prefs->SetInt("b", -1); }, false, true},
        {"stored as text", [&] { prefs->SetString("b", "1"); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->DeleteAll();
        c.store();
        EXPECT_EQ(data.GetBool("b", false), c.withDefaultFalse);
        EXPECT_EQ(data.GetBool("b", true), c.withDefaultTrue);
    }
    data.SetBool("b", true);
    // The fallback -9 is neither 0 nor 1, so a value that was not written would be noticed.
    EXPECT_EQ(prefs->GetInt("b", -9), 1);
    data.SetBool("b", false);
    EXPECT_EQ(prefs->GetInt("b", -9), 0);
}

TEST_F(PlainDataTest, ValuesKeepTheirKeysAndSurviveSave) {
    data.SetInt("ServiceFirstTime", 0);
    // 0.25 has an exact binary form, so the value read back can be compared with plain equality.
    data.SetFloat("volume", 0.25f);
    data.SetString("SERVER_TYPE", "DEV");
    ASSERT_TRUE(data.Save());
    // A second store over the directory has to read what Save wrote, not what the first one holds
    // in memory.
    Qor::PlainDataModule back(json, eng::FilePreferenceStore::Open(dir.path()));
    // The stored integer 0 must win over the default of true, which also shows that the key was
    // found.
    EXPECT_FALSE(back.GetBool("ServiceFirstTime", true));
    EXPECT_EQ(back.GetFloat("volume", 0), 0.25f);
    EXPECT_EQ(back.GetString("SERVER_TYPE", "LIVE"), "DEV");
    EXPECT_EQ(back.GetString("missing", "LIVE"), "LIVE");
    EXPECT_TRUE(back.HasKey("SERVER_TYPE"));
    back.DeleteKey("SERVER_TYPE");
    EXPECT_FALSE(back.HasKey("SERVER_TYPE"));

    bool called = false;
    back.Load([&] { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace

namespace {

struct Sample {
    int32_t level = 1;
    std::optional<std::string> name;
    // The names and their order here fix the JSON text that the test below compares.
    static void Describe(auto& v, auto& self) {
        v.Field("level", self.level);
        v.Field("name", self.name);
    }
};

TEST_F(PlainDataTest, ObjectsAreStoredAsJsonAndUnreadableTextGivesTheDefault) {
    data.SetObject("obj", Sample{7, "seven"});
    EXPECT_EQ(prefs->GetString("obj"), R"({"level":7,"name":"seven"})");
    auto back = data.GetObject<Sample>("obj", Sample{});
    EXPECT_EQ(back.level, 7);
    EXPECT_EQ(back.name, "seven");

    // With a null for level the whole object is refused, not read with level left at 1.
    const std::pair<const char*, std::string> unreadable[] = {{"missing", ""},
                                                              {"empty", ""},
                                                              {"not json", "{level"},
                                                              {"null number", R"({"level":null})"},
                                                              {"null", "null"}};
    for (const auto& [name, text] : unreadable) {
        SCOPED_TRACE(name);
        // This case needs an absent key, so it deletes it and ignores the text. The string_view
        // makes the comparison look at characters, not at pointers.
        if (std::string_view(name) == "missing")
            prefs->DeleteKey("obj");
        else
            prefs->SetString("obj", text);
        EXPECT_FALSE(data.GetObject<Sample>("obj").has_value());
        // 42 differs from Sample's own default of 1, so it can only come from the default passed
        // in.
        EXPECT_EQ(data.GetObject<Sample>("obj", Sample{42, std::nullopt}).level, 42);
    }
}

}  // namespace
