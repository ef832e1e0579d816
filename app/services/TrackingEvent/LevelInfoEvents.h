#pragma once
// "LEVEL_INFOR" and the events of the buttons around a level that report its category.
#include "app/services/TrackingEvent/LevelEvents.h"

namespace Qor::TrackingEvent {

// Adds "category": the current category's position in the loaded categories, -1 when absent.
class LevelInfo : public Level {
public:
    std::string Name() const override { return "LEVEL_INFOR"; }
    AnalyticParamsRef GetParams() const override;

protected:
    // UX version 1: the current level's result has been shown; UX version 2: false.
    bool IsCompleted() const;
};

// "select_level": a catalogue cell opened; adds "is_completed", and "home_feature" on UX
// version 2 only.
class SelectLevel : public LevelInfo {
public:
    std::string Name() const override { return "select_level"; }
    AnalyticParamsRef GetParams() const override;
};

// Adds "times": whole seconds since the level's play timer started.
class ClickBtnReplay : public LevelInfo {
public:
    std::string Name() const override { return "click_btn_replay"; }
    AnalyticParamsRef GetParams() const override;
};

class ClickBtnPreview : public LevelInfo {
public:
    std::string Name() const override { return "click_btn_preview"; }
    AnalyticParamsRef GetParams() const override;
};

// Adds "times" from the preview timer.
class ClickBtnDrawPreview : public LevelInfo {
public:
    std::string Name() const override { return "click_btn_draw_preview"; }
    AnalyticParamsRef GetParams() const override;
};

// Adds "home_feature" and "new_state" ("save" or "unsave": the state after the tap).
class SaveLevelInteract : public LevelInfo {
public:
    bool saveState = false;

    std::string Name() const override { return "save_level_interact"; }
    AnalyticParamsRef GetParams() const override;
};

// Adds "home_feature" and "new_state" ("like" or "unlike").
class LikeInteractLevel : public LevelInfo {
public:
    bool likeState = false;

    std::string Name() const override { return "like_level_interact"; }
    AnalyticParamsRef GetParams() const override;
};

class ClickStartDrawing : public LevelInfo {
public:
    std::string Name() const override { return "click_start_drawing"; }
};

class ClickEditCustomPrompt : public LevelInfo {
public:
    std::string Name() const override { return "click_edit_custom_prompt"; }
};

class ClickUpdateCustomPrompt : public LevelInfo {
public:
    std::string Name() const override { return "click_update_custom_prompt"; }
};

}  // namespace Qor::TrackingEvent
