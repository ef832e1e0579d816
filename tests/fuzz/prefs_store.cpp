// The preference file as found on the device (any bytes), and the secure store's sealed values
// inside it. A file that reads must write back to a file that reads to the same values; a sealed
// value that opens must be one sealing gives back.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/core/settings/DeploymentSettings.h"
#include "app/state/data/SecureValueStore.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using Values = std::map<std::string, eng::FilePreferenceStore::Value, std::less<>>;

const Qor::SecureValueStore& Secure() {
    static const Qor::SecureValueStore store(
        Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);

    Values values;
    if (eng::FilePreferenceStore::Parse(text, values)) {
        std::string written = eng::FilePreferenceStore::Serialize(values);
        Values back;
        FUZZ_CHECK(eng::FilePreferenceStore::Parse(written, back));
        FUZZ_CHECK(back == values);
        for (const auto& [key, value] : values)
            if (const auto* s = std::get_if<std::string>(&value)) (void)Secure().Open(*s);
    }

    if (auto opened = Secure().Open(text)) {
        FUZZ_CHECK(Secure().Open(Secure().Seal(*opened)) == opened);
    }
    return 0;
}
