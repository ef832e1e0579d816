#include "engine/net/Http.h"

#include <memory>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace eng {

void InstallHttpPump(Application& app) {
    if (app.HasFramePump("http")) return;
    app.SetFramePump(
        "http", [] { HttpClient::Shared().Poll(); },
        [] { return HttpClient::Shared().InFlight() > 0; });
}

Promise<HttpResponse> Fetch(HttpRequest request, const CancellationToken& token) {
    HttpClient& client = HttpClient::Shared();
    auto [promise, resolver] = Promise<HttpResponse>::Create();
    if (token.IsCancelled()) {
        resolver.Cancel();
        return std::move(promise);
    }
    Application* app = Application::Current();
    if (!app) {
        // Nothing would ever poll the client: fail now rather than hang.
        Log::Error("Fetch needs a running Application to poll the HTTP client");
        HttpResponse failed;
        failed.method = request.method;
        failed.url = request.url;
        failed.error = "no frame loop to run the request";
        resolver.Resolve(std::move(failed));
        return std::move(promise);
    }
    InstallHttpPump(*app);

    // The registration lives until the answer or the cancellation, whichever comes first.
    auto registration = std::make_shared<CancellationRegistration>();
    HttpClient::RequestId id =
        client.Send(std::move(request), [resolver, registration](HttpResponse response) {
            registration->Unregister();
            resolver.Resolve(std::move(response));
        });
    if (token.CanBeCancelled()) {
        // Cancel may come from any thread; the client is touched on the main thread only.
        auto poster = app->dispatcher().poster();
        *registration = token.OnCancel([resolver, poster, &client, id] {
            resolver.Cancel();
            poster.Post([&client, id] { client.Cancel(id); });
        });
    }
    return std::move(promise);
}

}  // namespace eng
