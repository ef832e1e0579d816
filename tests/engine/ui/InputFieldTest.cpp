/*
 * Drives a text field with taps, typed text and keys, and checks its text, caret, focus and
 * events. SetUp creates the field and records its change and end-edit events in two vectors, which
 * the tests compare after Play. Typing needs focus first, so those tests call Focus, while the
 * ones using SetText work on the field directly. Lengths and limits count code points, not bytes.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace {

using uitest::UiFixture;

class Field : public UiFixture {
protected:
    void SetUp() override {
        // Comes first because the base class sets up the canvas root and the app used below.
        UiFixture::SetUp();
        field = &eng::InputField::Create(root(), "Prompt", eng::LineType::SingleLine);
        field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
        app->Step();
    }
    void Focus() {
        input.Tap({540, 960});  // the field sits at the canvas centre
        Play();
        // A failed ASSERT in a helper returns from the helper only, so the calling test would
        // still go on.
        ASSERT_TRUE(field->isFocused());
    }
    eng::InputField* field = nullptr;
    std::vector<std::string> changes, ended;
};

TEST_F(Field, TapFocusesItAndTypedTextArrivesWithAChangeEvent) {
    Focus();
    EXPECT_TRUE(eng::Input::TextInputWanted());
    input.Type("héllo");
    Play();
    EXPECT_EQ(field->text(), "héllo");
    // The string is six bytes long, as é takes two, but counts as five characters.
    EXPECT_EQ(field->length(), 5);
    // Text that arrives in one go raises one event, not one for each character.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(field->textComponent()->text(), "héllo");
    EXPECT_FALSE(field->placeholder()->gameObject().activeSelf());
}

TEST_F(Field, BackspaceAndDeleteRemoveWholeCodePoints) {
    Focus();
    input.Type(
        "a\xF0\x9F\x8E\xA8"
        "é");  // a, emoji, é
    input.Key(eng::Key::Backspace);
    Play();
    EXPECT_EQ(field->text(), "a\xF0\x9F\x8E\xA8");
    // Left steps over the whole four-byte emoji, which puts the caret between it and the a. Delete
    // then removes what follows the caret.
    input.Key(eng::Key::Left);
    input.Key(eng::Key::Delete);
    Play();
    EXPECT_EQ(field->text(), "a");
    input.Key(eng::Key::Home);
    input.Type("x");
    Play();
    EXPECT_EQ(field->text(), "xa");
    // The caret is counted in characters from the start, so it stands at 1 after the x typed at
    // the front.
    EXPECT_EQ(field->caretPosition(), 1);
}

struct LimitCase {
    const char* name;
    // In characters: the two-byte case keeps two é, four bytes, and the emoji case keeps one
    // symbol of four bytes.
    int limit;
    std::string typed;
    std::string expected;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class Limits : public Field, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, TypingStopsAtTheCharacterLimitWithoutSplittingACharacter) {
    field->SetCharacterLimit(GetParam().limit);
    Focus();
    input.Type(GetParam().typed);
    input.Type("zz");  // more typing at the limit changes nothing
    Play();
    EXPECT_EQ(field->text(), GetParam().expected) << GetParam().name;
    EXPECT_LE(field->length(), GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    ::testing::Values(LimitCase{"ascii", 3, "abcdef", "abc"}, LimitCase{"two-byte", 2, "ééé", "éé"},
                      LimitCase{"emoji", 1, "\xF0\x9F\x8E\xA8\xF0\x9F\x8E\xA8", "\xF0\x9F\x8E\xA8"},
                      LimitCase{"exact", 4, "abcd", "abcd"}));

TEST_F(Field, SetTextIsCutToTheLimitAndRaisesAChangeOnlyWhenItChanges) {
    field->SetCharacterLimit(300);
    // Cut to 300 and raised as the first change. The next call is cut to the same 300 letters, so
    // nothing differs.
    field->SetText(std::string(310, 'a'));
    EXPECT_EQ(field->length(), 300);
    field->SetText(std::string(305, 'a'));  // cut to the same text: no event
    EXPECT_EQ(changes.size(), 1u);
    field->SetText("");
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.back(), "");
    EXPECT_TRUE(field->placeholder()->gameObject().activeSelf());
    field->SetTextWithoutNotify("quiet");
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(field->text(), "quiet");
}

TEST_F(Field, LoweringTheLimitCutsTheText) {
    field->SetText("abcdef");
    // The new limit applies at once to text already in the field, without another SetText.
    field->SetCharacterLimit(2);
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(Field, InvalidBytesAndControlCharactersAreDropped) {
    // FF can never occur in UTF-8, and C3 needs a continuation byte, which "(" is not. Only the C3
    // is dropped and the "(" stays. The control byte goes too, and so does the newline, as this
    // field is single-line.
    field->SetText(std::string("ok\xFF\xC3(\x01\n!"));
    EXPECT_EQ(field->text(), "ok(!");
    // The second argument says whether newlines are kept.
    EXPECT_EQ(eng::Utf8Sanitize("a\nb", true), "a\nb");
    EXPECT_EQ(eng::Utf8Sanitize("\xED\xA0\x80x", false), "x");  // a surrogate is not valid UTF-8
}

TEST_F(Field, ReturnEndsASingleLineAndBreaksAMultiLine) {
    Focus();
    input.Type("one");
    input.Key(eng::Key::Return);
    Play();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"one"}));
    EXPECT_FALSE(eng::Input::TextInputWanted());

    // The text "one" survives the end of editing. After the new focus, Return adds a line break
    // behind it and leaves the field focused.
    field->SetLineType(eng::LineType::MultiLine);
    Focus();
    input.Key(eng::Key::Return);
    input.Type("two");
    Play();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "one\ntwo");
}

TEST_F(Field, TappingElsewhereEndsEditing) {
    Focus();
    // Far from the field at the canvas centre, so the tap takes the focus away and raises the end
    // event once.
    input.Tap({10, 10});
    Play();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(Field, ANonInteractableFieldCannotBeFocused) {
    field->SetInteractable(false);
    // Taps directly instead of calling Focus, which would fail the test because it asserts that
    // the field gets focus.
    input.Tap({540, 960});
    input.Type("x");
    Play();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "");
}

}  // namespace
