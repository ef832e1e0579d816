#pragma once
// Every setting of the server, with its default, read from a JSON settings file (--config) and
// then from the command line, which wins. Keys of the file are the option names without the
// leading dashes ("port", "refresh-rate", ...).
//
//   auto parsed = sbserver::ParseServerOptions(argc, argv);
//   if (!parsed.error.empty()) { std::cerr << parsed.error; return 2; }
#include <cstdint>
#include <string>
#include <vector>

namespace sbserver {

enum class GeneratorKind { Builtin, Forward };

struct ServerOptions {
    // Network
    std::string bind = "127.0.0.1";
    int port = 8787;        // 0 picks a free port
    std::string publicUrl;  // base of catalogue picture links; empty: from the request
    int httpThreads = 0;    // requests answered at once; 0: workers + queue + 16 (see below)
    float requestTimeoutSeconds = 10;   // a request's headers and body must arrive within this
    int maxConnectionsPerAddress = 64;  // open connections one client address may hold
    float stopTimeoutSeconds = 20;      // how long a stop waits for requests in flight
    bool tcpNoDelay = true;             // not an option: off only for the benchmark's comparison
    bool previewCache = true;           // not an option: off only for the benchmark's comparison

    // Storage and content
    std::string dataDir = "sketchbloom-data";
    std::string database;      // postgresql://... ; empty: SQLite in dataDir
    std::string catalogueDir;  // empty: the checkout's assets/catalogue
    bool syncFull = true;      // fsync every commit (survives power loss, not just crashes)
    int tokenTtlDays = 90;

    // Generation
    GeneratorKind generator = GeneratorKind::Builtin;
    std::vector<std::string> forwardUrls;  // base URLs of the image services (the pool)
    std::string generatorSettings;         // the generator settings file; empty: none
    int forwardTimeoutSeconds = 120;
    float forwardDenoise = 0.6f;
    int forwardSteps = 20;
    float forwardCfgScale = 7.0f;
    int workers = 0;       // 0: one per core
    int queue = 64;        // requests that may wait for a worker before 503
    int outputSize = 512;  // side of the generated picture
    int jpegQuality = 90;

    // What the application is told at login and by the recap settings call.
    float refreshRate = 0.5f;
    int realtimeRender = 1;
    int customPromptLogic = 1;
    int homeTab = 0;
    int recapTime = 5;
    int maxRecapFrames = 30;
    int minRecapFrames = 3;

    // What the location lookup answers (there is no IP database here): empty means unknown.
    std::string countryCode;
    std::string countryName;

    // Suggested prompts; empty: the built-in list.
    std::vector<std::string> prompts;

    bool help = false;
    // Print the stored analytics events per name and exit.
    bool eventsSummary = false;
};

struct ParsedOptions {
    ServerOptions options;
    std::string error;  // empty when everything was understood
};

ParsedOptions ParseServerOptions(int argc, const char* const* argv);

// Generator workers: the option, or one per core.
int EffectiveWorkers(const ServerOptions& options);
// Threads that answer requests: the option, or enough that every generation a worker runs or
// the queue holds has its thread and 16 more serve the other endpoints, so a full queue is
// reached and answers 503 before the threads run out.
int EffectiveHttpThreads(const ServerOptions& options);
std::string ServerUsage();

}  // namespace sbserver
