// Server time and IP location: the check types against a server that answers, answers garbage,
// fails, is down or is slow; the refresh period on a manual clock; the region table and the
// reference server's configurable country.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "app/core/RunMode.h"
#include "app/services/Time/TimeServerModule.h"
#include "app/services/Time/UserLocationIP.h"
#include "engine/core/Application.h"
#include "engine/net/Http.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Scene.h"
#include "tests/support/FaultServer.h"
#include "tests/support/ServerProcess.h"

namespace {

// An empty component that gives the time module an owner living in the scene.
class Host : public eng::Behaviour {};

// Runs the time module and the location lookup inside an application whose clock moves only as the
// test sets it. The tests drive it frame by frame with Frame() and FramesUntil().
class TimeLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application takes ownership of the clock; `clock_` is a plain pointer to it and is
        // valid only while `app` lives.
        auto clock = std::make_unique<eng::ManualClock>();
        clock_ = clock.get();
        app = std::make_unique<eng::Application>(std::move(clock));
        eng::InstallHttpPump(*app);
        // The load function fills in `host`. The step after it runs the first frame here, so a
        // test's own first Frame() is an ordinary one.
        app->scene().Load(
            [&](eng::Scene& s) { host = &s.CreateObject("host").AddComponent<Host>(); });
        app->Step();
    }
    void TearDown() override {
        // The module refers to `host`, which belongs to the application's scene, so it has to go
        // before the application does.
        time.reset();
        app.reset();
    }
    // Waits briefly for the network only while a request is out. Tests without traffic run at full
    // speed, and tests with it do not burn through their frame limit before the server can answer.
    void Frame() {
        app->Step();
        if (eng::HttpClient::Shared().InFlight() > 0) eng::HttpClient::Shared().WaitForActivity(5);
    }
    template <class F>
    bool FramesUntil(F&& done, int maxFrames = 2000) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more after the loop so that the last frame counts. A condition that never holds
        // gives false instead of a hang.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Replaces any earlier module; the returned reference is valid until the next call or
    // TearDown.
    Qor::TimeServerModule& MakeTime(const std::string& url, Qor::TimeCheckType type) {
        time = std::make_unique<Qor::TimeServerModule>(*host);
        time->SetServerURL(url);
        time->SetCheckType(type);
        return *time;
    }

    eng::ManualClock* clock_ = nullptr;
    std::unique_ptr<eng::Application> app;
    Host* host = nullptr;
    std::unique_ptr<Qor::TimeServerModule> time;
};

TEST_F(TimeLocationTest, OfflineRefreshesSucceedOnTheFirstFrameAndEveryPeriodWithoutTraffic) {
    sbtest::FaultServer server;
    // The server has a good answer ready, so a request sent by mistake would succeed and be seen
    // in the count at the end.
    server.Reply("GET", "/t", 200, "1700000000", "text/plain");
    auto& t = MakeTime(server.Url("/t"), Qor::TimeCheckType::AllOffline);
    std::vector<double> calls;
    t.RequestTimeAuto(60, [&](bool ok) {
        EXPECT_TRUE(ok);
        calls.push_back(app->time().realtimeSinceStartup);
    });
    Frame();
    ASSERT_EQ(calls.size(), 1u) << "the first refresh comes with the next frame";
    clock_->SetStep(1.0);  // one-second frames: a minute is sixty of them
    // 185 frames of one second reach the refreshes about 60, 120 and 180 seconds after the first
    // one but not the one at 240: 1 + 3 = 4 calls.
    for (int i = 0; i < 185; ++i) Frame();
    ASSERT_EQ(calls.size(), 4u);
    // A refresh can only happen on a frame, so an interval may be off by one frame of a second;
    // the extra 0.01 is for rounding.
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_NEAR(calls[i] - calls[i - 1], 60, 1.01);
    EXPECT_EQ(server.Count("GET", "/t"), 0);
    // A successful refresh does not mean that server time is held: offline, the callback gets true
    // and this stays false.
    EXPECT_FALSE(t.IsHaveTimeNow());
}

// One row: how the server behaves, the check type, and the two results expected. `callback` is the
// value handed to the callback and `haveTime` what IsHaveTimeNow() says afterwards; they differ
// when the device clock stands in for the server.
struct CheckCase {
    std::string name;
    std::string answer;  // "ok", "garbage", "error", "down"
    Qor::TimeCheckType type;
    bool callback;
    bool haveTime;
};

