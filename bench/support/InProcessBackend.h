// The reference server in the benchmark's own process, on a free loopback port, over a fresh
// temporary folder with the catalogue seeded; and the application's settings pointed at it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/Api.h"
#include "server/Generator.h"
#include "server/HttpServer.h"
#include "server/ServerOptions.h"
#include "server/SqliteStore.h"

namespace sbbench {

// A new folder /tmp/<name>-XXXXXX (six random characters); aborts if none can be made, since
// nothing a benchmark measures would mean anything without it.
std::string MakeTempDir(const std::string& name);

class InProcessBackend {
public:
    using Tweak = std::function<void(sbserver::ServerOptions&)>;
    // With a generator the caller keeps alive (it outlives this server).
    explicit InProcessBackend(sbserver::Generator& generator, const std::string& name = "sb-bench",
                              const Tweak& tweak = {});
    // With a generator of its own.
    explicit InProcessBackend(std::unique_ptr<sbserver::Generator> generator,
                              const std::string& name = "sb-bench", const Tweak& tweak = {});
    ~InProcessBackend();
    InProcessBackend(const InProcessBackend&) = delete;
    InProcessBackend& operator=(const InProcessBackend&) = delete;

    // Logs in as an anonymous installation and returns its access token ("" on failure).
    std::string LoginAnonymous(const std::string& uuid = "bench") const;

    std::string dir;
    std::unique_ptr<sbserver::SqliteStore> store;
    std::unique_ptr<sbserver::Api> api;
    std::unique_ptr<sbserver::HttpServer> http;
    std::string url;
    int port = 0;

private:
    void Start(sbserver::Generator& generator, const std::string& name, const Tweak& tweak);
    std::unique_ptr<sbserver::Generator> owned_;
    std::thread thread_;
};

// The application's deployment settings with every backend address at `url`.
void PointAppAt(const std::string& url);

// A fresh data directory for the application (named after `name`), its deployment settings at
// `url` and the game configuration loaded, as the program does at start-up.
std::string PrepareApp(const std::string& name, const std::string& url);

}  // namespace sbbench
