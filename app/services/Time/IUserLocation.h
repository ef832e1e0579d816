#pragma once
// The device's country from its IP address, and the region it belongs to. Bound by the
// services hub (Services()->Location()). Main thread.
#include <functional>
#include <string>

namespace Qor {

class IUserLocation {
public:
    virtual ~IUserLocation() = default;
    virtual void RequestInfo(std::function<void(bool)> callback) = 0;
    virtual std::string GetAddressInfo() const = 0;
    virtual std::string GetCountryName() const = 0;
    virtual std::string GetCountryCode() const = 0;
    // "gdpr", "europe", "oceania", "africa", "asia", "north america", "south america",
    // "middle east", or empty for an unknown or missing country.
    virtual std::string GetRegion() const = 0;
    virtual bool IsRegionGDPR() const = 0;
    virtual bool IsHasInfo() const = 0;
};

}  // namespace Qor
