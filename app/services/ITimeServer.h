#pragma once
// The server-time module as the services hub uses it: where to ask, how to check, one refresh,
// and "now" in local ticks (100 ns since 0001-01-01 local wall time). The module itself comes
// with the time service; until it is bound the hub refreshes from the local clock, as the
// offline check type does.
#include <cstdint>
#include <functional>
#include <string>

#include "app/services/ServiceData.h"

namespace Qor {

class ITimeServer {
public:
    virtual ~ITimeServer() = default;
    virtual void SetServerUrl(const std::string& url) = 0;
    virtual void SetCheckType(TimeCheckType type) = 0;
    // One refresh; `done(true)` when "now" is good to use.
    virtual void RequestTimeNow(std::function<void(bool ok)> done) = 0;
    virtual int64_t GetTimeNowToLocalTicks() = 0;
};

}  // namespace Qor
