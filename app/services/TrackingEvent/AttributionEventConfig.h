#pragma once
// The attribution event table of the services configuration (ServicesConfig's
// attributionEventConfig): one row per application event, with each platform's attribution
// token and two switches. The game flow reads the level lists from it (which levels also report
// a numbered "play_level_{N}" or "play_level_first_time_{N}" event); the analytics sinks read the
// tokens and switches. Read-only after loading; main thread.
//
//   auto table = AttributionEventConfig::FromJson(config.attributionEventConfig, &why);
//   std::vector<int> everyPlay = table->GetListPlayLevel();    // rows "play_level_<int>"
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/json/JsonValue.h"

namespace Qor {

class AttributionEventConfig {
public:
    struct PlatformParam {
        std::string attributionEventId;
        bool isPushEventAppAnalytic = false;
        bool isAttributionRev = false;

        static void Describe(auto& v, auto& self) {
            v.Field("attributionEventId", self.attributionEventId);
            v.Field("isPushEventAppAnalytic", self.isPushEventAppAnalytic);
            v.Field("isAttributionRev", self.isAttributionRev);
        }
    };

    struct Param {
        std::string gameEvent;
        PlatformParam android;
        PlatformParam iOS;

        static void Describe(auto& v, auto& self) {
            v.Field("gameEvent", self.gameEvent);
            v.Field("android", self.android);
            v.Field("iOS", self.iOS);
        }
    };

    std::string attributionEventConfigUrl;
    std::vector<Param> listData;

    static void Describe(auto& v, auto& self) {
        v.Field("attributionEventConfigUrl", self.attributionEventConfigUrl);
        v.Field("listData", self.listData);
    }

    // The table as the configuration holds it; empty, with the reason, when it does not read.
    static std::optional<AttributionEventConfig> FromJson(const json::Value& value,
                                                          std::string* error = nullptr);

    // For each row in order: skipped when `ignore` is not empty and the name contains it, or
    // when the name lacks `prefix`; else the text between the first `prefix` and the first `end`
    // after it (to the end of the name for an empty `end`) is added when it is an integer.
    std::vector<int> GetListValueEvent(const std::string& prefix, const std::string& end,
                                       const std::string& ignore) const;
    std::vector<int> GetListPlayLevel() const { return GetListValueEvent("play_level_", "", ""); }
    std::vector<int> GetListPlayLevelFirstTime() const {
        return GetListValueEvent("play_level_first_time_", "", "");
    }
    // Event name to the Android token, for rows where both are set; a later row wins.
    std::map<std::string, std::string> GetDictEvent() const;
};

}  // namespace Qor
