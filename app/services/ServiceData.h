#pragma once
// The services' persisted record: the AB group the user is in and how server time is checked.
// One instance for the run, in Pool; stored as JSON in the secure data service under
// "ServiceData" by ServicesController::SaveData. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/json/JsonValue.h"

namespace Qor {

// Whether "now" comes from the time server (stored as its number).
enum class TimeCheckType : int32_t {
    AllOffline = 0,  // never ask; every refresh succeeds
    AllOnline = 1,   // ask; a failed request is a failed refresh
    Mix = 2,         // ask; a failed request still counts as a refresh
};

// Extra analytics parameters for one event, computed when the event is pushed.
using EventParamProvider = std::function<std::map<std::string, std::string>()>;

class ServiceData {
public:
    TimeCheckType timeCheckType = TimeCheckType::AllOffline;
    std::optional<std::string> abVersionName;  // test key name + "_v" + group version
    std::optional<std::string> abVersion;      // that version number as text
    // Run-time hooks only: never stored (written as null, ignored on reading).
    std::shared_ptr<std::map<std::string, EventParamProvider>> dictCustomParams;

    // Made ready after loading; run-time members start empty whatever was stored.
    void Init() { dictCustomParams.reset(); }
    // Creates the map on first use; a null provider is ignored.
    void SetDictEventParam(const std::string& eventName, EventParamProvider provider);

    static void Describe(auto& v, auto& self) {
        v.Field("timeCheckType", self.timeCheckType);
        v.Field("abVersionName", self.abVersionName);
        v.Field("abVersion", self.abVersion);
        v.Property("dictCustomParams", [] { return json::Value(nullptr); });
    }
};

}  // namespace Qor
