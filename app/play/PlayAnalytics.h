#pragma once
// The analytics events the in-game and result screens push, in one place so the screens read
// as their button tables do. Each is one ServicesController push of the catalogue's event
// object. Main thread.
namespace Qor {

enum class PlayEvent {
    ClickBtnReplay,
    ClickBtnPreview,
    ClickEditCustomPrompt,
    LevelCompleted,
    ClickSaveToDevice,
    ClickBtnShare,
    ClickBtnEdit,
    ClickBtnVideoRecapReplay,
};

const char* PlayEventName(PlayEvent event);
void PushPlayEvent(PlayEvent event);

}  // namespace Qor
