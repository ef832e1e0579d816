#pragma once
// The pre-start consent step, as the event bus sees it. When the start scene holds a behaviour
// implementing this, the bus deactivates its own object, calls StartGetConsent and holds its
// initialisation (lifecycle collection and awake calls) until onGetDone runs; onGetDone may run
// inside the call or in a later frame.
#include <functional>

namespace Qor {

class ServicesConfig;

class IPreStartConsent {
public:
    virtual ~IPreStartConsent() = default;
    virtual void StartGetConsent(ServicesConfig* config, std::function<void()> onGetDone) = 0;
};

}  // namespace Qor
