/*
 * Answers HTTP requests that the connection front has already gathered whole in memory, using
 * cpp-httplib to parse and route them and Api to produce the replies. The constructor joins the
 * two: the front's callback wraps the request bytes in a GatheredStream, the library reads from it
 * and picks a handler, and the handler passes its Reply to Send. Thread-local variables hand the
 * current request and its start time from one library callback to another, which works because a
 * request is parsed, answered and logged on one thread. Bind must come before Run, as it opens the
 * socket and learns the port.
 */
#include "server/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "server/EventsEndpoint.h"

namespace sbserver {

namespace {

// The request this thread is answering, while its handler runs.
thread_local httplib::Request* t_answering = nullptr;

// process_request is the HTTP library's whole per-request path (parse, route, answer, log);
// the connection front decides when a request is complete and which connection it belongs to.
class RoutingServer : public httplib::Server {
public:
    // A subclass is needed because process_request is protected in the library. `last` tells the
    // library to announce the end of the connection; `closed` comes back true when the library
    // wants it closed. The callback runs once the headers are parsed and before routing, and gives
    // Send a request it may change.
    bool Answer(httplib::Stream& stream, bool last, bool& closed) {
        const bool ok = process_request(stream, last, closed,
                                        [](httplib::Request& req) { t_answering = &req; });
        // The request object lives inside process_request, so the pointer would dangle if it were
        // kept past this call.
        t_answering = nullptr;
        return ok;
    }
};

// One complete request, already received, read from memory; the answer goes to the socket.
class GatheredStream final : public httplib::Stream {
public:
    // The deadline is one point in time shared by all writes of the answer, so a client that takes
    // a few bytes at a time does not gain more time with each write.
    GatheredStream(const Peer& peer, std::string_view request, double writeSeconds)
        : peer_(peer),
          request_(request),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int64_t>(writeSeconds * 1000))) {}
    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        // at_ never passes the end, so the subtraction cannot wrap. At the end the size becomes 0,
        // which the library takes as the end of the stream.
        size = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, size);
        at_ += size;
        return static_cast<ssize_t>(size);
    }
    // All or nothing: either the whole block was written or the answer is -1, so the library never
    // has to resume after a partial write.
    ssize_t write(const char* ptr, size_t size) override {
        return ConnectionFront::WriteAll(peer_.fd, ptr, size, deadline_)
                   ? static_cast<ssize_t>(size)
                   : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_.remoteIp;
        port = peer_.remotePort;
    }
    // The library copies this address into the request, where baseUrl later reads it to build
    // picture links.
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_.localIp;
        port = peer_.localPort;
    }
    socket_t socket() const override { return peer_.fd; }

private:
    // Neither the peer nor the request bytes are copied, so both must outlive the stream. It is a
    // local of the front's callback, which keeps that true.
    const Peer& peer_;
    std::string_view request_;
    size_t at_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

thread_local std::chrono::steady_clock::time_point t_requestStart;
// Stays false for a request that fails before routing, so that its log line shows \"-\" and not a
// time measured from an earlier request on the same thread.
thread_local bool t_requestTimed = false;

// The body is moved, not copied: answers carry pictures of hundreds of kilobytes.
void Send(httplib::Response& res, Reply reply) {
    res.status = reply.status;
    // Zero or less means the client gets no hint when to try again.
    if (reply.retryAfterSeconds > 0)
        res.set_header("Retry-After", std::to_string(reply.retryAfterSeconds));
    // The library compresses every body the client accepts compressed: for one that should go
    // as it is, the request being answered forgets what the client accepts.
    if (!reply.compressible && t_answering) t_answering->headers.erase("Accept-Encoding");
    res.body = std::move(reply.body);
    res.set_header("Content-Type", reply.contentType);
}

// The library keeps repeated names as separate entries; here the last one wins, so a=1&a=2 gives
// a=2.
Params ToParams(const httplib::Request& req) {
    Params p;
    for (const auto& [k, v] : req.params) p[k] = v;
    return p;
}

// Fields not set here keep their defaults, among them the keep-alive values the constructor reads
// back for the library.
ConnectionLimits Limits(const ServerOptions& o) {
    ConnectionLimits l;
    l.maxBodyBytes = kMaxBodyBytes;
    l.requestSeconds = o.requestTimeoutSeconds;
    l.maxPerAddress = o.maxConnectionsPerAddress;
    l.threads = EffectiveHttpThreads(o);
    l.noDelay = o.tcpNoDelay;
    return l;
}

}  // namespace

