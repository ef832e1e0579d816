// The player's record as the secure store hands it back after decryption: JSON from the device,
// which may have been edited or damaged. A record that reads must write (with its read-only
// values) and read back equal.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/json/JsonService.h"
#include "app/state/data/PlayerSecret.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    Qor::JsonService json;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = json.FromJson<Qor::PlayerSecret>(text);
    if (!record) return 0;
    // What the screens ask of a loaded record.
    (void)record->GetLevelCompletedCount();
    auto last = record->GetLastPlayDateTime();
    (void)last.ToIso8601();
    (void)last.ToUtc().ToUnixSeconds();
    (void)record->IsFirstTimePlayLevel();
    (void)record->LevelSessionCount();
    record->SaveLastPlayTime();
    record->FillIdentifiers();
    std::string written = json.ToJson(*record);
    auto back = json.FromJson<Qor::PlayerSecret>(written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == *record);
    return 0;
}
