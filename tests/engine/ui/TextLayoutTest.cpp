/*
 * Pins down how text is split into lines and positioned pieces: wrapping, bold runs, alignment,
 * counting of characters and line limits with an ellipsis. It needs no application or font,
 * because fixed-width metrics are passed in and each expected position can be worked out by hand.
 * Most tests go through a helper that fills in the layout parameters; those with a line limit
 * build the parameters themselves, as the helper does not set one.
 */
#include <gtest/gtest.h>

#include "engine/ui/TextLayout.h"

namespace {

// Every character 10 wide (bold 12), lines 20 tall: positions are easy to reason about.
struct Mono final : eng::TextMetrics {
    // Width depends on code points and style only. The size argument is ignored, so the
    // parameters' default font size has no effect on the expected numbers.
    float Measure(std::string_view s, eng::FontStyle style, float size) const override {
        return static_cast<float>(eng::Utf8Length(s)) *
               (style == eng::FontStyle::Bold ? 12.0f : 10.0f);
    }
    float LineHeight(float) const override { return 20; }
};

const Mono kMono;

// A width of 0 turns wrapping off.
eng::TextLayoutResult Lay(std::string_view text, float width,
                          eng::HorizontalAlign align = eng::HorizontalAlign::Left,
                          bool rich = true) {
    eng::TextLayoutParams p;
    p.maxWidth = width;
    p.align = align;
    p.richText = rich;
    return eng::LayoutText(text, p, kMono);
}

// Joins pieces with a bar, so "aaa|bbb" shows where one ends and the next begins. Spaces are not
// pieces, and the bar does not tell a gap from two pieces that touch, so tests of spacing compare
// x and width instead.
std::string LineText(const eng::TextLine& l) {
    std::string s;
    for (auto& p : l.pieces) s += (s.empty() ? "" : "|") + p.text;
    return s;
}

TEST(TextLayout, WrapsAtWordsAndBreaksWordsLongerThanALine) {
    // A line holds seven characters. "aaa bbb" is exactly 70 wide and still fits; the twelve c's
    // are cut into seven and five, and "ccccc d" fills the third line to 70 again.
    auto r = Lay("aaa bbb cccccccccccc d", 70);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(LineText(r.lines[0]), "aaa|bbb");
    EXPECT_EQ(LineText(r.lines[1]), "ccccccc");
    EXPECT_EQ(LineText(r.lines[2]), "ccccc|d");  // the rest of the long word shares a line
    EXPECT_FLOAT_EQ(r.height, 60);
    for (auto& l : r.lines) EXPECT_LE(l.width, 70);
}

TEST(TextLayout, NoWidthMeansOneLinePerParagraph) {
    // The empty paragraph in the middle still takes a line of 20, so "three" starts at 40. The
    // overall width is that of "one two", seven characters.
    auto r = Lay("one two\n\nthree", 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(LineText(r.lines[0]), "one|two");
    EXPECT_TRUE(r.lines[1].pieces.empty());
    EXPECT_EQ(LineText(r.lines[2]), "three");
    EXPECT_FLOAT_EQ(r.lines[2].top, 40);
    EXPECT_FLOAT_EQ(r.width, 70);
}

TEST(TextLayout, BoldRunsKeepTheirStyleAcrossAndInsideWords) {
    // Five pieces come out: "Free", "Draw", "a", "b" and "c". A change of style splits a word into
    // pieces without adding a space, and bold is measured with its own width, 4 x 12 = 48 for
    // "Draw".
    auto r = Lay("Free <b>Draw</b> a<b>b</b>c", 0);
    ASSERT_EQ(r.lines.size(), 1u);
    auto& p = r.lines[0].pieces;
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[1].text, "Draw");
    EXPECT_EQ(p[1].style, eng::FontStyle::Bold);
    EXPECT_FLOAT_EQ(p[1].width, 48);
    EXPECT_EQ(p[3].text, "b");
    EXPECT_EQ(p[3].style, eng::FontStyle::Bold);
    // No space inside "abc": the pieces touch.
    EXPECT_FLOAT_EQ(p[3].x, p[2].x + p[2].width);
    EXPECT_FLOAT_EQ(p[4].x, p[3].x + p[3].width);
    EXPECT_EQ(p[4].style, eng::FontStyle::Regular);
}

TEST(TextLayout, TagsStayLiteralWithoutRichText) {
    // With rich text off the tags are ordinary characters, so they are kept and measured like the
    // rest.
    auto r = Lay("<b>x</b>", 0, eng::HorizontalAlign::Left, false);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(LineText(r.lines[0]), "<b>x</b>");
    EXPECT_EQ(eng::StripRichText("Free <b>Draw</b>"), "Free Draw");
}

TEST(TextLayout, JustifiedLinesAreFlushOnBothEdgesButTheLast) {
    // "aa bb cc" is 80 wide and a fourth word would make 110, so three words go on a line and the
    // 20 left over widen the gaps until "cc" ends at 100.
    auto r = Lay("aa bb cc dd ee ff gg", 100, eng::HorizontalAlign::Justified);
    ASSERT_GE(r.lines.size(), 2u);
    // Written as i + 1 < size, so the last line is left out without subtracting from an unsigned
    // size.
    for (size_t i = 0; i + 1 < r.lines.size(); ++i) {
        auto& l = r.lines[i];
        EXPECT_FLOAT_EQ(l.pieces.front().x, 0) << i;
        EXPECT_NEAR(l.pieces.back().x + l.pieces.back().width, 100, 1e-3) << i;
    }
    // The last line holds just "gg" and keeps its natural width, ending at 20.
    auto& last = r.lines.back();
    EXPECT_LT(last.pieces.back().x + last.pieces.back().width, 100);
}

TEST(TextLayout, CentredAndRightAlignedLinesSitInTheBox) {
    // The text is 30 wide in a box of 100: centred it starts at (100 - 30) / 2 = 35, right-aligned
    // at 100 - 30 = 70.
    auto c = Lay("abc", 100, eng::HorizontalAlign::Center);
    EXPECT_FLOAT_EQ(c.lines[0].pieces[0].x, 35);
    auto r = Lay("abc", 100, eng::HorizontalAlign::Right);
    EXPECT_FLOAT_EQ(r.lines[0].pieces[0].x, 70);
}

TEST(TextLayout, CountsCodePointsNotBytes) {
    // The accented letter takes two bytes in UTF-8, so the string is six bytes long but counts as
    // five.
    EXPECT_EQ(eng::Utf8Length("héllo"), 5u);
    EXPECT_EQ(eng::Utf8Length("\xF0\x9F\x8E\xA8!"), 2u);  // emoji + '!'
    auto r = Lay("\xC3\xA9\xC3\xA9\xC3\xA9", 20);         // three é, two per line
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].pieces[0].text, "\xC3\xA9\xC3\xA9");
}