// The options are copied but Api is held by reference and must outlive the server. The callbacks
// capture `this`, so the object has to stay at one address.
HttpServer::HttpServer(const ServerOptions& options, Api& api)
    : options_(options), api_(api), server_(std::make_unique<RoutingServer>()) {
    const double writeSeconds = 30;
    const ConnectionLimits limits = Limits(options_);
    front_ = std::make_unique<ConnectionFront>(
        limits,
        [this, writeSeconds](const Peer& peer, std::string_view request, bool last) {
            GatheredStream stream(peer, request, writeSeconds);
            bool closed = false;
            // The cast holds because the constructor makes server_ a RoutingServer; the header
            // knows just the forward-declared base.
            bool ok = static_cast<RoutingServer&>(*server_).Answer(stream, last, closed);
            // The connection is fit for another request only if this one was processed and the
            // library did not ask to close.
            return ok && !closed;
        },
        [this](int status, const std::string& message) {
            // Errors the front answers itself, before the library sees a request, carry the same
            // envelope as the others.
            return api_.Error(status, message).body;
        });
    // A second line of defence behind the front's own limit.
    server_->set_payload_max_length(kMaxBodyBytes);
    // Only for the Keep-Alive header: the front keeps and closes connections.
    server_->set_keep_alive_max_count(static_cast<size_t>(limits.keepAliveMaxCount));
    server_->set_keep_alive_timeout(static_cast<time_t>(limits.keepAliveSeconds));
    Routes();
}

// The front's callbacks use server_ and api_, so serving has to end before the members are
// destroyed.
HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Bind(std::string* error) {
    if (!front_->Listen(options_.bind, options_.port, error)) return false;
    // Read back from the front because option port 0 lets the system choose; after a failed Listen
    // port_ is left as it was.
    port_ = front_->port();
    return true;
}

std::string HttpServer::Url() const {
    // An IPv6 address needs brackets to keep its colons apart from the port: ::1 with port 8080
    // becomes [::1]:8080.
    std::string host =
        options_.bind.find(':') != std::string::npos ? "[" + options_.bind + "]" : options_.bind;
    return "http://" + host + ":" + std::to_string(port_);
}

bool HttpServer::Run() {
    front_->Run();
    return true;
}

void HttpServer::Stop() {
    if (front_) front_->Stop(options_.stopTimeoutSeconds);
}

