#pragma once
// HTTP requests as promises, resumed on the main thread by the frame loop. The shared client
// (HttpClient::Shared) is polled once per frame in the loop's async phase; the first Fetch
// installs that poll on the running Application (InstallHttpPump does it up front).
//
//   eng::HttpRequest req{.url = "https://example.org/api/level?page=1"};
//   eng::HttpResponse r = co_await eng::Fetch(std::move(req));        // inside a Task
//   if (!r.ok()) eng::Log::Error(r.error);
//
// The promise resolves with the response whatever happened on the wire (a refused connection,
// a 500, a body that is too large: see HttpResponse::error); it is rejected only as cancelled,
// when `token` cancels first, and then the transfer is dropped too. Main thread only, with a
// running Application.
#include "engine/async/CancellationToken.h"
#include "engine/async/Promise.h"
#include "engine/net/HttpClient.h"

namespace eng {

class Application;

// Makes `app` poll the shared client once per frame (frame pump "http"); again changes nothing.
void InstallHttpPump(Application& app);

// Sends on the shared client.
Promise<HttpResponse> Fetch(HttpRequest request, const CancellationToken& token = {});

}  // namespace eng
