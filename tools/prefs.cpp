// sketchbloom-prefs: inspect the application's preference store with the application's own
// store code (same file, same keys, same secure-store settings).
//
//   sketchbloom-prefs [--data-dir DIR] [--config FILE] list
//   sketchbloom-prefs ... get KEY            a plain value
//   sketchbloom-prefs ... get --secure KEY   a secure value, decoded and checked
//   sketchbloom-prefs ... dump-player        the "PlayerData" record, pretty-printed
//   sketchbloom-prefs ... dump-services      the "ServiceData" record, pretty-printed
//   sketchbloom-prefs ... reset-player       stores the empty text under "PlayerData"
//
// Exit codes: 0 done, 1 the value is absent or fails its check, 2 wrong use or a bad settings
// file, 3 the store could not be written.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/json/JsonService.h"
#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesController.h"
#include "app/state/data/DataController.h"
#include "app/state/data/PlainDataModule.h"
#include "app/state/data/PlayerSecret.h"
#include "app/state/data/SecureDataModule.h"
#include "engine/core/Log.h"
#include "engine/platform/prefs/FilePreferenceStore.h"

namespace {

constexpr int kOk = 0, kAbsent = 1, kUsage = 2, kWriteFailed = 3;

// The secure keys the application uses, so list can name them.
const char* const kKnownSecureKeys[] = {"PlayerData", "ServiceData", "ServerUrl", "ForceSetAB"};

// Returns the exit code so that callers can write "return Usage(...)"; --help ignores it and exits
// with 0.
int Usage(const std::string& problem = {}) {
    if (!problem.empty()) std::fprintf(stderr, "sketchbloom-prefs: %s\n", problem.c_str());
    std::fprintf(
        stderr,
        "usage: sketchbloom-prefs [--data-dir DIR] [--config FILE] COMMAND\n"
        "commands:\n"
        "  list               plain keys with their values' types, and the stored secure keys\n"
        "  get KEY            print one plain value\n"
        "  get --secure KEY   print one secure value, decoded\n"
        "  dump-player        print the decoded \"PlayerData\" record\n"
        "  dump-services      print the decoded \"ServiceData\" record\n"
        "  reset-player       store the empty text under \"PlayerData\" (a new record at next "
        "start)\n");
    return kUsage;
}

const char* TypeName(eng::PrefType type) {
    switch (type) {
        case eng::PrefType::Int:
            return "int";
        case eng::PrefType::Float:
            return "float";
        case eng::PrefType::String:
            return "string";
    }
    // Reached only for a value outside the listed enumerators. With no default case, compilers can
    // warn when a new type is not handled.
    return "?";
}

// What the commands work on. Only json is made by default; main must fill prefs and secure before
// it calls a command, since the commands dereference them unchecked. The secure module is built on
// the same json and prefs objects that the commands read directly.
struct Stores {
    std::shared_ptr<Qor::JsonService> json = std::make_shared<Qor::JsonService>();
    std::shared_ptr<eng::FilePreferenceStore> prefs;
    std::unique_ptr<Qor::SecureDataModule> secure;
    std::filesystem::path dir;
};

// Why a secure key has no value: nothing stored, or a stored text that fails its check.
int ReportSecureAbsent(const Stores& s, const std::string& key) {
    // Secure values lie in the store under a key derived from the readable name, so the lookup and
    // both messages need the derived one.
    const std::string storageKey = s.secure->values().StorageKey(key);
    if (!s.prefs->HasKey(storageKey) || s.prefs->GetString(storageKey).empty()) {
        std::fprintf(stderr, "no secure value is stored under \"%s\" (key %s) in %s\n", key.c_str(),
                     storageKey.c_str(), s.prefs->path().c_str());
    } else {
        std::fprintf(stderr,
                     "the secure value under \"%s\" (key %s) fails its check: it is damaged, was "
                     "edited, or was "
                     "written with other secure-store settings (--config)\n",
                     key.c_str(), storageKey.c_str());
    }
    return kAbsent;
}

int List(const Stores& s) {
    // Maps derived storage keys back to readable names, because the store's own key list holds
    // just the derived form.
    std::map<std::string, std::string> known;
    for (const char* k : kKnownSecureKeys) known[s.secure->values().StorageKey(k)] = k;
    for (const auto& key : s.prefs->Keys()) {
        auto type = s.prefs->TypeOf(key);
        // The type is tested first, so Open is tried on strings alone. A known key is listed as
        // secure even when its value does not open; an unknown one counts as secure only if it
        // opens, and otherwise appears as plain with its type.
        bool decodes = type == eng::PrefType::String &&
                       s.secure->values().Open(s.prefs->GetString(key)).has_value();
        auto name = known.find(key);
        if (name != known.end()) {
            std::printf("secure  %s  (%s)%s\n", key.c_str(), name->second.c_str(),
                        decodes ? "" : "  fails its check");
        } else if (decodes) {
            std::printf("secure  %s\n", key.c_str());
        } else {
            std::printf("plain   %s  %s\n", key.c_str(), TypeName(type));
        }
    }
    return kOk;
}

int GetPlain(const Stores& s, const std::string& key) {
    // Checking for presence first keeps a missing key apart from a stored 0 or empty string, which
    // print normally and exit with 0.
    if (!s.prefs->HasKey(key)) {
        std::fprintf(stderr, "no plain value is stored under \"%s\" in %s\n", key.c_str(),
                     s.prefs->path().c_str());
        return kAbsent;
    }
    switch (s.prefs->TypeOf(key)) {
        case eng::PrefType::Int:
            std::printf("%d\n", s.prefs->GetInt(key));
            break;
        case eng::PrefType::Float:
            // Nine significant digits are enough to get the same float back when the text is read
            // again; 0.1f prints as 0.100000001.
            std::printf("%.9g\n", static_cast<double>(s.prefs->GetFloat(key)));
            break;
        case eng::PrefType::String:
            std::printf("%s\n", s.prefs->GetString(key).c_str());
            break;
    }
    return kOk;
}

int GetSecure(const Stores& s, const std::string& key) {
    auto value = s.secure->values().Get(*s.prefs, key);
    // Tests whether there is a value, not whether it has text: a stored empty text prints an empty
    // line and succeeds.
    if (!value) return ReportSecureAbsent(s, key);
    std::printf("%s\n", value->c_str());
    return kOk;
}

// Prints the stored JSON tree rather than a converted Record, so fields the record type does not
// know stay visible. Record serves only for the trial conversion afterwards; if that fails, the
// tree has already gone to standard output, and the warning and exit code 1 follow.
template <class Record>
int Dump(const Stores& s, const std::string& key) {
    auto value = s.secure->values().Get(*s.prefs, key);
    if (!value) return ReportSecureAbsent(s, key);
    if (value->empty()) {
        std::fprintf(stderr,
                     "\"%s\" holds the empty text (reset): the application starts a new record\n",
                     key.c_str());
        return kAbsent;
    }
    std::string why;
    auto tree = s.json->Parse(*value, &why);
    if (!tree) {
        std::fprintf(stderr, "\"%s\" is not JSON (%s)\n", key.c_str(), why.c_str());
        return kAbsent;
    }
    // Indents by two and leaves non-ASCII text unescaped. The replace handler puts a replacement
    // character in place of invalid UTF-8, where the default handler would throw.
    std::printf("%s\n",
                tree->dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    if (!s.json->FromJson<Record>(*value, &why)) {
        std::fprintf(
            stderr,
            "warning: \"%s\" does not read as a record (%s): the application starts a new one\n",
            key.c_str(), why.c_str());
        return kAbsent;
    }
    return kOk;
}

int ResetPlayer(Stores& s) {
    // Stores an empty text instead of removing the key, which is the state Dump reports as a
    // reset. Success is printed only once Save has reported it.
    s.secure->SetString(Qor::DataController::PLAYER_DATA_KEY, "");
    auto saved = s.secure->Save();
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error.c_str());
        return kWriteFailed;
    }
    std::printf("\"PlayerData\" reset in %s: the next start begins with a new record\n",
                s.prefs->path().c_str());
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetFilter(eng::LogLevel::Warning);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Answers before any settings are read, so help works even with a bad settings file.
        if (arg == "--help" || arg == "-h") {
            Usage();
            return kOk;
        }
        // This loop only sorts command words from options; the values are applied below, from the
        // full argv. With "--data-dir /tmp/x get k" the words are "get" and "k". Options may stand
        // anywhere, and the argument after one is always taken as its value, even if it starts
        // with dashes.
        if (arg == "--data-dir" || arg == "--config") {
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            ++i;
            continue;
        }
        if (arg.rfind("--data-dir=", 0) == 0 || arg.rfind("--config=", 0) == 0) continue;
        words.push_back(arg);
    }
    // Settings must be applied before the stores are built, because the secure module takes its
    // secrets from the current deployment settings.
    if (std::string error = Qor::ApplyConfigOption(argc, argv); !error.empty()) {
        std::fprintf(stderr, "sketchbloom-prefs: %s\n", error.c_str());
        return kUsage;
    }
    Qor::DataDirectory::ApplyOption(argc, argv);
    if (words.empty()) return Usage("no command given");

    Stores s;
    // Read after ApplyOption, so that a directory given on the command line is the one opened.
    s.dir = Qor::DataDirectory::Current();
    s.prefs = eng::FilePreferenceStore::Open(s.dir);
    s.secure = std::make_unique<Qor::SecureDataModule>(
        s.json, s.prefs, Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Current()));

    // Each command also checks its word count, so surplus arguments end in the usage text instead
    // of being ignored. The flag must come before the key: "get k --secure" matches nothing.
    const std::string& command = words[0];
    if (command == "list" && words.size() == 1) return List(s);
    if (command == "get" && words.size() == 2) return GetPlain(s, words[1]);
    if (command == "get" && words.size() == 3 && words[1] == "--secure")
        return GetSecure(s, words[2]);
    if (command == "dump-player" && words.size() == 1)
        return Dump<Qor::PlayerSecret>(s, Qor::DataController::PLAYER_DATA_KEY);
    if (command == "dump-services" && words.size() == 1) {
        return Dump<Qor::ServiceData>(s, Qor::ServicesController::SERVICE_DATA_KEY);
    }
    if (command == "reset-player" && words.size() == 1) return ResetPlayer(s);
    return Usage("unknown command or wrong arguments: " + command);
}
