// The backend's answers and the application's requests as JSON text from outside: the first byte
// picks the record, the rest is the text. A text that reads must write back to a text that reads
// again to the same text (what the application stores it reads back).
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/json/DateTime.h"
#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "app/state/HtmlColor.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

template <class T>
void ReadWrite(std::string_view text) {
    Qor::JsonService json;
    std::string why;
    auto first = json.FromJson<T>(text, &why);
    if (!first) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    std::string written = json.ToJson(*first);
    auto second = json.FromJson<T>(written, &why);
    if (!second) std::fprintf(stderr, "written: %s\nwhy: %s\n", written.c_str(), why.c_str());
    FUZZ_CHECK(second.has_value());
    FUZZ_CHECK(json.ToJson(*second) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sbfuzz::QuietLog();
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 14) {
        case 0:
            ReadWrite<Qor::LoginResponse>(text);
            break;
        case 1:
            ReadWrite<Qor::GenImageResponse>(text);
            break;
        case 2:
            ReadWrite<Qor::ListLevelResponse>(text);
            break;
        case 3:
            ReadWrite<Qor::ListCategoriesResponse>(text);
            break;
        case 4:
            ReadWrite<Qor::CustomPromptResponse>(text);
            break;
        case 5:
            ReadWrite<Qor::GetImagePreviewResponse>(text);
            break;
        case 6:
            ReadWrite<Qor::LiveVideoConfigResponse>(text);
            break;
        case 7:
            ReadWrite<Qor::Response>(text);
            break;
        case 8:
            ReadWrite<Qor::LoginRequest>(text);
            break;
        case 9:
            ReadWrite<Qor::GenerateImageRequest>(text);
            break;
        case 10:
            ReadWrite<Qor::LevelResponseData>(text);
            break;
        case 11: {
            // Date-times as records carry them: what reads writes and reads back the same.
            if (auto t = Qor::DateTime::ParseIso8601(text)) {
                auto back = Qor::DateTime::ParseIso8601(t->ToIso8601());
                FUZZ_CHECK(back && back->Ticks() == t->Ticks());
                (void)t->ToUtc().ToIso8601();
                (void)t->ToLocal().Year();
            }
            break;
        }
        case 12:
            // A level's background colour from the catalogue.
            (void)Qor::HtmlColor::TryParse(text);
            break;
        default: {
            // The tree alone, as the JSON service hands it to every other reader.
            Qor::JsonService json;
            if (auto tree = json.Parse(text)) {
                std::string once = json.Dump(*tree);
                auto again = json.Parse(once);
                FUZZ_CHECK(again.has_value());
                FUZZ_CHECK(json.Dump(*again) == once);
            }
        }
    }
    return 0;
}
