/*
 * Runs HttpClient against real loopback servers and checks what goes out on the wire and what
 * comes back to the callback. LocalServer answers from its own threads, while the client moves
 * forward on the test thread through Send, Poll and WaitForActivity; Exchange wraps that loop for
 * tests that need just one answer. State shared with the handlers is atomic or held under a mutex.
 * A failure with no usable HTTP answer is expected to show as status 0, with ok() false.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"
#include "tests/support/RawHttpCapture.h"

using namespace eng;

namespace {

// A loopback server on a free port, run on its own thread for the test's lifetime.
class LocalServer {
public:
    // The handlers are registered first, then the port is bound, and only then does the listening
    // thread start. Binding on the constructing thread means port is already known when the
    // constructor returns, so Url can be used at once.
    explicit LocalServer(const char* host = "127.0.0.1") : host(host) {
        server.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            // The headers as they arrived, one "name=value" line each, in a fixed order.
            std::string out;
            for (const auto& [k, v] : req.headers) out += k + "=" + v + "\n";
            ++hits;
            res.set_content(out, "text/plain");
        });
        // Echoes the token and the body, so a test can read from the answer what survived a
        // redirect.
        server.Post("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_content("posted " + req.get_header_value("x-access-token") + " " + req.body,
                            "text/plain");
        });
        // Redirects to whatever the url parameter names. Status 307 obliges the client to repeat
        // the same method and body, which is why /to is registered for both GET and POST.
        server.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", req.get_param_value("url"));
        });
        server.Post("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", req.get_param_value("url"));
        });
        server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hi " + req.get_header_value("x-name"), "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("{\"statusCode\":500}", "application/json");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1 << 20, 'x'), "text/plain");
        });
        server.Get("/encoding", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers run on the server's threads while the test reads encodings, so both
                // sides take the mutex. It is released before notify_all, so the woken test can
                // take it straight away.
                std::lock_guard lock(mutex);
                encodings.push_back(req.get_header_value("Accept-Encoding"));
            }
            arrived.notify_all();
            res.set_content("ok", "text/plain");
        });
        // Holds the request open until stop is set, either by the test or by the destructor.
        // Without that flag the handler would never return.
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port(host);
        thread = std::thread([this] { server.listen_after_bind(); });
        // Stopping before the loop runs would leave it running for ever: wait until it does.
        for (int i = 0; i < 5000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: stop first frees a handler still waiting in /hang, server.stop() then
    // ends the listening loop, and the join comes last. Destroying a std::thread that is still
    // joinable would terminate the program.
    ~LocalServer() {
        stop = true;
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://" + host + ":" + std::to_string(port) + path;
    }

    std::string host;
    // Counts requests to /headers only, GET and POST alike; the redirects answered by /to are not
    // included.
    std::atomic<int> hits{0};
    httplib::Server server;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> encodings;  // Accept-Encoding of each /encoding request
    std::atomic<bool> stop{false};
    int port = 0;
    std::thread thread;
};

// Polls until the callback ran, or gives up after a bounded number of polls.
std::optional<HttpResponse> Exchange(HttpClient& client, HttpRequest req) {
    // Stays empty when no answer came within the 1000 rounds, so callers assert on the result
    // before they read it.
    std::optional<HttpResponse> got;
    client.Send(std::move(req), [&](HttpResponse r) { got = std::move(r); });
    for (int i = 0; i < 1000 && !got; ++i) {
        client.Poll();
        // Skipped when Poll has just delivered the answer, so a finished exchange does not wait
        // once more.
        if (!got) client.WaitForActivity(10);
    }
    return got;
}

// Besides the round trip, checks that the request no longer counts as in flight once its callback
// has run.
TEST(HttpClientTest, GetCarriesHeadersAndReturnsBody) {
    LocalServer server;
    HttpClient client;
    HttpRequest req{.url = server.Url("/hello")};
    req.headers.emplace_back("x-name", "ada");
    auto r = Exchange(client, req);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok()) << r->error;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hi ada");
    EXPECT_EQ(client.InFlight(), 0u);
}

// On a kept-alive connection the request is written by Send itself, before any Poll; answers
// may come compressed with gzip or deflate, never with brotli (its cost on large answers).
TEST(HttpClientTest, SendWritesTheRequestAtOnceAndOffersGzipNotBrotli) {
    LocalServer server;
    HttpClient client;
    ASSERT_TRUE(Exchange(client, {.url = server.Url("/encoding")}));  // the connection, kept
    std::optional<HttpResponse> got;
    // No Poll follows before the wait below, so the server can see this request only if Send
    // itself wrote it.
    client.Send({.url = server.Url("/encoding")}, [&](HttpResponse r) { got = std::move(r); });
    {
        std::unique_lock lock(server.mutex);
        // The count is 2 because the first exchange left one entry. Testing the count rather than
        // relying on the notification also covers a request that arrived before the wait began.
        ASSERT_TRUE(server.arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            return server.encodings.size() == 2;
        })) << "the request waited for a Poll";
        for (const std::string& offered : server.encodings) {
            EXPECT_NE(offered.find("gzip"), std::string::npos) << offered;
            EXPECT_EQ(offered.find("br"), std::string::npos) << offered;
        }
    }
    // The polling of Exchange is repeated here because the check above has to fall between Send
    // and the first Poll.
    for (int i = 0; i < 1000 && !got; ++i) {
        client.Poll();
        if (!got) client.WaitForActivity(10);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "ok");
}

TEST(HttpClientTest, PostSendsRawBodyAndFormsAreEncoded) {
    LocalServer server;
    HttpClient client;
    // The explicit length 9 keeps the zero byte inside the body: seven characters of JSON, the
    // zero and the z. A body treated as a C string would lose the last two.
    HttpRequest raw{
        .method = "POST", .url = server.Url("/echo"), .body = std::string("{\"a\":1}\0z", 9)};
    raw.headers.emplace_back("Content-Type", "application/json");
    auto r = Exchange(client, raw);
    ASSERT_TRUE(r);
    // 26 bytes: 16 for the content type, 1 for the bar and the 9 of the body.
    EXPECT_EQ(r->body, std::string("application/json|{\"a\":1}\0z", 26));

    // No Content-Type is given here: filling form makes the client supply it. The pairs keep their
    // order, a space becomes %20 rather than a plus, and the & inside a value becomes %26 so that
    // it does not split the pair.
    HttpRequest form{.method = "POST", .url = server.Url("/echo")};
    form.form = {{"name", "a b&c"}, {"x", "1"}};
    r = Exchange(client, form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "application/x-www-form-urlencoded|name=a%20b%26c&x=1");
}

// An HTTP error differs from a transport failure: status and body are kept for the caller, and
// error holds the status line.
TEST(HttpClientTest, ErrorStatusKeepsBodyAndReportsStatusLine) {
    LocalServer server;
    HttpClient client;
    auto r = Exchange(client, HttpRequest{.url = server.Url("/fail")});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->error, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(r->body, "{\"statusCode\":500}");
}

// A refused scheme is reported through the callback like a failed connection, so a caller has one
// path for both. The last case uses an allowed scheme but a port where no server is expected to
// listen.
TEST(HttpClientTest, TransportFailuresAndRefusedSchemes) {
    HttpClient client;
    struct Case {
        std::string url;
    } cases[] = {{"file:///etc/passwd"},
                 {"ftp://127.0.0.1/x"},
                 {"javascript:alert(1)"},
                 {"http://127.0.0.1:1/"}};
    for (auto& c : cases) {
        auto r = Exchange(client, HttpRequest{.url = c.url});
        ASSERT_TRUE(r) << c.url;
        EXPECT_FALSE(r->ok()) << c.url;
        EXPECT_EQ(r->status, 0) << c.url;
        EXPECT_FALSE(r->error.empty()) << c.url;
    }
}

// The server sends 1 << 20 = 1048576 bytes against a limit of 1000. The body may hold a part of
// the answer, but not more than the limit.
TEST(HttpClientTest, OversizedAnswerFailsInsteadOfGrowing) {
    LocalServer server;
    HttpClient client;
    auto r = Exchange(client, HttpRequest{.url = server.Url("/big"), .maxResponseBytes = 1000});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok());
    EXPECT_LE(r->body.size(), 1000u);
}

TEST(HttpClientTest, CancelStopsAHangingRequestWithoutCallback) {
    LocalServer server;
    HttpClient client;
    bool called = false;
    auto id =
        client.Send(HttpRequest{.url = server.Url("/hang")}, [&](HttpResponse) { called = true; });
    for (int i = 0; i < 20; ++i) {
        client.Poll();
        client.WaitForActivity(5);
    }
    EXPECT_FALSE(called);  // no time-out by default: still waiting
    // The first Cancel finds the request; the second returns false because the id no longer names
    // one in flight.
    EXPECT_TRUE(client.Cancel(id));
    EXPECT_FALSE(client.Cancel(id));
    // Lets the handler answer after all, so the polls that follow would expose a callback that
    // outlived its cancellation.
    server.stop = true;
    for (int i = 0; i < 20; ++i) client.Poll();
    EXPECT_FALSE(called);
    EXPECT_EQ(client.InFlight(), 0u);
}

// The server stays silent until stop is set after Exchange has returned, so only the time-out can
// have ended the request. No answer arrived, hence status 0.
TEST(HttpClientTest, TimeoutWhenTheCallerSetsOne) {
    LocalServer server;
    HttpClient client;
    auto r = Exchange(client, HttpRequest{.url = server.Url("/hang"), .timeoutSeconds = 0.2});
    server.stop = true;
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->status, 0);
}

TEST(HttpClientTest, AnEmptyHeaderValueReachesTheWire) {
    // The raw bytes are needed here, since a server that parses headers would hide how the empty
    // value was written.
    sbtest::RawHttpCapture raw;
    ASSERT_TRUE(raw.ok());
    HttpClient client;
    HttpRequest req{.url = raw.Url("/headers")};
    req.headers.emplace_back("ab_code", "");
    req.headers.emplace_back("platform", "ios");
    auto r = Exchange(client, req);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->ok()) << r->error;
    const std::string head = raw.Request();
    // The line breaks on both sides make this match a whole header line: the name, a colon and
    // nothing after it, not even a space.
    EXPECT_NE(head.find("\r\nab_code:\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nplatform: ios\r\n"), std::string::npos) << head;
}

// Covers line breaks, a zero byte and a tab in the value, and a space, a colon or nothing at all
// in the name. The whole request fails with status 0; it is not sent with the bad header left out.
TEST(HttpClientTest, AHeaderWithAControlCharacterIsNeverSent) {
    LocalServer server;
    HttpClient client;
    struct Case {
        std::string name, value;
    } cases[] = {{"x-access-token", "tok\r\nX-Injected: from-server"},
                 {"x-access-token", "tok\nX-Injected: 1"},
                 {"x-access-token", std::string("tok\0x", 5)},
                 {"x-access-token", "tab\there"},
                 {"x-bad name", "v"},
                 {"x-bad:name", "v"},
                 {"", "v"}};
    for (const auto& c : cases) {
        HttpRequest req{.url = server.Url("/headers")};
        req.headers.emplace_back(c.name, c.value);
        auto r = Exchange(client, req);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok()) << c.name;
        EXPECT_EQ(r->status, 0);
    }
    EXPECT_EQ(server.hits, 0) << "nothing reached the server";
    // The counterpart to the refusals: punctuation common in access tokens must still pass.
    EXPECT_TRUE(HttpClient::IsSafeHeader("x-access-token", "abc.DEF-123_~+/="));
}

TEST(HttpClientTest, SameOriginOnlyFollowsHopsAtHomeAndRefusesOthersWithoutSendingThere) {
    LocalServer home;
    LocalServer other("127.0.0.2");
    // Binding to the second loopback address can fail on a system that does not provide it. This
    // stops the test there, before its zero hit counts could pass for the wrong reason.
    ASSERT_GT(other.port, 0);
    HttpClient client;
    // The target is encoded because it is a URL inside a query parameter; its own reserved
    // characters must not be read as part of the outer URL.
    auto via = [&](const std::string& target) {
        return home.Url("/to?url=" + HttpClient::UrlEncode(target));
    };

    HttpRequest same{.method = "POST", .url = via(home.Url("/headers")), .body = "sketch"};
    same.headers.emplace_back("x-access-token", "tok-1");
    same.redirects = HttpRedirects::SameOriginOnly;
    auto r = Exchange(client, same);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok()) << r->error;
    EXPECT_EQ(r->body, "posted tok-1 sketch") << "a 307 keeps the method and the body";

    for (const char* method : {"GET", "POST"}) {
        HttpRequest away{.method = method, .url = via(other.Url("/headers")), .body = "sketch"};
        away.headers.emplace_back("x-access-token", "tok-1");
        away.redirects = HttpRedirects::SameOriginOnly;
        r = Exchange(client, away);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok()) << method;
        // The caller sees the redirect answer itself, with its status 307, and error tells why it
        // was not followed.
        EXPECT_EQ(r->status, 307);
        EXPECT_NE(r->error.find("another origin"), std::string::npos) << r->error;
    }
    // Another port on the same host is another origin too.
    LocalServer port2;
    HttpRequest otherPort{.url = via(port2.Url("/headers"))};
    otherPort.redirects = HttpRedirects::SameOriginOnly;
    r = Exchange(client, otherPort);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok());
    // Checked on the receiving side: neither the token nor the body may reach the other origin,
    // whatever the client reports.
    EXPECT_EQ(other.hits, 0);
    EXPECT_EQ(port2.hits, 0);

    // The default still follows anywhere (picture downloads from another host).
    r = Exchange(client, HttpRequest{.url = via(other.Url("/headers"))});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok()) << r->error;
    EXPECT_EQ(other.hits, 1);
}

// An origin drops the path and query, puts the host in lower case and writes out the default port,
// 80 for http and 443 for https. URLs that differ only in those points therefore compare equal,
// while a different scheme does not.
TEST(HttpClientTest, OriginsCompareSchemeHostAndPort) {
    EXPECT_EQ(HttpClient::OriginOf("http://Example.org/a?b"), "http://example.org:80");
    EXPECT_EQ(HttpClient::OriginOf("https://example.org:443/x"), "https://example.org:443");
    EXPECT_EQ(HttpClient::OriginOf("https://example.org/x"),
              HttpClient::OriginOf("https://EXAMPLE.org:443/y"));
    EXPECT_NE(HttpClient::OriginOf("http://example.org/"),
              HttpClient::OriginOf("https://example.org/"));
    // A scheme that is not http or https yields an empty origin.
    EXPECT_EQ(HttpClient::OriginOf("file:///etc/passwd"), "");
}

}  // namespace
