#pragma once
// The start-up modules of the two outside services that become ready asynchronously.
// Main thread; the callbacks run on the main thread (the social one through the hub's
// dispatcher).
#include <functional>
#include <memory>

#include "app/services/OutsideServices.h"
#include "app/services/SetUpSdkService.h"
#include "engine/async/MainThreadDispatcher.h"

namespace Qor {

class SetUpAppAnalyticModule final : public ISetUpSdkService {
public:
    explicit SetUpAppAnalyticModule(std::shared_ptr<IAppAnalyticsService> service)
        : service_(std::move(service)) {}
    void Init(std::function<void(bool ready)> callback) override;
    int GetState() const override { return state_; }

private:
    std::shared_ptr<IAppAnalyticsService> service_;
    std::function<void(bool)> callback_;
    int state_ = NotStarted;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SetUpSocialModule final : public ISetUpSdkService {
public:
    SetUpSocialModule(std::shared_ptr<ISocialService> service,
                      eng::MainThreadDispatcher::Poster dispatcher)
        : service_(std::move(service)), dispatcher_(std::move(dispatcher)) {}
    void Init(std::function<void(bool ready)> callback) override;
    int GetState() const override { return state_; }

private:
    std::shared_ptr<ISocialService> service_;
    eng::MainThreadDispatcher::Poster dispatcher_;
    int state_ = NotStarted;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Qor
