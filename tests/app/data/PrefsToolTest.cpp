// Runs the built sketchbloom-prefs program over a store written by the application's modules.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/core/json/JsonService.h"
#include "app/services/ServiceData.h"
#include "app/state/data/PlainDataModule.h"
#include "app/state/data/PlayerSecret.h"
#include "app/state/data/SecureDataModule.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

// `code` stays -1 when the pipe cannot be opened, and is set to -1 when the program does not exit
// by itself. The tests expect 0, 1 or 2, so neither case can pass as a result of the tool.
struct Output {
    int code = -1;
    std::string text;  // stdout and stderr together
};

class PrefsToolTest : public ::testing::Test {
protected:
    sbtest::ScratchDir dir;
    std::shared_ptr<Qor::JsonService> json = std::make_shared<Qor::JsonService>();

    // Both modules write into the one store, so a single Save puts the plain and the secure values
    // on disk. It has to happen here, because the tool is a separate process and sees only the
    // file.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(Tool())) << Tool() << " is not built";
        std::shared_ptr<eng::IPreferenceStore> prefs = eng::FilePreferenceStore::Open(dir.path());
        Qor::PlainDataModule plain(json, prefs);
        Qor::SecureDataModule secure(json, prefs, Secrets());
        plain.SetString("SERVER_TYPE", "DEV");
        plain.SetBool("ServiceFirstTime", false);
        Qor::PlayerSecret player;
        player.level = 5;
        player._uuid = "tool-test";
        secure.SetObject("PlayerData", player);
        Qor::ServiceData services;
        services.abVersionName = "AB_20220414_v1";
        secure.SetObject("ServiceData", services);
        secure.SetString("ServerUrl", "http://127.0.0.1:8787/helper/get_time_utc");
        ASSERT_TRUE(prefs->Save());
    }

    static std::string Tool() { return std::string(SB_BIN_DIR) + "/sketchbloom-prefs"; }
    // The tool runs without --config in most tests and must then use these same default secrets,
    // or it could neither find nor open what SetUp stored.
    static Qor::SecureValueStore::Secrets Secrets() {
        return Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults());
    }
    // The two paths are quoted for the shell, but `args` is pasted in as it stands so that the
    // shell splits it into words. A caller that passes a path inside `args` puts its own quotes
    // round it.
    Output Run(const std::string& args) {
        std::string command =
            "'" + Tool() + "' --data-dir '" + dir.path().string() + "' " + args + " 2>&1";
        Output out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.text.append(buf, n);
        // pclose waits for the program and returns a wait status, not the exit code, so the code
        // has to be unpacked with the macros.
        int status = ::pclose(pipe);
        out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
    std::string HashOf(const char* key) { return Qor::SecureValueStore(Secrets()).StorageKey(key); }
};

