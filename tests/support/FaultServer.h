#pragma once
// A small scripted HTTP server on a free loopback port for client fault tests: each route
// answers with the status and body it was given, holds its answer until the test releases it,
// or never answers (until the server stops); every request is recorded as it arrived (raw
// target with its query string, headers, body). Runs on its own threads for the lifetime of
// the object.
//
// A route is a method and either a path ("/api/level") or a full target with its query
// ("/api/level?page=1&categoryCode=A"); a request takes the target's script when there is one,
// else the path's.
//
//   sbtest::FaultServer fault;
//   fault.Reply("GET", "/api/category", 500, R"({"statusCode":"500"})");
//   fault.Hang("POST", "/api/image/generate/v1");
//   ... client calls fault.Url("/api/category") ...
//   EXPECT_EQ(fault.Count("GET", "/api/category"), 1);
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace sbtest {

class FaultServer {
public:
    struct Request {
        std::string method;
        std::string path;    // without the query
        std::string target;  // as sent: path and query string, undecoded
        std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
        std::string body;
        // The value of a header (first match, name compared without case), or "".
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return baseUrl() + path; }

    // Later calls for the same route replace earlier ones. Unscripted routes answer 404.
    void Reply(const std::string& method, const std::string& path, int status, std::string body,
               std::string contentType = "application/json");
    // The route answers `status` with a Location header pointing at `location`.
    void Redirect(const std::string& method, const std::string& route, std::string location,
                  int status = 307);
    // The route holds the connection without answering until the server stops.
    void Hang(const std::string& method, const std::string& route);
    // The route holds its answer until Release(method, route).
    void Hold(const std::string& method, const std::string& route, int status, std::string body,
              std::string contentType = "application/json");
    void Release(const std::string& method, const std::string& route);

    std::vector<Request> Requests() const;
    int Count(const std::string& method, const std::string& path) const;
    // Requests that reached a hanging route and are being held now.
    int Hanging() const { return hanging_.load(); }

private:
    struct Script {
        int status = 200;
        std::string body;
        std::string contentType;
        bool hold = false;
        bool forever = false;
        std::string location;
    };
    // The script for a request, or null (under the lock).
    const Script* Find(const std::string& method, const std::string& target,
                       const std::string& path) const;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Script> scripts_;
    std::vector<Request> requests_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> hanging_{0};
};

}  // namespace sbtest