class TimeCheck : public TimeLocationTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TimeCheck, CallbackFollowsTheCheckType) {
    const CheckCase& c = GetParam();
    // Optional, so that the "down" case can destroy the server in the middle of the test. The URL
    // has to be taken first, while the port is still known.
    std::optional<sbtest::FaultServer> server(std::in_place);
    std::string url = server->Url("/helper/get_time_utc");
    if (c.answer == "ok")
        server->Reply("GET", "/helper/get_time_utc", 200, "1700000000", "text/plain");
    if (c.answer == "garbage")
        server->Reply("GET", "/helper/get_time_utc", 200, "abc", "text/plain");
    // The body is a valid time on purpose: the status 500 alone must be enough to reject the
    // answer.
    if (c.answer == "error")
        server->Reply("GET", "/helper/get_time_utc", 500, "1700000000", "text/plain");
    if (c.answer == "down") server.reset();  // nothing listens on that port any more
    auto& t = MakeTime(url, c.type);
    std::optional<bool> result;
    t.RequestTimeNow([&](bool ok) { result = ok; });
    // ASSERT, because `result` is dereferenced next and is empty if the callback never came.
    ASSERT_TRUE(FramesUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.callback);
    EXPECT_EQ(t.IsHaveTimeNow(), c.haveTime);
    // Only the server's time is a known number; without it the value would come from the device
    // clock and could not be compared.
    if (c.haveTime) {
        EXPECT_EQ(t.GetTimeNow().ToUnixSeconds(), 1700000000);
    }
}

