/*
 * Gathers this run's records and keys into a SupportMail, writes them with the captured log to one
 * text file, and starts the mail composer. SupportMailOfThisRun fills the fields; Send then saves
 * the file through BuildLogText, which masks the log lines and encrypts the records, before it
 * builds the composer's arguments. A failed write does not stop the mail, and the Outcome reports
 * both results.
 */
#include "app/services/SupportMail/SupportMail.h"

#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <memory>

#include "app/core/json/JsonService.h"
#include "app/services/Platform/DesktopLauncher.h"
#include "app/services/SupportMail/SaveLog.h"
#include "engine/core/Log.h"
#include "engine/graphics/Base64.h"

namespace Qor {
namespace {

std::string Mask(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.size() < 4) continue;  // too short to tell from ordinary text
        // The search resumes 8 characters on, the length of the marker, so a secret that also
        // occurs inside the marker cannot loop forever. With secret "abcd", "x abcd y" is replaced
        // at 2 and searched again from 10.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
            text.replace(at, secret.size(), "[hidden]");
    }
    return text;
}

}  // namespace

std::string SupportMail::Encrypt(const std::string& text, const std::string& key) {
    // AES-256 reads 32 key bytes through the raw pointer below, so a key of another length must
    // stop here.
    if (key.size() != 32) return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) return {};
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr) != 1) return {};
    // Padding adds 1 to 16 bytes, so the output needs more room than the text. For 20 bytes the
    // update writes 16 and the final step 16, giving 32; empty text still gives one block of 16.
    std::vector<uint8_t> out(text.size() + 32);
    int n1 = 0, n2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &n1,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        return {};
    out.resize(static_cast<size_t>(n1 + n2));
    return "2" + eng::Base64Encode(out);
}

// The platform is compared without regard to case; every value other than "ios", an empty one
// included, gets the Android subject.
std::string SupportMail::Subject() const {
    std::string lower = platform;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return productName + (lower == "ios" ? " IOS Support" : " Android Support");
}

std::string SupportMail::Body() const {
    return productName + " version: " + version + "\n" + "\n" + "Hello, " + "\n";
}

std::string SupportMail::BuildLogText() const {
    // A copy, so masking leaves the captured records as they were, and the size lines logged below
    // do not enter this text.
    std::vector<Logs> logs = SaveLog::GetLog();
    for (auto& l : logs) {
        l.condition = Mask(std::move(l.condition), secrets);
        l.stackTrace = Mask(std::move(l.stackTrace), secrets);
    }
    const std::string playerEncrypt = Encrypt(playerJson, key);
    const std::string serviceEncrypt = Encrypt(serviceJson, key);
    // The encrypted texts are long and say nothing to a reader of the log: their sizes only.
    eng::Log::Info("serviceDataEncrypt:\n" + std::to_string(serviceEncrypt.size()) + " characters");
    eng::Log::Info("playerDataEncrypt:\n" + std::to_string(playerEncrypt.size()) + " characters");
    std::string text = "IDFA:";
    if (!trackingId.empty()) text += Encrypt(trackingId, key);
    text += "\n\nLog:\n";
    text += JsonService().ToJson(logs);
    text += "\n\nPlayerData:\n";
    text += playerEncrypt;
    text += "\n\nServiceData:\n";
    text += serviceEncrypt;
    return text;
}

bool SupportMail::SaveLogToFile() const {
    try {
        // The text is built before the file is opened, so a failure while building leaves an
        // earlier file untouched.
        const std::string text = BuildLogText();
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // Checked after close, because buffered bytes may fail only when flushed; a failed open
        // shows here too.
        if (!out) throw std::runtime_error("write failed");
        return true;
    } catch (const std::exception&) {
        eng::Log::Warning("Log file is in use");
        return false;
    }
}

SupportMail::Outcome SupportMail::Send() const {
    Outcome outcome;
    outcome.fileWritten = SaveLogToFile();
    eng::Log::Info("message SendEmail: " + Body());
    std::error_code ec;
    std::vector<std::string> args = {"--utf8", "--subject", Subject(), "--body", Body()};
    if (std::filesystem::is_regular_file(FilePath(), ec)) {
        args.push_back("--attach");
        // An absolute path does not depend on the composer's working directory.
        args.push_back(std::filesystem::absolute(FilePath(), ec).string());
    }
    // As the value of --to, the address can never be read as an option.
    if (!recipient.empty()) {
        args.push_back("--to");
        args.push_back(recipient);
    }
    const auto started = DesktopLauncher::Start(COMPOSER, args);
    if (started.started) {
        outcome.composerOpened = true;
        return outcome;
    }
    eng::Log::Warning("support mail not opened: " + started.why);
    outcome.message = "No mail app is set up on this computer. Please write to " + recipient +
                      " and attach log.txt from the app's data folder.";
    return outcome;
}

}  // namespace Qor

#include "app/core/Pool.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor {

SupportMail SupportMailOfThisRun(const std::filesystem::path& dataDirectory,
                                 const DeploymentSettings& settings, const ServicesConfig* config,
                                 const std::string& trackingId) {
    SupportMail mail;
    mail.dataDirectory = dataDirectory;
    mail.key = settings.supportLogKey;
    mail.trackingId = trackingId;
    JsonService json;
    // Without a record in Pool its JSON stays empty, and with a usable key its section then holds
    // one encrypted padding block. Tokens and ids that are unset are skipped.
    if (auto* player = Pool::Find<PlayerSecret>()) {
        mail.playerJson = json.ToJson(*player);
        for (const auto* secret :
             {&player->accessToken, &player->_uuid, &player->analyticsInstanceID})
            if (*secret) mail.secrets.push_back(**secret);
    }
    if (auto* data = Pool::Find<ServiceData>()) mail.serviceJson = json.ToJson(*data);
    mail.secrets.push_back(settings.supportLogKey);
    mail.secrets.push_back(settings.securePassPhraseKey);
    mail.secrets.push_back(settings.securePassPhraseValue);
    if (!trackingId.empty()) mail.secrets.push_back(trackingId);
    // Without a configuration the version and recipient stay empty, the platform stays "android",
    // and Send leaves out --to.
    if (config) {
        mail.recipient = config->emailSupport;
        mail.version = config->GetPlatformVersion().version;
        mail.platform = config->platform;
    }
    return mail;
}

}  // namespace Qor
