/*
 * Reads the reminder data from JSON and answers, by index, what each reminder says and how long it
 * waits.
 */
#include "app/services/Notification/NotificationData.h"

#include <fstream>
#include <sstream>

#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonService.h"

namespace Qor {

std::string NotificationData::RandomMessage() const {
    // Returning early also protects the range below, where size() - 1 would wrap around on an
    // empty pool.
    if (listMgs.empty()) return {};
    // Seeded once and shared by all instances, so successive calls continue one random sequence.
    static std::mt19937 random(std::random_device{}());
    return listMgs[std::uniform_int_distribution<size_t>(0, listMgs.size() - 1)(random)];
}

std::string NotificationData::GetMessage(size_t index) const {
    // An index out of range is treated like an entry without its own text: both draw from the
    // pool.
    if (index < listInfo.size() && !listInfo[index].message.empty()) return listInfo[index].message;
    return RandomMessage();
}

double NotificationData::GetTimeSpan(size_t index) const {
    if (index >= listInfo.size()) return 0;
    const auto& info = listInfo[index];
    // Fractions are kept, so 0.5 hours gives 1800 seconds and 2 days give 172800.
    switch (info.timeType) {
        case NotificationTimeType::Second:
            return info.time;
        case NotificationTimeType::Hour:
            return info.time * 3600.0;
        default:
            return info.time * 86400.0;
    }
}

std::filesystem::path NotificationDataPath() {
    return FindAssetsDir(std::nullopt) / "config/NotificationData.json";
}

std::optional<NotificationData> LoadNotificationData(const std::filesystem::path& path,
                                                     std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The parser receives the same error pointer, so a caller learns the reason from one place for
    // both kinds of failure.
    return JsonService().FromJson<NotificationData>(text.str(), error);
}

}  // namespace Qor
