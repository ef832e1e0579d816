#pragma once
// Where the backend is: the three base URLs of the deployment settings, the one in force chosen
// by the plain preference "SERVER_TYPE" (read again on every access, so the debug menu's choice
// applies at the next start without any cache to reset), and the endpoint links built on it.
//
//   std::string url = API::LINK::GET_LIST_LEVEL();   // BASE_PRODUCT() + "/api/level"
//
// Main thread only (the preference is read through the services hub).
#include <string>

namespace Qor {

class IDataService;

struct API {
    static constexpr const char* SERVER_TYPE = "SERVER_TYPE";
    static constexpr const char* SERVER_TYPE_LIVE = "LIVE";
    static constexpr const char* SERVER_TYPE_DEV = "DEV";
    static constexpr const char* SERVER_TYPE_PRE_LIVE = "PRE_LIVE";

    // From the deployment settings, without a trailing "/".
    static std::string BASE_LIVE();
    static std::string BASE_DEV();
    static std::string BASE_PRE_LIVE();
    // The well-known address the internet probe asks.
    static std::string INTERNET_PROBE();

    // "LIVE" (also when the preference is unset or there is no services hub) selects BASE_LIVE,
    // "DEV" selects BASE_DEV, anything else BASE_PRE_LIVE.
    static std::string BASE_PRODUCT();
    // The same choice from a given store (null: unset).
    static std::string BaseFor(const IDataService* plainStore);

    struct LINK {
        static std::string LOGIN() { return BASE_PRODUCT() + "/api/auth/login-anonymous"; }
        static std::string GET_LIST_LEVEL() { return BASE_PRODUCT() + "/api/level"; }
        static std::string GET_LIST_CATEGORIES() { return BASE_PRODUCT() + "/api/category"; }
        static std::string GET_IMAGE_PREVIEW() {
            return BASE_PRODUCT() + "/api/level/image-preview";
        }
        static std::string GENERATE_IMAGE() { return BASE_PRODUCT() + "/api/image/generate/v1"; }
        static std::string GET_LIVE_VIDEO_CONFIG() {
            return BASE_PRODUCT() + "/api/system/live-video/configs";
        }
        static std::string GET_PROMPT() { return BASE_PRODUCT() + "/api/system/custom-prompt"; }
    };
};

}  // namespace Qor
