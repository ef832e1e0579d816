/*
 * Adds a start button to the prompt box and turns the typed text into a level. Init and
 * OnTextChanged keep the button in step with HasPrompt; StartDrawing fills the session in Game
 * first and then hands over to GamePlayGroup.
 */
#include "app/home/EnterPromptHome.h"

#include <memory>

#include "app/services/TrackingEvent/PushTracking.h"
#include "app/services/TrackingEvent/TrackingEvents.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // InputField.h needs these complete
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace Qor {

void EnterPromptHome::Init() {
    if (m_IsInitHome) return;
    m_IsInitHome = true;
    EnterPrompt::Init();
    SetEvent(btnStartDrawing, [this] { StartDrawing(); });
    // OnTextChanged runs only after a change, so the first state is set here.
    if (btnStartDrawing) btnStartDrawing->SetInteractable(HasPrompt());
}

void EnterPromptHome::OnTextChanged() {
    if (btnStartDrawing) btnStartDrawing->SetInteractable(HasPrompt());
}

void EnterPromptHome::StartDrawing() {
    if (!HasPrompt()) return;  // the button is off then; a call from code does nothing either
    if (inputPrompt) inputPrompt->DeactivateInputField();
    TrackingEvent::ClickStartDrawing evt;
    TrackingEvent::Push(evt);

    Qor::Game& game = *Game();
    game.currentPrompt = PromptText();
    game.isPlayCustomLevel = true;
    // A fresh record for each start, so an earlier one still held elsewhere is not altered.
    auto level = std::make_shared<LevelResponseData>();
    level->title = std::string(CUSTOM_TITLE);
    level->prompt = game.currentPrompt;
    level->isCustomPromptLevel = true;
    level->description = game.currentPrompt;
    level->level = CUSTOM_LEVEL;
    game.currentLevelRecent = level;

    // Comes last: the prompt, the custom flag and the record are in place before the level is
    // started by its number.
    if (auto* play = Pool::Find<GamePlayGroup>())
        play->SetNewLevel(CUSTOM_LEVEL, false);
    else
        eng::Log::Error("EnterPromptHome: no game flow in this scene to start the level");
}

}  // namespace Qor
