#pragma once
// The HTTP face of the backend: the connection front (server/Connections.h) gathers each
// request whole, cpp-httplib routes it onto Api; the 8 MB body limit, the envelope on every
// error (unknown paths, wrong methods and oversized bodies included), and one log line per
// request with method, path, status and milliseconds (never the query or a header, so tokens
// stay out of the log).
//
//   HttpServer http(options, api);
//   if (!http.Bind(&error)) ...;
//   std::printf("listening on %s\n", http.Url().c_str());
//   http.Run();            // until Stop() from another thread
#include <memory>
#include <string>

#include "server/Api.h"
#include "server/Connections.h"
#include "server/ServerOptions.h"

namespace httplib {
class Server;
}

namespace sbserver {

class EventsEndpoint;

class HttpServer {
public:
    HttpServer(const ServerOptions& options, Api& api);
    ~HttpServer();

    // Binds the listening socket (port 0: a free one). False with the reason when it cannot.
    bool Bind(std::string* error);
    int port() const { return port_; }
    // "http://ADDR:PORT" of the bound socket.
    std::string Url() const;
    // Serves until Stop(); returns false when serving failed.
    bool Run();
    // Stops accepting; requests in flight get --stop-timeout seconds to be answered.
    void Stop();
    // Serves POST /api/analytics/events when set (before Run).
    void SetEvents(EventsEndpoint* events) { events_ = events; }

private:
    void Routes();

    ServerOptions options_;
    Api& api_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<ConnectionFront> front_;
    int port_ = 0;
    EventsEndpoint* events_ = nullptr;
};

}  // namespace sbserver
