/*
 * Fits by measuring: FittingSize lays the whole text out at falling sizes, then FitText measures
 * the chosen size once more and, if the text is still too tall, finds the cut by binary search
 * over character counts.
 */
#include "app/ui/TextFit.h"

#include <algorithm>

#include "app/ui/TextCharacters.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace Qor {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

float HeightAt(const eng::Text& text, const std::string& s, float size, float width) {
    eng::TextLayoutParams p = text.LayoutParams(width);
    p.fontSize = size;
    p.maxLines = 0;  // the whole text: a box that cuts with an ellipsis would always "fit"
    return eng::LayoutText(s, p, eng::TextMetrics::Active()).height;
}

}  // namespace

float FittingSize(const eng::Text& text, const std::string& full, float width, float height,
                  float maxSize, float minSize) {
    minSize = std::min(minSize, maxSize);
    // From 36 down to 26 it measures 36, 34, 32, 30 and 28; 26 is returned unmeasured, which is
    // why FitText checks the height again.
    for (float size = maxSize; size > minSize; size -= 2)
        if (HeightAt(text, full, size, width) <= height) return size;
    return minSize;
}

float FitText(eng::Text& text, const std::string& full, float maxSize, float minSize) {
    auto* rt = text.rectTransform();
    if (!rt) {
        text.SetText(full);
        return text.fontSize();
    }
    const eng::Rect box = rt->rect();
    const float size = FittingSize(text, full, box.width, box.height, maxSize, minSize);
    text.SetFontSize(size);
    if (HeightAt(text, full, size, box.width) <= box.height) {
        text.SetText(full);
        return size;
    }
    // The longest whole-character prefix that fits with the ellipsis after it.
    int lo = 0, hi = CountCharacters(full);
    // mid is rounded up: with lo 0 and hi 1 it is 1, while rounding down would give 0 and lo = mid
    // would repeat forever. If no prefix fits, lo stays 0 and only the ellipsis is shown.
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        std::string candidate = TruncateCharacters(full, mid) + kEllipsis;
        if (HeightAt(text, candidate, size, box.width) <= box.height)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string cut = TruncateCharacters(full, lo);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == '\n')) cut.pop_back();
    text.SetText(cut + kEllipsis);
    return size;
}

}  // namespace Qor
