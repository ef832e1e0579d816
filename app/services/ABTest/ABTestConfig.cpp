/*
 * Derives a test's date, group versions and action names from plain text at call time, with
 * nothing cached. Date and GetVersion share one strict parser, and the action names are built from
 * Date unless custom text replaces them.
 */
#include "app/services/ABTest/ABTestConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Qor {
namespace {

// The number must run to the end of the text: "AB_20240125" gives 20240125 after '_', while "v2b",
// a trailing mark or a value too big for int gives 0.
int IntAfterLast(const std::string& text, char mark) {
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return 0;
    int value = 0;
    const char* begin = text.data() + at + 1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// An empty string counts as blank too, since all_of holds on an empty range.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

int ABTestConfig::Date() const {
    return IntAfterLast(KeyName, '_');
}

int ABTestConfig::GetVersion(int index) const {
    if (index < 0 || index >= static_cast<int>(ListEventsAB.size())) return 0;
    return IntAfterLast(ListEventsAB[index], 'v');
}

std::string ABTestConfig::GetUpdateAbTestAction() const {
    if (!IsBlank(customUpdateAction)) return customUpdateAction;
    return UPDATE_PREFIX + std::to_string(Date());
}

std::string ABTestConfig::GetResultAbTestAction() const {
    if (!IsBlank(customResultAction)) return customResultAction;
    return RESULT_PREFIX + std::to_string(Date());
}

bool ABTestConfig::IsPlatform(const std::string& name) const {
    if (IsBlank(name) || IsBlank(platform)) return true;
    return Lower(name) == Lower(platform);
}

}  // namespace Qor
