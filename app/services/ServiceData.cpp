/*
 * Registers run-time parameter providers by event name; a second provider for the same event
 * replaces the first.
 */
#include "app/services/ServiceData.h"

namespace Qor {

void ServiceData::SetDictEventParam(const std::string& eventName, EventParamProvider provider) {
    if (!provider) return;
    if (!dictCustomParams)
        dictCustomParams = std::make_shared<std::map<std::string, EventParamProvider>>();
    (*dictCustomParams)[eventName] = std::move(provider);
}

}  // namespace Qor
