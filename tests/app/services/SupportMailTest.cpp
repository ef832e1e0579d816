// The support mail: the captured log, "log.txt" with its records encrypted under the deployment
// key (read back with OpenSSL's command line), nothing secret in the clear, and the mail
// composer started with the file attached, or a message when there is none.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/core/settings/DeploymentSettings.h"
#include "app/services/Platform/DesktopLauncher.h"
#include "app/services/ServicesController.h"
#include "app/services/SupportMail/SaveLog.h"
#include "app/services/SupportMail/SupportMail.h"
#include "engine/platform/prefs/Crypto.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string and not as an error, so a log that was never written
// shows up in the caller's next assertion.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The section after `title` up to the next blank line.
std::string Section(const std::string& text, const std::string& title) {
    // The first match of `title` counts. Callers put the blank line before a heading into `title`,
    // so a heading's text inside another section is not taken for it. An absent title gives an
    // empty string; a section with no blank line after it runs to the end of the text.
    size_t at = text.find(title);
    if (at == std::string::npos) return {};
    at += title.size();
    size_t end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// An independent decryption: OpenSSL's command line, key in hex, input Base64 on one line.
std::string OpenSslDecrypt(const std::string& base64, const std::string& key, const fs::path& dir) {
    // Each call overwrites the same file, and the temporary stream closes it at the end of the
    // statement, so openssl finds it complete.
    const fs::path in = dir / "cipher.b64";
    std::ofstream(in) << base64 << "\n";
    // -K takes the raw key as hex digits: the 32 characters of the key become 64 digits, the 256
    // bits the cipher needs.
    const std::string hexKey = eng::crypto::ToHex(eng::crypto::AsBytes(key));
    const std::string command =
        "openssl enc -d -aes-256-ecb -base64 -A -K " + hexKey + " -in '" + in.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // popen gives null when the pipe or the shell cannot be started; a missing openssl shows as
    // empty output instead. Neither text parses as a JSON object, so the callers fail on their own
    // checks.
    if (!pipe) return "<no openssl>";
    std::string out;
    char buf[4096];
    // fread returns 0 at the end of the output and ends the loop; appending by count keeps zero
    // bytes in the decrypted text.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Runs the support mail against the flow test's services, with player values distinctive enough to
// be searched for in the written file.
class SupportMailTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        // The log outlives a single test, so it is emptied before the base set-up: entries of
        // earlier tests are gone, while what the base set-up logs is kept.
        Qor::SaveLog::Capture();
        Qor::SaveLog::Clear();
        FlowTest::SetUp();
        servicesConfig->emailSupport = "help@sketchbloom.app";
        servicesConfig->versionAndroid.version = "1.2";
        player().accessToken = "tok-" + std::string(40, 'a') + "-secret";
        player()._uuid = "uuid-0123456789abcdef";
        player().analyticsInstanceID = "analytics-id-42";
    }
    void TearDown() override {
        // The override is set through a static call and would otherwise reach later tests.
        // TearDown also runs after a failed ASSERT, so this is the place to undo it.
        Qor::DesktopLauncher::SetOverride(Qor::SupportMail::COMPOSER, "");
        FlowTest::TearDown();
    }
    fs::path LogFile() const { return dataDir / "log.txt"; }
    // Read when the fixture is constructed, before SetUp, from the same current settings that the
    // mail is built with.
    const std::string key = Qor::DeploymentSettings::Current().supportLogKey;
};

