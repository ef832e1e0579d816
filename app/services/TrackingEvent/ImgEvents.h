#pragma once
// "IMG" and the events about the generated picture of a level.
#include <functional>

#include "app/services/TrackingEvent/LevelInfoEvents.h"

namespace Qor::TrackingEvent {

// Adds "img_id": the id of the current generated picture.
class IMG : public LevelInfo {
public:
    std::string Name() const override { return "IMG"; }
    AnalyticParamsRef GetParams() const override;

    // Counts the frames of the live recap timeline. The timeline lives in the play layer above
    // this one, so it registers itself here while it exists; empty otherwise.
    static std::function<int32_t()> RecapFrameSource;

protected:
    // Frames in the live recap timeline; 0 without a recap controller.
    static int32_t RecapFrameCount();
};

// "level_completed": the result screen is shown; adds "preview_count", "level_count", "times"
// and "render_count".
class LevelCompleted : public IMG {
public:
    std::string Name() const override { return "level_completed"; }
    AnalyticParamsRef GetParams() const override;
};

class ClickSaveToDevice : public IMG {
public:
    std::string Name() const override { return "click_save_to_device"; }
};

class ClickBtnShare : public IMG {
public:
    std::string Name() const override { return "click_btn_share"; }
};

class ClickBtnReDraw : public IMG {
public:
    std::string Name() const override { return "click_btn_re_draw"; }
};

class ClickBtnEdit : public IMG {
public:
    std::string Name() const override { return "click_btn_edit"; }
};

// "click_btn_view_level": "img_id" is the viewed entry's id (in the place IMG gave the key),
// then "home_feature".
class ClickBtnViewLevel : public IMG {
public:
    int32_t id = 0;

    std::string Name() const override { return "click_btn_view_level"; }
    AnalyticParamsRef GetParams() const override;
};

// Adds "frames": the recap timeline's frame count.
class ClickBtnVideoRecapReplay : public IMG {
public:
    std::string Name() const override { return "click_btn_video_recap_replay"; }
    AnalyticParamsRef GetParams() const override;
};

}  // namespace Qor::TrackingEvent
