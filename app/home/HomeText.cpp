/*
 * Fits a text by trial: the real text component is given each candidate and asked for its height,
 * first at falling sizes, then with fewer characters at the floor size. The outcome goes into a
 * cache shared by all callers, so a repeated request just sets it.
 */
#include "app/home/HomeText.h"

#include <unordered_map>

#include "engine/ui/Text.h"

namespace Qor::HomeText {
namespace {

struct Fitted {
    float size = 0;
    std::string text;
};

// Bounded: cleared when it grows past what a long session of scrolling produces.
std::unordered_map<std::string, Fitted>& Cache() {
    static std::unordered_map<std::string, Fitted> cache;
    return cache;
}

// Leaves `content` and `size` set on `text`, so a successful trial needs no further setting. Half
// a unit of excess height is allowed: a box 50 high takes 50.5.
bool Fits(eng::Text& text, const std::string& content, float size, eng::Vector2 box) {
    text.SetText(content);
    text.SetFontSize(size);
    return text.PreferredSize(box.x).y <= box.y + 0.5f;
}

}  // namespace

size_t CountUtf8(const std::string& content) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // as one.
    for (unsigned char c : content) n += (c & 0xC0) != 0x80;
    return n;
}

std::string CutUtf8(const std::string& content, size_t codePoints) {
    size_t seen = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if ((static_cast<unsigned char>(content[i]) & 0xC0) != 0x80) {
            if (seen == codePoints) return content.substr(0, i);
            ++seen;
        }
    }
    return content;
}

void Fit(eng::Text& text, const std::string& content, eng::Vector2 box, float size, float minSize) {
    std::string key = content;
    key += '\x1f';
    key += std::to_string(static_cast<int>(box.x)) + "x" + std::to_string(static_cast<int>(box.y)) +
           "@" + std::to_string(static_cast<int>(size)) + "-" +
           std::to_string(static_cast<int>(minSize));
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) {
        text.SetText(it->second.text);
        text.SetFontSize(it->second.size);
        return;
    }
    Fitted out{size, content};
    for (float s = size; s >= minSize; s -= 2) {
        out.size = s;
        if (Fits(text, content, s, box)) {
            if (cache.size() > 4096) cache.clear();
            cache[key] = out;
            return;
        }
    }
    out.size = minSize;
    // Too long even at the floor: the longest start that fits, with an ellipsis.
    size_t lo = 0, hi = CountUtf8(content);
    while (lo < hi) {
        // Rounded up so that the range shrinks on every pass: with lo 3 and hi 4, rounding down
        // would try 3 again without end.
        const size_t mid = (lo + hi + 1) / 2;
        if (Fits(text, CutUtf8(content, mid) + "\u2026", minSize, box))
            lo = mid;
        else
            hi = mid - 1;
    }
    out.text = CutUtf8(content, lo) + "\u2026";
    // Set again, since the last trial may have been one that did not fit.
    text.SetText(out.text);
    text.SetFontSize(out.size);
    if (cache.size() > 4096) cache.clear();
    cache[key] = out;
}

}  // namespace Qor::HomeText