TEST_F(SupportMailTest, TheFileHoldsTheLogAndRecordsThatDecryptWithTheKey) {
    eng::Log::Warning("a warning the user saw");
    // Puts the token into the log itself, so the search for secrets at the end covers the Log
    // section as well as the encrypted records.
    eng::Log::Info("request with x-access-token " + *player().accessToken);
    scene.services->SaveLogToFile();
    const std::string text = ReadText(LogFile());
    // rfind with position 0 can match only at the start, which makes this a prefix test. With no
    // identifier, "IDFA:" is followed directly by the blank line.
    ASSERT_EQ(text.rfind("IDFA:\n\nLog:\n", 0), 0u) << "begins with the empty identifier";

    const auto logs = nlohmann::json::parse(Section(text, "\n\nLog:\n"));
    ASSERT_TRUE(logs.is_array());
    bool found = false;
    for (const auto& l : logs) {
        EXPECT_TRUE(l.contains("condition") && l.contains("stackTrace") && l.contains("type") &&
                    l.contains("dateTime"));
        // A warning is stored as type 2. The flag stays false both when the entry is missing and
        // when its type differs.
        if (l["condition"] == "a warning the user saw") found = l["type"] == 2;
    }
    EXPECT_TRUE(found);

    const std::string player = Section(text, "\n\nPlayerData:\n");
    // One character, "2", stands ahead of the Base64 and is cut off before decryption. The ASSERT
    // also rules out an empty section, on which substr(1) would throw.
    ASSERT_EQ(player.substr(0, 1), "2");
    // With exceptions turned off, text that is not JSON gives a discarded value, so a failed
    // decryption ends at the is_object check instead of throwing.
    const auto decrypted =
        nlohmann::json::parse(OpenSslDecrypt(player.substr(1), key, dataDir), nullptr, false);
    ASSERT_TRUE(decrypted.is_object());
    // The local string `player` hides the fixture's method of that name, hence `this->`.
    EXPECT_EQ(decrypted["accessToken"], *this->player().accessToken);
    EXPECT_EQ(decrypted["_uuid"], "uuid-0123456789abcdef");
    const std::string service = Section(text, "\n\nServiceData:\n");
    const auto serviceJson =
        nlohmann::json::parse(OpenSslDecrypt(service.substr(1), key, dataDir), nullptr, false);
    EXPECT_TRUE(serviceJson.contains("timeCheckType")) << service;

    // The whole file is searched, not single sections, and the key itself is on the list: whoever
    // receives the file must not find in it what opens it.
    for (const std::string& secret : {*this->player().accessToken, *this->player()._uuid,
                                      *this->player().analyticsInstanceID, key})
        EXPECT_EQ(text.find(secret), std::string::npos) << "in the clear: " << secret;
}

TEST_F(SupportMailTest, ATrackingIdentifierIsWrittenEncrypted) {
    // Built directly and not through the services, because the identifier is passed in here as the
    // last argument.
    auto mail = Qor::SupportMailOfThisRun(dataDir, Qor::DeploymentSettings::Current(),
                                          servicesConfig.get(), "idfa-7788");
    ASSERT_TRUE(mail.SaveLogToFile());
    const std::string text = ReadText(LogFile());
    EXPECT_EQ(text.find("idfa-7788"), std::string::npos);
    // The identifier follows its heading on the same line, so this title has no line break. As
    // with the records, one character comes before the Base64.
    const std::string id = Section(text, "IDFA:");
    EXPECT_EQ(OpenSslDecrypt(id.substr(1), key, dataDir), "idfa-7788");
}

TEST_F(SupportMailTest, ASecondRequestHoldsTheFirstRequestsOwnLines) {
    // A path that does not exist keeps a real mail program from opening during the test; the log
    // file is written all the same.
    Qor::DesktopLauncher::SetOverride(Qor::SupportMail::COMPOSER, "/nonexistent/xdg-email");
    scene.services->SendEmail();
    scene.services->SendEmail();
    // The file is read after the second request, by which time the lines logged during the first
    // are part of the captured log. The version comes from SetUp.
    const std::string text = ReadText(LogFile());
    EXPECT_NE(text.find("message SendEmail: Sketchbloom version: 1.2"), std::string::npos);
}

