// The HTTP layer of NetworkGroup against a scripted fault server: base URL choice, query strings,
// headers on the wire, response handling and its failure table, the internet probe, the loading
// popup pairing, cancellation and picture downloads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/backend/API.h"
#include "app/core/json/JsonService.h"
#include "app/state/data/IDataService.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/PngWriter.h"
#include "tests/app/backend/NetworkTestKit.h"
#include "tests/support/FaultServer.h"
#include "tests/support/RawHttpCapture.h"

namespace {

using Qor::API;
using Qor::LiveVideoConfigResponse;
using Qor::NetworkGroup;
using Qor::ParamMap;

// The numbers sit two objects deep, so a decoded max_recap_frames of 30 shows that nested members
// are filled. The same text is also compared whole with the logged answer.
constexpr const char* kRecap = R"({"statusCode":"200","messenger":"ok","data":{"liveVideoConfig":)"
                               R"({"recap_time":5,"max_recap_frames":30,"min_recap_frames":3}}})";

// A loopback port that was free a moment ago and has nothing listening on it.
int ClosedPort() {
    // The zeroed sin_port asks the system to pick a free port, and getsockname reads back which
    // one it chose. listen is never called, so once the socket is closed a connection to that port
    // is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    // Still 0 when bind or getsockname failed.
    return port;
}

// BuildMore is not overridden, so Boot creates a plain NetworkGroup without panel or start-up
// objects. The calls are made on it directly, and its popup and toasts go to the feedback double.
class TransportTest : public nettest::NetworkTest {
protected:
    // The probe answers 200 by default, so a call that asks for it goes on to its real request
    // unless a test scripts the probe otherwise.
    void SetUp() override {
        ASSERT_TRUE(fault.ok());
        fault.Reply("GET", "/probe", 200, "ok", "text/plain");
        Boot(fault.baseUrl(), fault.Url("/probe"));
    }

    // Compares the level and the whole text of a line. For text that is only part of a line, such
    // as a port number inside an error message, use LoggedContaining.
    bool Logged(eng::LogLevel level, const std::string& text) {
        for (const auto& line : log.Lines())
            if (line.level == level && line.text == text) return true;
        return false;
    }
    bool LoggedContaining(const std::string& fragment) { return log.Contains(fragment); }

