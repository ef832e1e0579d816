#pragma once
// Body of the anonymous login POST.
#include <optional>
#include <string>

namespace Qor {

struct LoginRequest {
    std::optional<std::string> uuid;      // the installation's device identifier
    std::optional<std::string> platform;  // "android" or "ios"
    std::optional<std::string> idfa;      // tracking identifier; empty or null until known
    std::optional<std::string> pseudoId;  // app-analytics instance id; empty or null until known
    std::optional<std::string> deviceToken = std::string("test");

    static void Describe(auto& v, auto& self) {
        v.Field("uuid", self.uuid);
        v.Field("platform", self.platform);
        v.Field("idfa", self.idfa);
        v.Field("pseudoId", self.pseudoId);
        v.Field("deviceToken", self.deviceToken);
    }
};

}  // namespace Qor
