#include "app/ui/TextCharacters.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>

namespace Qor {

namespace {

// One character break iterator for the process: opening one loads its rules.
class CharacterBreaks {
public:
    CharacterBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        it_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) it_ = nullptr;
    }
    ~CharacterBreaks() {
        if (it_) ubrk_close(it_);
    }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;
    UBreakIterator* get() const { return it_; }

private:
    UBreakIterator* it_ = nullptr;
};

// Code points, for when the break rules cannot be used (each invalid byte is one).
size_t CodePointOffset(std::string_view s, int count, int* counted) {
    int32_t i = 0, n = 0;
    const auto size = static_cast<int32_t>(s.size());
    while (i < size && n < count) {
        UChar32 c;
        U8_NEXT(s.data(), i, size, c);
        (void)c;
        ++n;
    }
    if (counted) *counted = n;
    return static_cast<size_t>(i);
}

// Byte offset after `count` characters and how many there were. Each thread keeps its own
// iterator: opening one costs far more than walking a prompt.
size_t Walk(std::string_view s, int count, int* counted) {
    if (count <= 0 || s.empty()) {
        if (counted) *counted = 0;
        return 0;
    }
    thread_local const CharacterBreaks breaks;
    UBreakIterator* it = breaks.get();
    if (!it || s.size() > static_cast<size_t>(INT32_MAX)) return CodePointOffset(s, count, counted);
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_SUCCESS(status)) ubrk_setUText(it, text, &status);
    if (U_FAILURE(status)) {
        if (text) utext_close(text);
        return CodePointOffset(s, count, counted);
    }
    int n = 0;
    int32_t end = 0;
    for (int32_t b = ubrk_next(it); b != UBRK_DONE && n < count; b = ubrk_next(it)) {
        end = b;  // UTF-8 text: boundaries are byte offsets
        ++n;
    }
    utext_close(text);
    if (counted) *counted = n;
    return static_cast<size_t>(end);
}

}  // namespace

int CountCharacters(std::string_view utf8) {
    int n = 0;
    Walk(utf8, INT_MAX, &n);
    return n;
}

size_t CharacterOffset(std::string_view utf8, int characters) {
    return Walk(utf8, characters, nullptr);
}

std::string TruncateCharacters(std::string_view utf8, int maxCharacters) {
    return std::string(utf8.substr(0, CharacterOffset(utf8, maxCharacters)));
}

bool IsBlank(std::string_view utf8) {
    int32_t i = 0;
    const auto size = static_cast<int32_t>(utf8.size());
    while (i < size) {
        UChar32 c;
        U8_NEXT(utf8.data(), i, size, c);
        if (c < 0) return false;  // an invalid byte is something, not a space
        if (!u_isUWhiteSpace(c) && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            return false;
    }
    return true;
}

}  // namespace Qor