    sbtest::FaultServer fault;
};

// ---- base URL ----

TEST_F(TransportTest, TheServerTypePreferenceChoosesTheBaseUrlAtEveryAccess) {
    // This replaces the URLs that Boot set. Nothing is sent in this test, only link strings are
    // built, so the example hosts are never contacted.
    auto settings = Qor::DeploymentSettings::Current();
    settings.baseUrlLive = "https://live.example";
    settings.baseUrlDev = "https://dev.example/";  // a trailing slash is not doubled
    settings.baseUrlPreLive = "https://pre.example";
    Qor::DeploymentSettings::SetCurrent(settings);

    // With no preference stored the live URL is used. Once one is stored the match is exact and
    // case-sensitive: "LIVE" and "DEV" have their own base, while "staging" and the lower-case
    // "live" both end at the pre-live one.
    EXPECT_EQ(API::LINK::LOGIN(), "https://live.example/api/auth/login-anonymous");  // unset
    struct Case {
        const char* type;
        const char* base;
    } cases[] = {{"LIVE", "https://live.example"},    {"DEV", "https://dev.example"},
                 {"PRE_LIVE", "https://pre.example"}, {"staging", "https://pre.example"},
                 {"", "https://pre.example"},         {"live", "https://pre.example"}};
    for (const auto& c : cases) {
        // The preference is rewritten on each pass without restarting anything, so the checks that
        // follow hold only if the base URL is worked out anew on every access and not kept from
        // the last one.
        services->DataNormal().SetString(API::SERVER_TYPE, c.type);
        EXPECT_EQ(API::BASE_PRODUCT(), c.base) << c.type;
        EXPECT_EQ(API::LINK::GET_LIST_LEVEL(), std::string(c.base) + "/api/level") << c.type;
    }
}

TEST_F(TransportTest, EveryLinkIsTheBaseFollowedByItsPath) {
    const std::string base = fault.baseUrl();
    EXPECT_EQ(API::LINK::LOGIN(), base + "/api/auth/login-anonymous");
    EXPECT_EQ(API::LINK::GET_LIST_LEVEL(), base + "/api/level");
    EXPECT_EQ(API::LINK::GET_LIST_CATEGORIES(), base + "/api/category");
    EXPECT_EQ(API::LINK::GET_IMAGE_PREVIEW(), base + "/api/level/image-preview");
    EXPECT_EQ(API::LINK::GENERATE_IMAGE(), base + "/api/image/generate/v1");
    EXPECT_EQ(API::LINK::GET_LIVE_VIDEO_CONFIG(), base + "/api/system/live-video/configs");
    EXPECT_EQ(API::LINK::GET_PROMPT(), base + "/api/system/custom-prompt");
}

// ---- query strings ----

TEST(SetParamLink, BuildsTheQueryInMapOrder) {
    ParamMap level{{"page", 1}, {"pageSize", 200}, {"order", "-level"}};
    level.Set("page", 2);  // overwritten: keeps its first place
    // A key that is not there yet goes to the end, in the order of the calls, so levelVersion and
    // then categoryCode follow the three initial pairs.
    level.Set("levelVersion", "v4");
    level.Set("categoryCode", "C");
    ParamMap empty;
    // Values are percent-encoded: & becomes %26, the space %20 (not a plus sign) and # becomes
    // %23. A null map and an empty one both return the link unchanged, without a question mark.
    ParamMap unsafe{{"categoryCode", "a&b c#d"}};

    struct Case {
        const ParamMap* map;
        const char* expected;
    } cases[] = {
        {nullptr, "/api/level"},
        {&empty, "/api/level"},
        {&level, "/api/level?page=2&pageSize=200&order=-level&levelVersion=v4&categoryCode=C"},
        // A code from outside cannot add parameters or cut the query short.
        {&unsafe, "/api/level?categoryCode=a%26b%20c%23d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkGroup::SetParamLink("/api/level", c.map), c.expected);
}

// ---- headers ----

TEST_F(TransportTest, HeadersAreBuiltInOrderFromTheServicesAndThePlayer) {
    Qor::Pool::Get<Qor::ServiceData>()->abVersionName = "AB_20220414_v2";
    servicesConfig.versionAndroid.version = "3.1.4";
    player().accessToken = "tok-1";
    eng::HttpHeaders expected = {{"Content-Type", "application/json"},
                                 {"ab_code", "AB_20220414_v2"},
                                 {"platform", "android"},
                                 {"version_code", "3.1.4"},
                                 {"x-access-token", "tok-1"}};
    // The comparison covers the order as well as the values, so moving a header in GetDataHeaders
    // breaks this test, and so does adding one.
    EXPECT_EQ(network->GetDataHeaders(), expected);

    // The platform setting does two things: it is sent as it is written, and it selects which
    // version record fills version_code. With "IOS" the 3.1.4 of the Android record gives way to
    // 9.9.9.
    servicesConfig.platform = "IOS";
    servicesConfig.versionIOS.version = "9.9.9";
    auto headers = network->GetDataHeaders();
    EXPECT_EQ(headers[2], (std::pair<std::string, std::string>{"platform", "IOS"}));
    EXPECT_EQ(headers[3], (std::pair<std::string, std::string>{"version_code", "9.9.9"}));
}

TEST_F(TransportTest, TheTokenHeaderIsSentOnlyWhenThereIsAToken) {
    fault.Reply("GET", "/api/category", 200, R"({"data":{"rows":[]}})");
    struct Case {
        std::optional<std::string> token;
        bool sent;
    } cases[] = {{std::nullopt, false}, {std::string(""), false}, {std::string("tok-2"), true}};
    size_t index = 0;
    for (const auto& c : cases) {
        player().accessToken = c.token;
        // The first flag asks for the loading popup and the second for the internet probe. With
        // the probe off, the server sees exactly one request per case, which the running index
        // below counts as 1, 2 and 3.
        auto answer = Drive(network->GetAsync<Qor::ListCategoriesResponse>(
            API::LINK::GET_LIST_CATEGORIES(), false, false));
        ASSERT_TRUE(answer.value && *answer.value);
        auto requests = fault.Requests();
        ASSERT_EQ(requests.size(), ++index);
        const auto& sent = requests.back();
        EXPECT_EQ(sent.HasHeader("x-access-token"), c.sent);
        if (c.sent) {
            EXPECT_EQ(sent.Header("x-access-token"), *c.token);
        }
        // The same headers go on a GET as on a POST, Content-Type included.
        EXPECT_EQ(sent.Header("Content-Type"), "application/json");
        EXPECT_EQ(sent.Header("platform"), "android");
        // The version that ServicesConfig holds when a test sets none.
        EXPECT_EQ(sent.Header("version_code"), "1.0.0");
    }
}

TEST_F(TransportTest, APostSendsTheBodyAsItIsWithTheSameHeaders) {
    Qor::Pool::Get<Qor::ServiceData>()->abVersionName = "AB_1_v1";
    fault.Reply("POST", "/echo", 201, R"({"statusCode":"201"})");
    const std::string body = R"({"prompt":"a cat ☺","level":3})";
    // After the body come the popup flag, the probe flag, the cancellation token and whether a
    // failure may show a toast.
    auto answer =
        Drive(network->PostAsync<Qor::Response>(fault.Url("/echo"), body, false, false, {}, true));
    ASSERT_TRUE(answer.value && *answer.value);  // 201 counts as success
    auto sent = fault.Requests().back();
    EXPECT_EQ(sent.method, "POST");
    // The body holds a character outside ASCII, so this also shows that the text is not escaped or
    // re-encoded on its way out.
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Header("ab_code"), "AB_1_v1");
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "RequestPost: " + fault.Url("/echo")));
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "BodyJson: " + body));
}

