// The generator pool's own cost, side by side in one run against a fake img2img service on
// loopback: each iteration sends the same generations straight through one forwarder and
// through a pool (of that one service, and of it plus a service that is down and therefore out
// of the pool). `ratio` is pool time over direct time; quote medians of
// --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/core/Clock.h"
#include "server/ForwardGenerator.h"
#include "server/GeneratorPool.h"
#include "tests/server/FakeImageService.h"

namespace {

using namespace sbserver;

constexpr int kPerRound = 40;

double MsFor(Generator& g, const Sketch& sketch) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerRound; ++i) benchmark::DoNotOptimize(g.Generate(sketch, "a fox", i));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Arg 0: a pool of the one service; 1: the service and one that is down (taken out at once).
void BM_PoolAgainstDirect(benchmark::State& state) {
    testkit::FakeImageService fake;
    Image pixels(256, 256, {255, 255, 255});
    auto png = eng::EncodePng(pixels.rgb.data(), 256, 256, eng::PixelFormat::RGB24);
    Sketch sketch{pixels, {reinterpret_cast<const char*>(png.data()), png.size()}};
    eng::RealClock clock;
    ForwardGenerator direct({fake.url(), 10});
    std::vector<std::unique_ptr<Upstream>> ups;
    if (state.range(0) == 1)
        ups.push_back(
            std::make_unique<ForwardGenerator>(ForwardSettings{"http://127.0.0.1:1", 10}));
    ups.push_back(std::make_unique<ForwardGenerator>(ForwardSettings{fake.url(), 10}));
    PoolSettings settings;
    settings.cooldownSeconds = settings.maxCooldownSeconds = 3600;
    GeneratorPool pool(std::move(ups), settings, clock);
    pool.Generate(sketch, "warm", 0);  // takes the down service out
    double directMs = 0, poolMs = 0;
    for (auto _ : state) {
        directMs += MsFor(direct, sketch);
        poolMs += MsFor(pool, sketch);
    }
    const double n = static_cast<double>(state.iterations()) * kPerRound;
    state.counters["direct_ms"] = directMs / n;
    state.counters["pool_ms"] = poolMs / n;
    state.counters["ratio"] = poolMs / directMs;
}
BENCHMARK(BM_PoolAgainstDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
