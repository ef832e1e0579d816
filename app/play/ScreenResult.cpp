#include "app/play/ScreenResult.h"

#include <string>
#include <vector>

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/play/LiveRecapController.h"
#include "app/play/PlayAnalytics.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/TextureLerpOperator.h"
#include "app/state/Game.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/TextFit.h"
#include "app/ui/UIGroup.h"
#include "engine/async/Waits.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace {
constexpr int kThumbSize = 256;
}

void ScreenResult::Start() {
    SetEvent(btnSaveToDevice, [] {
        PushPlayEvent(PlayEvent::ClickSaveToDevice);
        Utilities::SaveToDevice();
    });
    SetEvent(btnShare, [] {
        Utilities::Share();
        PushPlayEvent(PlayEvent::ClickBtnShare);
    });
    SetEvent(btnNext, [this] {
        if (auto* recap = LiveRecapController::Instance) recap->Clear();
        PlayerData()->doneTutorialSession = true;
        UI()->ShowScreen(UI()->ScreenHome(Game()->uxVersion));
    });
    SetEvent(btnEdit, [this] {
        PushPlayEvent(PlayEvent::ClickBtnEdit);
        UI()->ShowScreen(UI()->ScreenInGame());
    });
    if (Game()->isHaveLiveRecap)
        SetEvent(btnRecapVideoRA, [this] {
            SetActive(btnReplayLiveRecap, true);
            SetActive(btnRecapVideoRA, false);
            StartLiveRecap();
        });
    SetEvent(btnReplayLiveRecap, [this] {
        if (_isPlayingLiveRecap) return;
        PushPlayEvent(PlayEvent::ClickBtnVideoRecapReplay);
        StartLiveRecap();
    });
}

void ScreenResult::OnEnable() {
    auto* recap = LiveRecapController::Instance;
    SetActive(btnRecapVideoRA, Game()->isHaveLiveRecap && recap && recap->CanShowLiveRecap());
    SetActive(btnReplayLiveRecap, false);
}

// The routine would stop with the object anyway; the flag must not stay set, or the replay
// button would ignore every press from then on.
void ScreenResult::OnDisable() {
    StopRecap();
}

void ScreenResult::Show() {
    PushPlayEvent(PlayEvent::LevelCompleted);
    if (txtPrompt) FitText(*txtPrompt, Game()->currentDescription.value_or(""), 36, 26);
    Qor::Game& game = *Game();
    Utilities::Resize(game.thumbTexture, game.aiTexture, kThumbSize, kThumbSize);
    if (imgResult) imgResult->SetTexture(game.aiTexture);
    StoreResult();
    game.isInTut = false;
    ScreenUI::Show();
}

void ScreenResult::StoreResult() {
    Qor::Game& game = *Game();
    PlayerSecret& player = *PlayerData();
    const int level = player.level;
    // The level has reached its result: the re-draw screen and the completed view rely on it.
    if (level >= 0) player.dictLevel[level] = false;

    bool storeRecent = true;
    if (game.uxVersion != 2) {
        if (level >= 0) {
            Utilities::SaveLevelData();
            // The cache keeps its own copy: the next render destroys Game.thumbTexture.
            if (auto copy = Utilities::CloneTexture(game.thumbTexture)) {
                auto& cached = game.dictCacheThumb[level];
                if (cached && cached != copy) Utilities::SaveDestroy(cached);
                cached = std::move(copy);
            }
        }
        storeRecent = game.customPromptConfig && game.customPromptConfig->home_tab == 1;
    }
    if (storeRecent) {
        if (!game.currentLevelRecent) {
            // A level started without a record (a typed prompt on a flow that made none): keep
            // the result anyway, under a record made from the session.
            auto made = std::make_shared<LevelResponseData>();
            made->level = level;
            made->prompt = game.currentPrompt;
            made->title = game.currentTitle;
            made->description = game.currentDescription;
            made->isCustomPromptLevel = game.isPlayCustomLevel;
            game.currentLevelRecent = std::move(made);
        }
        game.currentLevelRecent->id = game.imgId;
        Utilities::AddLevelRecent(game.currentLevelRecent, game.aiTexture);
    }
    EventController::RaiseEvent(EventList::SAVE_DATA);
}

void ScreenResult::RenderTimeLineCallBack(const std::shared_ptr<eng::Texture>& resultTexture) {
    if (imgResult) imgResult->SetTexture(resultTexture);
}

void ScreenResult::StartLiveRecap() {
    StopRecap();
    m_Recap = eng::StartRoutine(*this, IELiveRecap());
}

void ScreenResult::StopRecap() {
    m_Recap.Stop();
    m_Fade.Stop();
    _isPlayingLiveRecap = false;
}

eng::Task<void> ScreenResult::IELiveRecap() {
    _isPlayingLiveRecap = true;
    auto* recap = LiveRecapController::Instance;
    const int n = recap ? recap->GetFrameCount() : 0;
    eng::Log::Error("numberOfFrames: " + std::to_string(n));
    auto settings = recap ? recap->Settings() : std::nullopt;
    const float recapTime = settings ? static_cast<float>(settings->recap_time) : 0.0f;
    const float d = n > 0 ? recapTime / static_cast<float>(n) : 0.0f;
    eng::Log::Error("time for each frame: " + std::to_string(d));
    const float pause = eng::Application::Current()->time().deltaTime;

    if (!recap || !recap->CanShowLiveRecap()) {
        eng::Log::Error("render count smaller than live config min_recap_frames \nrender count: " +
                        std::to_string(n) + "\nmin_recap_frames: " +
                        std::to_string(settings ? settings->min_recap_frames : 0));
        _isPlayingLiveRecap = false;
        co_return;
    }

    // A snapshot: the timeline may be emptied (home button) while the recap plays.
    std::vector<LiveRecapController::Frame> frames(recap->RenderTimeline.begin(),
                                                   recap->RenderTimeline.end());
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (auto* lerp = TextureLerpOperator::Instance) {
            eng::WeakRef<ScreenResult> self(this);
            m_Fade = lerp->StartLerp(frames[i], frames[i + 1], d,
                                     [self](const std::shared_ptr<eng::Texture>& tex) {
                                         if (auto* screen = self.Get())
                                             screen->RenderTimeLineCallBack(tex);
                                     });
            ++m_FadesStarted;
        } else {
            eng::Log::Error(
                "ScreenResult: no TextureLerpOperator in the scene; the recap shows no fades");
        }
        co_await eng::WaitSeconds(d);
        co_await eng::WaitSeconds(pause);
    }
    _isPlayingLiveRecap = false;
}

}  // namespace Qor