// ---- responses ----

TEST_F(TransportTest, ASuccessfulGetIsDecodedAndLogged) {
    fault.Reply("GET", "/api/system/live-video/configs", 200, kRecap);
    const std::string url = API::LINK::GET_LIVE_VIDEO_CONFIG() + "?x=1";
    auto answer = Drive(network->GetAsync<LiveVideoConfigResponse>(url, false, true));
    ASSERT_TRUE(answer.value);
    // Two levels of optional: answer.value says that the promise resolved, and the optional inside
    // it says whether the exchange gave a decoded answer. A failed exchange has the first without
    // the second.
    ASSERT_TRUE(*answer.value);
    ASSERT_TRUE((*answer.value)->data && (*answer.value)->data->liveVideoConfig);
    EXPECT_EQ((*answer.value)->data->liveVideoConfig->max_recap_frames, 30);
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "isHaveInternet: True"));
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "RequestGet: " + url));
    // The page line is what follows the last slash of the URL, query string included.
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "page: configs?x=1"));
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "Response GET: " + url));
    EXPECT_TRUE(Logged(eng::LogLevel::Info, std::string("Success: ") + kRecap));
    EXPECT_EQ(fault.Count("GET", "/probe"), 1);
    EXPECT_TRUE(feedback->toasts.empty());
}

