#pragma once
// The support mail: "log.txt" in the data directory with the captured log and the encrypted
// player and services records, attached to a mail to the support address in the desktop's mail
// composer (xdg-email, started without a shell). The records, and the tracking identifier when
// there is one, are written as "2" + Base64 of AES-256-ECB (PKCS#7) under the deployment's
// support-log key; known secrets (token, installation and analytics ids, keys) are masked in the
// log lines. Main thread.
//
//   Qor::SupportMail mail{.dataDirectory = dir, .key = settings.supportLogKey, ...};
//   auto outcome = mail.Send();   // outcome.message: what to tell the user, when anything
#include <filesystem>
#include <string>
#include <vector>

namespace Qor {

struct SupportMail {
    static constexpr const char* FILE_NAME = "log.txt";
    static constexpr const char* COMPOSER = "xdg-email";

    std::filesystem::path dataDirectory;
    std::string key;  // 32 ASCII characters
    std::string trackingId;
    std::string playerJson;            // the player record's JSON text
    std::string serviceJson;           // the services record's JSON text
    std::vector<std::string> secrets;  // masked wherever they appear in the log lines
    std::string recipient;
    std::string productName = "Sketchbloom";
    std::string version;
    std::string platform = "android";

    struct Outcome {
        bool fileWritten = false;
        bool composerOpened = false;
        std::string message;  // for the user; empty when the composer opened
    };

    std::filesystem::path FilePath() const { return dataDirectory / FILE_NAME; }
    std::string Subject() const;
    std::string Body() const;
    // The whole file text.
    std::string BuildLogText() const;
    // Writes the file; false (logged "Log file is in use") when it cannot be written.
    bool SaveLogToFile() const;
    Outcome Send() const;

    // "2" + Base64(AES-256-ECB/PKCS#7(text)); empty for an unusable key.
    static std::string Encrypt(const std::string& text, const std::string& key);
};

}  // namespace Qor

namespace Qor {

struct DeploymentSettings;
class ServicesConfig;

// The support mail of this run: the player and services records in Pool, the deployment's key,
// the configuration's address, version and platform.
SupportMail SupportMailOfThisRun(const std::filesystem::path& dataDirectory,
                                 const DeploymentSettings& settings, const ServicesConfig* config,
                                 const std::string& trackingId);

}  // namespace Qor