TEST_F(SupportMailTest, SubjectAndBodyOfTheMail) {
    auto mail = Qor::SupportMailOfThisRun(dataDir, Qor::DeploymentSettings::Current(),
                                          servicesConfig.get(), "");
    EXPECT_EQ(mail.Subject(), "Sketchbloom Android Support");
    EXPECT_EQ(mail.Body(), "Sketchbloom version: 1.2\n\nHello, \n");
    // The subject is worked out at each call from the public field, so a change after construction
    // takes effect. "iOS" comes out as "IOS", while "Android" keeps its lower-case letters.
    mail.platform = "iOS";
    EXPECT_EQ(mail.Subject(), "Sketchbloom IOS Support");
}

TEST_F(SupportMailTest, TheComposerGetsTheFileAsItsArgumentsWithoutAShell) {
    // A stand-in composer that writes each argument on its own line.
    const fs::path record = dataDir / "args.txt";
    const fs::path composer = dataDir / "composer";
    // The temporary stream closes the script before it is started; Linux refuses to execute a file
    // that is still open for writing. The quoted "$@" keeps an argument with spaces on one line.
    std::ofstream(composer) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << record.string() << "'\n";
    // Without the execute permission the script could not be started as a program.
    fs::permissions(composer, fs::perms::owner_all);
    Qor::DesktopLauncher::SetOverride(Qor::SupportMail::COMPOSER, composer.string());
    // A shell would end the command at the semicolon and expand the tilde, so the text arriving
    // unchanged shows that no shell took part.
    servicesConfig->emailSupport = "help@sketchbloom.app; rm -rf ~";
    scene.services->SendEmail();
    // The composer is a separate process; without this wait its output could be missing or half
    // written when it is read.
    Qor::DesktopLauncher::WaitForChildren();
    std::string args = ReadText(record);
    // The option and its value must be on neighbouring lines, so the match also proves their
    // order. The path is absolute and does not depend on the composer's working directory.
    EXPECT_NE(args.find("--attach\n" + fs::absolute(LogFile()).string() + "\n"), std::string::npos)
        << args;
    EXPECT_NE(args.find("--to\nhelp@sketchbloom.app; rm -rf ~\n"), std::string::npos)
        << "the address is one argument, nothing of it is run";
    EXPECT_NE(args.find("--subject\nSketchbloom Android Support\n"), std::string::npos);
    EXPECT_TRUE(notices.empty());
}

TEST_F(SupportMailTest, WithoutAComposerTheUserIsToldWhereToWrite) {
    Qor::DesktopLauncher::SetOverride(Qor::SupportMail::COMPOSER, "/nonexistent/xdg-email");
    scene.services->SendEmail();
    // ASSERT, because the next lines index the first notice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("help@sketchbloom.app"), std::string::npos);
    EXPECT_EQ(notices[0].find("nonexistent"), std::string::npos) << "no raw error on screen";
    // The log is saved even when no mail can be started, so the user still has a file to send by
    // hand.
    EXPECT_TRUE(fs::exists(LogFile()));
}

TEST(SaveLogTest, TheCapturedLogIsBounded) {
    Qor::SaveLog::Clear();
    for (size_t i = 0; i < Qor::SaveLog::MAX_ENTRIES + 50; ++i)
        Qor::SaveLog::AddLog({"line " + std::to_string(i), "", 3, "now"});
    auto logs = Qor::SaveLog::GetLog();
    ASSERT_EQ(logs.size(), Qor::SaveLog::MAX_ENTRIES);
    EXPECT_EQ(logs.front().condition, "line 50") << "the oldest go first";
    // The text of this one entry already uses up the byte limit, so all older entries have to go.
    // The newest is kept even so: the size is 1, not 0.
    Qor::SaveLog::AddLog({std::string(Qor::SaveLog::MAX_BYTES, 'x'), "", 3, "now"});
    EXPECT_EQ(Qor::SaveLog::GetLog().size(), 1u);
    // The log is shared by the whole process; clearing it keeps the huge entry away from later
    // tests.
    Qor::SaveLog::Clear();
}

}  // namespace
