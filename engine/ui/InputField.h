#pragma once
// Editable text: tap to focus (the platform's text input starts), type, Backspace/Delete,
// Left/Right/Home/End move the caret, Return ends editing (single line) or breaks the line (multi
// line), Escape or a tap elsewhere ends editing. Text is UTF-8 and edited by code point; the
// character limit counts code points (0: none). onValueChanged runs for every change, typed or
// set with SetText. Shows its text in a child Text, a placeholder while empty, and a caret.
//
//   auto& field = eng::InputField::Create(parent, "Prompt", eng::LineType::MultiLine);
//   field.SetCharacterLimit(300);
//   field.onValueChanged.AddListener([](const std::string& s) { ... });
#include <string>

#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace eng {

class Text;
class Image;
class GameObject;

enum class LineType { SingleLine, MultiLine };

class InputField : public Selectable, public IPointerClickHandler, public ISelectHandler {
public:
    // A rounded field with text, placeholder and caret children.
    static InputField& Create(GameObject& parent, std::string name, LineType lineType);

    const std::string& text() const { return text_; }
    // Cut to the character limit; raises onValueChanged when the text changes.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    int characterLimit() const { return limit_; }
    void SetCharacterLimit(int limit);
    LineType lineType() const { return lineType_; }
    void SetLineType(LineType t) { lineType_ = t; }
    // Code points in the text.
    int length() const;

    Text* textComponent() const { return textComponent_.Get(); }
    Text* placeholder() const { return placeholder_.Get(); }
    Image* caret() const { return caret_.Get(); }
    void SetTextComponent(Text* t) { textComponent_ = t; }
    void SetPlaceholder(Text* t) { placeholder_ = t; }
    void SetCaret(Image* c) { caret_ = c; }

    bool isFocused() const { return focused_; }
    void ActivateInputField();                        // focus it
    void DeactivateInputField();                      // ends editing (onEndEdit)
    int caretPosition() const { return caret_pos_; }  // code points before the caret
    void SetCaretPosition(int p);

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;

    // Editing steps, as keys and typed text perform them.
    void Insert(std::string_view utf8);
    void Backspace();
    void DeleteForward();

private:
    void Changed(bool notify);
    void UpdateVisuals();

    std::string text_;
    int limit_ = 0;
    LineType lineType_ = LineType::SingleLine;
    WeakRef<Text> textComponent_;
    WeakRef<Text> placeholder_;
    WeakRef<Image> caret_;
    bool focused_ = false;
    int caret_pos_ = 0;
    double blinkStart_ = 0;
    float textShift_ = 0;
};

// UTF-8 helpers the field edits with (byte offset of a code point index; clean truncation).
size_t Utf8Offset(std::string_view s, int codePointIndex);
std::string Utf8Truncate(std::string_view s, int maxCodePoints);
// Drops bytes that are not valid UTF-8 and control characters but newline.
std::string Utf8Sanitize(std::string_view s, bool keepNewlines);

}  // namespace eng