TEST_F(TransportTest, FailedExchangesResolveWithNoneAndToastOnlyWhereTheTableSays) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* contentType;
        bool toast;
        const char* errorLine;  // an error line the failure must leave
    } cases[] = {
        {"server error", 500, R"({"statusCode":"500","messenger":"boom"})", "application/json",
         true, "Status Code: 500"},
        {"unauthorised", 401, R"({"statusCode":"401"})", "application/json", false, "Login FAIL"},
        {"not JSON", 200, "<html>hello</html>", "text/html", false, "Invalid json response"},
        {"null in an int member", 200, R"({"data":{"liveVideoConfig":{"recap_time":null}}})",
         "application/json", false, "Invalid json response"},
        {"not found", 404, "{}", "application/json", true, "Status Code: 404"},
    };
    // HTTP errors toast, except 401, which is only logged as a failed login. A 200 answer that
    // cannot be decoded shows no toast either, and a single null in an int member is enough to
    // lose the whole answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedback->toasts.clear();
        fault.Reply("GET", "/api/system/live-video/configs", c.status, c.body, c.contentType);
        auto answer = Drive(network->GetAsync<LiveVideoConfigResponse>(
            API::LINK::GET_LIVE_VIDEO_CONFIG(), false, true));
        ASSERT_TRUE(answer.value) << "a failed exchange resolves, it does not reject";
        EXPECT_FALSE(*answer.value);
        EXPECT_EQ(feedback->toasts.size(), c.toast ? 1u : 0u);
        EXPECT_TRUE(Logged(eng::LogLevel::Error, c.errorLine));
    }
    // The toast says what happened in words; the status line goes to the log. (The table
    // would show the request's error text: that is not for people.)
    fault.Reply("GET", "/api/system/live-video/configs", 500, "{}");
    // The last case of the table, the 404, left a toast behind; without clearing it the count of
    // one below would be two.
    feedback->toasts.clear();
    (void)Drive(network->GetAsync<LiveVideoConfigResponse>(API::LINK::GET_LIVE_VIDEO_CONFIG(),
                                                           false, false));
    ASSERT_EQ(feedback->toasts.size(), 1u);
    EXPECT_EQ(feedback->toasts[0], NetworkGroup::TEXT_SERVER_TROUBLE);
    EXPECT_TRUE(Logged(eng::LogLevel::Error, "HTTP/1.1 500 Internal Server Error"));
}

TEST_F(TransportTest, ARefusedConnectionIsAFailedExchange) {
    const int closedPort = ClosedPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/api/category";
    // The probe goes to the fault server and succeeds, so the call gets as far as the closed port.
    // Had the probe failed, the promise would have been rejected and not resolved with none.
    auto answer = Drive(network->GetAsync<Qor::ListCategoriesResponse>(url, false, true));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(*answer.value);
    // No HTTP answer arrived, so there is no real status and the log shows 0.
    EXPECT_TRUE(Logged(eng::LogLevel::Error, "Status Code: 0"));
    ASSERT_EQ(feedback->toasts.size(), 1u);
    // Not "Failed to connect to 127.0.0.1 port ...": that is in the log.
    EXPECT_EQ(feedback->toasts[0], NetworkGroup::TEXT_UNREACHABLE);
    EXPECT_TRUE(LoggedContaining(std::to_string(closedPort)));
    EXPECT_TRUE(network->IsBackendUnreachable());

    fault.Reply("GET", "/api/category", 200, R"({"data":{"rows":[]}})");
    (void)Drive(network->GetAsync<Qor::ListCategoriesResponse>(API::LINK::GET_LIST_CATEGORIES(),
                                                               false, false));
    // The unreachable state is not permanent: one answered call clears it.
    EXPECT_FALSE(network->IsBackendUnreachable()) << "an answer again";
}

