/*
 * Turns a JSON settings text into a checked set of addresses and keys and keeps one such set for
 * the process. Parse overlays the built-in values with the members it finds, and a Reader checks
 * them in turn, stopping at the first problem. Load hands a file's text to Parse, and
 * ApplyConfigOption ties this to the command line through FindOption. The set in force sits in one
 * static slot that SetCurrent replaces, so a program calls ApplyConfigOption before code that
 * reads Current.
 */
#include "app/core/settings/DeploymentSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Qor {
namespace {

using nlohmann::json;

// SetCurrent assigns into this one object in place: a reference taken earlier from Current shows
// the new values, but a view or pointer into one of its old strings must not be kept across the
// change.
DeploymentSettings& CurrentSlot() {
    static DeploymentSettings current = DeploymentSettings::Defaults();
    return current;
}

// An empty text passes, so callers check the length as well.
bool IsHex(std::string_view text) {
    for (char c : text) {
        bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

// Expects a digit that IsHex has accepted; other characters give a meaningless number. For 'b' the
// result is 1 + 10 = 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Reads the members of one file into the settings; the first problem found is the error.
class Reader {
public:
    explicit Reader(std::string_view origin) : origin_(origin) {}

    std::string error;

    // JSON null counts as absent here, so the caller keeps its default. The pointer reaches into
    // the parsed document and is valid while that document lives unchanged.
    const json* Member(const json& object, const char* name, std::string_view path) {
        auto it = object.find(name);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }

    // An absent member is a success that leaves the target as it was; this is how defaults survive
    // the overlay.
    bool Text(const json& object, const char* name, std::string_view path, std::string& target) {
        const json* v = Member(object, name, path);
        if (!v) return true;
        if (!v->is_string()) return Fail(path, "must be a text");
        target = v->get<std::string>();
        return true;
    }

    // Works on a copy that starts as the current value: with an absent member the default itself
    // goes through the checks, and a refused value does not reach the target.
    bool Url(const json& object, const char* name, std::string_view path, std::string& target) {
        std::string value = target;
        if (!Text(object, name, path, value)) return false;
        if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
            return Fail(path, "must be an http:// or https:// address, got \"" + value + "\"");
        }
        if (value.find_first_of(" \t\r\n") != std::string::npos)
            return Fail(path, "must not contain white space");
        target = std::move(value);
        return true;
    }

    bool Flag(const json& object, const char* name, std::string_view path, bool& target) {
        auto it = object.find(name);
        if (it == object.end()) return true;
        if (!it->is_boolean()) return Fail(path, "must be true or false");
        target = it->get<bool>();
        return true;
    }

    bool PassPhrase(const json& object, const char* name, std::string_view path,
                    std::string& target) {
        std::string value = target;
        if (!Text(object, name, path, value)) return false;
        if (value.size() != 32 || !IsHex(value)) return Fail(path, "must be 32 hexadecimal digits");
        target = std::move(value);
        return true;
    }

    bool Salt(const json& object, const char* name, std::string_view path,
              std::array<uint8_t, 8>& target) {
        const json* v = Member(object, name, path);
        if (!v) return true;
        if (!v->is_string()) return Fail(path, "must be a text of 16 hexadecimal digits (8 bytes)");
        const auto& text = v->get_ref<const std::string&>();
        if (text.size() != 16 || !IsHex(text))
            return Fail(path, "must be 16 hexadecimal digits (8 bytes)");
        for (size_t i = 0; i < 8; ++i) {
            // Two digits make one byte, high half first: "a7" gives 10 << 4 | 7 = 167. The whole
            // text is checked before this loop, so a bad salt leaves the target untouched.
            target[i] =
                static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
        }
        return true;
    }

    bool AsciiKey(const json& object, const char* name, std::string_view path,
                  std::string& target) {
        std::string value = target;
        if (!Text(object, name, path, value)) return false;
        bool printable = true;
        // The range leaves out the space (0x20) and control characters. The bytes of a multi-byte
        // UTF-8 letter fall outside it whether char is signed or not.
        for (char c : value) printable = printable && c >= 0x21 && c <= 0x7e;
        if (value.size() != 32 || !printable)
            return Fail(path, "must be 32 printable ASCII characters");
        target = std::move(value);
        return true;
    }

    // Success with a null target means the member is absent, so the caller tests the pointer
    // before reading from it.
    bool Object(const json& object, const char* name, std::string_view path, const json*& target) {
        target = Member(object, name, path);
        if (target && !target->is_object()) return Fail(path, "must be an object");
        return true;
    }

private:
    bool Fail(std::string_view path, const std::string& what) {
        error = std::string(origin_) + ": \"" + std::string(path) + "\" " + what;
        return false;
    }

    // A view, not a copy: the origin text must outlive the Reader.
    std::string_view origin_;
};

}  // namespace

DeploymentSettings DeploymentSettings::Defaults() {
    DeploymentSettings s;
    s.baseUrlLive = "http://127.0.0.1:8787";
    s.baseUrlDev = "http://127.0.0.1:8787";
    s.baseUrlPreLive = "http://127.0.0.1:8787";
    s.internetProbeUrl = "http://127.0.0.1:8787/api/health";
    s.timeServerUrl = "http://127.0.0.1:8787/helper/get_time_utc";
    s.locationUrl = "http://127.0.0.1:8787/json/";
    s.securePassPhraseKey = "5b94499caa2465ca103c3dba7903b2c1";
    s.securePassPhraseValue = "e883ce803d40a97c61cb1ecc2d2532d6";
    s.secureSalt = {0x3f, 0xa1, 0x5c, 0x07, 0x9e, 0x42, 0xd8, 0x6b};
    s.supportLogKey = "Sk3tchBl00m-Supp0rt-L0g-Key-2024";
    return s;
}

const std::string& DeploymentSettings::BaseUrlFor(std::string_view serverType) const {
    if (serverType == "LIVE") return baseUrlLive;
    if (serverType == "DEV") return baseUrlDev;
    return baseUrlPreLive;
}

DeploymentSettingsResult DeploymentSettings::Parse(std::string_view text, std::string_view origin) {
    DeploymentSettingsResult result;
    json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        // Parse again for the position of the fault; the first pass keeps exceptions out of the
        // common path.
        try {
            json again = json::parse(text.begin(), text.end());
            result.error = std::string(origin) + ": not valid JSON";
        } catch (const json::exception& e) {
            // Not only parse errors: a number too large for a double is out_of_range.
            result.error = std::string(origin) + ": not valid JSON (" + e.what() + ")";
        }
        return result;
    }
    if (!doc.is_object()) {
        result.error = std::string(origin) + ": must hold a JSON object";
        return result;
    }

