#pragma once
// HTTP requests over one libcurl multi handle, advanced by Poll() once per frame from the main
// thread: nothing blocks, no thread of our own. Completion callbacks run inside Poll (main thread).
// Only http and https are spoken (links may come from outside); TLS peers and host names are
// verified. No time-out unless the request sets one. A header whose name or value holds a
// control character (CR and LF included) fails the request before anything is sent: header
// values may come from outside too. An empty value is sent as an empty header, not dropped.
//
//   eng::HttpRequest req{.method = "POST", .url = url, .body = json};
//   req.headers.emplace_back("Content-Type", "application/json");
//   auto id = client.Send(std::move(req), [](eng::HttpResponse r) { ... });
//   ... every frame: client.Poll();       client.Cancel(id) drops it (callback not called)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What a redirect answer does to a request.
enum class HttpRedirects {
    Follow,          // up to 5 hops, anywhere (http or https)
    SameOriginOnly,  // hops on the same scheme, host and port; one elsewhere fails the request
                     // (its headers and body never reach the other origin)
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE ...
    std::string url;
    HttpHeaders headers;
    std::string body;                     // raw bytes for POST/PUT
    HttpHeaders form;                     // when set: an urlencoded form body instead of `body`
    double timeoutSeconds = 0;            // 0: none
    size_t maxResponseBytes = 64u << 20;  // larger answers fail instead of filling memory
    HttpRedirects redirects = HttpRedirects::Follow;
};

struct HttpResponse {
    long status = 0;  // 0 when no answer arrived
    std::string body;
    HttpHeaders headers;
    // Empty on success. A transport failure says what failed; an answer outside 2xx reads
    // "HTTP/1.1 <code> <reason>", as callers show it to users.
    std::string error;
    std::string method, url;
    bool ok() const { return error.empty(); }
};

class HttpClient {
public:
    using RequestId = uint64_t;
    using Callback = std::function<void(HttpResponse)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client the frame loop polls.
    static HttpClient& Shared();

    // A URL that is not http(s) fails at once: the callback runs on the next Poll.
    RequestId Send(HttpRequest request, Callback done);
    // Stops a request in flight; its callback is never called. False if it had already finished.
    bool Cancel(RequestId id);
    // Advances transfers without waiting and runs the callbacks of finished ones.
    void Poll();
    size_t InFlight() const;
    // Blocks up to `ms` for socket activity. For tools and tests that drive the client without a
    // frame loop; the application never calls it.
    void WaitForActivity(int ms);

    static bool IsAllowedUrl(const std::string& url);
    // Scheme, host and port of an absolute http(s) URL, lower-cased, the port always given
    // ("http://a.example:80"); empty when it does not parse.
    static std::string OriginOf(const std::string& url);
    // A name is a token of visible characters without ":"; a value holds no control character.
    static bool IsSafeHeader(const std::string& name, const std::string& value);
    // "a b&c" -> "a%20b%26c"
    static std::string UrlEncode(const std::string& text);

private:
    struct Transfer;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