TEST_F(TransportTest, AnEmptyHeaderValueIsSentOnTheWire) {
    Qor::Pool::Get<Qor::ServiceData>()->abVersionName.reset();  // no AB variant yet: empty
    sbtest::RawHttpCapture raw;  // a full server would hide an empty header
    ASSERT_TRUE(raw.ok());
    (void)Drive(network->GetAsync<Qor::Response>(raw.Url("/api/category"), false, false));
    const std::string head = raw.Request();
    // The search runs over the raw request text. The line break in front ties the match to the
    // start of a header line, and the one right after the colon shows that the value is empty.
    EXPECT_NE(head.find("\r\nab_code:\r\n"), std::string::npos) << "sent always, empty or not:\n"
                                                                << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
}

TEST_F(TransportTest, ABackendCallNeverTakesItsHeadersOrBodyToAnotherOrigin) {
    sbtest::FaultServer other;  // same address, another port: another origin
    ASSERT_TRUE(other.ok());
    other.Reply("POST", "/api/image/generate/v1", 200, R"({"data":{"id":1,"images":[]}})");
    player().accessToken = "tok-R";
    // The prompt and the picture give the request a body worth carrying over, as the token does
    // for its headers, so the check that the other server saw nothing covers both.
    Qor::Game& g = game();
    g.currentPrompt = "a secret prompt";
    g.currentImageBase64 = "data:image/png;base64,AAAA";
    fault.Redirect("POST", "/api/image/generate/v1", other.Url("/api/image/generate/v1"));
    auto answer = Drive(network->GenerateImage(false, true));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(*answer.value);
    EXPECT_EQ(other.Requests().size(), 0u) << "nothing reached the other origin";
    // Shows that the call did go out and met the redirect; otherwise the empty list on the other
    // server would prove nothing.
    EXPECT_EQ(fault.Count("POST", "/api/image/generate/v1"), 1);
}

TEST_F(TransportTest, AnAnswerAboveItsCapFailsAndTheToastSaysItInWords) {
    // A generation answer carries one picture: a few MB at most.
    fault.Reply("POST", "/api/image/generate/v1", 200,
                std::string(NetworkGroup::kMaxPictureAnswerBytes + 1024, ' ') + "{}");
    // Spaces followed by {} are still valid JSON, so it is the size alone that makes this answer
    // fail.
    auto answer = Drive(network->GenerateImage(false, true));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(*answer.value);
    ASSERT_EQ(feedback->toasts.size(), 1u);
    EXPECT_EQ(feedback->toasts[0], NetworkGroup::TEXT_BAD_ANSWER);
    EXPECT_TRUE(LoggedContaining("response larger than"));
    // Every other answer is text: smaller still.
    fault.Reply("GET", "/api/category", 200,
                std::string(NetworkGroup::kMaxAnswerBytes + 1024, ' ') + "{}");
    // An ordinary GET is held to kMaxAnswerBytes, so its padding is measured from that constant
    // and not from the picture cap.
    auto rows = Drive(network->GetAsync<Qor::ListCategoriesResponse>(
        API::LINK::GET_LIST_CATEGORIES(), false, false));
    ASSERT_TRUE(rows.value);
    EXPECT_FALSE(*rows.value);
}

TEST_F(TransportTest, ALargeAnswerIsDecodedWhileFramesGoOn) {
    // A picture-sized answer within the cap: decoded on a thread of its own, the frames run on.
    std::string url(2u << 20, 'A');
    fault.Reply("POST", "/api/image/generate/v1", 200,
                R"({"data":{"id":7,"images":[{"url":"data:image/png;base64,)" + url + R"("}]}})");
    // Once the transfer is over nothing is in flight and frames would run in microseconds. Frame()
    // therefore also waits briefly for decodes off the frame loop, so that Drive's 3000 frames are
    // not used up before the decode ends.
    auto answer = Drive(network->GenerateImage(false, true));
    ASSERT_TRUE(answer.value) << (answer.rejection ? answer.rejection->message : "pending");
    ASSERT_TRUE(*answer.value);
    ASSERT_TRUE((*answer.value)->FirstImage());
    EXPECT_EQ((*answer.value)->data->id, 7);
    // The prefix "data:image/png;base64," is 22 characters long, so the decoded string has 2097152
    // + 22 = 2097174. Nothing was cut off on the way through the other thread.
    EXPECT_EQ((*answer.value)->FirstImage()->url->size(), url.size() + 22);
    // Undecodable and large: none, logged as before.
    fault.Reply("POST", "/api/image/generate/v1", 200, "[" + std::string(1u << 20, '1'));
    // The array is opened and never closed, with 1048576 digits in it, so a failure in the
    // off-frame decode has to come back as none, just as a small bad answer does.
    auto bad = Drive(network->GenerateImage(false, true));
    ASSERT_TRUE(bad.value);
    EXPECT_FALSE(*bad.value);
    EXPECT_TRUE(Logged(eng::LogLevel::Error, "Invalid json response"));
}

