// sketchbloom-server: the reference backend. See docs/SERVER.md.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "server/Api.h"
#include "server/Catalogue.h"
#include "server/EventsEndpoint.h"
#include "server/EventsStore.h"
#include "server/GeneratorPool.h"
#include "server/HttpServer.h"
#include "server/Memory.h"
#include "server/PgStore.h"
#include "server/ServerOptions.h"
#include "server/SketchRenderer.h"
#include "server/SqliteStore.h"

namespace {

// Turns the command line into a running HTTP server: it opens the store, makes sure the catalogue
// is there, picks a generator and hands these to the endpoints. Help, a bad option and the events
// summary end the program before any of that begins. Later steps use what earlier ones built, so a
// step that fails prints one line to stderr and ends with status 1. Serving runs on the main
// thread, while a second thread waits for a stop signal and then stops the same server.
int Fail(const std::string& message) {
    std::fprintf(stderr, "sketchbloom-server: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = sbserver::ParseServerOptions(argc, argv);
    // Help comes before the parse error, so a command line with both prints the usage and ends
    // with 0.
    if (parsed.options.help) {
        std::fputs(sbserver::ServerUsage().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "sketchbloom-server: %s\n", parsed.error.c_str());
        return 2;
    }
    auto options = parsed.options;
    eng::Log::SetFilter(eng::LogLevel::Info);
    if (options.eventsSummary) {
        // Read-only: safe beside a server running on the same database.
        try {
            // The summary reads the file in the data directory even when a database option is
            // given, because events are kept there in both cases.
            sbserver::EventsStore events(options.dataDir + "/sketchbloom.db",
                                         sbserver::EventsStore::Mode::ReadOnly);
            for (const auto& [name, count] : events.Summary())
                std::printf("%s %lld\n", name.c_str(), static_cast<long long>(count));
        } catch (const sbserver::StoreError& e) {
            return Fail(e.what());
        }
        return 0;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server cleanly; block them
    // before any other thread exists so they all inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs these signals blocked: in a thread that left them open, the default action
    // would end the process before Stop could run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    sbserver::KeepPictureSizedMemory();

    std::error_code ec;
    // A directory that already exists leaves ec clear, so a restart passes.
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec)
        return Fail("cannot create the data directory " + options.dataDir + ": " + ec.message());

    std::string catalogueDir = options.catalogueDir.empty()
                                   ? std::string(SB_SOURCE_DIR) + "/assets/catalogue"
                                   : options.catalogueDir;
    auto seed = sbserver::LoadCatalogueSeed(catalogueDir);
    if (!seed.error.empty())
        return Fail(seed.error + " (choose the seed folder with --catalogue DIR)");

    std::unique_ptr<sbserver::Store> store;
    try {
        if (!options.database.empty())
            store = std::make_unique<sbserver::PgStore>(options.database);
        else
            store = std::make_unique<sbserver::SqliteStore>(
                options.dataDir + "/sketchbloom.db",
                options.syncFull ? sbserver::Durability::Full : sbserver::Durability::Normal);
        if (sbserver::EnsureCatalogue(*store, seed.seed))
            eng::Log::Info("catalogue written from " + catalogueDir);
    } catch (const sbserver::StoreError& e) {
        return Fail(e.what());
    }

    // Declared before the generator and so destroyed after it, since a forwarding upstream keeps a
    // reference to the clock.
    eng::RealClock clock;
    std::unique_ptr<sbserver::Generator> generator;
    if (options.generator == sbserver::GeneratorKind::Forward) {
        auto built = sbserver::BuildGeneratorPool(options, clock);
        if (!built.error.empty()) return Fail(built.error);
        generator = std::move(built.generator);
    } else {
        generator = std::make_unique<sbserver::SketchRenderer>(options.outputSize);
    }

    std::unique_ptr<sbserver::EventsStore> eventsStore;
    try {
        eventsStore = std::make_unique<sbserver::EventsStore>(
            options.dataDir + "/sketchbloom.db", sbserver::EventsStore::Mode::ReadWrite,
            options.syncFull ? sbserver::Durability::Full : sbserver::Durability::Normal);
    } catch (const sbserver::StoreError& e) {
        return Fail(e.what());
    }

    sbserver::Api api(options, *store, *generator, seed.seed);
    sbserver::EventsEndpoint events(api, *eventsStore);
    sbserver::HttpServer http(options, api);
    http.SetEvents(&events);
    std::string error;
    // Binding comes before the "listening" line, so whoever reads that line can already connect.
    if (!http.Bind(&error)) return Fail(error);

    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        eng::Log::Info("stopping");
        http.Stop();
    });
    // Run can also end without a signal; joining a thread still in sigwait would then block the
    // exit.
    signals.detach();

    std::printf("listening on %s\n", http.Url().c_str());
    // Into a pipe stdout is buffered, and a parent process waiting for the line would not see it
    // without the flush.
    std::fflush(stdout);
    eng::Log::Info(std::string("generator: ") + std::string(generator->Name()) + ", data: " +
                   (options.database.empty() ? options.dataDir
                                             : sbserver::PgStore::Redacted(options.database)));
    bool ok = http.Run();
    return ok ? 0 : Fail("serving stopped with an error");
}
