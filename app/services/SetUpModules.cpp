/*
 * Drives two outside services to a ready or not-ready answer and reports it through the caller's
 * callback. Both start-ups set their state before asking the service, so an answer given inside
 * that call is not overwritten. The answer lambdas hold a weak reference to the module's alive
 * flag and do nothing once the module is gone. App analytics calls its callback directly, while
 * social events go through the dispatcher.
 */
#include "app/services/SetUpModules.h"

#include "engine/core/Log.h"

namespace Qor {

namespace {

const char* StatusName(IAppAnalyticsService::DependencyStatus s) {
    switch (s) {
        case IAppAnalyticsService::DependencyStatus::Available:
            return "available";
        case IAppAnalyticsService::DependencyStatus::Missing:
            return "missing";
        case IAppAnalyticsService::DependencyStatus::UpdateRequired:
            return "update required";
        case IAppAnalyticsService::DependencyStatus::Error:
            return "error";
    }
    return "unknown";
}

}  // namespace

// The callback is stored before the state is looked at, so a call during start-up replaces the
// waiting callback and the pending check answers the newer one. Once ready or failed, a repeat is
// answered from the state without checking the dependencies again; a failure is final for this
// module.
void SetUpAppAnalyticModule::Init(std::function<void(bool ready)> callback) {
    callback_ = std::move(callback);
    switch (state_) {
        case Starting:
            eng::Log::Error("app analytics: start asked again while starting");
            return;
        case Ready:
            eng::Log::Error("app analytics: start asked again; already ready");
            if (service_) eng::Log::Info("app analytics app id: " + service_->AppIdForLog());
            if (callback_) callback_(true);
            return;
        case Failed:
            eng::Log::Error("app analytics: start asked again after it failed");
            if (callback_) callback_(false);
            return;
        default:
            break;
    }
    if (!service_) {
        state_ = Failed;
        eng::Log::Info("app analytics: no service on this build");
        if (callback_) callback_(false);
        return;
    }
    state_ = Starting;
    std::weak_ptr<bool> alive = alive_;
    service_->CheckAndFixDependencies([this, alive](IAppAnalyticsService::DependencyStatus s) {
        if (alive.expired()) return;
        if (s == IAppAnalyticsService::DependencyStatus::Available) {
            state_ = Ready;
            eng::Log::Info("app analytics ready, app id: " + service_->AppIdForLog());
            if (callback_) callback_(true);
        } else {
            state_ = Failed;
            eng::Log::Error(std::string("app analytics cannot start: dependencies ") +
                            StatusName(s));
            if (callback_) callback_(false);
        }
    });
}

void SetUpSocialModule::Init(std::function<void(bool ready)> callback) {
    if (state_ == Starting || state_ == Ready) {
        eng::Log::Error("social app events: start asked again");
        return;
    }
    // The callback is copied into the posted work, which therefore does not need the module to be
    // alive when it runs.
    auto post = [this, callback](bool ok) {
        if (!dispatcher_.Post([callback, ok] {
                if (callback) callback(ok);
            }) &&
            callback)
            callback(ok);  // no dispatcher: answer at once rather than never
    };
    if (!service_) {
        eng::Log::Info("social app events: no service on this build");
        post(false);
        return;
    }
    if (service_->IsInitialized()) {
        state_ = Ready;
        service_->ActivateApp();
        eng::Log::Info("social app events started");
        post(true);
        return;
    }
    state_ = Starting;
    std::weak_ptr<bool> alive = alive_;
    service_->Init([this, alive, post] {
        // Must stay first: post also reads dispatcher_ through this.
        if (alive.expired()) return;
        if (service_->IsInitialized()) {
            state_ = Ready;
            service_->ActivateApp();
            eng::Log::Info("social app events started");
        } else {
            // Back to NotStarted, not Failed, so a later Init can try again; only Starting and
            // Ready refuse one.
            state_ = NotStarted;
            eng::Log::Error("social app events failed to start");
        }
        const std::string app = service_->AppIdForLog();
        eng::Log::Info("social app events SDK " + service_->SdkVersion() +
                       ", app id: " + (app.empty() ? "null" : app));
        post(service_->IsInitialized());
    });
}

}  // namespace Qor
