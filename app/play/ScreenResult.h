#pragma once
// The result screen: the final picture with its prompt, stored once as the level's pictures or
// as a recent level, with gallery save, share, edit, home, and the recap of the live pictures
// (cross-fades of LiveRecapController's frames through TextureLerpOperator). A ScreenUI under
// UIGroup, registered in Pool under its class. Main thread; the recap routine is hosted by the
// screen and stops when the screen goes inactive.
#include <memory>

#include "app/ui/ScreenUI.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Task.h"
#include "engine/graphics/Texture.h"

namespace eng {
class Button;
class RawImage;
class Text;
}  // namespace eng

namespace Qor {

class ScreenResult : public ScreenUI {
public:
    // Set in the scene (children of the screen).
    eng::RawImage* imgResult = nullptr;
    eng::Text* txtPrompt = nullptr;
    eng::Button* btnSaveToDevice = nullptr;
    eng::Button* btnShare = nullptr;
    eng::Button* btnNext = nullptr;
    eng::Button* btnEdit = nullptr;
    eng::Button* btnRecapVideoRA = nullptr;
    eng::Button* btnReplayLiveRecap = nullptr;

    void Show() override;
    // Shows one fade step (or any picture) in imgResult.
    void RenderTimeLineCallBack(const std::shared_ptr<eng::Texture>& resultTexture);
    // The recap: n frames give n - 1 fades of recap_time / n seconds, one frame's pause apart.
    eng::Task<void> IELiveRecap();
    void StartLiveRecap();

    bool isPlayingLiveRecap() const { return _isPlayingLiveRecap; }
    int fadesStarted() const { return m_FadesStarted; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void StoreResult();
    void StopRecap();

    bool _isPlayingLiveRecap = false;
    int m_FadesStarted = 0;
    eng::RoutineHandle m_Recap;
    eng::RoutineHandle m_Fade;
};

}  // namespace Qor
