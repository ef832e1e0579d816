/*
 * Checks how deployment settings are read from JSON, validated and put in force. Defaults() gives
 * a complete set, and Parse() returns either those values with the members named in the text laid
 * over them, or an error. The earlier tests work on settings objects of their own. The last one
 * goes through ApplyConfigOption(), which changes what Current() returns for the whole process, so
 * its steps build on each other and must stay in order.
 */
#include "app/core/settings/DeploymentSettings.h"

#include <gtest/gtest.h>

#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using Qor::DeploymentSettings;

TEST(DeploymentSettingsTest, DefaultsPointAtTheLocalBackendAndHoldWellFormedKeys) {
    auto d = DeploymentSettings::Defaults();
    EXPECT_EQ(d.baseUrlLive, "http://127.0.0.1:8787");
    EXPECT_EQ(d.baseUrlDev, "http://127.0.0.1:8787");
    EXPECT_EQ(d.baseUrlPreLive, "http://127.0.0.1:8787");
    EXPECT_EQ(d.internetProbeUrl, "http://127.0.0.1:8787/api/health");
    // Only the server part of the address is fixed here; the path after it is free to change.
    EXPECT_EQ(d.timeServerUrl.rfind("http://127.0.0.1:8787/", 0), 0u);
    EXPECT_EQ(d.locationUrl.rfind("http://127.0.0.1:8787/", 0), 0u);
    EXPECT_EQ(d.securePassPhraseKey.size(), 32u);
    EXPECT_EQ(d.securePassPhraseValue.size(), 32u);
    EXPECT_NE(d.securePassPhraseKey, d.securePassPhraseValue);
    EXPECT_EQ(d.supportLogKey.size(), 32u);
    // The defaults pass their own validation: an empty file gives exactly them.
    auto parsed = DeploymentSettings::Parse("{}");
    // ASSERT, because `settings` is dereferenced next and there is nothing to read after a failed
    // parse.
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.settings->securePassPhraseKey, d.securePassPhraseKey);
    EXPECT_EQ(parsed.settings->secureSalt, d.secureSalt);
    EXPECT_EQ(parsed.settings->supportLogKey, d.supportLogKey);
}