TEST_F(TransportTest, APostWithoutNotificationShowsNoToast) {
    fault.Reply("POST", "/api/image/generate/v1", 500, "{}");
    // The final false turns off the notification only. The same 500 would toast with it on, and
    // the error line is written either way.
    auto answer = Drive(network->PostAsync<Qor::GenImageResponse>(API::LINK::GENERATE_IMAGE(), "{}",
                                                                  false, false, {}, false));
    ASSERT_TRUE(answer.value);
    EXPECT_FALSE(*answer.value);
    EXPECT_TRUE(feedback->toasts.empty());
    EXPECT_TRUE(Logged(eng::LogLevel::Error, "Status Code: 500"));
}

TEST_F(TransportTest, AnAccessTokenInAnAnswerIsLeftOutOfTheLog) {
    const std::string token = "tok-SECRET-4711";
    const std::string body =
        R"({"statusCode":"200","data":{"accessToken":")" + token +
        R"(","userInfo":{"userID":7},"liveRenderConfig":{"refreshRate":0.5,"is_realtime_render":1}}})";
    fault.Reply("POST", "/api/auth/login-anonymous", 200, body);
    // The same body is also sent with a 500, because a failed answer may be logged too and must
    // not show the token there either.
    fault.Reply("POST", "/api/bad-token", 500, body);
    auto answer = Drive(
        network->PostAsync<Qor::LoginResponse>(API::LINK::LOGIN(), "{}", false, false, {}, true));
    ASSERT_TRUE(answer.value && *answer.value);
    EXPECT_EQ((*answer.value)->data->accessToken, token);  // decoded from the text as it came
    (void)Drive(network->PostAsync<Qor::LoginResponse>(fault.Url("/api/bad-token"), "{}", false,
                                                       false, {}, false));

    bool sawSuccess = false;
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
        // rfind with position 0 can only match at the start, so this picks the lines that begin
        // with "Success: ".
        if (line.text.rfind("Success: ", 0) == 0) {
            sawSuccess = true;
            EXPECT_NE(line.text.find("\"userID\":7"), std::string::npos)
                << "the rest of the answer is logged";
        }
    }
    // Without this the userID check could pass simply because no success line was ever logged.
    EXPECT_TRUE(sawSuccess);
}

// ---- probe, loading popup, cancellation ----

