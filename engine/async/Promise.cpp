/*
 * Gives promise states their link to the running Application: the dispatcher that continuations
 * are posted to, and the log line for a lost rejection.
 */
#include "engine/async/Promise.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace eng::detail {

MainThreadDispatcher::Poster CurrentPoster() {
    if (Application* app = Application::Current()) return app->dispatcher().poster();
    // The unbound poster returned next refuses every Post, so the continuation is dropped.
    Log::Error("promise continuation attached without a running Application: it will never run");
    return {};
}

void WarnUnhandledRejection(const Rejection& reason) {
    Log::Warning("a rejected promise was never awaited or caught: " + reason.message);
}

}  // namespace eng::detail
