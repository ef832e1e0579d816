// The generator pool against fake image services on loopback that are slow, down, or answer
// garbage, and the generator settings file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/graphics/ImageDecoder.h"
#include "server/ForwardGenerator.h"
#include "server/GeneratorPool.h"
#include "server/ServerOptions.h"
#include "tests/server/FakeImageService.h"
#include "tests/server/FakeWorkflowService.h"
#include "tests/server/ServerTestKit.h"
#include "tests/server/TempDir.h"
#include "tests/support/FaultServer.h"

namespace sbserver {
namespace {

using testkit::FakeImageService;

struct SketchFixture {
    Image pixels{32, 32, {255, 255, 255}};
    std::vector<uint8_t> png = eng::EncodePng(pixels.rgb.data(), 32, 32, eng::PixelFormat::RGB24);
    // live picks between the pool's live and complete settings. The returned view points into png,
    // so it must not outlive the fixture.
    Sketch sketch(bool live = false) const {
        return {pixels, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                live};
    }
};

// A port that was free a moment ago and that nothing listens on.
std::string DownUrl() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port zero asks the system for a free port, and getsockname reads back which one it chose.
    // listen is never called, so a connection to that port finds nobody.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// Builds a pool of forwarders in the order of urls, so States()[i] describes urls[i]. The tests
// declare the clock before the pool so that it is destroyed after it. timeoutSeconds is a real
// HTTP timeout and does not follow that clock.
std::unique_ptr<GeneratorPool> Pool(const std::vector<std::string>& urls, eng::Clock& clock,
                                    PoolSettings settings = {}, int timeoutSeconds = 10) {
    std::vector<std::unique_ptr<Upstream>> ups;
    for (const auto& u : urls)
        ups.push_back(std::make_unique<ForwardGenerator>(ForwardSettings{u, timeoutSeconds}));
    return std::make_unique<GeneratorPool>(std::move(ups), settings, clock);
}

TEST(GeneratorPool, TheLeastBusyServiceTakesTheRequest) {
    FakeImageService a, b;
    eng::ManualClock clock;
    SketchFixture s;
    auto pool = Pool({a.url(), b.url()}, clock);

    // Idle services take turns.
    ASSERT_TRUE(pool->Generate(s.sketch(), "p", 1).image);
    ASSERT_TRUE(pool->Generate(s.sketch(), "p", 2).image);
    EXPECT_EQ(a.received(), 1);
    EXPECT_EQ(b.received(), 1);

    // A slow service keeps its request; the next ones go to the idle one.
    a.Hold();
    Generated held;
    std::thread slow([&] { held = pool->Generate(s.sketch(), "p", 3); });
    // Waits until the held request, the second one for a, has arrived. Without this the next
    // requests could run before a is busy, and the split checked below would depend on timing.
    a.WaitForRequests(2);
    EXPECT_EQ(pool->States()[0].inFlight, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool->Generate(s.sketch(), "p", 4 + i).image);
    EXPECT_EQ(a.received(), 2);
    EXPECT_EQ(b.received(), 4);
    a.Open();
    // The thread writes held, so it is read only after this join.
    slow.join();
    EXPECT_TRUE(held.image) << "a slow answer within the timeout is still an answer";
    EXPECT_TRUE(pool->States()[0].inPool);
}

TEST(GeneratorPool, AFailingServiceIsTakenOutAndProbedAgain) {
    struct Case {
        int status;
        std::string body;
    };
    // An error status, a body that is not JSON, and a well-formed answer whose picture cannot be
    // decoded all have to count as failures of the service.
    const Case cases[] = {{500, "{}"}, {200, "garbage"}, {200, R"({"images": ["AAAA"]})"}};
    SketchFixture s;
    for (const auto& c : cases) {
        FakeImageService bad, good;
        bad.AnswerWith(c.status, c.body);
        eng::ManualClock clock;
        // bad is listed first, so it takes the opening request and is States()[0].
        auto pool = Pool({bad.url(), good.url()}, clock);

        // The first request meets the failure and is answered by the other service.
        Generated g = pool->Generate(s.sketch(), "p", 1);
        EXPECT_TRUE(g.image) << c.body << ": " << g.error;
        EXPECT_EQ(bad.received(), 1);
        EXPECT_FALSE(pool->States()[0].inPool);
        EXPECT_DOUBLE_EQ(pool->States()[0].outUntil, 10.0);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool->Generate(s.sketch(), "p", 2).image);
        EXPECT_EQ(bad.received(), 1) << "out of the pool: not asked";

        // After the cool-down one request probes it; failing again doubles the time out.
        clock.Advance(10);
        EXPECT_TRUE(pool->Generate(s.sketch(), "p", 3).image);
        EXPECT_EQ(bad.received(), 2);
        // The first failure at time 0 rested the service for 10 seconds. The probe fails at 10 and
        // the rest doubles to 20, so it is out until 10 + 20 = 30; at 20 it is still not asked.
        EXPECT_DOUBLE_EQ(pool->States()[0].outUntil, 30.0);
        clock.Advance(10);
        EXPECT_TRUE(pool->Generate(s.sketch(), "p", 4).image);
        EXPECT_EQ(bad.received(), 2);

        // Healed: the next probe brings it back and it takes requests again.
        bad.AnswerWith(200);
        // AnswerWith without a body makes the fake send its own picture again. The clock now
        // reaches 30, the end of the rest, so the next request is the probe.
        clock.Advance(10);
        EXPECT_TRUE(pool->Generate(s.sketch(), "p", 5).image);
        EXPECT_EQ(bad.received(), 3);
        EXPECT_TRUE(pool->States()[0].inPool);
        // Two idle services share two requests, so one more reaches bad whichever goes first: 3 +
        // 1 = 4.
        pool->Generate(s.sketch(), "p", 6);
        pool->Generate(s.sketch(), "p", 7);
        EXPECT_EQ(bad.received(), 4) << "back in turn";
    }
}

TEST(GeneratorPool, ADownServiceIsTakenOutAndWithNoneLeftRequestsFailAtOnce) {
    eng::ManualClock clock;
    SketchFixture s;
    auto pool = Pool({DownUrl(), DownUrl()}, clock);
    Generated g = pool->Generate(s.sketch(), "p", 1);
    EXPECT_FALSE(g.image);
    EXPECT_TRUE(g.unavailable);
    EXPECT_NE(g.error.find("could not be reached"), std::string::npos) << g.error;
    for (const auto& st : pool->States()) EXPECT_FALSE(st.inPool) << "both were tried";
    // The clock has not moved, so neither service is due for a probe, and the error says that
    // instead of reporting a failed connection.
    g = pool->Generate(s.sketch(), "p", 2);
    EXPECT_TRUE(g.unavailable);
    EXPECT_NE(g.error.find("every image service is out"), std::string::npos) << g.error;
}

TEST(GeneratorPool, AServiceThatTimesOutIsTakenOut) {
    FakeImageService slow, good;
    slow.Hold();
    eng::ManualClock clock;
    SketchFixture s;
    // slow stands first, so it gets the request; after one real second the pool turns to good
    // within the same Generate call. The manual clock never moves.
    auto pool = Pool({slow.url(), good.url()}, clock, {}, 1);  // the shortest timeout: 1 s
    Generated g = pool->Generate(s.sketch(), "p", 1);
    slow.Open();
    EXPECT_TRUE(g.image) << g.error;
    EXPECT_EQ(good.received(), 1);
    EXPECT_FALSE(pool->States()[0].inPool);
}

TEST(GeneratorPool, LiveFramesAndFinalPicturesHaveTheirOwnSettings) {
    FakeImageService fake;
    eng::ManualClock clock;
    SketchFixture s;
    PoolSettings settings;
    // In order: steps, denoising strength, cfg scale, size and workflow, the last one null for
    // plain img2img. The two passes differ in each number, so a mix-up would show.
    settings.live = {4, 0.4f, 1.5f, 256, nullptr};
    settings.complete = {30, 0.7f, 7.5f, 768, nullptr};
    auto pool = Pool({fake.url()}, clock, settings);
    for (bool live : {true, false}) {
        ASSERT_TRUE(pool->Generate(s.sketch(live), "p", 1).image);
        const PassSettings& want = live ? settings.live : settings.complete;
        auto sent = fake.last();
        EXPECT_EQ(sent["steps"], want.steps);
        EXPECT_FLOAT_EQ(sent["denoising_strength"].get<float>(), want.denoisingStrength);
        EXPECT_FLOAT_EQ(sent["cfg_scale"].get<float>(), want.cfgScale);
        EXPECT_EQ(sent["width"], want.size);
        EXPECT_EQ(sent["height"], want.size);
    }
}

std::string Write(const testing_support::TempDir& dir, const std::string& name,
                  const std::string& text) {
    std::string path = dir.path() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned. An existing file is overwritten, which the loop over bad settings
    // relies on.
    std::ofstream(path) << text;
    return path;
}

// A small graph with a place for each of image, prompt and seed. A graph without the seed place is
// refused, as the bad-file cases show.
const char* kWorkflow =
    R"({"1": {"inputs": {"image": "{{image}}", "text": "{{prompt}}", "seed": "{{seed}}"}}})";

TEST(GeneratorSettings, FileSetsServicesAndPasses) {
    testing_support::TempDir dir;
    // The settings name these files without a folder, so they are looked up beside gen.json and
    // not in the working directory.
    Write(dir, "live.json", kWorkflow);
    Write(dir, "full.json", kWorkflow);
    std::string path = Write(dir, "gen.json", R"({
      "upstreams": ["http://b:1", {"url": "http://c:2", "kind": "workflow"}],
      "workflow": "full.json", "timeout": 30, "cooldown": 2, "max-cooldown": 8,
      "live_generate": {"steps": 4, "denoising_strength": 0.45, "size": 320, "workflow": "live.json"},
      "complete_generate": {"cfg_scale": 6}})");
    ServerOptions o;
    o.forwardUrls = {"http://a:1"};
    // Set only in the options: live overrides it with 4, while complete leaves steps out and gets
    // 22.
    o.forwardSteps = 22;
    auto loaded = LoadGeneratorSettings(o, path);
    ASSERT_EQ(loaded.error, "");
    const auto& g = loaded.settings;
    ASSERT_EQ(g.upstreams.size(), 3u);
    EXPECT_EQ(g.upstreams[0].url, "http://a:1");
    // Naming a workflow file does not by itself make a service a workflow one: the plain string
    // stays img2img, and only the entry with that kind changes.
    EXPECT_FALSE(g.upstreams[1].workflow);
    EXPECT_TRUE(g.upstreams[2].workflow);
    EXPECT_EQ(g.timeoutSeconds, 30);
    EXPECT_DOUBLE_EQ(g.pool.cooldownSeconds, 2);
    EXPECT_DOUBLE_EQ(g.pool.maxCooldownSeconds, 8);
    EXPECT_EQ(g.pool.live.steps, 4);
    EXPECT_FLOAT_EQ(g.pool.live.denoisingStrength, 0.45f);
    EXPECT_EQ(g.pool.live.size, 320);
    EXPECT_EQ(g.pool.complete.steps, 22) << "what the file leaves out comes from the options";
    EXPECT_FLOAT_EQ(g.pool.complete.cfgScale, 6.0f);
    ASSERT_TRUE(g.pool.live.workflow && g.pool.complete.workflow);
}

