// The backend calls of NetworkGroup against a scripted fault server: what each sends (bodies and
// query strings byte for byte), what it stores in the session, and how it fails.
#include <gtest/gtest.h>

#include "app/backend/API.h"
#include "app/core/EventList.h"
#include "app/core/json/JsonService.h"
#include "tests/app/backend/NetworkTestKit.h"
#include "tests/support/FaultServer.h"

namespace {

using Qor::Game;

// Runs the login, catalogue, prompt and generation calls against a local server with scripted
// answers, then checks the recorded requests, the session state, and the popups and toasts. SetUp
// scripts the answers that many tests share and boots the application against that server. A test
// then adds its own replies, runs a call with Drive until it settles, and asserts. A later Reply
// for a route replaces the earlier one, so a test can change the backend's behaviour midway.
// Requests, popups and events add up over a test, which is why many expected counts are running
// totals.
std::string Rows(const std::vector<int>& levels, const std::string& category = "all") {
    std::string rows;
    for (int level : levels) {
        if (!rows.empty()) rows += ",";
        // The id is 100 plus the level, so level 5 has id 105 and a mix-up of the two fields would
        // show.
        rows += R"({"id":)" + std::to_string(100 + level) + R"(,"level":)" + std::to_string(level) +
                R"(,"prompt":"p)" + std::to_string(level) + R"(","title":"t","description":"d",)" +
                R"("backgroundColor":"#FFFFFF","category":[")" + category +
                R"("],"imageUrl":"http://x/)" + std::to_string(level) + R"(.png","others":null})";
    }
    return R"({"statusCode":"200","messenger":"ok","data":{"count":)" +
           std::to_string(levels.size()) + R"(,"rows":[)" + rows + "]}}";
}

// The refresh rate of 0.75 lies within the kept bounds and so must reach the session unchanged.
constexpr const char* kLogin =
    R"({"statusCode":"200","data":{"accessToken":"tok-A","userInfo":{"userID":1},"versionStatus":"ok",)"
    R"("liveRenderConfig":{"refreshRate":0.75,"is_realtime_render":1},)"
    R"("customPromptConfig":{"custom_prompt_logic":1,"home_tab":1}}})";
constexpr const char* kRecap =
    R"({"data":{"liveVideoConfig":{"recap_time":6,"max_recap_frames":20,"min_recap_frames":2}}})";

class CallsTest : public nettest::NetworkTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fault.ok());
        fault.Reply("GET", "/probe", 200, "ok", "text/plain");
        fault.Reply("GET", "/api/level", 200, Rows({1, 2}));
        fault.Reply("GET", "/api/system/live-video/configs", 200, kRecap);
        // The probe lives on the same server as the backend, so probes appear among the recorded
        // requests and a test can make them fail.
        Boot(fault.baseUrl(), fault.Url("/probe"));
    }
    // Keeps the whole target with its query, in the order of arrival, and leaves out the probes.
    std::vector<std::string> LevelTargets() {
        std::vector<std::string> targets;
        for (const auto& r : fault.Requests())
            if (r.path == "/api/level") targets.push_back(r.target);
        return targets;
    }
    void Page(int page, const std::string& category) {
        auto done = Drive(network->GetListLevel(page, category));
        // A failed ASSERT leaves only this helper, not the test that called it. The message tells
        // a rejected call from one that had not settled when Drive gave up.
        ASSERT_TRUE(done.value) << (done.rejection ? done.rejection->message : "pending");
    }

    sbtest::FaultServer fault;
};

// ---- login ----