TEST(DeploymentSettingsTest, AFileOverridesOnlyTheMembersItNamesAndIgnoresUnknownOnes) {
    // Unknown members appear at the top level and inside both nested objects, and none of them is
    // an error. Nested objects are merged member by member: naming only LIVE leaves the other two
    // addresses at their defaults.
    auto r = DeploymentSettings::Parse(R"({
        "baseUrls": {"LIVE": "https://api.example.test", "STAGING": "https://ignored.test"},
        "timeServerUrl": "https://time.example.test/helper/get_time_utc",
        "secureStore": {"salt": "0001020304050607", "extra": true},
        "somethingNew": [1, 2, 3]
    })");
    ASSERT_TRUE(r.ok()) << r.error;
    auto d = DeploymentSettings::Defaults();
    EXPECT_EQ(r.settings->baseUrlLive, "https://api.example.test");
    EXPECT_EQ(r.settings->baseUrlDev, d.baseUrlDev);
    EXPECT_EQ(r.settings->baseUrlPreLive, d.baseUrlPreLive);
    EXPECT_EQ(r.settings->timeServerUrl, "https://time.example.test/helper/get_time_utc");
    EXPECT_EQ(r.settings->internetProbeUrl, d.internetProbeUrl);
    // The salt is written as hex, two digits to a byte: the 16 digits "0001020304050607" become
    // the eight bytes 0 to 7.
    EXPECT_EQ(r.settings->secureSalt, (std::array<uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(r.settings->securePassPhraseKey, d.securePassPhraseKey);
}

TEST(DeploymentSettingsTest, ABadFileIsAClearErrorNamingTheMember) {
    // `mustMention` is the part of the message that leads the reader to the mistake; for a nested
    // member it is the dotted path, such as "baseUrls.DEV".
    struct Case {
        const char* json;
        const char* mustMention;
    };
    // Several rows break just one rule. The passPhraseValue has the right 32 characters but "z" is
    // no hex digit, the salt "00010203" gives four bytes instead of eight, and the last
    // supportLogKey is 32 characters long but contains spaces.
    const Case cases[] = {
        {"{\"baseUrls\": ", "not valid JSON"},
        // A number past a double's range used to escape as an exception and end the program.
        {"399998e999", "not valid JSON"},
        {R"({"baseUrls": {}, "retries": 1e400})", "not valid JSON"},
        {"[1]", "JSON object"},
        {R"({"baseUrls": "http://x"})", "baseUrls"},
        {R"({"baseUrls": {"DEV": 5}})", "baseUrls.DEV"},
        {R"({"baseUrls": {"PRE_LIVE": "ftp://x"}})", "baseUrls.PRE_LIVE"},
        {R"({"internetProbeUrl": "127.0.0.1/api/health"})", "internetProbeUrl"},
        {R"({"locationUrl": "http://a b/"})", "locationUrl"},
        {R"({"secureStore": {"passPhraseKey": "abc"}})", "secureStore.passPhraseKey"},
        {R"({"secureStore": {"passPhraseValue": "zz1e9c04d7a3f2681ce0b94a73d5f218"}})",
         "secureStore.passPhraseValue"},
        {R"({"secureStore": {"salt": "00010203"}})", "secureStore.salt"},
        {R"({"secureStore": {"salt": 1234}})", "secureStore.salt"},
        {R"({"secureStore": []})", "secureStore"},
        {R"({"supportLogKey": "short"})", "supportLogKey"},
        {R"({"supportLogKey": "has a space in it, thirty two ch"})", "supportLogKey"},
    };
    for (const auto& c : cases) {
        // Adds the row's JSON to every failure message, since all rows share the same checks.
        SCOPED_TRACE(c.json);
        auto r = DeploymentSettings::Parse(c.json, "settings file x.json");
        EXPECT_FALSE(r.ok());
        // The second argument of Parse names the source, and the message must carry it so the user
        // knows which file to correct.
        EXPECT_NE(r.error.find("settings file x.json"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.mustMention), std::string::npos) << r.error;
    }
}

TEST(DeploymentSettingsTest, BaseUrlForPicksByServerType) {
    DeploymentSettings s = DeploymentSettings::Defaults();
    s.baseUrlLive = "L";
    s.baseUrlDev = "D";
    s.baseUrlPreLive = "P";
    // The comparison is exact and case-sensitive. Anything other than "LIVE" or "DEV", including
    // "live" and an empty type, falls through to the pre-live address.
    const std::pair<const char*, const char*> cases[] = {
        {"LIVE", "L"}, {"DEV", "D"}, {"PRE_LIVE", "P"}, {"live", "P"}, {"", "P"}, {"other", "P"}};
    for (auto [type, want] : cases) EXPECT_EQ(s.BaseUrlFor(type), want) << type;
}

TEST(DeploymentSettingsTest, ConfigOptionLoadsTheFileOrReportsIt) {
    sbtest::ScratchDir dir;
    auto file = dir.path() / "deploy.json";
    sbtest::WriteFile(file, R"({"baseUrls": {"DEV": "https://dev.example.test"}})");
    std::string path = file.string();
    std::string joined = "--config=" + path;

    // The option is found behind other options as well. An empty string from ApplyConfigOption
    // means success, any other text is the error.
    const char* spaced[] = {"prog", "--data-dir", "/x", "--config", path.c_str()};
    ASSERT_EQ(Qor::ApplyConfigOption(5, spaced), "");
    EXPECT_EQ(DeploymentSettings::Current().baseUrlDev, "https://dev.example.test");

    // Without the option the defaults come back, which also removes the address loaded above; the
    // next step therefore proves that the "=" form really loads the file.
    const char* none[] = {"prog"};
    ASSERT_EQ(Qor::ApplyConfigOption(1, none), "");
    EXPECT_EQ(DeploymentSettings::Current().baseUrlDev, DeploymentSettings::Defaults().baseUrlDev);

    const char* equals[] = {"prog", joined.c_str()};
    ASSERT_EQ(Qor::ApplyConfigOption(2, equals), "");
    EXPECT_EQ(DeploymentSettings::Current().baseUrlDev, "https://dev.example.test");

    // The option as the last word has no path to take, which is an error and not a run with
    // defaults.
    const char* dangling[] = {"prog", "--config"};
    EXPECT_NE(Qor::ApplyConfigOption(2, dangling), "");

    std::string missing = (dir.path() / "absent.json").string();
    const char* absent[] = {"prog", "--config", missing.c_str()};
    std::string error = Qor::ApplyConfigOption(3, absent);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The address is still the one loaded by the "=" form, so neither of the two failed calls in
    // between has replaced the settings or fallen back to defaults.
    EXPECT_EQ(DeploymentSettings::Current().baseUrlDev, "https://dev.example.test")
        << "a bad file changes nothing";
}

}  // namespace
