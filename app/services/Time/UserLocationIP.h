#pragma once
// The IP location module: a GET of the lookup address answers a JSON country record; the country
// code maps to a region through the built-in table (the first region, in table order, that
// lists it: the GDPR countries come before the rest of Europe). Main thread.
//
//   location->RequestInfo([location](bool ok) { if (ok && location->IsRegionGDPR()) ... });
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/services/Time/IUserLocation.h"
#include "engine/net/HttpClient.h"

namespace Qor {

class UserLocationIP final : public IUserLocation {
public:
    struct CountryInfoIP {
        std::string ipAddress;
        std::string countryCode;
        std::string countryName;
        std::string region;

        static void Describe(auto& v, auto& self) {
            v.Field("ipAddress", self.ipAddress);
            v.Field("countryCode", self.countryCode);
            v.Field("countryName", self.countryName);
            v.Field("region", self.region);
        }
    };
    // Region name -> (lower-case country code -> lower-case country name), in table order.
    using RegionTable = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

    static const char* const COUNTRY_REGION_DB;
    static constexpr double REQUEST_TIMEOUT_SECONDS = 10;
    // The built-in address: the location helper of the deployment's backend.
    static std::string REQUEST_INFO_URL();

    UserLocationIP();
    ~UserLocationIP() override;

    void RequestInfo(std::function<void(bool)> callback) override;
    std::string GetAddressInfo() const override { return m_Info.ipAddress; }
    std::string GetCountryName() const override { return m_Info.countryName; }
    std::string GetCountryCode() const override { return m_Info.countryCode; }
    std::string GetRegion() const override;
    bool IsRegionGDPR() const override;
    bool IsHasInfo() const override { return m_IsHasInfo; }

    const RegionTable& Regions() const { return m_RegionDB; }
    // Where RequestInfo asks; the built-in address unless set.
    std::string requestUrl;

private:
    CountryInfoIP m_Info;
    bool m_IsHasInfo = false;
    RegionTable m_RegionDB;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace Qor