TEST_F(CallsTest, LoginSendsTheInstallationAndStoresTheSession) {
    fault.Reply("POST", "/api/auth/login-anonymous", 200, kLogin);
    player()._uuid = "device-42";
    player().analyticsInstanceID = "pseudo-7";
    auto done = Drive(network->Login());
    ASSERT_TRUE(done.value);

    auto requests = fault.Requests();
    // The login is searched for by path because the probe and the recap request are recorded in
    // the same list.
    auto login = std::find_if(requests.begin(), requests.end(),
                              [](auto& r) { return r.path == "/api/auth/login-anonymous"; });
    ASSERT_NE(login, requests.end());
    EXPECT_EQ(login->method, "POST");
    // Compared as text, so the order of the fields and the explicit null for idfa count too. The
    // platform is taken from NetworkGroup, so the test does not depend on where it runs.
    EXPECT_EQ(login->body, std::string(R"({"uuid":"device-42","platform":")") +
                               Qor::NetworkGroup::RuntimePlatform() +
                               R"(","idfa":null,"pseudoId":"pseudo-7","deviceToken":"test"})");

    EXPECT_EQ(game().accessToken, "tok-A");
    EXPECT_TRUE(game().IsLoginSuccess());
    EXPECT_EQ(player().accessToken, "tok-A");
    ASSERT_TRUE(game().liveRenderConfig);
    EXPECT_FLOAT_EQ(game().timeDelayRequestRender, 0.75f);
    EXPECT_TRUE(game().isHaveLiveRender);
    ASSERT_TRUE(game().customPromptConfig);
    EXPECT_EQ(game().customPromptConfig->home_tab, 1);
    EXPECT_EQ(probe_->Count(Qor::EventList::GamePlay::LOGIN_SUCCESS), 1);
    // The recap settings come from a separate request that may still be under way when the login
    // settles, so frames are stepped until they arrive.
    ASSERT_TRUE(FramesUntil([&] { return game().LiveVideoConfig.has_value(); }));
    EXPECT_EQ(game().LiveVideoConfig->recap_time, 6);
    EXPECT_EQ(feedback->open(), 0);
    EXPECT_EQ(feedback->shows, 1);  // the login shows the loading popup; the recap settings do not

    // Later requests carry the session token; a second login asks for nothing.
    const size_t before = fault.Requests().size();
    ASSERT_TRUE(Drive(network->Login()).value);
    EXPECT_EQ(fault.Requests().size(), before);
}

TEST_F(CallsTest, LiveRenderIsOnOnlyForTheValueOne) {
    // 2 and -1 would pass a mere test for non-zero. The 1 comes last, so the switch must also turn
    // on again after it was off.
    for (int flag : {0, 2, -1, 1}) {
        // Login sends nothing while a token is held. Without this reset the second round would
        // keep the first answer and never see its own flag.
        game().accessToken.reset();
        fault.Reply(
            "POST", "/api/auth/login-anonymous", 200,
            R"({"data":{"accessToken":"tok","liveRenderConfig":{"refreshRate":0.5,"is_realtime_render":)" +
                std::to_string(flag) + "}}}");
        ASSERT_TRUE(Drive(network->Login()).value);
        EXPECT_EQ(game().isHaveLiveRender, flag == 1) << flag;
    }
}

// Each of the four bad answers still settles the login with a value, not a rejection. Only the 500
// raises a toast; the 401 and the two incomplete 200 answers stay silent.
TEST_F(CallsTest, AFailedLoginStoresNothingButStillAsksForTheRecapSettings) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        size_t toasts;
    } cases[] = {
        {"server error", 500, R"({"statusCode":"500"})", 1},
        {"unauthorised", 401, R"({"statusCode":"401"})", 0},
        {"no data", 200, R"({"statusCode":"200","messenger":"ok"})", 0},
        {"no token", 200, R"({"data":{"accessToken":null}})", 0},
    };
    int recapRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedback->toasts.clear();
        fault.Reply("POST", "/api/auth/login-anonymous", c.status, c.body);
        ASSERT_TRUE(Drive(network->Login()).value) << "the sequence goes on without a token";
        // Waiting for this round's recap request keeps a late one from being counted in the next
        // round, where the total must be exactly one higher.
        ASSERT_TRUE(FramesUntil([&] {
            return fault.Count("GET", "/api/system/live-video/configs") == recapRequests + 1;
        }));
        ++recapRequests;
        EXPECT_FALSE(game().IsLoginSuccess());
        EXPECT_FALSE(game().liveRenderConfig);
        EXPECT_EQ(feedback->toasts.size(), c.toasts);
    }
    EXPECT_TRUE(log.Contains("Login Fail"));
    // Four rounds give one event, so LOGIN_SUCCESS does not prove that there is a token; a
    // listener that needs one has to check IsLoginSuccess.
    EXPECT_EQ(probe_->Count(Qor::EventList::GamePlay::LOGIN_SUCCESS), 1)
        << "only the answer without a token";
}

