/*
 * Stores a finished level, shows its picture, plays the recap of its renders and turns that recap
 * into a file to save or share. Show stores the result before the screen appears. Playback is a
 * routine that fades between neighbouring frames, while the file is made by a RecapExport, and the
 * two run independently, so hiding the screen ends only the playback. Save and share requests
 * gather in two pending flags, which OnRecapExported takes and hands to DeliverRecap. The last
 * file is kept and used again while the timeline stays the same.
 */
#include "app/play/ScreenResult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
#include "engine/platform/gallery/GallerySaver.h"
#include "engine/platform/gallery/ShareSheet.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace Qor {

namespace fs = std::filesystem;

namespace {
constexpr int kThumbSize = 256;

constexpr const char* kGalleryAlbum = "Sketchbloom";
// Without the dot: the gallery call takes the bare extension, and the share path adds the dot
// itself.
constexpr const char* kRecapExtension = "webp";
// What the user is told; the details go to the log.
constexpr const char* kRecapSaved = "Recap saved to Pictures";
constexpr const char* kRecapSaveFailed = "Couldn't save the recap. Try again.";
constexpr const char* kRecapMakeFailed = "Couldn't make the recap. Try again.";
constexpr const char* kRecapShareFailed = "Couldn't share the recap. Try again.";
constexpr const char* kRecapOpening = "Opening your recap";
// Used when only sharing was asked for and the gallery took the file instead. When saving was
// asked for too, the shorter text below is shown, as the save reports for itself.
constexpr const char* kRecapNoShareSaved = "Sharing isn't available here. Recap saved to Pictures.";
constexpr const char* kRecapNoShare = "Sharing isn't available here.";

// The file appears whole or not at all: written beside its name, then renamed over it.
bool WriteWhole(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // The temporary name is the full name with a suffix, such as "a.webp.saving". It lies in the
    // same directory, so the rename stays on one file system.
    fs::path temp = path;
    temp += ".saving";
    std::error_code ec;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // The call stands before "&& ok" here and in the next line, so the file is flushed and
        // closed even after a short write. A late error, such as a full disk, still turns ok to
        // false.
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) fs::rename(temp, path, ec);
    if (!ok || ec) {
        // Logged before the clean-up, because remove reuses ec and would overwrite the reason.
        eng::Log::Warning("share: cannot write " + path.string() + (ec ? ": " + ec.message() : ""));
        fs::remove(temp, ec);
        return false;
    }
    return true;
}
}  // namespace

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
        // Leaving for home drops the recorded frames. Edit below keeps them, so drawing can go on
        // with the same timeline.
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
            // The first press swaps this button for the replay button. OnEnable swaps them back
            // the next time the screen is enabled.
            SetActive(btnReplayLiveRecap, true);
            SetActive(btnRecapVideoRA, false);
            StartLiveRecap();
        });
    SetEvent(btnReplayLiveRecap, [this] {
        // A press during playback is ignored, and not reported either, instead of starting the
        // recap over.
        if (_isPlayingLiveRecap) return;
        PushPlayEvent(PlayEvent::ClickBtnVideoRecapReplay);
        StartLiveRecap();
    });
    SetEvent(btnSaveRecap, [this] { SaveRecap(); });
    SetEvent(btnShareRecap, [this] { ShareRecap(); });
}

bool ScreenResult::CanShowRecap() const {
    auto* recap = LiveRecapController::Instance;
    return Game()->isHaveLiveRecap && recap && recap->CanShowLiveRecap();
}

void ScreenResult::OnEnable() {
    SetActive(btnRecapVideoRA, CanShowRecap());
    SetActive(btnReplayLiveRecap, false);
    RefreshRecapControls();
}

// The routine would stop with the object anyway; the flag must not stay set, or the replay
// button would ignore every press from then on.
void ScreenResult::OnDisable() {
    StopRecap();
}

// A file being made is the user's request: it goes on while other screens show, but not past the
// screen object (the thread is stopped at its next step and nothing is written).
void ScreenResult::OnDestroy() {
    m_Export.reset();
    m_Exporting.reset();
}

