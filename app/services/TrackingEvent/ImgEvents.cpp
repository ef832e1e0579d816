/*
 * Each GetParams here calls its parent's first and adds to the set that call returns, so a picture
 * event also carries the level and category values. Session values are read at the moment of the
 * call.
 */
#include "app/services/TrackingEvent/ImgEvents.h"

#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor::TrackingEvent {

AnalyticParamsRef IMG::GetParams() const {
    auto params = LevelInfo::GetParams();
    params->Set("img_id", static_cast<int32_t>(DataGame()->imgId));
    return params;
}

std::function<int32_t()> IMG::RecapFrameSource;

int32_t IMG::RecapFrameCount() {
    // Calling an empty std::function throws, so without a registered timeline the count is 0.
    return RecapFrameSource ? RecapFrameSource() : 0;
}

AnalyticParamsRef LevelCompleted::GetParams() const {
    auto params = IMG::GetParams();
    const Qor::Game* game = DataGame();
    params->Set("preview_count", static_cast<int32_t>(game->previewCount));
    params->Set("level_count", static_cast<int32_t>(DataPlayer()->GetLevelCompletedCount()));
    params->Set("times", static_cast<int32_t>(game->GetTimeFromPlay()));
    params->Set("render_count", RecapFrameCount());
    return params;
}

AnalyticParamsRef ClickBtnViewLevel::GetParams() const {
    auto params = IMG::GetParams();
    // Set after the base call, so the viewed entry's id takes over from the session's imgId.
    params->Set("img_id", id);
    params->Set("home_feature", HomeFeature());
    return params;
}

AnalyticParamsRef ClickBtnVideoRecapReplay::GetParams() const {
    auto params = IMG::GetParams();
    params->Set("frames", RecapFrameCount());
    return params;
}

}  // namespace Qor::TrackingEvent
