/*
 * Holds the decoded login answer: the shared envelope texts, plus an optional payload with the
 * session token and the settings blocks. The Describe lists drive both reading and writing, so a
 * member left out of its list is neither filled nor sent.
 */
#pragma once
// Answer to the anonymous login.
#include <cstdint>
#include <optional>
#include <string>

#include "app/records/CustomPromptConfig.h"
#include "app/records/LiveRenderConfig.h"
#include "app/records/Response.h"

namespace Qor {

struct LoginResponse : Response {
    struct M_Data {
        // The backend's user record; the client does not use it.
        struct M_UserInfo {
            int64_t userID = 0;

            static void Describe(auto& v, auto& self) { v.Field("userID", self.userID); }
        };

        std::optional<std::string> accessToken;  // sent back as "x-access-token"; never log it
        std::optional<M_UserInfo> userInfo;
        std::optional<std::string> versionStatus;
        std::optional<LiveRenderConfig> liveRenderConfig;
        std::optional<CustomPromptConfig> customPromptConfig;

        static void Describe(auto& v, auto& self) {
            v.Field("accessToken", self.accessToken);
            v.Field("userInfo", self.userInfo);
            v.Field("versionStatus", self.versionStatus);
            v.Field("liveRenderConfig", self.liveRenderConfig);
            v.Field("customPromptConfig", self.customPromptConfig);
        }
    };

    // Null when the answer has no payload. Its members can be missing one by one as well, so test
    // both levels before use.
    std::optional<M_Data> data;

    static void Describe(auto& v, auto& self) {
        Response::Describe(v, self);
        v.Field("data", self.data);
    }
};

}  // namespace Qor