void ScreenResult::Show() {
    PushPlayEvent(PlayEvent::LevelCompleted);
    if (txtPrompt) FitText(*txtPrompt, Game()->currentDescription.value_or(""), 36, 26);
    Qor::Game& game = *Game();
    // The thumbnail has to be made before StoreResult, which clones it into the cache.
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

    // With uxVersion 2 the result always goes to the Recent list and no level data is saved here.
    // With other versions it goes there only if the prompt config exists and its home_tab is 1.
    bool storeRecent = true;
    if (game.uxVersion != 2) {
        if (level >= 0) {
            Utilities::SaveLevelData();
            // The cache keeps its own copy: the next render destroys Game.thumbTexture.
            if (auto copy = Utilities::CloneTexture(game.thumbTexture)) {
                // A reference into the map, so the assignment below changes the stored entry. The
                // first result of a level finds it empty; a later one hands the old thumbnail to
                // SaveDestroy before replacing it.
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
        // Set on existing records as well as on one just made, so the id is that of the image now
        // being stored.
        game.currentLevelRecent->id = game.imgId;
        Utilities::AddLevelRecent(game.currentLevelRecent, game.aiTexture);
    }
    // Raised last, so that handlers see the level flag, the thumbnail and the Recent entry already
    // updated.
    EventController::RaiseEvent(EventList::SAVE_DATA);
}

void ScreenResult::RenderTimeLineCallBack(const std::shared_ptr<eng::Texture>& resultTexture) {
    if (imgResult) imgResult->SetTexture(resultTexture);
}

void ScreenResult::StartLiveRecap() {
    // The old routine and its fade are stopped first, otherwise two playbacks would draw into the
    // same image.
    StopRecap();
    m_Recap = eng::StartRoutine(*this, IELiveRecap());
}

void ScreenResult::StopRecap() {
    m_Recap.Stop();
    m_Fade.Stop();
    // Lowered by hand, because a routine stopped halfway never reaches its own last line.
    _isPlayingLiveRecap = false;
}

eng::Task<void> ScreenResult::IELiveRecap() {
    _isPlayingLiveRecap = true;
    auto* recap = LiveRecapController::Instance;
    const int n = recap ? recap->GetFrameCount() : 0;
    eng::Log::Error("numberOfFrames: " + std::to_string(n));
    auto settings = recap ? recap->Settings() : std::nullopt;
    const float recapTime = settings ? static_cast<float>(settings->recap_time) : 0.0f;
    // Each frame gets an equal share of recap_time, but n frames make only n - 1 fades. With 10
    // frames and 5 seconds, d is 0.5 and the nine fades take 4.5 seconds plus the pauses. The test
    // on n avoids a division by zero.
    const float d = n > 0 ? recapTime / static_cast<float>(n) : 0.0f;
    eng::Log::Error("time for each frame: " + std::to_string(d));
    // Read once, so every pause of this playback has the length of the frame in which it started.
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
    // Written as i + 1 < size because size is unsigned: size - 1 would wrap round to a huge number
    // for an empty list.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (auto* lerp = TextureLerpOperator::Instance) {
            // The callback holds the screen weakly, so a fade that outlives the screen finds null
            // and draws nothing.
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
        // The wait takes as long as the fade, then adds the pause. It also runs when there is no
        // operator, so the recap keeps its length even without pictures.
        co_await eng::WaitSeconds(d);
        co_await eng::WaitSeconds(pause);
    }
    _isPlayingLiveRecap = false;
}

}  // namespace Qor

