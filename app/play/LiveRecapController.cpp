/*
 * Keeps a bounded list of received pictures, tells whether the current settings allow a recap, and
 * lends its frame count to the analytics code through a callback.
 */
#include "app/play/LiveRecapController.h"

#include "app/services/TrackingEvent/ImgEvents.h"
#include "app/state/Game.h"

namespace Qor {

LiveRecapController* LiveRecapController::Instance = nullptr;

void LiveRecapController::Awake() {
    Instance = this;
    // Looks Instance up on each call rather than capturing this, so it gives 0 when there is no
    // controller.
    TrackingEvent::IMG::RecapFrameSource = [] { return Instance ? Instance->GetFrameCount() : 0; };
}

void LiveRecapController::OnDestroy() {
    // A later controller may have taken Instance over; its callback must survive this one's end.
    if (Instance != this) return;
    Instance = nullptr;
    TrackingEvent::IMG::RecapFrameSource = nullptr;
}

std::optional<LiveVideoConfig> LiveRecapController::Settings() const {
    auto* game = Pool::Get<Qor::Game>();
    return game ? game->LiveVideoConfig : std::nullopt;
}

void LiveRecapController::AddFrame(Frame byteData) {
    auto settings = Settings();
    const int maxFrames = settings ? settings->max_recap_frames : kDefaultMaxFrames;
    // A loop rather than one removal: settings that shrank since keep the same bound.
    while (!RenderTimeline.empty() && static_cast<int64_t>(RenderTimeline.size()) > maxFrames)
        RenderTimeline.pop_front();
    RenderTimeline.push_back(std::move(byteData));
}

bool LiveRecapController::CanShowLiveRecap() const {
    auto settings = Settings();
    if (!settings) return false;
    // A minimum of 0 still needs one frame.
    return !RenderTimeline.empty() && GetFrameCount() >= settings->min_recap_frames;
}

}  // namespace Qor
