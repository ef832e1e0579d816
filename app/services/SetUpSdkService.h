#pragma once
// The start-up of an outside analytics service, as the services hub drives it: Init once, then
// the callback says whether the service is ready. SetUpModules.h has the start-ups over the
// outside services; ReadyAtOnceSdk answers ready at once (tests that need the login without an
// app-analytics service).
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