// Registers everything once, from the constructor. The handlers outlive this call, so they capture
// `this` and copies, not references to locals.
void HttpServer::Routes() {
    auto& s = *server_;
    // Unhandled lets normal routing go on. The front has already received the request, so network
    // receiving time is not part of the measurement.
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_requestStart = std::chrono::steady_clock::now();
        t_requestTimed = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        char ms[32] = "-";
        if (t_requestTimed) {
            double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 t_requestStart)
                           .count();
            std::snprintf(ms, sizeof ms, "%.1f", d);
            // Cleared so that the next request on this thread has to set its own start.
            t_requestTimed = false;
        }
        eng::Log::Info(req.method + " " + LoggablePath(req.path) + " " +
                       std::to_string(res.status) + " " + ms + "ms");
    });
    // Whatever httplib answers by itself (no route, body over the limit, bad request line) gets
    // the same envelope as our own errors.
    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Handlers' own error replies pass through here too; a body already present is theirs and
        // must not be replaced.
        if (!res.body.empty()) return;
        std::string message;
        // The HTTP library caps form-encoded bodies far below our own limit.
        const bool form =
            req.get_header_value("Content-Type").find("x-www-form-urlencoded") != std::string::npos;
        switch (res.status) {
            case 404:
                message = "no such endpoint";
                break;
            case 413:
                message = form ? "form-encoded bodies are not taken: send JSON as application/json"
                               : "the body is larger than 8 MB";
                break;
            case 400:
                message = "the request could not be read";
                break;
            default:
                message = "the request failed";
                break;
        }
        Reply r = api_.Error(res.status, message);
        res.set_content(r.body, r.contentType.c_str());
    });
    s.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                // Rethrowing is the way to reach the exception's text. It goes to the log, while
                // the client gets a fixed sentence; anything not derived from std::exception stays
                // \"unknown error\".
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            eng::Log::Error("request failed: " + what);
            Send(res, api_.Error(500, "the server failed to answer; try again"));
        });

    // Picture links name this server as the client reached it (the connection's own address),
    // never the Host header, which any client can set to another site.
    auto baseUrl = [this](const httplib::Request& req) {
        if (!options_.publicUrl.empty()) {
            // Trailing slashes are dropped so that the base has one form however the option was
            // written.
            std::string u = options_.publicUrl;
            while (!u.empty() && u.back() == '/') u.pop_back();
            return u;
        }
        // Without a known local address the links fall back on the bound address.
        if (req.local_addr.empty()) return Url();
        std::string host = req.local_addr.find(':') != std::string::npos
                               ? "[" + req.local_addr + "]"
                               : req.local_addr;
        return "http://" + host + ":" + std::to_string(req.local_port);
    };

    using Handler = httplib::Server::Handler;
    // Every endpoint answers the methods it does not take with 405 and the one it does.
    auto route = [&s, this](const char* method, const std::string& pattern, Handler handler) {
        // Any method other than \"GET\" is registered as POST. `method` is kept as a bare pointer
        // in the 405 handler, so pass a string literal.
        if (std::string(method) == "GET")
            s.Get(pattern, std::move(handler));
        else
            s.Post(pattern, std::move(handler));
        Handler wrong = [this, method](const httplib::Request&, httplib::Response& res) {
            res.set_header("Allow", method);
            Send(res, api_.Error(405, std::string("use ") + method + " for this endpoint"));
        };
        if (std::string(method) == "GET")
            s.Post(pattern, wrong);
        else
            s.Get(pattern, wrong);
        s.Put(pattern, wrong);
        s.Delete(pattern, wrong);
        s.Patch(pattern, wrong);
        s.Options(pattern, wrong);
    };

    route("POST", "/api/auth/login-anonymous",
          [this](const httplib::Request& req, httplib::Response& res) {
              Send(res, api_.Login(req.body));
          });
    route("POST", "/api/image/generate/v1",
          [this](const httplib::Request& req, httplib::Response& res) {
              // A missing token header arrives as an empty string, and the decision about it is
              // left to Api.
              Send(res, api_.Generate(req.body, req.get_header_value("x-access-token")));
          });
    route("GET", "/api/category", [this](const httplib::Request&, httplib::Response& res) {
        Send(res, api_.Categories());
    });
    route("GET", "/api/level",
          [this, baseUrl](const httplib::Request& req, httplib::Response& res) {
              Send(res, api_.Levels(ToParams(req), baseUrl(req)));
          });
    route("GET", "/api/level/image-preview",
          [this](const httplib::Request& req, httplib::Response& res) {
              Send(res, api_.ImagePreview(ToParams(req)));
          });
    route("GET", "/api/system/custom-prompt",
          [this](const httplib::Request&, httplib::Response& res) {
              Send(res, api_.CustomPrompt());
          });
    route("GET", "/api/system/live-video/configs",
          [this](const httplib::Request&, httplib::Response& res) {
              Send(res, api_.LiveVideoConfigs());
          });
    route("POST", "/api/analytics/events",
          [this](const httplib::Request& req, httplib::Response& res) {
              // Looked up per request, so SetEvents can follow construction. While it is unset, a
              // POST gets the same 404 message as an unknown path.
              Send(res, events_ ? events_->Post(req.body) : api_.Error(404, "no such endpoint"));
          });
    route("GET", "/api/health",
          [this](const httplib::Request&, httplib::Response& res) { Send(res, api_.Health()); });
    // The time and location helpers the application's default settings point at.
    route("GET", "/helper/get_time_utc",
          [this](const httplib::Request&, httplib::Response& res) { Send(res, api_.TimeUtc()); });
    route("GET", "/json/", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, api_.Location(req.remote_addr));
    });
    // Neither group can contain a slash, so the path has exactly two parts after /catalogue/:
    // /catalogue/animals/cat.png gives \"animals\" and \"cat\".
    route("GET", R"(/catalogue/([^/]+)/([^/]+)\.png)",
          [this](const httplib::Request& req, httplib::Response& res) {
              Reply r = api_.CataloguePicture(req.matches[1].str(), req.matches[2].str());
              // Caches may keep a found picture for a day (86400 seconds); an error gets no such
              // header. The status is read before the reply is moved away.
              if (r.status == 200) res.set_header("Cache-Control", "public, max-age=86400");
              Send(res, std::move(r));
          });
}

}  // namespace sbserver
