#pragma once
// The prompt box: a text input, its counter ("12/300", red at the limit), a button that fills
// in a random prompt from the backend (shown only while the input is empty) and one that clears
// the input (shown only while it is not). Shared by the home screen's prompt entry and the
// in-game prompt popup. A behaviour on the box's object; main thread.
//
// Characters are counted as a reader sees them (TextCharacters.h): an emoji with its modifiers
// or a letter with its marks is one. The box keeps at most MAX_CHARACTERS of them: typing or
// pasting past the limit keeps what fits. Line breaks become spaces; a lone Return ends editing.
// A text taller than the input scrolls so the caret stays in view.
//
//   box.Init();                       // also done when the box first starts
//   box.SetPromptText("a cat on the moon");
//   (void)box.RandomPrompt();         // the backend's suggestion replaces the text
#include <string>

#include "app/ui/ScreenBehaviour.h"
#include "engine/async/Promise.h"
#include "engine/async/Task.h"
#include "engine/graphics/Color.h"

namespace eng {
class Button;
class GameObject;
class InputField;
class Text;
}  // namespace eng

namespace Qor {

class EnterPrompt : public ScreenBehaviour {
public:
    static constexpr int MAX_CHARACTERS = 300;
    static inline const char* kRandomFailedText = "No idea came back. Please try again.";
    static inline const char* kNoConnectionText = "No connection. Check it and try again.";

    // Set in the scene.
    eng::InputField* inputPrompt = nullptr;
    eng::Text* textCount = nullptr;
    eng::Button* btnRandomPrompt = nullptr;
    eng::Button* btnClearPrompt = nullptr;
    eng::GameObject* focusRing = nullptr;  // shown while the input has the focus (may be null)
    eng::Color colorCount = eng::Color::Black();
    eng::Color colorCountFull = eng::Color(0.86f, 0.2f, 0.27f, 1);

    // Attaches the handlers (once) and applies SetActiveBtn().
    virtual void Init();
    // Clear button exactly when there is a character, random button exactly when there is none.
    void SetActiveBtn();
    void SetTextCount();
    // Asks the backend for a prompt and puts it in the input; on failure the text stays.
    eng::Promise<void> RandomPrompt();

    // The input's text, and its length in characters.
    std::string PromptText() const;
    int CharacterCount() const;
    // The text holds something to draw: not empty and not only spaces.
    bool HasPrompt() const;
    // Sets the input's text (cut to the limit) as typing would, handlers included.
    void SetPromptText(const std::string& text);

    void Start() override { Init(); }
    void Update() override;

protected:
    // After every change of the text, once the limit and counter are applied.
    virtual void OnTextChanged() {}

private:
    void OnValueChanged(const std::string& text);
    // What the box keeps of a change from m_LastText to `text`, and where the caret goes.
    std::string Accept(const std::string& text, int* caret, bool* endEdit) const;
    void KeepCaretInView();
    eng::Task<void> RandomPromptRoutine();

    bool m_IsInit = false;
    bool m_InChange = false;
    // The last text counted and its count: every change asks several times.
    mutable std::string m_CountedText;
    mutable int m_Count = 0;
    std::string m_LastText;
    float m_ScrollY = 0;
};

}  // namespace Qor
