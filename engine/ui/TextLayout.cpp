/*
 * Lays out text in stages: it cuts the string into words of styled fragments, splits words wider
 * than a line, fills lines, applies the line limit and gives each fragment an x position. Widths
 * come from the TextMetrics passed in, so results depend on which metrics are installed. Lines
 * hold pointers into the word list, which therefore must not change once filling has begun. The
 * Text methods at the end translate a component's settings and rectangle into layout parameters.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace eng {

namespace {

// Estimates from the character count alone, used while nothing is installed: 10 characters at size
// 40 measure 220 regular or 240 bold, with a line height of 54.4.
struct FallbackMetrics final : TextMetrics {
    float Measure(std::string_view s, FontStyle style, float size) const override {
        return static_cast<float>(Utf8Length(s)) * size * (style == FontStyle::Bold ? 0.6f : 0.55f);
    }
    float LineHeight(float size) const override { return size * 1.36f; }
};

const FallbackMetrics kFallback;
const TextMetrics* gInstalled = nullptr;

// Length in bytes of the UTF-8 sequence starting at s[i] (1 for an invalid byte).
size_t SeqLen(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text, or with a wrong continuation byte, counts as a
    // single byte. The result is at least 1, so loops that step by it advance and stay inside the
    // text.
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// A styled fragment of a word.
struct Frag {
    std::string text;
    FontStyle style;
    float width;
};
struct Word {
    std::vector<Frag> frags;
    float width = 0;
    bool breakBefore = false;  // an explicit newline precedes it
    bool paragraphEnd = false;
};

}  // namespace

const TextMetrics& TextMetrics::Active() {
    return gInstalled ? *gInstalled : kFallback;
}
void TextMetrics::Install(const TextMetrics* metrics) {
    // Only the pointer is kept, so the metrics must outlive their use; installing null goes back
    // to the fallback.
    gInstalled = metrics;
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += SeqLen(s, i)) ++n;
    return n;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Tags are dropped wherever they stand, paired or not; other markup is kept as text.
        if (text.substr(i, 3) == "<b>") {
            i += 3;
        } else if (text.substr(i, 4) == "</b>") {
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

TextLayoutResult LayoutText(std::string_view text, const TextLayoutParams& p,
                            const TextMetrics& m) {
    TextLayoutResult result;
    result.lineHeight = m.LineHeight(p.fontSize) * p.lineSpacing;

    // 1. Words made of styled fragments; whitespace separates words, '\n' breaks lines.
    std::vector<Word> words;
    Word cur;
    std::string frag;
    FontStyle style = p.style;
    bool pendingBreak = false;
    // Must run before the style changes, because the fragment is measured and stored with the
    // style in force.
    auto flushFrag = [&] {
        if (frag.empty()) return;
        float w = m.Measure(frag, style, p.fontSize);
        cur.frags.push_back({frag, style, w});
        cur.width += w;
        frag.clear();
    };
    auto flushWord = [&] {
        flushFrag();
        // Returns before using up pendingBreak, so a newline followed by spaces still breaks
        // before the next real word.
        if (cur.frags.empty()) return;
        cur.breakBefore = pendingBreak;
        pendingBreak = false;
        words.push_back(std::move(cur));
        cur = Word{};
    };
    for (size_t i = 0; i < text.size();) {
        // A tag ends the fragment but not the word: "Dr<b>aw</b>" stays one word of two fragments
        // and can't wrap at the tag. Tags don't nest; a closing one returns to the base style.
        if (p.richText && text.substr(i, 3) == "<b>") {
            flushFrag();
            style = FontStyle::Bold;
            i += 3;
            continue;
        }
        if (p.richText && text.substr(i, 4) == "</b>") {
            flushFrag();
            style = p.style;
            i += 4;
            continue;
        }
        char c = text[i];
        if (c == '\n') {
            flushWord();
            if (!words.empty()) words.back().paragraphEnd = true;
            // One newline after a word only sets pendingBreak. A second in a row, or one at the
            // very start, needs a line of its own: "a\n\nb" gives the three lines "a", "" and "b".
            if (pendingBreak || words.empty()) {
                // An empty line: a zero-width word keeps its height.
                Word empty;
                empty.frags.push_back({"", style, 0});
                empty.breakBefore = pendingBreak;
                empty.paragraphEnd = true;
                words.push_back(std::move(empty));
            }
            pendingBreak = true;
            ++i;
            continue;
        }
        // Runs of whitespace act as one separator, since flushing with no word collected does
        // nothing.
        if (c == ' ' || c == '\t' || c == '\r') {
            flushWord();
            ++i;
            continue;
        }
        size_t n = SeqLen(text, i);
        frag.append(text.substr(i, n));
        i += n;
    }
    flushWord();
    // A newline at the end of the text opens one more, empty line, so "a\n" is two lines high.
    if (pendingBreak) {
        Word empty;
        empty.frags.push_back({"", style, 0});
        empty.breakBefore = true;
        words.push_back(std::move(empty));
    }
    if (!words.empty()) words.back().paragraphEnd = true;

    // 2. Break a word too long for a line between characters.
    bool wrap = p.maxWidth > 0;
    if (wrap) {
        std::vector<Word> split;
        for (auto& w : words) {
            if (w.width <= p.maxWidth || w.frags.empty()) {
                split.push_back(std::move(w));
                continue;
            }
            Word piece;
            // Only the first piece inherits the explicit break; the later ones go to new lines
            // through the width check.
            piece.breakBefore = w.breakBefore;
            for (auto& f : w.frags) {
                std::string acc;
                for (size_t i = 0; i < f.text.size();) {
                    size_t n = SeqLen(f.text, i);
                    std::string next = acc + f.text.substr(i, n);
                    float before = piece.width;
                    float nw = m.Measure(next, f.style, p.fontSize);
                    // The second condition lets a piece take at least one character even if that
                    // alone is too wide, so the split always progresses. With the fallback metrics
                    // at size 40 and a width of 100, "abcdefghij" becomes "abcd", "efgh" and "ij".
                    if (before + nw > p.maxWidth && (!acc.empty() || !piece.frags.empty())) {
                        if (!acc.empty()) {
                            float aw = m.Measure(acc, f.style, p.fontSize);
                            piece.frags.push_back({acc, f.style, aw});
                            piece.width += aw;
                        }
                        split.push_back(std::move(piece));
                        piece = Word{};
                        acc = f.text.substr(i, n);
                    } else {
                        acc = std::move(next);
                    }
                    i += n;
                }
                if (!acc.empty()) {
                    // The run is measured as a whole, since with real fonts its width can differ
                    // from the sum of its characters.
                    float aw = m.Measure(acc, f.style, p.fontSize);
                    piece.frags.push_back({acc, f.style, aw});
                    piece.width += aw;
                }
            }
            piece.paragraphEnd = w.paragraphEnd;
            split.push_back(std::move(piece));
        }
        words = std::move(split);
    }

    // 3. Fill lines.
    struct LineWords {
        std::vector<const Word*> words;
        float width = 0;
        bool lastOfParagraph = false;
    };
    std::vector<LineWords> lines;
    // The gap uses the base style, even between bold words.
    float space = m.Measure(" ", p.style, p.fontSize);
    for (auto& w : words) {
        bool newLine = lines.empty() || w.breakBefore;
        if (!newLine && wrap && lines.back().width + space + w.width > p.maxWidth) newLine = true;
        if (newLine) {
            if (!lines.empty() && w.breakBefore) lines.back().lastOfParagraph = true;
            lines.push_back({});
        }
        auto& l = lines.back();
        if (!l.words.empty()) l.width += space;
        l.words.push_back(&w);
        l.width += w.width;
    }
    if (!lines.empty()) lines.back().lastOfParagraph = true;

    // 3b. The line limit: the last line kept ends in an ellipsis that fits the width.
    std::vector<std::unique_ptr<Word>> shortened;  // words made here; lines point into them
    if (p.maxLines > 0 && lines.size() > static_cast<size_t>(p.maxLines)) {
        result.truncated = true;
        lines.resize(static_cast<size_t>(p.maxLines));
        LineWords& last = lines.back();
        // Keeps the shortened line from being stretched when justified.
        last.lastOfParagraph = true;
        const float ellipsis = m.Measure(kEllipsis, p.style, p.fontSize);
        // Without wrapping there is no width to keep to, so the ellipsis is just appended.
        const float limit = wrap ? p.maxWidth : 1e30f;
        auto lineWidth = [&] {
            float w = 0;
            for (size_t i = 0; i < last.words.size(); ++i)
                w += (i ? space : 0) + last.words[i]->width;
            return w;
        };
        while (last.words.size() > 1 && lineWidth() + ellipsis > limit) last.words.pop_back();
        // A copy, because the line refers to the original as const; the list of unique_ptr keeps
        // its address valid until the pieces are placed.
        auto word = std::make_unique<Word>(*last.words.back());
        // One word left and still too wide: cut characters off its end.
        while (word->width + ellipsis > limit && !word->frags.empty()) {
            Frag& f = word->frags.back();
            if (f.text.empty()) {
                word->frags.pop_back();
                continue;
            }
            // Steps back over continuation bytes to the start of the character, so a two-byte "é"
            // goes as a whole and no broken UTF-8 remains.
            size_t cut = f.text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(f.text[cut]) & 0xC0) == 0x80) --cut;
            f.text.resize(cut);
            word->width -= f.width;
            f.width = m.Measure(f.text, f.style, p.fontSize);
            word->width += f.width;
        }
        // If every character was cut, the ellipsis stands alone in the base style.
        const FontStyle style = word->frags.empty() ? p.style : word->frags.back().style;
        word->frags.push_back(
            {std::string(kEllipsis), style, m.Measure(kEllipsis, style, p.fontSize)});
        word->width += word->frags.back().width;
        last.words.back() = word.get();
        shortened.push_back(std::move(word));
        last.width = lineWidth();
    }

    // 4. Place pieces.
    float box = wrap ? p.maxWidth : 0;
    // Without wrapping, lines align within the widest one: centred lines of 100 and 60 start at 0
    // and 20.
    for (auto& l : lines) box = wrap ? box : std::max(box, l.width);
    for (size_t li = 0; li < lines.size(); ++li) {
        auto& l = lines[li];
        TextLine out;
        out.top = li * result.lineHeight;
        float gap = space;
        float x = 0;
        switch (p.align) {
            case HorizontalAlign::Left:
                break;
            case HorizontalAlign::Center:
                x = (box - l.width) / 2;
                break;
            case HorizontalAlign::Right:
                x = box - l.width;
                break;
            case HorizontalAlign::Justified:
                if (!l.lastOfParagraph && l.words.size() > 1 && wrap)
                    gap = space + (box - l.width) / static_cast<float>(l.words.size() - 1);
                break;
        }
        float start = x;
        for (size_t wi = 0; wi < l.words.size(); ++wi) {
            if (wi) x += gap;
            for (auto& f : l.words[wi]->frags) {
                // The zero-width fragment of an empty line yields no piece, but the line still
                // counts towards the height.
                if (!f.text.empty()) out.pieces.push_back({f.text, f.style, x, f.width});
                x += f.width;
            }
        }
        // Excludes the alignment offset, so the result's width is the text's own extent.
        out.width = x - start;
        result.width = std::max(result.width, out.width);
        result.lines.push_back(std::move(out));
    }
    result.height = lines.size() * result.lineHeight;
    return result;
}

// ---- Text ----

HorizontalAlign HorizontalOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::TopLeft:
        case TextAlignment::MiddleLeft:
        case TextAlignment::BottomLeft:
            return HorizontalAlign::Left;
        case TextAlignment::TopRight:
        case TextAlignment::MiddleRight:
        case TextAlignment::BottomRight:
            return HorizontalAlign::Right;
        case TextAlignment::TopJustified:
            return HorizontalAlign::Justified;
        default:
            return HorizontalAlign::Center;
    }
}

float VerticalOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::MiddleLeft:
        case TextAlignment::MiddleCenter:
        case TextAlignment::MiddleRight:
            return 0.5f;
        case TextAlignment::BottomLeft:
        case TextAlignment::BottomCenter:
        case TextAlignment::BottomRight:
            return 1.0f;
        default:
            return 0;
    }
}

int Text::MaxLines() const {
    if (overflow_ != TextOverflow::Ellipsis) return 0;
    const RectTransform* rt = GetRect(gameObject());
    const float line = TextMetrics::Active().LineHeight(fontSize_) * lineSpacing_;
    // 0 means no limit, so without a rectangle or a usable line height the text isn't cut.
    if (!rt || line <= 0) return 0;
    // A box lower than one line still shows one, shortened.
    return std::max(1, static_cast<int>(std::floor(rt->rect().height / line + 0.01f)));
}

TextLayoutParams Text::LayoutParams(float maxWidth) const {
    TextLayoutParams p;
    p.fontSize = fontSize_;
    p.style = style_;
    // A width of 0 turns wrapping off. The line limit below comes from the component's current
    // rectangle, not from maxWidth.
    p.maxWidth = overflow_ != TextOverflow::Overflow ? maxWidth : 0;
    p.maxLines = MaxLines();
    p.lineSpacing = lineSpacing_;
    p.align = HorizontalOf(alignment_);
    p.richText = richText_;
    return p;
}

Vector2 Text::PreferredSize(float width) const {
    // With Ellipsis the height covers no more lines than the current rectangle holds, because the
    // same limit applies here.
    auto r = LayoutText(text_, LayoutParams(width), TextMetrics::Active());
    return {r.width, r.height};
}

}  // namespace eng
