#include "server/HttpServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "engine/core/Log.h"
#include "server/EventsEndpoint.h"

namespace sbserver {

namespace {

// The HTTP library listens with a backlog of five; a burst of new connections then overflows it
// and clients wait a full second for their SYN to be retried. Listening again on the bound socket
// raises the backlog.
class ListeningServer : public httplib::Server {
public:
    void RaiseBacklog(int backlog) {
        if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, backlog);
    }
};

thread_local std::chrono::steady_clock::time_point t_requestStart;
thread_local bool t_requestTimed = false;

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    if (reply.retryAfterSeconds > 0)
        res.set_header("Retry-After", std::to_string(reply.retryAfterSeconds));
    res.set_content(reply.body, reply.contentType.c_str());
}

Params ToParams(const httplib::Request& req) {
    Params p;
    for (const auto& [k, v] : req.params) p[k] = v;
    return p;
}

// Log lines carry the path only, cleaned of control characters and cut short.
std::string LoggablePath(const std::string& path) {
    std::string out;
    for (char c : path.substr(0, 200))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (path.size() > 200) out += "...";
    return out;
}

bool SafeHost(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
                  c == '[' || c == ']' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

HttpServer::HttpServer(const ServerOptions& options, Api& api)
    : options_(options), api_(api), server_(std::make_unique<ListeningServer>()) {
    const size_t threads = static_cast<size_t>(options_.httpThreads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Address reuse only: the library's default also sets SO_REUSEPORT, which lets a second
    // instance bind the same port silently and take half the connections.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_read_timeout(30, 0);
    server_->set_write_timeout(30, 0);
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(10);
    Routes();
}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Bind(std::string* error) {
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bind);
        if (port_ <= 0) {
            if (error) *error = "cannot listen on " + options_.bind + " (any port)";
            return false;
        }
    } else {
        if (!server_->bind_to_port(options_.bind, options_.port)) {
            if (error)
                *error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                         " (in use, or not an address of this machine)";
            return false;
        }
        port_ = options_.port;
    }
    static_cast<ListeningServer&>(*server_).RaiseBacklog(1024);
    return true;
}

std::string HttpServer::Url() const {
    std::string host =
        options_.bind.find(':') != std::string::npos ? "[" + options_.bind + "]" : options_.bind;
    return "http://" + host + ":" + std::to_string(port_);
}

bool HttpServer::Run() {
    return server_->listen_after_bind();
}

void HttpServer::Stop() {
    if (server_) server_->stop();
}

void HttpServer::Routes() {
    auto& s = *server_;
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
            t_requestTimed = false;
        }
        eng::Log::Info(req.method + " " + LoggablePath(req.path) + " " +
                       std::to_string(res.status) + " " + ms + "ms");
    });
    // Whatever httplib answers by itself (no route, body over the limit, bad request line) gets
    // the same envelope as our own errors.
    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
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
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            eng::Log::Error("request failed: " + what);
            Send(res, api_.Error(500, "the server failed to answer; try again"));
        });

    auto baseUrl = [this](const httplib::Request& req) {
        if (!options_.publicUrl.empty()) {
            std::string u = options_.publicUrl;
            while (!u.empty() && u.back() == '/') u.pop_back();
            return u;
        }
        std::string host = req.get_header_value("Host");
        return SafeHost(host) ? "http://" + host : Url();
    };
    auto wrongMethod = [this](const char* use) {
        return [this, use](const httplib::Request&, httplib::Response& res) {
            Send(res, api_.Error(405, std::string("use ") + use + " for this endpoint"));
        };
    };

    s.Post("/api/auth/login-anonymous",
           [this](const httplib::Request& req, httplib::Response& res) {
               Send(res, api_.Login(req.body));
           });
    s.Get("/api/auth/login-anonymous", wrongMethod("POST"));
    s.Post("/api/image/generate/v1", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, api_.Generate(req.body, req.get_header_value("x-access-token")));
    });
    s.Get("/api/image/generate/v1", wrongMethod("POST"));
    s.Get("/api/category", [this](const httplib::Request&, httplib::Response& res) {
        Send(res, api_.Categories());
    });
    s.Get("/api/level", [this, baseUrl](const httplib::Request& req, httplib::Response& res) {
        Send(res, api_.Levels(ToParams(req), baseUrl(req)));
    });
    s.Get("/api/level/image-preview", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, api_.ImagePreview(ToParams(req)));
    });
    s.Get("/api/system/custom-prompt", [this](const httplib::Request&, httplib::Response& res) {
        Send(res, api_.CustomPrompt());
    });
    s.Get("/api/system/live-video/configs",
          [this](const httplib::Request&, httplib::Response& res) {
              Send(res, api_.LiveVideoConfigs());
          });
    s.Post("/api/analytics/events", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, events_ ? events_->Post(req.body) : api_.Error(404, "no such endpoint"));
    });
    s.Get("/api/analytics/events", wrongMethod("POST"));
    s.Get("/api/health",
          [this](const httplib::Request&, httplib::Response& res) { Send(res, api_.Health()); });
    // The time and location helpers the application's default settings point at.
    s.Get("/helper/get_time_utc",
          [this](const httplib::Request&, httplib::Response& res) { Send(res, api_.TimeUtc()); });
    s.Get("/json/", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, api_.Location(req.remote_addr));
    });
    s.Get(R"(/catalogue/([^/]+)/([^/]+)\.png)",
          [this](const httplib::Request& req, httplib::Response& res) {
              Reply r = api_.CataloguePicture(req.matches[1].str(), req.matches[2].str());
              if (r.status == 200) res.set_header("Cache-Control", "public, max-age=86400");
              Send(res, r);
          });
}

}  // namespace sbserver
