/*
 * Hosts the backend inside the benchmark process and prepares the application to talk to it. Start
 * builds a chain in which store and generator feed the API, the API feeds the HTTP server, and a
 * thread runs that server; the destructor takes it down in reverse. PrepareApp needs the server's
 * address, so the server is started first.
 */
#include "bench/support/InProcessBackend.h"

#include "server/Memory.h"

#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonService.h"
#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/records/ApiRecords.h"
#include "server/Catalogue.h"

namespace sbbench {

std::string MakeTempDir(const std::string& name) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "bench: no temporary folder %s\n", pattern.c_str());
        std::abort();
    }
    return pattern;
}

InProcessBackend::InProcessBackend(sbserver::Generator& generator, const std::string& name,
                                   const Tweak& tweak) {
    Start(generator, name, tweak);
}

InProcessBackend::InProcessBackend(std::unique_ptr<sbserver::Generator> generator,
                                   const std::string& name, const Tweak& tweak)
    : owned_(std::move(generator)) {
    // The generator must not be null, as it is dereferenced here. It lives in owned_ until the
    // destructor body has released the API that uses it.
    Start(*owned_, name, tweak);
}

void InProcessBackend::Start(sbserver::Generator& generator, const std::string& name,
                             const Tweak& tweak) {
    sbserver::KeepPictureSizedMemory();  // as the server's main does
    dir = MakeTempDir(name);
    sbserver::ServerOptions options;
    // Port 0 lets the system pick a free port. The tweak runs afterwards, so it can override this
    // and is seen by everything built below.
    options.port = 0;
    if (tweak) tweak(options);
    // The server's own default is every commit on disk before the answer.
    store = std::make_unique<sbserver::SqliteStore>(
        dir + "/bench.db",
        options.syncFull ? sbserver::Durability::Full : sbserver::Durability::Normal);
    auto seed = sbserver::LoadCatalogueSeed(std::string(SB_SOURCE_DIR) + "/assets/catalogue");
    sbserver::EnsureCatalogue(*store, seed.seed);
    api = std::make_unique<sbserver::Api>(options, *store, generator, seed.seed);
    http = std::make_unique<sbserver::HttpServer>(options, *api);
    std::string error;
    if (!http->Bind(&error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
    // Read after Bind, since the number is unknown until the system has chosen it.
    port = http->port();
    url = http->Url();
    // Run gets its own thread so the benchmark can go on. The lambda captures this, so the object
    // must stay where it is.
    thread_ = std::thread([this] { http->Run(); });
}

InProcessBackend::~InProcessBackend() {
    // Stop ends Run so that join can return; only then are the objects the thread was using freed.
    http->Stop();
    thread_.join();
    http.reset();
    api.reset();
    store.reset();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string InProcessBackend::LoginAnonymous(const std::string& uuid) const {
    httplib::Client c("127.0.0.1", port);
    Qor::LoginRequest login;
    login.uuid = uuid;
    auto res =
        c.Post("/api/auth/login-anonymous", Qor::JsonService().ToJson(login), "application/json");
    // No reply, an unreadable body, absent data and an absent token all end in an empty string.
    if (!res) return "";
    auto answer = Qor::JsonService().FromJson<Qor::LoginResponse>(res->body);
    if (!answer || !answer->data) return "";
    return answer->data->accessToken.value_or("");
}

void PointAppAt(const std::string& url) {
    auto settings = Qor::DeploymentSettings::Defaults();
    // All three addresses are the same, so whichever one the application selects leads to this
    // server.
    settings.baseUrlLive = settings.baseUrlDev = settings.baseUrlPreLive = url;
    settings.internetProbeUrl = url + "/api/health";
    Qor::DeploymentSettings::SetCurrent(settings);
}

std::string PrepareApp(const std::string& name, const std::string& url) {
    std::string dataDir = MakeTempDir(name);
    Qor::DataDirectory::SetCurrent(dataDir);
    PointAppAt(url);
    // If the configuration does not load, the Pool keeps what it had.
    if (auto config = Qor::LoadGameConfig(Qor::GameConfigPath()))
        Qor::Pool::Set<Qor::GameConfig>(std::make_shared<Qor::GameConfig>(*config));
    return dataDir;
}

}  // namespace sbbench
