#pragma once
// The recap timeline: every live picture received while drawing, kept encoded exactly as it
// arrived (PNG or JPEG bytes), oldest first. One instance in the scene (Instance, set when it is
// created). Main thread.
//
//   LiveRecapController::Instance->AddFrame(std::move(bytes));
//   if (LiveRecapController::Instance->CanShowLiveRecap()) ...
//
// The limits come from the live video settings of the login (Game.LiveVideoConfig). Without
// them the recap is not offered and the timeline keeps at most kDefaultMaxFrames + 1 frames.
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <vector>

#include "app/core/_BaseBehaviour.h"
#include "app/records/LiveVideoConfig.h"

namespace Qor {

class LiveRecapController : public _BaseBehaviour {
public:
    using Frame = std::vector<uint8_t>;
    static constexpr int kDefaultMaxFrames = 30;

    static LiveRecapController* Instance;

    std::list<Frame> RenderTimeline;

    // Drops the oldest frame when more than max_recap_frames are held, then appends; so the
    // timeline holds at most max_recap_frames + 1.
    void AddFrame(Frame byteData);
    // At least min_recap_frames frames (and at least one), with live video settings received.
    bool CanShowLiveRecap() const;
    int GetFrameCount() const { return static_cast<int>(RenderTimeline.size()); }
    void Clear() { RenderTimeline.clear(); }

    // The settings in force: Game.LiveVideoConfig, or none.
    std::optional<LiveVideoConfig> Settings() const;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Qor