TEST_F(TransportTest, AFailedProbeRejectsWithLostConnectionAndSendsNothing) {
    fault.Reply("GET", "/probe", 503, "down", "text/plain");
    // The category route would answer if it were asked, so the count of 0 below means that the
    // client held the request back.
    fault.Reply("GET", "/api/category", 200, R"({"data":{"rows":[]}})");
    const int before = feedback->open();
    auto answer = Drive(network->GetAsync<Qor::ListCategoriesResponse>(
        API::LINK::GET_LIST_CATEGORIES(), true, true));
    ASSERT_TRUE(answer.rejection);
    EXPECT_EQ(answer.rejection->message, "Lost Connection");
    EXPECT_FALSE(answer.rejection->IsCancellation());
    // The popup is opened before the probe is known to have failed, so the rejection has to close
    // it again: one show and one hide leave open() where it was.
    EXPECT_EQ(feedback->shows, 1);
    EXPECT_EQ(feedback->open(), before);
    EXPECT_EQ(fault.Count("GET", "/api/category"), 0);
    EXPECT_TRUE(feedback->toasts.empty());
    EXPECT_TRUE(Logged(eng::LogLevel::Info, "isHaveInternet: False"));

    // The probe is asked again before every call; nothing is cached.
    fault.Reply("GET", "/probe", 200, "ok", "text/plain");
    auto later = Drive(network->GetAsync<Qor::ListCategoriesResponse>(
        API::LINK::GET_LIST_CATEGORIES(), true, true));
    ASSERT_TRUE(later.value && *later.value);
    // One probe for the rejected call and one for this call.
    EXPECT_EQ(fault.Count("GET", "/probe"), 2);
}

TEST_F(TransportTest, AProbeThatCannotConnectMeansNoInternet) {
    auto settings = Qor::DeploymentSettings::Current();
    settings.internetProbeUrl = "http://127.0.0.1:1/";
    Qor::DeploymentSettings::SetCurrent(settings);
    // A probe that cannot connect resolves to false; CheckInternetAsync does not reject. It is the
    // calls built on it that turn false into the "Lost Connection" rejection.
    auto online = Drive(network->CheckInternetAsync());
    ASSERT_TRUE(online.value);
    EXPECT_FALSE(*online.value);
}

TEST_F(TransportTest, TheLoadingPopupIsReleasedOncePerShowWhateverTheOutcome) {
    fault.Hang("POST", "/hang");
    fault.Reply("GET", "/api/category", 500, "{}");
    eng::CancellationSource cancel;
    auto hanging = network->PostAsync<Qor::Response>(fault.Url("/hang"), "{}", true, false,
                                                     cancel.Token(), true);
    auto failing = Drive(network->GetAsync<Qor::ListCategoriesResponse>(
        API::LINK::GET_LIST_CATEGORIES(), true, true));
    ASSERT_TRUE(failing.value);
    EXPECT_EQ(feedback->shows, 2);
    // Two shows less the one hide of the failed GET leave 1. The popup is counted per request, so
    // one that finishes early must not close it for another.
    EXPECT_EQ(feedback->open(), 1) << "the hanging request still holds the popup";
    // Waits until the server has the request, so the cancellation hits a transfer under way and
    // not one that has yet to be sent.
    ASSERT_TRUE(FramesUntil([&] { return fault.Hanging() == 1; }));
    cancel.Cancel();
    auto cancelled = Drive(std::move(hanging));
    ASSERT_TRUE(cancelled.rejection);
    EXPECT_TRUE(cancelled.rejection->IsCancellation());
    EXPECT_EQ(feedback->open(), 0);
}

TEST_F(TransportTest, ARequestThatIsNeverAnsweredStaysPendingUntilCancelled) {
    fault.Hang("POST", "/api/image/generate/v1");
    eng::CancellationSource cancel;
    // Drive would step until its frame limit, so the promise is observed by hand. Both callbacks
    // share ownership of the record, which lets the test look at it between frames while the
    // request is still pending.
    auto settled = std::make_shared<nettest::Settled<std::optional<Qor::GenImageResponse>>>();
    network
        ->PostAsync<Qor::GenImageResponse>(API::LINK::GENERATE_IMAGE(), "{}", false, false,
                                           cancel.Token(), true)
        .Then([settled](
                  std::optional<Qor::GenImageResponse> v) { settled->value.emplace(std::move(v)); },
              [settled](const eng::Rejection& r) { settled->rejection = r; });
    ASSERT_TRUE(FramesUntil([&] { return fault.Hanging() == 1; }));
    for (int i = 0; i < 120; ++i) Frame();  // two seconds of frames: no time-out
    EXPECT_FALSE(settled->done());
    EXPECT_EQ(eng::HttpClient::Shared().InFlight(), 1u);

    cancel.Cancel();
    ASSERT_TRUE(FramesUntil([&] { return settled->done(); }));
    ASSERT_TRUE(settled->rejection);
    EXPECT_TRUE(settled->rejection->IsCancellation());
    app->Step();  // the transfer itself is dropped on the main thread
    EXPECT_EQ(eng::HttpClient::Shared().InFlight(), 0u);
}

