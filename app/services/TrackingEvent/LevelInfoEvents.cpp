/*
 * Puts the category position on top of the level number, then lets each button event add its own
 * values to that same set. Timers, tab and UX version come from the shared session at the moment
 * of the call, while the saved and liked states are fields the sender must fill in first.
 */
#include "app/services/TrackingEvent/LevelInfoEvents.h"

#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor::TrackingEvent {

AnalyticParamsRef LevelInfo::GetParams() const {
    auto params = Level::GetParams();
    params->Set("category", CategoryIndex());
    return params;
}

bool LevelInfo::IsCompleted() const {
    // Other UX versions report false without asking the player record.
    if (DataGame()->uxVersion != 1) return false;
    const Qor::PlayerSecret* player = DataPlayer();
    return player->IsPlayLevel(player->level);
}

AnalyticParamsRef SelectLevel::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("is_completed", IsCompleted());
    if (DataGame()->uxVersion == 2) params->Set("home_feature", HomeFeature());
    return params;
}

AnalyticParamsRef ClickBtnReplay::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("times", static_cast<int32_t>(DataGame()->GetTimeFromPlay()));
    return params;
}

AnalyticParamsRef ClickBtnPreview::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("times", static_cast<int32_t>(DataGame()->GetTimeFromPlay()));
    return params;
}

AnalyticParamsRef ClickBtnDrawPreview::GetParams() const {
    auto params = LevelInfo::GetParams();
    // Counts from StartCountTimePreview, whereas the replay and preview buttons count from
    // StartCountTimePlay.
    params->Set("times", static_cast<int32_t>(DataGame()->GetTimeFromPreview()));
    return params;
}

AnalyticParamsRef SaveLevelInteract::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("home_feature", HomeFeature());
    // saveState must already hold the state after the tap: true gives "save".
    params->Set("new_state", saveState ? "save" : "unsave");
    return params;
}

AnalyticParamsRef LikeInteractLevel::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("home_feature", HomeFeature());
    params->Set("new_state", likeState ? "like" : "unlike");
    return params;
}

}  // namespace Qor::TrackingEvent