// The bounds are 0.1 and 10: the rates 0, -1 and 0.01 are raised to 0.1, 3600 is cut to 10, and
// 0.5 passes unchanged.
TEST_F(CallsTest, RefreshRateIsKeptWithinItsBoundsAndTheCorrectionLogged) {
    struct Case {
        const char* rate;
        float kept;
    } cases[] = {{"0", 0.1f}, {"-1", 0.1f}, {"0.01", 0.1f}, {"3600", 10.0f}, {"0.5", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        game().accessToken.reset();
        fault.Reply(
            "POST", "/api/auth/login-anonymous", 200,
            std::string(R"({"data":{"accessToken":"tok","liveRenderConfig":{"refreshRate":)") +
                c.rate + R"(,"is_realtime_render":1}}})");
        ASSERT_TRUE(Drive(network->Login()).value);
        EXPECT_FLOAT_EQ(game().timeDelayRequestRender, c.kept);
        // The stored configuration is corrected along with the delay, so code reading either one
        // gets the same value.
        EXPECT_FLOAT_EQ(game().liveRenderConfig->refreshRate, c.kept);
    }
    EXPECT_TRUE(log.Contains("refreshRate"));
}

// In the first case the JSON escapes become a real carriage return and line feed once parsed,
// which would start a new header line if the token were sent as it is. The megabyte is made of
// plain letters, so only its length can rule it out.
TEST_F(CallsTest, ATokenNotOfTheBackendsFormIsNeitherStoredNorSent) {
    struct Case {
        const char* name;
        std::string token;
    } cases[] = {
        {"header injection", "tok\\r\\nX-Injected: from-server"},
        {"a space", "tok en"},
        {"a megabyte", std::string(1u << 20, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game().accessToken.reset();
        player().accessToken.reset();
        fault.Reply("POST", "/api/auth/login-anonymous", 200,
                    R"({"data":{"accessToken":")" + c.token + R"("}})");
        ASSERT_TRUE(Drive(network->Login()).value);
        EXPECT_FALSE(game().IsLoginSuccess());
        EXPECT_FALSE(player().accessToken);
        fault.Reply("GET", "/api/category", 200, R"({"data":{"rows":[]}})");
        ASSERT_TRUE(Drive(network->GetListCategories()).value);
        auto requests = fault.Requests();
        // Searched from the end, because the list still holds the category requests of earlier
        // rounds.
        auto sent = *std::find_if(requests.rbegin(), requests.rend(),
                                  [](auto& r) { return r.path == "/api/category"; });
        EXPECT_FALSE(sent.HasHeader("X-Injected"));
        EXPECT_FALSE(sent.HasHeader("x-access-token"));
    }
    // The other side of the rule: 64 letters, and a token with dots, dashes, underscores, tildes,
    // plus signs, slashes and a closing equals sign, must still be accepted.
    EXPECT_TRUE(Qor::NetworkGroup::IsPlausibleToken(std::string(64, 'f')));
    EXPECT_TRUE(Qor::NetworkGroup::IsPlausibleToken("eyJhbGciOi.J9eyJzdWIi-Oi_Ix~Mj+M0/NTY="));
}

TEST_F(CallsTest, AGenerationTheUserWaitsForIsGivenUpAndSaysSoLiveOnesWait) {
    network->waitedRenderPatienceSeconds = 2;
    // The request is never answered, so nothing but the patience limit can settle the call.
    fault.Hang("POST", "/api/image/generate/v1");
    auto waited = Drive(network->GenerateImage(true, true), 200);
    ASSERT_TRUE(waited.value) << "given up after 2 s of the frame clock";
    // Giving up settles the call with an empty answer rather than a rejection, so callers must
    // check the value before using it.
    EXPECT_FALSE(*waited.value);
    ASSERT_EQ(feedback->toasts.size(), 1u);
    EXPECT_EQ(feedback->toasts[0], Qor::NetworkGroup::TEXT_TOO_SLOW);
    EXPECT_EQ(feedback->open(), 0) << "the loading popup is gone";

    // The second argument is true in both calls; only the first differs, the one that asks for the
    // loading popup. The time limit therefore goes with the popup and not with the kind of
    // generation.
    auto live = network->GenerateImage(false, true);
    auto stillWaiting = Drive(std::move(live), 200);
    EXPECT_FALSE(stillWaiting.done()) << "a live render keeps no time-out";
}

// The toast appears even though no loading popup was asked for. A 401 at login, by contrast,
// raises none.
TEST_F(CallsTest, AGenerationRefusedForWantOfALoginSaysSo) {
    fault.Reply("POST", "/api/image/generate/v1", 401, R"({"statusCode":"401"})");
    auto answer = Drive(network->GenerateImage(false, true));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(*answer.value);
    ASSERT_EQ(feedback->toasts.size(), 1u);
    EXPECT_EQ(feedback->toasts[0], Qor::NetworkGroup::TEXT_NOT_SIGNED_IN);
}

TEST_F(CallsTest, NoInternetAtLoginRejectsAndSendsNothing) {
    fault.Reply("GET", "/probe", 500, "down", "text/plain");
    // The login route is scripted to succeed, so a count of zero can only come from the failed
    // probe.
    fault.Reply("POST", "/api/auth/login-anonymous", 200, kLogin);
    auto done = Drive(network->Login());
    ASSERT_TRUE(done.rejection);
    EXPECT_EQ(done.rejection->message, "Lost Connection");
    EXPECT_EQ(fault.Count("POST", "/api/auth/login-anonymous"), 0);
    EXPECT_EQ(feedback->open(), 0);
}

// ---- catalogue ----

TEST_F(CallsTest, LevelPagesAskForTheQueryInItsFixedOrder) {
    // uxVersion 2 asks for levelVersion v4 and 1 asks for v3. The last call repeats page 1 of
    // "all" and is still sent, because coming back from "animals" cleared that view.
    game().uxVersion = 2;
    Page(1, "all");
    Page(1, "animals");
    Page(2, "");  // no category given: the earlier code stays in the query
    game().uxVersion = 1;
    Page(3, "");
    Page(1, "all");
    EXPECT_EQ(
        LevelTargets(),
        (std::vector<std::string>{
            "/api/level?page=1&pageSize=200&order=-level&levelVersion=v4&categoryCode=all",
            "/api/level?page=1&pageSize=200&order=-level&levelVersion=v4&categoryCode=animals",
            "/api/level?page=2&pageSize=200&order=-level&levelVersion=v4&categoryCode=animals",
            "/api/level?page=3&pageSize=200&order=-level&levelVersion=v3&categoryCode=animals",
            "/api/level?page=1&pageSize=200&order=-level&levelVersion=v3&categoryCode=all",
        }));
}

// "completed" sends no request but counts as a view: the total stays at 3 on entering it, and
// returning to "animals" fetches page 1 again as the fourth. Going back to "all" then costs
// requests 5 and 6, although both pages had been loaded before.
TEST_F(CallsTest, PagesAreCachedPerViewAndASwitchClearsTheViewSwitchedTo) {
    struct Step {
        int page;
        const char* category;
        int requests;  // level requests so far
    } steps[] = {
        {1, "all", 1},
        {1, "all", 1},
        {2, "all", 2},
        {1, "animals", 3},
        {1, "animals", 3},
        {1, "completed", 3},
        {1, "animals", 4},  // back from "completed": a
                            // switch, so a fresh page
        {1, "all", 5},
        {2, "all", 6},  // switching back to "all" cleared both its pages
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.page) + " " + s.category);
        Page(s.page, s.category);
        EXPECT_EQ(fault.Count("GET", "/api/level"), s.requests);
        EXPECT_EQ(game().currentCategory, s.category);
    }
    // "all" ends with pages 1 and 2. The other dictionary holds one entry, page 1 of "animals".
    EXPECT_EQ(game().dictListLevelDataAll.size(), 2u);
    EXPECT_EQ(game().dictListLevelDataCategory.size(), 1u);
}

TEST_F(CallsTest, ACompletedViewIsComputedLocally) {
    Page(1, "all");
    // SetUp serves levels 1 and 2, so marking 2 as done must leave exactly that one on page 1 of
    // the view, with no second level request.
    player().dictLevel[2] = true;
    Page(1, "completed");
    EXPECT_EQ(fault.Count("GET", "/api/level"), 1);
    EXPECT_EQ(game().currentCategory, "completed");
    auto view = game().dictListLevelData();
    ASSERT_EQ(view[1].size(), 1u);
    EXPECT_EQ(view[1][0]->level, 2);
}

TEST_F(CallsTest, AFailedPageStoresNothingAndToasts) {
    fault.Reply("GET", "/api/level", 503, R"({"statusCode":"503"})");
    // A failed page still settles with a value, which Page asserts; the failure shows only in the
    // toast and the empty dictionary.
    Page(1, "all");
    EXPECT_TRUE(game().dictListLevelDataAll.empty());
    EXPECT_EQ(feedback->toasts.size(), 1u);
    // Not cached: the next call asks again.
    fault.Reply("GET", "/api/level", 200, Rows({5}));
    Page(1, "all");
    ASSERT_EQ(game().dictListLevelDataAll[1].size(), 1u);
    EXPECT_EQ(game().dictListLevelDataAll[1][0]->level, 5);
}

TEST_F(CallsTest, ALateAnswerForACategoryLeftBehindIsNotShownUnderTheNextOne) {
    const std::string a =
        "/api/level?page=1&pageSize=200&order=-level&levelVersion=v4&categoryCode=A";
    // Held under its full target, this answer takes precedence over the plain reply for the path
    // below, so A waits while B is served.
    fault.Hold("GET", a, 200, Rows({11}, "A"));
    fault.Reply("GET", "/api/level", 200, Rows({22}, "B"));
    // Drive would wait for this call to settle, so its outcome goes into a shared object that the
    // callbacks keep alive.
    auto slow = std::make_shared<nettest::Settled<void>>();
    network->GetListLevel(1, "A").Then([slow] { slow->value.emplace(); },
                                       [slow](const eng::Rejection& r) { slow->rejection = r; });
    // A must have reached the server before B is asked for; otherwise the two might not overlap
    // and the test would prove nothing.
    ASSERT_TRUE(FramesUntil([&] { return fault.Hanging() == 1; }));
    Page(1, "B");
    fault.Release("GET", a);
    // Either outcome will do for the late call; what matters is that it has been handled before
    // the dictionary is checked.
    ASSERT_TRUE(FramesUntil([&] { return slow->done(); }));
    // Categories other than "all" share one dictionary keyed by page, so a late level 11 from A
    // would land in the very slot that holds level 22 from B.
    ASSERT_EQ(game().dictListLevelDataCategory[1].size(), 1u);
    EXPECT_EQ(game().dictListLevelDataCategory[1][0]->level, 22);
    EXPECT_EQ(game().currentCategory, "B");
}

TEST_F(CallsTest, CategoriesAreStoredAsTheyCome) {
    // The second row carries a field the checks never mention; it must not cost the row or its
    // neighbour.
    fault.Reply(
        "GET", "/api/category", 200,
        R"({"data":{"count":2,"rows":[{"id":1,"code":"animals","name":"Animals"},{"id":2,"code":"food","name":"Food","extra":[1]}]}})");
    ASSERT_TRUE(Drive(network->GetListCategories()).value);
    ASSERT_EQ(game().ListCategoriesData.size(), 2u);
    EXPECT_EQ(game().ListCategoriesData[1].code, "food");
    EXPECT_EQ(game().ListCategoriesData[1].name, "Food");

    fault.Reply("GET", "/api/category", 500, "{}");
    ASSERT_TRUE(Drive(network->GetListCategories()).value);
    EXPECT_EQ(game().ListCategoriesData.size(), 2u) << "a failed answer keeps what was there";
    EXPECT_EQ(feedback->toasts.size(), 1u);
}

// ---- prompts, previews, generation ----

TEST_F(CallsTest, TheSuggestedPromptIsTheAnswersTextAndAFailureRejects) {
    fault.Reply("GET", "/api/system/custom-prompt", 200,
                R"({"data":{"stringValue":"a lighthouse at dawn"}})");
    auto prompt = Drive(network->GetCustomPrompt());
    ASSERT_TRUE(prompt.value);
    EXPECT_EQ(*prompt.value, "a lighthouse at dawn");
    EXPECT_EQ(feedback->shows, 1);
    EXPECT_EQ(feedback->open(), 0);

    fault.Reply("GET", "/api/system/custom-prompt", 500, "{}");
    // Unlike the category list, which settles and keeps its old rows, a failed prompt rejects, and
    // not as a cancellation, so a caller can tell it from a call that was dropped.
    auto failed = Drive(network->GetCustomPrompt());
    ASSERT_TRUE(failed.rejection);
    EXPECT_FALSE(failed.rejection->IsCancellation());
    EXPECT_EQ(feedback->toasts.size(), 1u);
    EXPECT_EQ(feedback->open(), 0);
}

TEST_F(CallsTest, APreviewAsksForTheLevelWithoutAProbe) {
    fault.Reply("GET", "/api/level/image-preview", 200,
                R"({"data":[{"id":1,"level":7,"imagePreview":"data:image/png;base64,AAAA"}]})");
    auto preview = Drive(network->GetImagePreview(7));
    ASSERT_TRUE(preview.value && *preview.value);
    EXPECT_EQ((*preview.value)->GetData(), "data:image/png;base64,AAAA");
    // The scripted body still says level 7, and the call accepts it; which level was asked for
    // shows only in the request target.
    auto again = Drive(network->GetImagePreview(9));
    ASSERT_TRUE(again.value && *again.value);
    std::vector<std::string> targets;
    for (const auto& r : fault.Requests()) targets.push_back(r.target);
    // The whole request list is compared, so a probe, or any request sent while booting, would
    // fail the test.
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/level/image-preview?level=7",
                                                 "/api/level/image-preview?level=9"}));
    EXPECT_EQ(feedback->shows, 2);
    EXPECT_EQ(feedback->open(), 0);
}

