#pragma once
// Several image services behind one generator. Each request goes to the least busy service
// that is in the pool (ties rotate). A service that fails (unreachable, too slow, an error, an
// answer without a readable picture) is taken out for `cooldownSeconds`; after that one request
// at a time probes it: success brings it back, another failure doubles its time out (up to
// `maxCooldownSeconds`). A request whose service failed is tried once on each other service in
// the pool before it fails; with no service in the pool it fails at once (502) instead of
// holding a worker. The pool adds no wait list of its own: the generation queue in front of it
// is the one limit (503) for all services together.
//
// Live frames and final pictures are sent with their own pass settings.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "server/Upstream.h"

namespace sbserver {

struct ServerOptions;

struct PoolSettings {
    double cooldownSeconds = 10;
    double maxCooldownSeconds = 300;
    PassSettings live;      // "live_generate"
    PassSettings complete;  // "complete_generate"
};

class GeneratorPool final : public Generator {
public:
    // `clock` times the cool-downs; it must outlive the pool.
    GeneratorPool(std::vector<std::unique_ptr<Upstream>> upstreams, PoolSettings settings,
                  eng::Clock& clock);
    std::string_view Name() const override { return "forward"; }
    Generated Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) override;

    struct State {
        std::string url;
        int inFlight = 0;
        bool inPool = true;
        double outUntil = 0;  // clock time from which it may be probed
    };
    std::vector<State> States() const;

private:
    struct Slot {
        std::unique_ptr<Upstream> upstream;
        int inFlight = 0;
        bool inPool = true;
        bool probing = false;  // its one probe is out
        int outs = 0;          // times taken out since its last success
        double outUntil = 0;
        uint64_t lastPicked = 0;
    };
    // The index of the service for the next attempt, or -1; `probe` says it is on probation.
    int Pick(const std::vector<bool>& tried, bool& probe);
    void Finish(int index, bool probe, const Generated& result);

    std::vector<Slot> slots_;
    PoolSettings settings_;
    eng::Clock& clock_;
    mutable std::mutex mutex_;
    uint64_t picks_ = 0;
};

// The generator settings file (see docs/SERVER.md, "Generator pool"), on top of the defaults
// the server options give.
struct UpstreamSpec {
    std::string url;
    bool workflow = false;  // the workflow kind; else img2img
};
struct GeneratorSettings {
    std::vector<UpstreamSpec> upstreams;
    PoolSettings pool;
    int timeoutSeconds = 120;
    double pollSeconds = 0.25;
};
struct LoadedGeneratorSettings {
    GeneratorSettings settings;
    std::string error;  // empty when the file (or its absence) was fine
};
// `path` empty: the options alone. Upstreams of --forward-url come first.
LoadedGeneratorSettings LoadGeneratorSettings(const ServerOptions& options,
                                              const std::string& path);

struct BuiltGenerator {
    std::unique_ptr<Generator> generator;
    std::string error;
};
// The pool the options and the generator settings file describe.
BuiltGenerator BuildGeneratorPool(const ServerOptions& options, eng::Clock& clock);

}  // namespace sbserver
