#pragma once
// "Now" from a time server instead of the device clock, refreshed on a period. Bound by the
// services hub (Services()->TimeServer()). Main thread.
#include <functional>
#include <string>

#include "app/core/json/DateTime.h"
#include "app/services/ServiceData.h"

namespace Qor {

class ITimeServer {
public:
    virtual ~ITimeServer() = default;
    virtual void SetCheckType(TimeCheckType type) = 0;
    // Refreshes every delaySeconds of real time, the first on the next frame.
    virtual void RequestTimeAuto(float delaySeconds, std::function<void(bool)> callback) = 0;
    // One refresh; dropped (never called back) while one is under way.
    virtual void RequestTimeNow(std::function<void(bool)> callback) = 0;
    virtual bool IsHaveTimeNow() const = 0;
    // The server's now (local / UTC) when an answer is held, else the device's local now.
    virtual DateTime GetTimeNowToLocal() const = 0;
    virtual DateTime GetTimeNow() const = 0;
    virtual void SetServerURL(const std::string& url) = 0;
};

}  // namespace Qor