TEST_F(CallsTest, TheGenerationBodyIsTakenFromTheSessionAtTheCall) {
    fault.Reply(
        "POST", "/api/image/generate/v1", 200,
        R"({"data":{"id":9,"images":[{"url":"data:image/png;base64,AAAA","width":1,"height":1}]}})");
    // This seed is beyond 2^53, where a double no longer holds every integer: passed through one,
    // the final 123 would come out as 128. The bodies below therefore show that it stays an
    // integer all the way.
    player()._seed = 637'000'000'000'000'123;
    // The complete flag picks "complete_generate" or "live_generate". Quotes in a prompt must
    // arrive escaped, a missing prompt as null rather than left out, and level -1 as it stands.
    struct Case {
        const char* name;
        std::optional<std::string> prompt;
        int level;
        bool complete;
        bool loading;
        const char* body;
    } cases[] = {
        {"catalogue level", std::string("a cat"), 12, true, true,
         R"({"prompt":"a cat","image":"data:image/png;base64,iVBO","level":12,"generateType":"complete_generate","seed":637000000000000123})"},
        {"typed prompt", std::string("my \"own\" idea"), -1, false, false,
         R"({"prompt":"my \"own\" idea","image":"data:image/png;base64,iVBO","level":-1,"generateType":"live_generate","seed":637000000000000123})"},
        {"no prompt", std::nullopt, 3, true, false,
         R"({"prompt":null,"image":"data:image/png;base64,iVBO","level":3,"generateType":"complete_generate","seed":637000000000000123})"},
    };
    game().currentImageBase64 = "data:image/png;base64,iVBO";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game().currentPrompt = c.prompt;
        player().level = c.level;
        // The popup counter runs over all the rounds, so each round compares against its value
        // just before the call.
        const int shows = feedback->shows;
        auto answer = Drive(network->GenerateImage(c.loading, c.complete));
        ASSERT_TRUE(answer.value && *answer.value);
        ASSERT_NE((*answer.value)->FirstImage(), nullptr);
        // The newest request is this round's generation, since no probe or other call follows it.
        EXPECT_EQ(fault.Requests().back().body, c.body);
        EXPECT_EQ(feedback->shows - shows, c.loading ? 1 : 0);
    }
    EXPECT_EQ(fault.Count("GET", "/probe"), 0) << "generation asks no probe";
    EXPECT_EQ(feedback->open(), 0);
}

}  // namespace
