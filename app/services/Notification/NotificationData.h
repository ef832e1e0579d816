#pragma once
// The reminder asset (assets/config/NotificationData.json): a pool of friendly messages and the
// reminders to schedule, each with its own message (or one from the pool) and a delay.
//
//   auto data = Qor::LoadNotificationData(Qor::NotificationDataPath());
//   double seconds = data->GetTimeSpan(0);   // 1.5 hours -> 5400
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Qor {

enum class NotificationTimeType : int { Second = 0, Hour = 1, Day = 2 };

struct NotificationInfo {
    std::string message;  // empty: one from the pool
    float time = 0;
    NotificationTimeType timeType = NotificationTimeType::Day;

    static void Describe(auto& v, auto& self) {
        v.Field("message", self.message);
        v.Field("time", self.time);
        v.Field("timeType", self.timeType);
    }
};

class NotificationData {
public:
    std::vector<std::string> listMgs;
    std::vector<NotificationInfo> listInfo;

    // A uniformly chosen pool message; empty when the pool is.
    std::string RandomMessage() const;
    std::string GetMessage(size_t index) const;
    // The entry's delay in seconds (any unknown time type counts as days).
    double GetTimeSpan(size_t index) const;

    static void Describe(auto& v, auto& self) {
        v.Field("listMgs", self.listMgs);
        v.Field("listInfo", self.listInfo);
    }
};

std::filesystem::path NotificationDataPath();
// None (with the reason) when the file is missing or does not read.
std::optional<NotificationData> LoadNotificationData(const std::filesystem::path& path,
                                                     std::string* error = nullptr);

}  // namespace Qor