    // Filled in a local object and moved to the result after the checks have passed, so a failed
    // parse yields an error and no half-overlaid settings.
    DeploymentSettings s = Defaults();
    Reader r(origin);
    const json* baseUrls = nullptr;
    const json* secure = nullptr;
    // The && chain stops at the first failure, so r.error describes that member. consentReportUrl
    // has a guard of its own because it is empty by default, and Url would refuse that empty
    // default if the member were absent.
    bool ok =
        r.Object(doc, "baseUrls", "baseUrls", baseUrls) &&
        (!baseUrls || (r.Url(*baseUrls, "LIVE", "baseUrls.LIVE", s.baseUrlLive) &&
                       r.Url(*baseUrls, "DEV", "baseUrls.DEV", s.baseUrlDev) &&
                       r.Url(*baseUrls, "PRE_LIVE", "baseUrls.PRE_LIVE", s.baseUrlPreLive))) &&
        r.Url(doc, "internetProbeUrl", "internetProbeUrl", s.internetProbeUrl) &&
        r.Url(doc, "timeServerUrl", "timeServerUrl", s.timeServerUrl) &&
        r.Url(doc, "locationUrl", "locationUrl", s.locationUrl) &&
        r.Object(doc, "secureStore", "secureStore", secure) &&
        (!secure || (r.PassPhrase(*secure, "passPhraseKey", "secureStore.passPhraseKey",
                                  s.securePassPhraseKey) &&
                     r.PassPhrase(*secure, "passPhraseValue", "secureStore.passPhraseValue",
                                  s.securePassPhraseValue) &&
                     r.Salt(*secure, "salt", "secureStore.salt", s.secureSalt))) &&
        r.AsciiKey(doc, "supportLogKey", "supportLogKey", s.supportLogKey) &&
        r.Flag(doc, "consentRequired", "consentRequired", s.consentRequired) &&
        (!doc.contains("consentReportUrl") ||
         r.Url(doc, "consentReportUrl", "consentReportUrl", s.consentReportUrl));
    if (!ok) {
        result.error = r.error;
        return result;
    }
    result.settings = std::move(s);
    return result;
}

DeploymentSettingsResult DeploymentSettings::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        DeploymentSettingsResult result;
        result.error = "settings file " + file.string() + ": cannot be opened";
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        DeploymentSettingsResult result;
        result.error = "settings file " + file.string() + ": cannot be read";
        return result;
    }
    // An empty file arrives as an empty text, which is not valid JSON, so it is reported as an
    // error rather than read as defaults.
    return Parse(text.str(), "settings file " + file.string());
}

const DeploymentSettings& DeploymentSettings::Current() {
    return CurrentSlot();
}

void DeploymentSettings::SetCurrent(DeploymentSettings settings) {
    CurrentSlot() = std::move(settings);
}

std::optional<std::string> FindOption(int argc, const char* const* argv, std::string_view name) {
    const std::string flag = "--" + std::string(name);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == flag) {
            if (i + 1 < argc) return std::string(argv[i + 1]);
            // A flag in last place has no value and looks like an absent option to the caller.
            return std::nullopt;
        }
        // The '=' right after the name keeps "--configure=x" from matching "--config". "--config="
        // does match and gives an empty value, which differs from nullopt.
        if (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag &&
            arg[flag.size()] == '=') {
            return std::string(arg.substr(flag.size() + 1));
        }
    }
    return std::nullopt;
}

std::string ApplyConfigOption(int argc, const char* const* argv) {
    // FindOption gives nullopt both for no option and for a trailing "--config", so the second
    // case is caught here; otherwise it would silently select the defaults.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--config" && i + 1 >= argc)
            return "--config needs a settings file";
    }
    auto path = FindOption(argc, argv, "config");
    if (!path) {
        DeploymentSettings::SetCurrent(DeploymentSettings::Defaults());
        return {};
    }
    auto loaded = DeploymentSettings::Load(*path);
    // A bad file returns before SetCurrent, so the settings in force stay as they were.
    if (!loaded.ok()) return loaded.error;
    DeploymentSettings::SetCurrent(*loaded.settings);
    return {};
}

}  // namespace Qor
