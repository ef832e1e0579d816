// Characters as a reader counts them, for the prompt counter: emoji sequences, flags and letters
// with their marks are one character each, in left-to-right and right-to-left scripts alike.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/TextCharacters.h"

namespace {

// One row of the table: `what` labels the case in failure output, and `characters` is the count
// expected for `text`.
struct CountCase {
    const char* what;
    std::string text;
    int characters;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CountCase. It prints the label in place of the raw text.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.what;
}

class Counting : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counting, CountsWhatAReaderSees) {
    EXPECT_EQ(Qor::CountCharacters(GetParam().text), GetParam().characters);
}

// In the mixed case 3 letters, a space, 3 letters, a space and an emoji make 9. A byte that is not
// valid UTF-8 counts as one character; its literal is split because "b" would otherwise be read as
// part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, Counting,
    ::testing::Values(
        CountCase{"empty", "", 0}, CountCase{"latin", "a cat", 5},
        CountCase{"accent composed", "caf\u00e9", 4},
        CountCase{"accent combining", "cafe\u0301", 4}, CountCase{"emoji", "\U0001F30A", 1},
        CountCase{"emoji with skin tone", "\U0001F44D\U0001F3FD", 1},
        CountCase{"flag", "\U0001F1EB\U0001F1F7", 1},
        CountCase{"family joined", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1},
        CountCase{"heart with presentation selector", "\u2764\uFE0F", 1},
        CountCase{"hebrew with points", "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", 4},
        CountCase{"arabic", "\u0645\u0631\u062D\u0628\u0627", 5},
        CountCase{"arabic with vowel marks",
                  "\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627", 5},
        CountCase{"mixed directions", "sun \u05E9\u05DE\u05E9 \U0001F31E", 9},
        CountCase{"invalid byte",
                  "a\xFF"
                  "b",
                  3}));

// The limit counts characters, not bytes or code points: 2 keeps both thumbs with their skin tones
// and drops the "x", and a limit beyond the end returns the text whole.
TEST(TextCharacters, TruncationKeepsWholeCharacters) {
    const std::string thumbs = "\U0001F44D\U0001F3FD";
    EXPECT_EQ(Qor::TruncateCharacters(thumbs + thumbs + "x", 2), thumbs + thumbs);
    EXPECT_EQ(Qor::TruncateCharacters(thumbs, 0), "");
    EXPECT_EQ(Qor::TruncateCharacters("abc", 10), "abc");
    const std::string shalom = "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD";
    // One character here is three code points, the letter and the two points that follow it.
    EXPECT_EQ(Qor::TruncateCharacters(shalom, 1), "\u05E9\u05C1\u05B8")
        << "the letter and its points";
}

TEST(TextCharacters, BlankIsNothingVisible) {
    EXPECT_TRUE(Qor::IsBlank(""));
    EXPECT_TRUE(Qor::IsBlank("    "));
    EXPECT_TRUE(Qor::IsBlank(" \t\n "));
    EXPECT_TRUE(Qor::IsBlank("\u00A0\u3000\u2003"));  // no-break, ideographic, em spaces
    EXPECT_TRUE(Qor::IsBlank("\u200B\u200D\uFEFF"));  // zero-width space, joiner, BOM
    EXPECT_FALSE(Qor::IsBlank("  a  "));
    EXPECT_FALSE(Qor::IsBlank(" \u05E9 "));
    EXPECT_FALSE(Qor::IsBlank("\U0001F30A"));
    // A stray invalid byte counts as visible, so such text is not blank.
    EXPECT_FALSE(Qor::IsBlank("\xFF"));
}

}  // namespace
