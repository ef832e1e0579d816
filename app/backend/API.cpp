/*
 * Turns the stored server type into a backend base address: BASE_PRODUCT finds the store through
 * the services hub, BaseFor makes the choice, and the chosen setting loses its trailing slashes so
 * that link paths starting with "/" can be appended directly.
 */
#include "app/backend/API.h"

#include "app/core/Controllers.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/ServicesController.h"
#include "app/state/data/IDataService.h"

namespace Qor {
namespace {

// Strips every trailing slash, so "host//" becomes "host"; the empty check keeps back() valid when
// the text is nothing but slashes.
std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string API::BASE_LIVE() {
    return WithoutTrailingSlash(DeploymentSettings::Current().baseUrlLive);
}
std::string API::BASE_DEV() {
    return WithoutTrailingSlash(DeploymentSettings::Current().baseUrlDev);
}
std::string API::BASE_PRE_LIVE() {
    return WithoutTrailingSlash(DeploymentSettings::Current().baseUrlPreLive);
}
std::string API::INTERNET_PROBE() {
    return DeploymentSettings::Current().internetProbeUrl;
}

std::string API::BaseFor(const IDataService* plainStore) {
    std::string type =
        plainStore ? plainStore->GetString(SERVER_TYPE, SERVER_TYPE_LIVE) : SERVER_TYPE_LIVE;
    if (type == SERVER_TYPE_LIVE) return BASE_LIVE();
    if (type == SERVER_TYPE_DEV) return BASE_DEV();
    return BASE_PRE_LIVE();
}

std::string API::BASE_PRODUCT() {
    auto* services = Controllers::Get<ServicesController>();
    return BaseFor(services ? &services->DataNormal() : nullptr);
}

}  // namespace Qor