TEST_F(TransportTest, DestroyingTheGroupCancelsItsCallsAndReleasesThePopup) {
    fault.Hang("GET", "/api/category");
    auto settled = std::make_shared<nettest::Settled<std::optional<Qor::ListCategoriesResponse>>>();
    network->GetAsync<Qor::ListCategoriesResponse>(API::LINK::GET_LIST_CATEGORIES(), true, false)
        .Then([settled](auto v) { settled->value.emplace(std::move(v)); },
              [settled](const eng::Rejection& r) { settled->rejection = r; });
    ASSERT_TRUE(FramesUntil([&] { return fault.Hanging() == 1; }));
    // The group goes away with its object, so network must not be used after this. The feedback
    // double is also held by the fixture and can still be read.
    eng::Destroy(&network->gameObject());
    ASSERT_TRUE(FramesUntil([&] { return settled->done(); }));
    // A call outstanding when the group is destroyed still settles, as a cancellation, so its
    // caller is not left waiting.
    ASSERT_TRUE(settled->rejection);
    EXPECT_TRUE(settled->rejection->IsCancellation());
    EXPECT_EQ(feedback->open(), 0);
}

// ---- pictures ----

TEST_F(TransportTest, DownloadImageDecodesThePictureAndFailsSilently) {
    // Width and height differ, so a mix-up of the two would show in the checks below.
    auto picture = eng::Texture::Create(6, 4, eng::PixelFormat::RGBA8);
    picture->Fill(eng::Color(1, 0, 0, 1));
    auto png = eng::EncodePng(*picture);
    ASSERT_FALSE(png.empty());
    // Built from the iterator range so that zero bytes inside the PNG are kept; a C string would
    // end at the first one.
    fault.Reply("GET", "/pic.png", 200, std::string(png.begin(), png.end()), "image/png");
    fault.Reply("GET", "/broken.png", 200, "not a picture", "image/png");
    // A token is set so that its absence from the download request means something.
    player().accessToken = "tok-3";

    auto good = Drive(network->DownloadImage(fault.Url("/pic.png"), true));
    ASSERT_TRUE(good.value);
    ASSERT_TRUE(*good.value);
    EXPECT_EQ((*good.value)->width(), 6);
    EXPECT_EQ((*good.value)->height(), 4);
    EXPECT_EQ((*good.value)->GetPixel(2, 2), eng::Color(1, 0, 0, 1));
    EXPECT_FALSE(fault.Requests().back().HasHeader("x-access-token")) << "no application headers";
    EXPECT_EQ(feedback->shows, 1);
    EXPECT_EQ(feedback->open(), 0);

    const int errorsBefore = log.Count(eng::LogLevel::Error);
    // The first path has no scripted reply and the second answers 200 with bytes that are not a
    // picture. Both resolve without a texture, and neither adds an error line or a toast.
    for (const char* path : {"/missing.png", "/broken.png"}) {
        auto bad = Drive(network->DownloadImage(fault.Url(path), false));
        ASSERT_TRUE(bad.value) << path;
        EXPECT_FALSE(*bad.value) << path;
    }
    EXPECT_EQ(log.Count(eng::LogLevel::Error), errorsBefore);
    EXPECT_TRUE(feedback->toasts.empty());
    // Downloads skip the internet probe altogether, with or without the popup.
    EXPECT_EQ(fault.Count("GET", "/probe"), 0);
}

}  // namespace