TEST_F(PrefsToolTest, ListShowsPlainKeysAndNamesTheSecureOnes) {
    auto out = Run("list");
    EXPECT_EQ(out.code, 0) << out.text;
    EXPECT_NE(out.text.find("plain   SERVER_TYPE  string"), std::string::npos) << out.text;
    // SetBool stored this one, and the plain store keeps a bool as an int; `get` therefore prints
    // false as 0.
    EXPECT_NE(out.text.find("plain   ServiceFirstTime  int"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("secure  " + HashOf("PlayerData") + "  (PlayerData)"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("secure  " + HashOf("ServerUrl") + "  (ServerUrl)"), std::string::npos)
        << out.text;
    EXPECT_EQ(out.text.find("tool-test"), std::string::npos) << "list shows no secure values";
}

TEST_F(PrefsToolTest, GetPrintsOneValueOrSaysItIsAbsent) {
    struct Case {
        std::string args;
        int code;
        std::string output;
    };
    // Exit code 0 means a value was printed, 1 that nothing is stored under the key, 2 that the
    // command line was wrong. `output` only has to occur somewhere in the text.
    const Case cases[] = {
        {"get SERVER_TYPE", 0, "DEV\n"},
        {"get ServiceFirstTime", 0, "0\n"},
        {"get --secure ServerUrl", 0, "http://127.0.0.1:8787/helper/get_time_utc\n"},
        {"get NOPE", 1, "no plain value is stored under \"NOPE\""},
        {"get --secure NOPE", 1, "no secure value is stored under \"NOPE\""},
        {"get", 2, "usage:"},
        {"frobnicate", 2, "unknown command"},
    };
    for (const auto& c : cases) {
        auto out = Run(c.args);
        EXPECT_EQ(out.code, c.code) << c.args << "\n" << out.text;
        EXPECT_NE(out.text.find(c.output), std::string::npos) << c.args << "\n" << out.text;
    }
}

TEST_F(PrefsToolTest, DumpsPrettyPrintTheDecodedRecords) {
    auto player = Run("dump-player");
    EXPECT_EQ(player.code, 0) << player.text;
    // The two leading spaces and the comma with its line end pin the layout: one member to a line,
    // indented.
    EXPECT_NE(player.text.find("  \"level\": 5,\n"), std::string::npos) << player.text;
    EXPECT_NE(player.text.find("\"_uuid\": \"tool-test\""), std::string::npos) << player.text;
    auto services = Run("dump-services");
    EXPECT_EQ(services.code, 0) << services.text;
    EXPECT_NE(services.text.find("\"abVersionName\": \"AB_20220414_v1\""), std::string::npos)
        << services.text;
}

TEST_F(PrefsToolTest, ADamagedValueIsReportedAsFailingItsCheck) {
    {
        auto prefs = eng::FilePreferenceStore::Open(dir.path());
        std::string text = prefs->GetString(HashOf("PlayerData"));
        // Swapping in A, or B where A already stood, guarantees a change and keeps the text valid
        // Base64, so the damage shows only after the Base64 step.
        text[10] = text[10] == 'A' ? 'B' : 'A';
        prefs->SetString(HashOf("PlayerData"), text);
        ASSERT_TRUE(prefs->Save());
    }
    for (const char* args : {"dump-player", "get --secure PlayerData"}) {
        auto out = Run(args);
        EXPECT_EQ(out.code, 1) << out.text;
        EXPECT_NE(out.text.find("fails its check"), std::string::npos) << out.text;
    }
    EXPECT_NE(Run("list").text.find("(PlayerData)  fails its check"), std::string::npos);
}

TEST_F(PrefsToolTest, ResetPlayerStoresTheEmptyText) {
    auto out = Run("reset-player");
    EXPECT_EQ(out.code, 0) << out.text;
    // A new store is opened because the tool rewrote the file from its own process. Below, the
    // key's text comes back empty while GetObject treats the same entry as no record.
    Qor::SecureDataModule secure(json, eng::FilePreferenceStore::Open(dir.path()), Secrets());
    EXPECT_EQ(secure.values().Get(secure.prefs(), "PlayerData"), "");
    EXPECT_FALSE(secure.GetObject<Qor::PlayerSecret>("PlayerData").has_value());
    EXPECT_TRUE(secure.HasKey("ServiceData")) << "other values stay";
    auto dump = Run("dump-player");
    EXPECT_EQ(dump.code, 1);
    EXPECT_NE(dump.text.find("empty text"), std::string::npos) << dump.text;
}

TEST_F(PrefsToolTest, ConfigSelectsTheSecureStoreSettings) {
    // Only the value pass phrase differs, so the hashed key is still the same. The entry is found
    // and then fails to open, which is why the message is not the one for an absent value.
    auto other = dir.path() / "other.json";
    sbtest::WriteFile(
        other, R"({"secureStore": {"passPhraseValue": "0123456789abcdef0123456789abcdef"}})");
    auto out = Run("--config '" + other.string() + "' get --secure ServerUrl");
    EXPECT_EQ(out.code, 1) << out.text;
    EXPECT_NE(out.text.find("fails its check"), std::string::npos) << out.text;

    // A setting that cannot be used stops the tool with code 2 before any command, even `list`,
    // and the message names the setting.
    auto bad = dir.path() / "bad.json";
    sbtest::WriteFile(bad, R"({"secureStore": {"salt": "xyz"}})");
    out = Run("--config '" + bad.string() + "' list");
    EXPECT_EQ(out.code, 2) << out.text;
    EXPECT_NE(out.text.find("secureStore.salt"), std::string::npos) << out.text;
}

}  // namespace
