#pragma once
// Live-render settings handed out at login.
#include <cstdint>

namespace Qor {

struct LiveRenderConfig {
    float refreshRate = 0;           // seconds between live render requests while drawing
    int32_t is_realtime_render = 0;  // 1 = render live while drawing; anything else = off

    bool IsRealtimeRender() const { return is_realtime_render == 1; }

    static void Describe(auto& v, auto& self) {
        v.Field("refreshRate", self.refreshRate);
        v.Field("is_realtime_render", self.is_realtime_render);
    }
};

}  // namespace Qor
