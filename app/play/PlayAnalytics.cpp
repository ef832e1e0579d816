/*
 * Turns a PlayEvent value into either its name string or a push of the matching event object. The
 * two switches run in parallel, so a new value needs a case in both and an event type in
 * TrackingEvent.
 */
#include "app/play/PlayAnalytics.h"

#include "app/services/TrackingEvent/TrackingEvents.h"

namespace Qor {

namespace {

// E must be default-constructible; it is pushed as built, with no fields set here.
template <class E>
void Push() {
    E evt;
    TrackingEvent::Push(evt);
}

}  // namespace

const char* PlayEventName(PlayEvent event) {
    switch (event) {
        case PlayEvent::ClickBtnReplay:
            return "click_btn_replay";
        case PlayEvent::ClickBtnPreview:
            return "click_btn_preview";
        case PlayEvent::ClickEditCustomPrompt:
            return "click_edit_custom_prompt";
        case PlayEvent::LevelCompleted:
            return "level_completed";
        case PlayEvent::ClickSaveToDevice:
            return "click_save_to_device";
        case PlayEvent::ClickBtnShare:
            return "click_btn_share";
        case PlayEvent::ClickBtnEdit:
            return "click_btn_edit";
        case PlayEvent::ClickBtnVideoRecapReplay:
            return "click_btn_video_recap_replay";
    }
    // Reached only for a value outside the enumerators, such as a bad cast; the result is then
    // empty, not null.
    return "";
}

void PushPlayEvent(PlayEvent event) {
    using namespace TrackingEvent;
    // There is no default case, so compilers that check enum switches can warn about a forgotten
    // value.
    switch (event) {
        case PlayEvent::ClickBtnReplay:
            return Push<ClickBtnReplay>();
        case PlayEvent::ClickBtnPreview:
            return Push<ClickBtnPreview>();
        case PlayEvent::ClickEditCustomPrompt:
            return Push<ClickEditCustomPrompt>();
        case PlayEvent::LevelCompleted:
            return Push<LevelCompleted>();
        case PlayEvent::ClickSaveToDevice:
            return Push<ClickSaveToDevice>();
        case PlayEvent::ClickBtnShare:
            return Push<ClickBtnShare>();
        case PlayEvent::ClickBtnEdit:
            return Push<ClickBtnEdit>();
        case PlayEvent::ClickBtnVideoRecapReplay:
            return Push<ClickBtnVideoRecapReplay>();
    }
}

}  // namespace Qor
