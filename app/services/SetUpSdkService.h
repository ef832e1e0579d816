#pragma once
// The start-up of an outside analytics service, as the services hub drives it: Init once, then
// the callback says whether the service is ready. A mobile build plugs in the real service's
// start-up; the desktop has no such service and uses ReadyAtOnceSdk, which answers ready at once
// (so the events that hang on readiness, and the login after them, still happen).
#include <functional>

namespace Qor {

class ISetUpSdkService {
public:
    enum State { NotStarted = 0, Starting = 1, Ready = 2, Failed = 3 };

    virtual ~ISetUpSdkService() = default;
    virtual void Init(std::function<void(bool ready)> callback) = 0;
    virtual int GetState() const = 0;
    virtual bool IsReady() const { return GetState() == Ready; }
};

class ReadyAtOnceSdk final : public ISetUpSdkService {
public:
    void Init(std::function<void(bool ready)> callback) override {
        state_ = Ready;
        if (callback) callback(true);
    }
    int GetState() const override { return state_; }

private:
    int state_ = NotStarted;
};

}  // namespace Qor