TEST(TextLayout, EmptyTextHasNoLines) {
    // Unlike an empty paragraph between line breaks, an empty text gives no line at all.
    auto r = Lay("", 100);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FLOAT_EQ(r.height, 0);
}

// Texts from users and the backend: whatever they hold, a line limit keeps them inside the box,
// and the last line kept says, with an ellipsis, that there is more.
TEST(TextLayout, ALineLimitKeepsAnyTextInItsBoxWithAnEllipsis) {
    std::string longWords;
    for (int i = 0; i < 30; ++i) longWords += "Pneumonoultramicroscopic ";
    // Each text needs more than three lines of 20 characters, so truncation has to happen. The
    // first has runs of 40, 49 and 209 letters, and the long words have 24, so words themselves
    // must be cut. The emoji take four bytes each and the Arabic letters two, which would expose a
    // cut made by bytes.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"300 characters", std::string(300, 'a').replace(40, 1, " ").replace(90, 1, " ")},
        {"words",
         [] {
             std::string t;
             while (t.size() < 300) t += "a fox in the snow ";
             return t;
         }()},
        {"long words", longWords},
        {"emoji",
         [] {
             std::string t;
             for (int i = 0; i < 100; ++i) t += "\U0001F98A ";
             return t;
         }()},
        {"right to left",
         [] {
             std::string t;
             for (int i = 0; i < 40; ++i) t += "\u062B\u0639\u0644\u0628 \u0641\u064A ";
             return t;
         }()},
    };
    for (auto& c : cases) {
        eng::TextLayoutParams p;
        p.maxWidth = 200;
        p.maxLines = 3;
        auto r = eng::LayoutText(c.text, p, kMono);
        ASSERT_EQ(r.lines.size(), 3u) << c.name;
        EXPECT_TRUE(r.truncated) << c.name;
        EXPECT_LE(r.height, 60) << c.name;
        for (auto& l : r.lines) EXPECT_LE(l.width, 200) << c.name;
        // Fatal, because the next line reads the last piece.
        ASSERT_FALSE(r.lines.back().pieces.empty()) << c.name;
        const std::string& end = r.lines.back().pieces.back().text;
        // Both sizes are in bytes, so this compares the whole encoded ellipsis at the end of the
        // piece.
        EXPECT_EQ(end.substr(end.size() - eng::kEllipsis.size()), eng::kEllipsis) << c.name;
        // Cut between characters, never inside one.
        for (auto& l : r.lines)
            for (auto& piece : l.pieces)
                EXPECT_EQ(eng::Utf8Length(piece.text) * 10, static_cast<size_t>(piece.width))
                    << c.name << ": " << piece.text;
    }
}

TEST(TextLayout, ATextThatFitsItsLinesIsLeftAlone) {
    eng::TextLayoutParams p;
    p.maxWidth = 70;
    p.maxLines = 3;
    // The same text wraps to exactly three lines in the test above, so reaching the limit without
    // passing it must not count as truncation.
    auto r = eng::LayoutText("aaa bbb cccccccccccc d", p, kMono);
    EXPECT_FALSE(r.truncated);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(LineText(r.lines[2]), "ccccc|d");
    // One line: the ellipsis takes the place of what does not fit ("aaa bbb" and it would be
    // 80 wide), right after the last word.
    p.maxLines = 1;
    r = eng::LayoutText("aaa bbb cccccccccccc d", p, kMono);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(LineText(r.lines[0]), "aaa|\u2026");
    // "aaa" ends at 30 and the ellipsis starts there, with no space between.
    EXPECT_FLOAT_EQ(r.lines[0].pieces.back().x, 30);
    EXPECT_LE(r.lines[0].width, 70);
    p.maxWidth = 0;  // no width: only the line count is kept
    // The limit of one line is still set in p. Here the ellipsis stands for the paragraphs left
    // out, not for text that was too wide.
    r = eng::LayoutText("one\ntwo\nthree", p, kMono);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(LineText(r.lines[0]), "one|\u2026");
}

}  // namespace
