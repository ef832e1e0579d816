// HTTP requests as promises: the frame loop polls the shared client in its async phase, before
// promise continuations run, so an answer that arrives in a frame's poll is seen in that frame.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "engine/async/CancellationToken.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/Http.h"

namespace {

// A loopback HTTP server that lives as long as the object, with its listening loop on a thread of
// its own.
class Server {
public:
    Server() {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
        });
        // The shared client keeps its connection; without this the server's stop would wait out
        // the keep-alive time before the test can end.
        server.set_keep_alive_max_count(1);
        // The system picks a free port. Binding before the thread starts means the port is known
        // and written before anyone reads it.
        port = server.bind_to_any_port("127.0.0.1");
        // Listening blocks until stop is called, hence the thread. The constructor then waits
        // until the server is running, so a test can send a request straight away.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~Server() {
        // Stopping ends the listening loop, without which the join would never return. The join is
        // needed because destroying a joinable thread terminates the program.
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// What a promise ended with; both fields stay empty while it is pending.
struct Outcome {
    std::optional<eng::HttpResponse> response;
    std::optional<eng::Rejection> rejection;
    bool done() const { return response || rejection; }
};

// Consumes the promise and returns a record that its callbacks fill in. The callbacks share
// ownership of the record, so a promise that settles late still writes to live memory.
std::shared_ptr<Outcome> Watch(eng::Promise<eng::HttpResponse> promise) {
    auto out = std::make_shared<Outcome>();
    std::move(promise).Then([out](eng::HttpResponse r) { out->response = std::move(r); },
                            [out](const eng::Rejection& r) { out->rejection = r; });
    return out;
}

TEST(Fetch, TheAnswerResumesInTheFrameWhosePollReceivedIt) {
    Server server;
    eng::Application app(std::make_unique<eng::ManualClock>());
    auto& client = eng::HttpClient::Shared();
    auto out = Watch(eng::Fetch({.url = server.Url("/hello")}));
    // The test installs no pump itself; Fetch has registered the polling under this name on the
    // application.
    EXPECT_TRUE(app.HasFramePump("http"));
    EXPECT_EQ(client.InFlight(), 1u);
    // Capped at 2000 frames so that a lost answer fails the assertion below instead of looping
    // forever.
    for (int i = 0; i < 2000 && !out->done(); ++i) {
        app.Step();
        // Finished in this frame's poll: the continuation has run in this frame too.
        if (client.InFlight() == 0) {
            ASSERT_TRUE(out->done()) << "frame " << i;
        }
        client.WaitForActivity(5);
    }
    ASSERT_TRUE(out->response);
    EXPECT_EQ(out->response->status, 200);
    EXPECT_EQ(out->response->body, "hi");
}

TEST(Fetch, AFailureOnTheWireResolvesWithTheError) {
    eng::Application app(std::make_unique<eng::ManualClock>());
    auto out = Watch(eng::Fetch({.url = "ftp://127.0.0.1/file"}));
    for (int i = 0; i < 10 && !out->done(); ++i) app.Step();
    // A failed request still fulfils the promise: the caller gets a response whose ok() is false
    // and whose url names the request. Code that handles only rejections would miss it.
    ASSERT_TRUE(out->response);
    EXPECT_FALSE(out->response->ok());
    EXPECT_EQ(out->response->url, "ftp://127.0.0.1/file");
}

TEST(Fetch, AnAlreadyCancelledTokenSendsNothing) {
    eng::Application app(std::make_unique<eng::ManualClock>());
    eng::CancellationSource source;
    source.Cancel();
    auto out = Watch(eng::Fetch({.url = "http://127.0.0.1:1/"}, source.Token()));
    // Checked before any frame runs, so the request was not even queued. The rejection itself is
    // looked for after one step.
    EXPECT_EQ(eng::HttpClient::Shared().InFlight(), 0u);
    app.Step();
    ASSERT_TRUE(out->rejection);
    EXPECT_TRUE(out->rejection->IsCancellation());
}

TEST(Fetch, WithoutAFrameLoopItFailsAtOnceInsteadOfHanging) {
    eng::Log::SetConsoleEnabled(false);
    // No Application exists in this test, so no frame would ever poll the request. The promise
    // must already be settled when Fetch returns.
    auto promise = eng::Fetch({.url = "http://127.0.0.1:1/"});
    EXPECT_TRUE(promise.IsResolved());
    EXPECT_EQ(eng::HttpClient::Shared().InFlight(), 0u);
    // The switch is global, so it is turned back on for the tests that follow.
    eng::Log::SetConsoleEnabled(true);
}

TEST(FramePump, PumpsRunEveryFrameInOrderAndAreReplacedByName) {
    eng::Application app(std::make_unique<eng::ManualClock>());
    std::string calls;
    app.SetFramePump("a", [&] { calls += "a"; });
    app.SetFramePump("b", [&] { calls += "b"; });
    app.RunFrames(2);
    // Two frames, each running the pumps in the order they were first set.
    EXPECT_EQ(calls, "abab");
    app.SetFramePump("a", [&] { calls += "A"; });  // keeps its place
    app.RunFrames(1);
    EXPECT_EQ(calls, "ababAb");
    app.RemoveFramePump("b");
    EXPECT_FALSE(app.HasFramePump("b"));
    app.RunFrames(1);
    // Removing b leaves the other pump in place, so the last frame adds a single A.
    EXPECT_EQ(calls, "ababAbA");
}

}  // namespace