// AllOnline reports success only for a usable answer. Mix reports success in every row, but holds
// server time only after the good answer. AllOffline succeeds even with the server gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeCheck,
    ::testing::Values(
        CheckCase{"OnlineGood", "ok", Qor::TimeCheckType::AllOnline, true, true},
        CheckCase{"MixGood", "ok", Qor::TimeCheckType::Mix, true, true},
        CheckCase{"OnlineGarbage", "garbage", Qor::TimeCheckType::AllOnline, false, false},
        CheckCase{"MixGarbage", "garbage", Qor::TimeCheckType::Mix, true, false},
        CheckCase{"OnlineError", "error", Qor::TimeCheckType::AllOnline, false, false},
        CheckCase{"MixError", "error", Qor::TimeCheckType::Mix, true, false},
        CheckCase{"OnlineDown", "down", Qor::TimeCheckType::AllOnline, false, false},
        CheckCase{"MixDown", "down", Qor::TimeCheckType::Mix, true, false},
        CheckCase{"OfflineDown", "down", Qor::TimeCheckType::AllOffline, true, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(TimeLocationTest, ASlowServerDropsRefreshesAskedMeanwhileAndUsesTheDeviceClock) {
    sbtest::FaultServer server;
    // The answer is held back until Release, which keeps the first refresh running for as long as
    // the test needs.
    server.Hold("GET", "/t", 200, "1700000000");
    auto& t = MakeTime(server.Url("/t"), Qor::TimeCheckType::AllOnline);
    // `first` goes up for success and down for failure, so 0 means not called yet and 2 would
    // reveal a second call.
    int first = 0, second = 0;
    t.RequestTimeNow([&](bool ok) { first += ok ? 1 : -1; });
    // Waits until the request has reached the server, so the next refresh is certain to be asked
    // while the first is still out.
    ASSERT_TRUE(FramesUntil([&] { return server.Count("GET", "/t") == 1; }));
    t.RequestTimeNow([&](bool) { ++second; });
    // Ten frames give a wrongly started second request, or its callback, the chance to show
    // itself.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(t.IsRequesting());
    EXPECT_FALSE(t.IsHaveTimeNow()) << "the device clock is in use while the answer is out";
    server.Release("GET", "/t");
    ASSERT_TRUE(FramesUntil([&] { return first != 0; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "a refresh asked while one runs is dropped without a callback";
    // The dropped refresh was not queued either: no second request follows once the first is done.
    EXPECT_EQ(server.Count("GET", "/t"), 1);
}

TEST_F(TimeLocationTest, ServerTimeIsGivenInUtcAndInTheLocalZone) {
    // The pointer from getenv may become invalid once setenv changes the variable, so the old
    // value is copied into a string first.
    const char* oldTz = std::getenv("TZ");
    const std::optional<std::string> saved =
        oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
    ::setenv("TZ", "Asia/Bangkok", 1);  // UTC+7 all year
    ::tzset();
    sbtest::FaultServer server;
    server.Reply("GET", "/t", 200, "1700000000", "text/plain");
    auto& t = MakeTime(server.Url("/t"), Qor::TimeCheckType::Mix);
    bool done = false;
    t.RequestTimeNow([&](bool) { done = true; });
    ASSERT_TRUE(FramesUntil([&] { return done; }));
    EXPECT_EQ(t.GetTimeNow().ToIso8601(), "2023-11-14T22:13:20Z");
    // 22:13:20 on the 14th plus seven hours is 05:13:20 on the 15th, so the shift has to carry
    // into the date as well as the hour.
    const Qor::DateTime local = t.GetTimeNowToLocal();
    EXPECT_EQ(local.Day(), 15);
    EXPECT_EQ(local.Hour(), 5);
    EXPECT_EQ(local.Minute(), 13);
    // A variable that was not set before is removed again, since an empty TZ is not the same as
    // none.
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// ---- location ----

TEST(RegionTableTest, HoldsEveryRowInOrder) {
    // The order of the regions matters because some codes occur in more than one: "de" is in gdpr
    // and europe, "na" in oceania and africa, "gd" in both Americas. The lookup tests below expect
    // the earlier region for each of these.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"gdpr",
         "ch ee cz at ie gr nl pt lv lt lu es it ro pl be fr bg dk hr de hu fi cy sk mt si se gb"},
        {"europe",
         "va ch ad ee is am al cz ge at ie gi gr nl pt no lv lt lu es it ro pl be fr bg dk "
         "hr de hu ba fi by fo mc cy mk sk mt si sm se gb"},
        {"oceania", "ck pw tv na ki mh nu to nz au vu sb ws fj fm"},
        {"africa",
         "gw zm ci eh gq eg cg cf ao ga et gn gm zw cv gh rw tz cm na ne ng tn lr ls tg td "
         "er ly bf dj sl bi bj za bw dz sz mg ma ke ml km st mu mw so sn mr sc ug sd mz"},
        {"asia",
         "mn cn af am vn ge in az id ru la tw tr lk tm tj pg th np pk ph bd ua bn jp bt hk kg "
         "uz mm sg mo kh kr mv kz my"},
        {"north america",
         "gt ag vg ai vi ca gd aw cr cu pr ni tt gp pa do dm bb ht jm hn bs bz sx sv "
         "us mq ms ky mx"},
        {"south america", "gd py co ve cl sr bo ec gf ar gy br pe uy fk"},
        {"middle east", "om lb iq ye ir bh sy qa jo kw il ae sa"},
    };
    // Guards the expected lists themselves: a code typed twice would vanish in the set, and the
    // count would then be one short.
    const std::vector<size_t> counts = {29, 43, 15, 53, 37, 30, 15, 13};
    Qor::UserLocationIP location;
    const auto& table = location.Regions();
    ASSERT_EQ(table.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(table[r].first, expected[r].first);
        std::istringstream codes(expected[r].second);
        std::set<std::string> want;
        for (std::string code; codes >> code;) want.insert(code);
        EXPECT_EQ(want.size(), counts[r]) << expected[r].first;
        std::set<std::string> have;
        for (const auto& [code, name] : table[r].second) {
            have.insert(code);
            EXPECT_FALSE(name.empty()) << code;
            // The character is taken as unsigned because isupper is undefined for negative values,
            // which a plain char can hold for non-ASCII letters.
            for (unsigned char ch : name) EXPECT_FALSE(std::isupper(ch)) << name;
        }
        // Sets are compared, so the order of codes within a region is free; only the order of the
        // regions is fixed.
        EXPECT_EQ(have, want) << expected[r].first;
    }
    // `at` throws for a missing code instead of adding an empty name. The region numbers are the
    // row positions above, from 0 for gdpr to 7 for the middle east.
    auto name = [&](size_t region, const std::string& code) {
        return table[region].second.at(code);
    };
    // A name belongs to a code within its region: "na" is nauru in row 2 and namibia in row 3, so
    // the two must not be merged into one table by code.
    EXPECT_EQ(name(0, "gb"), "united kingdom");
    EXPECT_EQ(name(2, "na"), "nauru");
    EXPECT_EQ(name(3, "na"), "namibia");
    EXPECT_EQ(name(5, "gd"), "grenada");
    EXPECT_EQ(name(6, "gd"), "south georgia");
    EXPECT_EQ(name(4, "mm"), "burma (myanmar)");
    EXPECT_EQ(name(1, "ba"), "bosnia/herzegovina");
    EXPECT_EQ(name(5, "bs"), "bahamas, the");
}

class RegionLookup : public TimeLocationTest,
                     public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

// The reference server reports the country it is told to, so every region can be reached.
TEST_P(RegionLookup, CountryCodeOfTheServerGivesTheRegion) {
    const auto& [code, region] = GetParam();
    std::vector<std::string> args;
    // An empty code is tested by leaving the option out; the server must then report no country.
    if (!code.empty()) args = {"--country-code", code};
    sbtest::ServerProcess server(args);
    ASSERT_TRUE(server.ok()) << server.error();
    // The mode is a process-wide switch that changes what IsRegionGDPR() returns, so it has to be
    // off before the looked-up region is judged.
    Qor::RunMode::SetEditor(false);
    Qor::UserLocationIP location;
    location.requestUrl = server.baseUrl() + "/json/";
    std::optional<bool> ok;
    location.RequestInfo([&](bool r) { ok = r; });
    ASSERT_TRUE(FramesUntil([&] { return ok.has_value(); }));
    // A code that no region holds, such as "XX", still counts as a successful lookup; only the
    // region stays empty.
    EXPECT_TRUE(*ok);
    EXPECT_TRUE(location.IsHasInfo());
    // The code comes back in the case the server sent, while the region is found whatever the
    // case: the table holds "de" and the server says "DE".
    EXPECT_EQ(location.GetCountryCode(), code);
    EXPECT_EQ(location.GetAddressInfo(), "127.0.0.1");
    EXPECT_EQ(location.GetRegion(), region);
    EXPECT_EQ(location.IsRegionGDPR(), region == "gdpr");
    Qor::RunMode::SetEditor(true);
    EXPECT_TRUE(location.IsRegionGDPR()) << "a development run counts as GDPR";
    Qor::RunMode::SetEditor(false);
    // The shared client keeps its connection open, which a graceful stop would wait out.
    server.Kill();
}

// Besides one code or more per region, the rows cover a lower-case code, codes listed in two
// regions ("NA", "GD", "DE"), an unknown code and an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionLookup,
    ::testing::Values(std::pair<std::string, std::string>{"DE", "gdpr"},
                      std::pair{std::string("NO"), std::string("europe")},
                      std::pair{std::string("am"), std::string("europe")},
                      std::pair{std::string("NA"), std::string("oceania")},
                      std::pair{std::string("ZA"), std::string("africa")},
                      std::pair{std::string("JP"), std::string("asia")},
                      std::pair{std::string("US"), std::string("north america")},
                      std::pair{std::string("GD"), std::string("north america")},
                      std::pair{std::string("BR"), std::string("south america")},
                      std::pair{std::string("AE"), std::string("middle east")},
                      std::pair{std::string("XX"), std::string("")},
                      std::pair{std::string(""), std::string("")}),
    [](const auto& info) {
        // A parameterised test needs a non-empty name, so the empty code gets a word of its own.
        return info.param.first.empty() ? std::string("Empty") : info.param.first;
    });

TEST_F(TimeLocationTest, AFailedOrUnreadableLookupKeepsThePreviousInfo) {
    sbtest::FaultServer server;
    // A good lookup first, so there is something for the failures below to leave untouched.
    server.Reply("GET", "/json/", 200, R"({"countryCode":"FR","countryName":"France"})");
    Qor::UserLocationIP location;
    location.requestUrl = server.Url("/json/");
    std::optional<bool> ok;
    location.RequestInfo([&](bool r) { ok = r; });
    ASSERT_TRUE(FramesUntil([&] { return ok.has_value(); }));
    ASSERT_TRUE(*ok);
    // Three kinds of failure: a bad status with valid JSON, JSON cut off in the middle, and valid
    // JSON that is not an object.
    for (auto [status, body] :
         {std::pair{500, std::string("{}")}, std::pair{200, std::string("[1,2")},
          std::pair{200, std::string("null")}}) {
        server.Reply("GET", "/json/", status, body);
        // Without the reset the old result would satisfy the wait at once, and the test would
        // judge the previous request.
        ok.reset();
        location.RequestInfo([&](bool r) { ok = r; });
        ASSERT_TRUE(FramesUntil([&] { return ok.has_value(); }));
        EXPECT_FALSE(*ok) << body;
        EXPECT_EQ(location.GetCountryCode(), "FR");
        EXPECT_TRUE(location.IsHasInfo());
    }
}

}  // namespace
