#pragma once
// How wide a run of text is and how tall a line is, at a font size. The renderer installs the
// real font's metrics at start-up; without it (unit tests, tools) an approximate fallback keeps
// layout working: 0.55 em per character, 0.6 em bold, lines of 1.36 em.
#include <string_view>

namespace eng {

enum class FontStyle { Regular, Bold };

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual float Measure(std::string_view utf8, FontStyle style, float size) const = 0;
    virtual float LineHeight(float size) const = 0;

    // The metrics in force: the installed ones, else the fallback.
    static const TextMetrics& Active();
    // Null restores the fallback. The caller keeps the object alive while installed.
    static void Install(const TextMetrics* metrics);
};

// Number of code points in a UTF-8 string (invalid bytes count as one each).
size_t Utf8Length(std::string_view s);

}  // namespace eng
