#pragma once
// The home screen's prompt entry: the prompt box plus the start button, which plays the typed
// text as a level of its own (level -1, titled "Custom Prompt"). The button can be pressed
// exactly while the text holds something to draw: an empty box or one of only spaces does not
// start. The text stays in the box after the level starts. Main thread.
//
//   auto& entry = Qor::BuildEnterPromptHome(promptSlot);   // PromptLayout.h
#include "app/home/EnterPrompt.h"

namespace Qor {

class EnterPromptHome : public EnterPrompt {
public:
    static constexpr const char* CUSTOM_TITLE = "Custom Prompt";
    static constexpr int CUSTOM_LEVEL = -1;

    // Set in the scene.
    eng::Button* btnStartDrawing = nullptr;

    void Init() override;
    // What the start button does: the session takes the text, then the level starts.
    void StartDrawing();

protected:
    void OnTextChanged() override;

private:
    bool m_IsInitHome = false;
};

}  // namespace Qor
