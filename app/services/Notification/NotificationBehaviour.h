#pragma once
// Owns the reminder data and schedules it: every trip to the background and the quit replace
// whatever was scheduled with the whole set, counted from that moment. Switched on by
// NotificationController (Init); until then nothing is scheduled. A behaviour on the module
// host. Main thread.
#include <memory>
#include <optional>

#include "app/core/_BaseBehaviour.h"
#include "app/services/Notification/BaseNotification.h"
#include "app/services/Notification/NotificationData.h"

namespace Qor {

class NotificationBehaviour : public _BaseBehaviour {
public:
    // Where the desktop schedule is kept; empty: DataDirectory::Current().
    std::filesystem::path dataDirectory;
    // Replaces the asset (tests); none: "NotificationData" from the assets folder.
    std::optional<NotificationData> dataOverride;

    void Init();
    bool IsInit() const { return m_IsInit; }
    void RegisterNotification();
    const NotificationData* Data();
    BaseNotification& Notification();

    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    bool m_IsInit = false;
    bool m_DataLoaded = false;
    std::optional<NotificationData> m_Data;
    std::unique_ptr<BaseNotification> m_Notification;
    double m_NextPoll = 0;
};

}  // namespace Qor
