/*
 * Keeps reminders in a list, writes the list to a JSON file when it changes, and shows the due
 * ones from Poll. Init, CancelAllNotification and ScheduleNotification first call Load, which
 * reads the file once per object. Poll does not load, so it does nothing until one of those has
 * run. Call Init before polling, because it discards overdue reminders that Poll would otherwise
 * show.
 */
#include "app/services/Notification/BaseNotification.h"

#include <libnotify/notify.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/json/DateTime.h"
#include "app/core/json/JsonService.h"
#include "app/services/Platform/AppFacts.h"
#include "app/state/LocalTicks.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

// The form in which Load and Save exchange reminders with the JSON service; both copy it field by
// field to or from Pending.
struct StoredReminder {
    std::string title;
    std::string message;
    int64_t due = 0;
    static void Describe(auto& v, auto& self) {
        v.Field("title", self.title);
        v.Field("message", self.message);
        v.Field("due", self.due);
    }
};

// One function shared by all instances, created on first use. It is empty until SetShower fills
// it, and Poll then goes to ShowOnDesktop.
DesktopNotification::Shower& TheShower() {
    static DesktopNotification::Shower shower;
    return shower;
}

}  // namespace

std::string BaseNotification::GameName() {
    return AppFacts::PRODUCT_NAME;
}

void BaseNotification::Init() {
    eng::Log::Warning("Notification: Init");
}
void BaseNotification::CancelAllNotification() {
    eng::Log::Warning("Notification: CancelAllNotification");
}
void BaseNotification::ScheduleNotification(const std::string&, const std::string&, double) {
    eng::Log::Warning("Notification: ScheduleNotification");
}
void BaseNotification::RequestAuthorization() {
    eng::Log::Warning("Notification: RequestAuthorization");
}

DesktopNotification::DesktopNotification(std::filesystem::path dataDirectory)
    : m_Dir(std::move(dataDirectory)) {}

void DesktopNotification::SetShower(Shower shower) {
    TheShower() = std::move(shower);
}

// The ticks are read as local time and converted to seconds since 1970, the unit of Pending::due,
// so the two compare directly.
int64_t DesktopNotification::Now() {
    return DateTime(LocalTicks::Now(), DateTimeKind::Local).ToUnixSeconds();
}

void DesktopNotification::Load() {
    if (m_Loaded) return;
    // Set before reading, so a missing or unreadable file is not tried again; the list starts
    // empty and the next successful Save replaces the file.
    m_Loaded = true;
    std::ifstream in(FilePath(), std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    auto stored = JsonService().FromJson<std::vector<StoredReminder>>(text.str());
    if (!stored) {
        eng::Log::Warning("notifications: the schedule is unreadable and starts empty");
        return;
    }
    for (auto& r : *stored) m_Pending.push_back({r.title, r.message, r.due});
}

void DesktopNotification::Save() const {
    std::vector<StoredReminder> stored;
    for (const auto& p : m_Pending) stored.push_back({p.title, p.message, p.due});
    // The list is written to a second file and renamed over the real one, so a failed write
    // returns with the previous schedule still in place.
    const std::filesystem::path tmp = FilePath().string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << JsonService().ToJson(stored);
        if (!out) {
            eng::Log::Warning("notifications: the schedule cannot be written");
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, FilePath(), ec);
    if (ec) eng::Log::Warning("notifications: the schedule cannot be written");
}

void DesktopNotification::Init() {
    Load();
    const int64_t now = Now();
    const auto before = m_Pending.size();
    // A reminder due exactly now counts as past, as it does in Poll: at 1000, one due at 1000 goes
    // and one due at 1001 stays.
    std::erase_if(m_Pending, [now](const Pending& p) { return p.due <= now; });
    if (m_Pending.size() != before) {
        eng::Log::Info("notifications: " + std::to_string(before - m_Pending.size()) +
                       " reminder(s) fell due while the program was closed");
        Save();
    }
}

void DesktopNotification::CancelAllNotification() {
    // Loading first marks the file as read, so a later call cannot bring the cleared reminders
    // back from disk.
    Load();
    m_Pending.clear();
    Save();
}

void DesktopNotification::ScheduleNotification(const std::string& title, const std::string& message,
                                               double delaySeconds) {
    Load();
    // The delay is rounded to whole seconds, halves away from zero: at 1000, a delay of 1.5 gives
    // a due time of 1002.
    m_Pending.push_back({title, message, Now() + static_cast<int64_t>(std::llround(delaySeconds))});
    Save();
}

void DesktopNotification::RequestAuthorization() {
    // The desktop asks nothing: its notification service shows what the user allows.
    eng::Log::Info("notifications: no permission to ask on the desktop");
}

void DesktopNotification::Poll() {
    if (!m_Loaded || m_Pending.empty()) return;
    const int64_t now = Now();
    bool changed = false;
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        // A replacement set through SetShower takes precedence over the desktop service.
        const bool shown = TheShower() ? TheShower()(it->title, it->message)
                                       : ShowOnDesktop(it->title, it->message);
        if (!shown) eng::Log::Info("Notification: " + it->title + ": " + it->message);
        // The reminder is removed whether or not it was shown, so it is never retried; the log
        // line stands in for it. erase returns the next element, which is why only the branch for
        // later reminders advances the iterator.
        it = m_Pending.erase(it);
        changed = true;
    }
    // One write covers all the reminders removed in this pass.
    if (changed) Save();
}

bool DesktopNotification::ShowOnDesktop(const std::string& title, const std::string& message) {
    // Without a session bus the library would try to start one: only use a running one.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return false;
    // The library is initialised on the first reminder that gets this far, and later calls reuse
    // it.
    if (!notify_is_initted() && !notify_init(GameName().c_str())) return false;
    NotifyNotification* n = notify_notification_new(title.c_str(), message.c_str(), nullptr);
    if (!n) return false;
    GError* error = nullptr;
    const bool ok = notify_notification_show(n, &error);
    if (error) {
        eng::Log::Warning(std::string("notifications: the desktop did not show it: ") +
                          error->message);
        // An error filled in by the library belongs to the caller and must be freed here.
        g_error_free(error);
    }
    // Gives up the reference obtained from notify_notification_new; without this each reminder
    // would leak an object.
    g_object_unref(G_OBJECT(n));
    return ok;
}

}  // namespace Qor
