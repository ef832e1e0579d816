/*
 * Turns the reminder data into a fresh schedule whenever the application pauses or quits, and
 * polls for due reminders in between. The data and the notification object are both created on
 * first use and then kept. Init must come first, since RegisterNotification and Update do nothing
 * before it.
 */
#include "app/services/Notification/NotificationBehaviour.h"

#include "app/core/settings/DataDirectory.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace Qor {

const NotificationData* NotificationBehaviour::Data() {
    if (!m_DataLoaded) {
        // Set before loading, so a failure is logged once and later calls return null without
        // reading the file again.
        m_DataLoaded = true;
        if (dataOverride) {
            m_Data = dataOverride;
        } else {
            std::string why;
            m_Data = LoadNotificationData(NotificationDataPath(), &why);
            if (!m_Data) eng::Log::Warning("NotificationData: " + why + "; no reminders");
        }
    }
    return m_Data ? &*m_Data : nullptr;
}

BaseNotification& NotificationBehaviour::Notification() {
    // The directory is read only here, so dataDirectory must be set before the first call.
    if (!m_Notification)
        m_Notification = std::make_unique<DesktopNotification>(
            dataDirectory.empty() ? DataDirectory::Current() : dataDirectory);
    return *m_Notification;
}

void NotificationBehaviour::Init() {
    Notification().Init();
    m_IsInit = true;
}

void NotificationBehaviour::RegisterNotification() {
    const NotificationData* data = Data();
    // Leaving before the cancel keeps the existing schedule when there is no data to replace it
    // with.
    if (!data || !m_IsInit) return;
    BaseNotification& n = Notification();
    // Without clearing first, each pause would add another copy of every reminder.
    n.CancelAllNotification();
    if (n.testDelaySeconds != 0)
        n.ScheduleNotification(BaseNotification::GameName(), data->RandomMessage(),
                               n.testDelaySeconds);
    for (size_t i = 0; i < data->listInfo.size(); ++i)
        n.ScheduleNotification(BaseNotification::GameName(), data->GetMessage(i),
                               data->GetTimeSpan(i));
}

void NotificationBehaviour::Update() {
    if (!m_IsInit) return;
    auto* app = eng::Application::Current();
    const double now = app ? app->time().realtimeSinceStartup : 0;
    if (now < m_NextPoll) return;
    // Frames within the next second return early: after a poll at 5.0, the next comes at 6.0 or
    // later.
    m_NextPoll = now + 1;
    Notification().Poll();
}

void NotificationBehaviour::OnApplicationPause(bool paused) {
    if (paused) RegisterNotification();
}

void NotificationBehaviour::OnApplicationQuit() {
    RegisterNotification();
}

}  // namespace Qor
