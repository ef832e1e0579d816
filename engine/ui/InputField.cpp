/*
 * Edits a UTF-8 string from keyboard input and mirrors it into a child text, a placeholder and a
 * caret. New text is sanitised and cut to the limit before it is stored, and caret_pos_ counts
 * code points, so edits first convert it to a byte offset. Changes to the text end in Changed,
 * which restarts the blink, refreshes the visuals and then notifies if asked. Focus is shared with
 * the EventSystem, and focused_ keeps the calls between the two from repeating.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace eng {

namespace {

// Byte length of the sequence starting at i, or 0 if it is invalid or cut off; i must be below
// s.size(). The lead byte's top bits give the length: 0xE2 >> 4 is 0xE, so three bytes.
size_t SeqLen(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    // Overlong forms and surrogates are not valid UTF-8.
    unsigned char c1 = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (n == 2 && c < 0xC2) return 0;
    if (n == 3 && c == 0xE0 && c1 < 0xA0) return 0;
    if (n == 3 && c == 0xED && c1 >= 0xA0) return 0;
    // The last two tests refuse values above U+10FFFF.
    if (n == 4 && ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90))) return 0;
    return n;
}

// Unscaled time keeps the caret blinking at the same pace when game time is slowed or paused.
double Now() {
    auto* app = Application::Current();
    return app ? app->time().unscaledTime : 0;
}

}  // namespace

size_t Utf8Offset(std::string_view s, int index) {
    size_t i = 0;
    // An invalid byte counts as one code point, so the loop still advances. In "aéb" index 2 gives
    // byte 3, since é takes two bytes; an index past the end gives s.size().
    for (int k = 0; k < index && i < s.size(); ++k) i += std::max<size_t>(1, SeqLen(s, i));
    return std::min(i, s.size());
}

std::string Utf8Truncate(std::string_view s, int maxCodePoints) {
    // Zero means no limit, not an empty result.
    if (maxCodePoints <= 0) return std::string(s);
    return std::string(s.substr(0, Utf8Offset(s, maxCodePoints)));
}

std::string Utf8Sanitize(std::string_view s, bool keepNewlines) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = SeqLen(s, i);
        if (n == 0) {
            // Skips a single byte and tries again, so a valid character right after a broken one
            // survives.
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool control = n == 1 && (c < 0x20 || c == 0x7F);
        if (!control || (keepNewlines && c == '\n')) out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

InputField& InputField::Create(GameObject& parent, std::string name, LineType lineType) {
    auto& root = AddUIObject(parent, std::move(name));
    root.SetSize({800, lineType == LineType::SingleLine ? 120.0f : 320.0f});
    auto& bg = root.gameObject().AddComponent<Image>();
    bg.SetShape(ImageShape::RoundedRect, 36);
    root.gameObject().AddComponent<RectMask>();
    auto& field = root.gameObject().AddComponent<InputField>();
    field.SetLineType(lineType);

    auto makeText = [&](const char* n) -> Text& {
        auto& rt = AddUIObject(root.gameObject(), n);
        rt.StretchToParent(40, 24, 40, 24);
        auto& t = rt.gameObject().AddComponent<Text>();
        t.SetRichText(false);
        t.SetFontSize(44);
        t.SetColor(Color::FromBytes(0x2B, 0x2D, 0x42));
        t.SetAlignment(lineType == LineType::SingleLine ? TextAlignment::MiddleLeft
                                                        : TextAlignment::TopLeft);
        // The text may run past its box: the RectMask on the root cuts it and UpdateVisuals shifts
        // it to follow the caret.
        if (lineType == LineType::SingleLine) t.SetOverflow(TextOverflow::Overflow);
        return t;
    };
    auto& placeholder = makeText("Placeholder");
    placeholder.SetColor(Color::FromBytes(0x9A, 0x9C, 0xAE));
    placeholder.SetText("Type here...");
    auto& text = makeText("Text");
    auto& caretRt = AddUIObject(root.gameObject(), "Caret");
    // Anchored and pivoted at the top-left corner, which the position computed at the end of
    // UpdateVisuals depends on.
    caretRt.SetAnchors({0, 1}, {0, 1});
    caretRt.SetPivot({0, 1});
    caretRt.SetSize({4, 56});
    auto& caret = caretRt.gameObject().AddComponent<Image>();
    caret.SetRaycastTarget(false);
    caret.SetColor(Color::FromBytes(0x6C, 0x5C, 0xE7));
    caretRt.gameObject().SetActive(false);

    field.SetTextComponent(&text);
    field.SetPlaceholder(&placeholder);
    field.SetCaret(&caret);
    field.UpdateVisuals();
    return field;
}

int InputField::length() const {
    return static_cast<int>(Utf8Length(text_));
}

void InputField::SetCharacterLimit(int limit) {
    limit_ = std::max(0, limit);
    // SetText does the cutting and notifies, since the shortened text differs from the old one.
    if (limit_ > 0 && length() > limit_) SetText(text_);
}

void InputField::SetText(std::string text) {
    std::string clean = Utf8Sanitize(text, lineType_ == LineType::MultiLine);
    if (limit_ > 0) clean = Utf8Truncate(clean, limit_);
    if (clean == text_) return;
    text_ = std::move(clean);
    caret_pos_ = std::min(caret_pos_, length());
    // A focused field keeps its caret where it still fits; an unfocused one puts it at the end.
    if (!focused_) caret_pos_ = length();
    Changed(true);
}

void InputField::SetTextWithoutNotify(std::string text) {
    std::string clean = Utf8Sanitize(text, lineType_ == LineType::MultiLine);
    if (limit_ > 0) clean = Utf8Truncate(clean, limit_);
    text_ = std::move(clean);
    caret_pos_ = length();
    Changed(false);
}

void InputField::SetCaretPosition(int p) {
    caret_pos_ = math::Clamp(p, 0, length());
    blinkStart_ = Now();
}

void InputField::Changed(bool notify) {
    blinkStart_ = Now();
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::Insert(std::string_view utf8) {
    std::string add = Utf8Sanitize(utf8, lineType_ == LineType::MultiLine);
    if (add.empty()) return;
    if (limit_ > 0) {
        int room = limit_ - length();
        // Must return here, because Utf8Truncate would take a room of 0 as no limit. With limit 5
        // and length 4, inserting "abc" adds just "a".
        if (room <= 0) return;
        add = Utf8Truncate(add, room);
    }
    size_t at = Utf8Offset(text_, caret_pos_);
    text_.insert(at, add);
    caret_pos_ += static_cast<int>(Utf8Length(add));
    Changed(true);
}

void InputField::Backspace() {
    if (caret_pos_ <= 0) return;
    // The bytes of the code point before the caret: in "aé" with the caret at 2 this is 1 to 3, so
    // both bytes of é go.
    size_t from = Utf8Offset(text_, caret_pos_ - 1), to = Utf8Offset(text_, caret_pos_);
    text_.erase(from, to - from);
    --caret_pos_;
    Changed(true);
}

void InputField::DeleteForward() {
    if (caret_pos_ >= length()) return;
    size_t from = Utf8Offset(text_, caret_pos_), to = Utf8Offset(text_, caret_pos_ + 1);
    text_.erase(from, to - from);
    Changed(true);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (auto* es = EventSystem::current(); es && es->selected() != &gameObject()) {
        es->SetSelected(&gameObject());  // calls OnSelect
        return;
    }
    // Already selected but perhaps not focused, for example when it was pressed while not
    // interactable. SetSelected would return early for the same object, so OnSelect is called
    // directly.
    OnSelect();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before SetSelected, which comes back here through OnDeselect; the check above then
    // stops the second call and onEndEdit runs once.
    focused_ = false;
    Input::SetTextInputWanted(false);
    if (auto* es = EventSystem::current(); es && es->selected() == &gameObject())
        es->SetSelected(nullptr);
    UpdateVisuals();
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    ActivateInputField();
}

void InputField::OnSelect() {
    // A click inside a field being edited ends here, so its caret does not jump to the end.
    if (focused_ || !IsInteractable()) return;
    focused_ = true;
    caret_pos_ = length();
    blinkStart_ = Now();
    Input::SetTextInputWanted(true);
    UpdateVisuals();
}

void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Update() {
    if (!focused_) return;
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    const std::string& typed = Input::TextThisFrame();
    // Typed text goes in before the keys are handled, so a Backspace in the same frame removes its
    // last character.
    if (!typed.empty()) Insert(typed);
    if (Input::KeyPressedThisFrame(Key::Backspace)) Backspace();
    if (Input::KeyPressedThisFrame(Key::Delete)) DeleteForward();
    if (Input::KeyPressedThisFrame(Key::Left)) SetCaretPosition(caret_pos_ - 1);
    if (Input::KeyPressedThisFrame(Key::Right)) SetCaretPosition(caret_pos_ + 1);
    if (Input::KeyPressedThisFrame(Key::Home)) SetCaretPosition(0);
    if (Input::KeyPressedThisFrame(Key::End)) SetCaretPosition(length());
    if (Input::KeyPressedThisFrame(Key::Return)) {
        if (lineType_ == LineType::MultiLine)
            Insert("\n");
        else
            DeactivateInputField();
    }
    if (Input::KeyPressedThisFrame(Key::Escape)) DeactivateInputField();
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    // Refreshed each frame because the blink depends on time and the caret on the current layout.
    UpdateVisuals();
}

void InputField::UpdateVisuals() {
    Text* t = textComponent_.Get();
    if (t) t->SetText(text_);
    if (auto* ph = placeholder_.Get()) ph->gameObject().SetActive(text_.empty());
    Image* caret = caret_.Get();
    if (!caret) return;
    // On for 0.53 seconds, then off as long: 1.2 s after the restart, 1.2 / 0.53 truncates to 2,
    // which is even, so it shows.
    bool blinkOn = static_cast<int>((Now() - blinkStart_) / 0.53) % 2 == 0;
    caret->gameObject().SetActive(focused_ && blinkOn);
    if (!t || !focused_) return;

    // Caret at the end of the laid-out text before it.
    auto* trt = t->rectTransform();
    auto* crt = caret->rectTransform();
    if (!trt || !crt) return;
    Rect box = trt->rect();
    std::string before = text_.substr(0, Utf8Offset(text_, caret_pos_));
    // The added bar gives the last line something to measure when the text is empty or ends in a
    // newline. Its own width is taken off again to get x.
    auto layout = LayoutText(before + "|", t->LayoutParams(box.width), TextMetrics::Active());
    auto bar = LayoutText("|", t->LayoutParams(0), TextMetrics::Active()).width;
    float lineH = layout.lineHeight;
    float x = 0, y = 0;
    if (!layout.lines.empty()) {
        auto& last = layout.lines.back();
        x = last.pieces.empty() ? 0 : last.pieces.back().x + last.pieces.back().width - bar;
        y = last.top;
    }
    float textTop = 0;
    float totalH = std::max(layout.height, lineH);
    if (VerticalOf(t->alignment()) > 0)
        textTop = (box.height - (lineType_ == LineType::SingleLine ? lineH : totalH)) *
                  VerticalOf(t->alignment());
    // A long single line scrolls left so the caret stays inside the field.
    float shift = 0;
    // Leaves 8 units at the right edge: in a box 720 wide, x = 800 gives a shift of -88.
    if (lineType_ == LineType::SingleLine && x > box.width - 8) shift = box.width - 8 - x;
    Vector2 tp = trt->anchoredPosition();
    // Takes the previous shift off first, so shifts do not pile up from frame to frame.
    trt->SetAnchoredPosition({tp.x - textShift_ + shift, tp.y});
    textShift_ = shift;
    crt->SetSize({4, lineH * 0.9f});
    // Caret position relative to the field's top-left; the text box sits inside it.
    auto* self = gameObject().GetComponent<RectTransform>();
    Rect fr = self ? self->rect() : Rect{};
    // Read after the shift was applied, so boxLeft already includes it. Y grows upwards here,
    // hence boxTop is measured down from the field's top and negated below.
    Vector3 tl = trt->localPosition();
    float boxLeft = tl.x + box.x - fr.x, boxTop = (fr.yMax()) - (tl.y + box.yMax());
    crt->SetAnchoredPosition({boxLeft + x, -(boxTop + textTop + y + lineH * 0.05f)});
}

}  // namespace eng
