#pragma once
// Recap settings received from the backend; there is no local default.
#include <cstdint>
#include <optional>

#include "app/records/Response.h"

namespace Qor {

struct LiveVideoConfig {
    int32_t recap_time = 0;        // total length of the recap replay, seconds
    int32_t max_recap_frames = 0;  // frame limit of the recap timeline
    int32_t min_recap_frames = 0;  // fewest frames for which a recap is offered

    bool operator==(const LiveVideoConfig&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("recap_time", self.recap_time);
        v.Field("max_recap_frames", self.max_recap_frames);
        v.Field("min_recap_frames", self.min_recap_frames);
    }
};

struct LiveVideoConfigResponse : Response {
    struct Data {
        std::optional<Qor::LiveVideoConfig> liveVideoConfig;

        static void Describe(auto& v, auto& self) {
            v.Field("liveVideoConfig", self.liveVideoConfig);
        }
    };

    std::optional<Data> data;

    static void Describe(auto& v, auto& self) {
        Response::Describe(v, self);
        v.Field("data", self.data);
    }
};

}  // namespace Qor
