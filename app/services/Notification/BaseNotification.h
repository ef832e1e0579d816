#pragma once
// The application's face of local notifications. The base only logs each call; the desktop
// implementation keeps the schedule in the data directory ("notifications.json") and shows each
// reminder when it falls due while the program runs, through the desktop notification service
// over the session bus when there is one, else in the log. Reminders that fell due while the
// program was closed are dropped at the next start (logged). Main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Qor {

class BaseNotification {
public:
    static constexpr const char* NOTIFICATION_CHANNEL_ID = "notification_channel";
    static std::string GameName();

    virtual ~BaseNotification() = default;
    virtual void Init();
    virtual void CancelAllNotification();
    virtual void ScheduleNotification(const std::string& title, const std::string& message,
                                      double delaySeconds);
    virtual void RequestAuthorization();
    // Called about once a second while the program runs.
    virtual void Poll() {}

    int testDelaySeconds = 0;  // 0: no test notification
};

class DesktopNotification final : public BaseNotification {
public:
    struct Pending {
        std::string title;
        std::string message;
        int64_t due = 0;  // seconds since 1970 UTC
    };
    // What shows a due reminder; true when the desktop showed it.
    using Shower = std::function<bool(const std::string& title, const std::string& message)>;

    explicit DesktopNotification(std::filesystem::path dataDirectory);
    void Init() override;
    void CancelAllNotification() override;
    void ScheduleNotification(const std::string& title, const std::string& message,
                              double delaySeconds) override;
    void RequestAuthorization() override;
    void Poll() override;

    const std::vector<Pending>& Scheduled() const { return m_Pending; }
    std::filesystem::path FilePath() const { return m_Dir / "notifications.json"; }
    // Replaces the desktop service (tests).
    static void SetShower(Shower shower);
    // libnotify over the session bus; false when there is no session bus or it fails.
    static bool ShowOnDesktop(const std::string& title, const std::string& message);

private:
    void Load();
    void Save() const;
    static int64_t Now();

    std::filesystem::path m_Dir;
    std::vector<Pending> m_Pending;
    bool m_Loaded = false;
};

}  // namespace Qor