TEST(GeneratorSettings, TheSampleFileIsValid) {
    ServerOptions o;
    // SB_SOURCE_DIR has to be a string literal for this joining to work. The checks tie the sample
    // to three upstreams, fewer live than complete steps and a live workflow, so changing those
    // there means changing this test.
    auto loaded = LoadGeneratorSettings(o, SB_SOURCE_DIR "/deploy/generator-settings.json");
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.settings.upstreams.size(), 3u);
    EXPECT_LT(loaded.settings.pool.live.steps, loaded.settings.pool.complete.steps);
    EXPECT_TRUE(loaded.settings.pool.live.workflow);
}

TEST(GeneratorSettings, BadFilesAreRefusedWithTheReason) {
    testing_support::TempDir dir;
    Write(dir, "noseed.json", R"({"1": {"inputs": {"image": "{{image}}", "text": "{{prompt}}"}}})");
    struct Case {
        const char* text;
        const char* mentions;
    };
    // Steps of 0 are too few and 2.5 is not whole, a strength of 2 is out of range, and steps at
    // the top level is unknown because it belongs to a pass. missing.json is never written, and
    // the last case has a maximum of 5 below its starting 10.
    const Case cases[] = {
        {"[1]", "not a JSON object"},
        {R"({"steps": 3})", "unknown setting \"steps\""},
        {R"({"live_generate": {"steps": 0}})", "steps expects a whole number"},
        {R"({"live_generate": {"steps": 2.5}})", "steps expects a whole number"},
        {R"({"complete_generate": {"denoising_strength": 2}})", "denoising_strength"},
        {R"({"live_generate": {"sampler": "x"}})", "unknown setting \"sampler\""},
        {R"({"upstreams": ["gpu:1"]})", "http://host:port"},
        {R"({"upstreams": [{"url": "http://a:1", "kind": "other"}]})", "kind expects"},
        {R"({"kind": "workflow"})", "need a \"workflow\" file"},
        {R"({"kind": "workflow", "workflow": "missing.json"})", "cannot read"},
        {R"({"kind": "workflow", "workflow": "noseed.json"})", "{{seed}}"},
        {R"({"cooldown": 10, "max-cooldown": 5})", "max-cooldown"},
    };
    ServerOptions o;
    o.forwardUrls = {"http://a:1"};
    for (const auto& c : cases) {
        auto loaded = LoadGeneratorSettings(o, Write(dir, "gen.json", c.text));
        EXPECT_NE(loaded.error.find(c.mentions), std::string::npos)
            << c.text << " -> " << loaded.error;
    }
    EXPECT_NE(LoadGeneratorSettings(o, dir.path() + "/none.json").error, "");
}

TEST(GeneratorSettings, ForwardUrlRepeatsAndTheCommandLineReplacesTheSettingsFile) {
    testing_support::TempDir dir;
    std::string cfg = Write(dir, "server.json", R"({"forward-url": ["http://f:1", "http://f:2"]})");
    // The argument arrays hold pointers into cfg, so it has to outlive both; "s" fills the program
    // name's place.
    std::vector<const char*> a = {"s", "--config", cfg.c_str()};
    auto p = ParseServerOptions(static_cast<int>(a.size()), a.data());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.forwardUrls, (std::vector<std::string>{"http://f:1", "http://f:2"}));
    std::vector<const char*> b = {"s",          "--config",      cfg.c_str(), "--forward-url",
                                  "http://c:1", "--forward-url", "http://c:2"};
    p = ParseServerOptions(static_cast<int>(b.size()), b.data());
    ASSERT_EQ(p.error, "");
    // The two command-line URLs take the place of the file's two; merged lists would give four.
    EXPECT_EQ(p.options.forwardUrls, (std::vector<std::string>{"http://c:1", "http://c:2"}));
}

// The server with a pool: requests spread over the services, the queue limit holds for all of
// them together, and the generator settings file picks each pass's settings.
TEST(GeneratorPool, ServerSpreadsOverThePoolAndItsQueueLimitCoversThePool) {
    FakeImageService a, b;
    // Both gates are shut before the server starts, so each accepted request keeps its worker
    // until Open.
    a.Hold();
    b.Hold();
    testing_support::TempDir dir;
    std::string settings = Write(dir, "gen.json",
                                 R"({"live_generate": {"steps": 3, "size": 256},
                                     "complete_generate": {"steps": 28}})");
    sbtest::ServerProcess server({"--generator", "forward", "--forward-url", a.url(),
                                  "--forward-url", b.url(), "--generator-settings", settings,
                                  "--workers", "2", "--queue", "0"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto setup = testkit::Client(server);
    std::string token = testkit::Login(setup);
    const std::string live = testkit::GenerateBody("a fox", testkit::SketchDataUrl(64));
    std::string final = live;
    // live_generate is 13 characters long, so exactly that word is swapped and the two bodies
    // differ in nothing else.
    final.replace(final.find("live_generate"), 13, "complete_generate");
    ASSERT_NE(live, final);

    // Each thread writes its own element, and both are read only after the joins; -1 marks a call
    // with no response.
    int status[2] = {0, 0};
    std::thread first([&] {
        auto c = testkit::Client(server);
        auto r = testkit::Generate(c, token, live);
        status[0] = r ? r->status : -1;
    });
    // The second request may start only once a is busy; otherwise either service could take it,
    // and the checks of steps by service would be a matter of chance.
    a.WaitForRequests(1);
    std::thread second([&] {
        auto c = testkit::Client(server);
        auto r = testkit::Generate(c, token, final);
        status[1] = r ? r->status : -1;
    });
    b.WaitForRequests(1);  // the busy service was passed over
    EXPECT_EQ(a.received(), 1);
    EXPECT_EQ(a.last()["steps"], 3);
    EXPECT_EQ(a.last()["width"], 256);
    EXPECT_EQ(b.last()["steps"], 28);

    // Sent while both gates are shut, so both workers are taken, and --queue 0 leaves no place to
    // wait.
    auto res = testkit::Generate(setup, token, live);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503) << "two workers busy over two services, no room to wait";
    EXPECT_TRUE(testkit::IsEnvelope(res));
    // Both gates have to open before the joins, since each thread is waiting for its picture.
    a.Open();
    b.Open();
    first.join();
    second.join();
    EXPECT_EQ(status[0], 200);
    EXPECT_EQ(status[1], 200);
}

TEST(GeneratorPool, ServerAnswersThroughAWorkflowService) {
    testkit::FakeWorkflowService fake;
    testing_support::TempDir dir;
    Write(dir, "wf.json", kWorkflow);
    // The top-level kind applies to the service given on the command line. The fake reports
    // pending twice by default, so at least three polls are needed, and the short poll setting
    // keeps that wait small.
    std::string settings =
        Write(dir, "gen.json", R"({"kind": "workflow", "workflow": "wf.json", "poll": 0.01})");
    sbtest::ServerProcess server(
        {"--generator", "forward", "--forward-url", fake.url(), "--generator-settings", settings});
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = testkit::Client(server);
    std::string token = testkit::Login(c);
    auto res =
        testkit::Generate(c, token, testkit::GenerateBody("a fox", testkit::SketchDataUrl()));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    auto answer = Qor::JsonService().FromJson<Qor::GenImageResponse>(res->body);
    ASSERT_TRUE(answer && answer->FirstImage());
    auto decoded = eng::DecodeImage(*eng::DecodeDataUrlPayload(*answer->FirstImage()->url));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.width, 48) << "the workflow's picture";
    // The client's prompt has replaced {{prompt}} in node "1", and the graph was posted under the
    // key prompt.
    EXPECT_EQ(fake.queued()["prompt"]["1"]["inputs"]["text"], "a fox");
}

TEST(GeneratorPool, ServerRefusesToStartWithABadGeneratorSettingsFile) {
    testing_support::TempDir dir;
    // A workflow kind with no workflow file, which LoadGeneratorSettings reports as an error; here
    // that error has to stop the start-up and reach the server's output.
    std::string settings = Write(dir, "gen.json", R"({"kind": "workflow"})");
    sbtest::ServerProcess server({"--generator", "forward", "--forward-url", "http://a:1",
                                  "--generator-settings", settings});
    EXPECT_FALSE(server.ok());
    EXPECT_NE(server.error().find("workflow"), std::string::npos) << server.error();
}

}  // namespace
}  // namespace sbserver
