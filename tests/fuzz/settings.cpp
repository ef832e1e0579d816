// The deployment settings file (--config): read or refused with a reason, and what reads is
// usable as it stands.
#include <cstdint>
#include <string_view>

#include "app/core/settings/DeploymentSettings.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto loaded = Qor::DeploymentSettings::Parse(text, "fuzz.json");
    if (!loaded.ok()) {
        FUZZ_CHECK(!loaded.error.empty());
        return 0;
    }
    const auto& s = *loaded.settings;
    for (auto type : {"LIVE", "DEV", "PRE_LIVE", ""}) (void)s.BaseUrlFor(type);
    return 0;
}
