/*
 * Builds level parameters as a chain in which each class calls its parent and extends the same
 * set.
 */
#include "app/services/TrackingEvent/LevelEvents.h"

#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor::TrackingEvent {

AnalyticParamsRef Level::GetParams() const {
    auto params = Game::GetParams();
    params->Set("level", DataPlayer()->level);
    return params;
}

AnalyticParamsRef ResultLevel::GetParams() const {
    auto params = Level::GetParams();
    params->Set("time", static_cast<int32_t>(DataGame()->TimeFinishLevel()));
    params->Set("session_count", static_cast<int32_t>(DataPlayer()->LevelSessionCount()));
    return params;
}

AnalyticParamsRef GameOver::GetParams() const {
    auto params = ResultLevel::GetParams();
    Qor::GamePlayGroup* play = DataGamePlay();
    // The win test looks at the top screen, so the win screen must already be up when this runs.
    // Without a play group the value is false, the same as for a loss.
    params->Set("result", play != nullptr && play->IsWin());
    return params;
}

}  // namespace Qor::TrackingEvent