namespace Qor {

// ---- the recap as a file ----

void ScreenResult::RefreshRecapControls() {
    // An existing m_Export is what marks a file as being made, so this must be called after each
    // change to that pointer.
    const bool busy = m_Export != nullptr;
    const bool can = CanShowRecap();
    SetActive(btnSaveRecap, can && !busy);
    SetActive(recapProgress, busy);
    // Share stays visible while a file is being made, so it can still be added to a running save.
    // It also stays if the timeline is emptied meanwhile.
    SetActive(btnShareRecap, can || busy);
    // Draws the current progress at once, so the bar doesn't open with the value left by an
    // earlier export.
    if (busy) Update();
}

float ScreenResult::recapExportProgress() const {
    return m_Export ? m_Export->progress() : 0.0f;
}

void ScreenResult::Update() {
    if (!m_Export) return;
    const float progress = m_Export->progress();
    if (imgRecapProgress) imgRecapProgress->SetFillAmount(progress);
    if (txtRecapProgress) {
        // Rounded down, so 0.996 reads as 99% and 100% appears only when the work is complete. If
        // both requests are pending, the text says "Saving".
        const int percent = static_cast<int>(std::floor(progress * 100));
        txtRecapProgress->SetText(std::string(m_PendingSave ? "Saving " : "Sharing ") +
                                  std::to_string(percent) + "%");
    }
}

void ScreenResult::WaitForRecapExport() {
    if (m_Export) m_Export->Wait();
}

void ScreenResult::SaveRecap() {
    ExportRecap(true, false);
}

void ScreenResult::ShareRecap() {
    ExportRecap(false, true);
}

std::string ScreenResult::RecapFileName() {
    return Utilities::PictureFileName() + " recap";
}

// A request ends in one of four ways: it joins the export under way, fails with a notice, reuses
// the last file, or starts a new export. The flags are raised first, so each path sees this
// request together with earlier ones.
void ScreenResult::ExportRecap(bool save, bool share) {
    m_PendingSave = m_PendingSave || save;
    m_PendingShare = m_PendingShare || share;
    // Only the flags change here. A share pressed during a save is served from the same file once
    // it is done.
    if (m_Export) return Update();

    auto* recap = LiveRecapController::Instance;
    auto settings = recap ? recap->Settings() : std::nullopt;
    if (!recap || !settings || !CanShowRecap()) {
        eng::Log::Warning("recap file: there is no recap to make");
        // Cleared on failure, or the next request would also carry out this one.
        m_PendingSave = m_PendingShare = false;
        Utilities::Notify(kRecapMakeFailed);
        return RefreshRecapControls();
    }
    RecapFile file;
    // A copy, so clearing the timeline while the file is made doesn't change what goes into it.
    // The same copy is later compared with the timeline to decide whether the file can be reused.
    file.frames.assign(recap->RenderTimeline.begin(), recap->RenderTimeline.end());
    file.recapTime = settings->recap_time;
    // The pause between fades is the screen's frame time, as the recap measures it; a slow
    // frame at the press would otherwise stretch every pause of the file.
    const float pause = std::clamp(eng::Application::Current()->time().deltaTime, 0.0f, 1 / 30.0f);
    file.plan = PlanRecapAnimation(static_cast<int>(file.frames.size()),
                                   static_cast<float>(settings->recap_time), pause,
                                   recapExportOptions.timing);
    if (file.plan.empty()) {
        eng::Log::Warning("recap file: recap_time " + std::to_string(settings->recap_time) +
                          " leaves nothing to show");
        m_PendingSave = m_PendingShare = false;
        Utilities::Notify(kRecapMakeFailed);
        return RefreshRecapControls();
    }
    // Made already for this timeline: the frames and the length are what the file is made of.
    if (m_LastRecapFile && m_LastRecapFile->recapTime == file.recapTime &&
        m_LastRecapFile->frames == file.frames) {
        // Both flags are copied and cleared before delivery, so the request is complete when
        // DeliverRecap begins.
        const bool doSave = m_PendingSave, doShare = m_PendingShare;
        m_PendingSave = m_PendingShare = false;
        return DeliverRecap(m_LastRecapFile->bytes, doSave, doShare);
    }

    // Weak, so a result that arrives after the screen is gone is dropped.
    eng::WeakRef<ScreenResult> self(this);
    m_Export = std::make_unique<RecapExport>(file.frames, file.plan, recapExportOptions,
                                             [self](RecapExport::Result result) {
                                                 if (auto* screen = self.Get())
                                                     screen->OnRecapExported(std::move(result));
                                             });
    // Moved only after the constructor has been given the frames and the plan, which would
    // otherwise be empty by then. It is kept so the finished bytes can be stored next to the
    // frames they came from.
    m_Exporting = std::move(file);
    eng::Log::Info("recap file: making " + std::to_string(m_Exporting->plan.size()) +
                   " pictures from " + std::to_string(m_Exporting->frames.size()) + " frames");
    RefreshRecapControls();
}

void ScreenResult::OnRecapExported(RecapExport::Result result) {
    m_Export.reset();  // its thread has ended: this arrives after its last step
    // Taken only now, so requests added during the export count. They are cleared on the failure
    // path too.
    const bool doSave = m_PendingSave, doShare = m_PendingShare;
    m_PendingSave = m_PendingShare = false;
    std::optional<RecapFile> made = std::move(m_Exporting);
    // A moved-from optional still holds a value, so it has to be emptied explicitly.
    m_Exporting.reset();
    // Must follow the reset of m_Export, or the controls would still show the export as running.
    RefreshRecapControls();
    if (!result.ok()) {
        eng::Log::Warning("recap file: " + result.error);
        Utilities::Notify(kRecapMakeFailed);
        return;
    }
    eng::Log::Info("recap file: " + std::to_string(result.steps) + " pictures, " +
                   std::to_string(result.width) + " x " + std::to_string(result.height) + ", " +
                   std::to_string(result.file.size()) + " bytes");
    if (!made) made.emplace();
    made->bytes = std::move(result.file);
    // Stored before delivery, so a failed save or share can be tried again without making the file
    // anew. A failed export leaves the previous file in place.
    m_LastRecapFile = std::move(made);
    DeliverRecap(m_LastRecapFile->bytes, doSave, doShare);
}

// Saving and sharing are independent, and each reports its own outcome. Sharing needs a real file
// on disk, while the gallery takes the bytes directly.
void ScreenResult::DeliverRecap(const std::vector<uint8_t>& file, bool save, bool share) {
    const std::string name = RecapFileName();
    if (save)
        eng::GallerySaver::Current().SaveFile(
            file, kGalleryAlbum, name, kRecapExtension, [](const eng::GallerySaveResult& r) {
                if (!r.ok) eng::Log::Warning("gallery: " + r.error);
                Utilities::Notify(r.ok ? kRecapSaved : kRecapSaveFailed);
            });
    if (!share) return;
    const fs::path dir = Utilities::ShareDirectory();
    std::error_code ec;
    // A directory that already exists is not an error, so ec is set only when it can't be made.
    fs::create_directories(dir, ec);
    // The extension is appended to the name, so a dot inside the name cuts nothing off.
    const fs::path path = dir / (name + "." + kRecapExtension);
    if (ec || !WriteWhole(path, file)) {
        if (ec) eng::Log::Warning("share: cannot create " + dir.string() + ": " + ec.message());
        Utilities::Notify(kRecapShareFailed);
        return;
    }
    // The callback owns copies of the bytes and the name, since it may run after the caller's data
    // has changed or gone. It doesn't touch the screen, so it needs no weak reference.
    eng::ShareSheet::Current().ShareFile(
        path.string(), "", [file, name, save](const eng::ShareResult& r) {
            switch (r.status) {
                case eng::ShareStatus::Opened:
                    Utilities::Notify(kRecapOpening);
                    break;
                case eng::ShareStatus::NoSheet:
                    // Nothing here shares files: the recap goes where the user finds it, once.
                    eng::Log::Info("share: no share sheet; the file is at " + r.path);
                    // The save above has already passed the same bytes to the gallery, and a
                    // second call would leave two copies.
                    if (save) {
                        Utilities::Notify(kRecapNoShare);
                        break;
                    }
                    eng::GallerySaver::Current().SaveFile(
                        file, kGalleryAlbum, name, kRecapExtension,
                        [](const eng::GallerySaveResult& saved) {
                            // This notice has to cover both steps: success tells the user where
                            // the recap went, and failure means it was neither shared nor saved.
                            if (!saved.ok) eng::Log::Warning("gallery: " + saved.error);
                            Utilities::Notify(saved.ok ? kRecapNoShareSaved : kRecapShareFailed);
                        });
                    break;
                case eng::ShareStatus::Failed:
                    eng::Log::Warning("share: " + r.error);
                    Utilities::Notify(kRecapShareFailed);
                    break;
            }
        });
}

}  // namespace Qor
