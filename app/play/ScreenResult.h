#pragma once
// The result screen: the final picture with its prompt, stored once as the level's pictures or
// as a recent level, with gallery save, share, edit, home, and the recap of the live pictures
// (cross-fades of LiveRecapController's frames through TextureLerpOperator). A ScreenUI under
// UIGroup, registered in Pool under its class. Main thread; the recap routine is hosted by the
// screen and stops when the screen goes inactive.
//
// Beside the recap controls, the recap can be saved to the gallery or shared as an animated WebP
// (ScreenResultRecap.h): it is made on a thread of its own while a progress pill counts up, and
// a toast says how it went. A file being made goes on when the screen is left (the user asked
// for it) and ends with the screen object; the last file made is kept for the same timeline, so
// sharing after saving makes nothing twice.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/play/ScreenResultRecap.h"
#include "app/ui/ScreenUI.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Task.h"
#include "engine/graphics/Texture.h"

namespace eng {
class Button;
class GameObject;
class Image;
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
    // The recap as a file: shown exactly when a recap can be shown.
    eng::Button* btnSaveRecap = nullptr;
    eng::Button* btnShareRecap = nullptr;
    // Takes the save button's place while the file is made: a fill and "Saving 40%".
    eng::GameObject* recapProgress = nullptr;
    eng::Image* imgRecapProgress = nullptr;
    eng::Text* txtRecapProgress = nullptr;
    // How the file is made (tests hold the export with beforeStep).
    RecapExportOptions recapExportOptions;

    void Show() override;
    // Shows one fade step (or any picture) in imgResult.
    void RenderTimeLineCallBack(const std::shared_ptr<eng::Texture>& resultTexture);
    // The recap: n frames give n - 1 fades of recap_time / n seconds, one frame's pause apart.
    eng::Task<void> IELiveRecap();
    void StartLiveRecap();

    bool isPlayingLiveRecap() const { return _isPlayingLiveRecap; }
    int fadesStarted() const { return m_FadesStarted; }

    // Makes the recap file (or takes the one made for this timeline) and saves it to the
    // gallery / hands it to the share sheet. A second press while the file is being made adds
    // its action to the one waiting.
    void SaveRecap();
    void ShareRecap();
    bool isExportingRecap() const { return m_Export != nullptr; }
    float recapExportProgress() const;
    // Tests: blocks until the file being made is done (its result arrives in the next frame).
    void WaitForRecapExport();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct RecapFile {
        std::vector<std::vector<uint8_t>> frames;  // the timeline it was made from
        int recapTime = 0;                         // and the length it was given
        std::vector<RecapStep> plan;
        std::vector<uint8_t> bytes;
    };

    void StoreResult();
    void StopRecap();
    bool CanShowRecap() const;
    void RefreshRecapControls();
    void ExportRecap(bool save, bool share);
    void OnRecapExported(RecapExport::Result result);
    void DeliverRecap(const std::vector<uint8_t>& file, bool save, bool share);
    static std::string RecapFileName();

    std::unique_ptr<RecapExport> m_Export;
    std::optional<RecapFile> m_Exporting;  // what m_Export is making
    std::optional<RecapFile> m_LastRecapFile;
    bool m_PendingSave = false;
    bool m_PendingShare = false;

    bool _isPlayingLiveRecap = false;
    int m_FadesStarted = 0;
    eng::RoutineHandle m_Recap;
    eng::RoutineHandle m_Fade;
};

}  // namespace Qor
