// The server's limits on what clients may hold: bodies however framed, requests that never finish,
// connections per address, and the answers it owes while stopping. Every case runs against the
// real server process on loopback; misbehaving clients use other loopback addresses than the
// well-behaved ones, as they would come from other machines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <thread>

#include "tests/server/FakeImageService.h"
#include "tests/server/RawHttp.h"
#include "tests/server/ServerTestKit.h"

namespace sbserver {
namespace {

using namespace testkit;

std::string PostHead(const std::string& path, const std::string& framing,
                     const std::string& token = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           (token.empty() ? "" : "x-access-token: " + token + "\r\n") + framing + "\r\n";
}

std::string Request(const std::string& path, const std::string& body,
                    const std::string& token = {}) {
    return PostHead(path, "Content-Length: " + std::to_string(body.size()) + "\r\n", token) + body;
}

// Lets held requests go when a test ends early, before the server is stopped (it would wait
// for them); declared after the server so it runs first.
struct OpenOnExit {
    FakeImageService& fake;
    ~OpenOnExit() { fake.Open(); }
};

// Polls the health call until `ready` holds for its data (bounded; no sleeping).
bool HealthShows(httplib::Client& c, const std::function<bool(const nlohmann::json&)>& ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        auto h = c.Get("/api/health");
        if (h && h->status == 200 && ready(nlohmann::json::parse(h->body)["data"])) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(Limits, ChunkedBodyOverTheCapIs413) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    RawConnection c(server.port());
    ASSERT_TRUE(c.ok());
    // A login body the server would take if it read it all: valid JSON, 9 MB of padding.
    std::string head = R"({"uuid":"chunky","pad":")";
    c.Send(PostHead("/api/auth/login-anonymous", "Transfer-Encoding: chunked\r\n"));
    auto chunk = [](const std::string& data) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return size + data + "\r\n";
    };
    bool sending = c.Send(chunk(head));
    const std::string pad(64 << 10, 'a');
    for (int i = 0; sending && i < (9 << 20) / static_cast<int>(pad.size()); ++i)
        sending = c.Send(chunk(pad));
    if (sending) c.Send(chunk("\"}") + "0\r\n\r\n");
    std::string answer = c.ReadAnswer();
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 300);
    EXPECT_NE(BodyOf(answer).find("8 MB"), std::string::npos) << answer.substr(0, 300);
    EXPECT_LT(server.ResidentKb(), 200 * 1024);  // the body was never held whole

    // The same within the cap is taken.
    RawConnection small(server.port());
    small.Send(PostHead("/api/auth/login-anonymous", "Transfer-Encoding: chunked\r\n") +
               chunk(R"({"uuid":"chunky",)") + chunk(R"("platform":"android"})") + "0\r\n\r\n");
    EXPECT_EQ(StatusOf(small.ReadAnswer()), 200);
}

TEST(Limits, OversizedContentLengthIs413WithoutTheBody) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    RawConnection c(server.port());
    // 100 MB announced, nothing sent: the answer comes at once, not after reading or waiting.
    c.Send(PostHead("/api/auth/login-anonymous", "Content-Length: 100000000\r\n"));
    std::string answer = c.ReadAnswer(5);
    EXPECT_EQ(StatusOf(answer), 413) << answer;
    EXPECT_TRUE(c.ClosedWithin(5));
}

TEST(Limits, RequestsMustArriveWithinTheDeadline) {
    sbtest::ServerProcess server({"--request-timeout", "1"});
    ASSERT_TRUE(server.ok()) << server.error();
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"headers never end", "POST /api/auth/login-anonymous HTTP/1.1\r\nHost: x\r\n"},
        {"body never ends",
         PostHead("/api/auth/login-anonymous", "Content-Length: 100\r\n") + R"({"uuid":)"},
        {"chunks never end",
         PostHead("/api/auth/login-anonymous", "Transfer-Encoding: chunked\r\n") +
             "5\r\n{\"uui\r\n"},
    };
    std::vector<RawConnection> slow;
    for (const auto& c : cases) {
        slow.emplace_back(server.port(), "127.0.0.2");
        slow.back().Send(c.sent);
    }
    for (size_t i = 0; i < slow.size(); ++i) {
        std::string answer = slow[i].ReadAnswer(10);
        EXPECT_EQ(StatusOf(answer), 408) << cases[i].name << ": " << answer;
        EXPECT_TRUE(slow[i].ClosedWithin(10)) << cases[i].name;
    }
    // A POST without any length has an empty body: answered at once, not held.
    RawConnection noLength(server.port());
    noLength.Send(PostHead("/api/auth/login-anonymous", ""));
    EXPECT_EQ(StatusOf(noLength.ReadAnswer(5)), 400);
}

// Slow clients alongside normal ones: the normal ones' answers all arrive while every slow
// connection is still open (the old server gave each slow client a thread until it timed out).
TEST(Limits, SlowClientsDoNotShutOthersOut) {
    sbtest::ServerProcess server(
        {"--http-threads", "4", "--request-timeout", "120", "--output-size", "64"});
    ASSERT_TRUE(server.ok()) << server.error();
    std::vector<RawConnection> slow;
    for (int i = 0; i < 64; ++i) {
        slow.emplace_back(server.port(), "127.0.0." + std::to_string(2 + i % 4));
        ASSERT_TRUE(slow.back().ok());
        switch (i % 3) {
            case 0:  // one header line, then silence
                slow.back().Send("POST /api/auth/login-anonymous HTTP/1.1\r\nHost: x\r\n");
                break;
            case 1:  // a long body announced, a few bytes sent
                slow.back().Send(PostHead("/api/image/generate/v1", "Content-Length: 5000000\r\n") +
                                 "{\"pr");
                break;
            default:  // connected, nothing sent
                break;
        }
    }
    const std::string body = GenerateBody("a kite", SketchDataUrl(64));
    std::vector<std::thread> normal;
    std::atomic<int> answered{0}, failed{0};
    for (int c = 0; c < 8; ++c) {
        normal.emplace_back([&, c] {
            auto client = Client(server, 10);
            std::string token = Login(client, "normal-" + std::to_string(c));
            for (int i = 0; i < 10; ++i) {
                auto res = Generate(client, token, body);
                (res && res->status == 200 ? answered : failed)++;
            }
        });
    }
    for (auto& t : normal) t.join();
    EXPECT_EQ(answered, 80);
    EXPECT_EQ(failed, 0);
    // Those that started a request are still waiting for their deadline, not dropped to make
    // room (the silent ones may meet the idle time-out on a slow machine).
    for (size_t i = 0; i < slow.size(); ++i)
        if (i % 3 != 2) {
            EXPECT_FALSE(slow[i].ClosedWithin(0)) << "slow client " << i << " dropped";
        }
}

TEST(Limits, ConnectionsPerAddressAreCapped) {
    sbtest::ServerProcess server({"--max-connections-per-address", "3"});
    ASSERT_TRUE(server.ok()) << server.error();
    std::vector<RawConnection> held;
    for (int i = 0; i < 3; ++i) held.emplace_back(server.port(), "127.0.0.7");
    // The three are taken (each answers), the fourth from that address is told why and closed.
    const std::string health = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
    for (auto& h : held) {
        h.Send(health);
        EXPECT_EQ(StatusOf(h.ReadAnswer()), 200);
    }
    RawConnection fourth(server.port(), "127.0.0.7");
    std::string refused = fourth.ReadAnswer();
    EXPECT_EQ(StatusOf(refused), 429) << refused;
    EXPECT_NE(refused.find("\"statusCode\":\"429\""), std::string::npos) << refused;
    // Other addresses are served meanwhile.
    RawConnection other(server.port(), "127.0.0.8");
    other.Send(health);
    EXPECT_EQ(StatusOf(other.ReadAnswer()), 200);
    // A place freed is a place taken again (the server learns of the close on its own time).
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        RawConnection again(server.port(), "127.0.0.7");
        again.Send(health);
        status = StatusOf(again.ReadAnswer());
    }
    EXPECT_EQ(status, 200);
}

// With the default HTTP threads, the generation queue fills before the threads run out, so the
// request after a full queue is refused with 503 (64 threads once hid the queue's limit).
TEST(Limits, DefaultThreadsLetAFullQueueAnswer503) {
    FakeImageService fake;
    fake.Hold();
    const int workers = 2, queue = 70;
    sbtest::ServerProcess server({"--generator", "forward", "--forward-url", fake.url(),
                                  "--workers", std::to_string(workers), "--queue",
                                  std::to_string(queue)});
    OpenOnExit release{fake};
    ASSERT_TRUE(server.ok()) << server.error();
    auto setup = Client(server);
    std::string token = Login(setup);
    const std::string request =
        Request("/api/image/generate/v1", GenerateBody("a fox", SketchDataUrl(64)), token);
    std::vector<RawConnection> waiting;
    for (int i = 0; i < workers + queue; ++i) {
        waiting.emplace_back(server.port(), "127.0.0." + std::to_string(30 + i % 3));
        ASSERT_TRUE(waiting.back().Send(request));
    }
    ASSERT_TRUE(HealthShows(setup, [&](const nlohmann::json& d) {
        return d["running"] == workers && d["waiting"] == queue;
    }));
    auto refused = Generate(setup, token, GenerateBody("a fox", SketchDataUrl(64)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(IsEnvelope(refused));
    fake.Open();
    for (auto& w : waiting) EXPECT_EQ(StatusOf(w.ReadAnswer(30)), 200);
}

TEST(Limits, EveryEndpointRefusesOtherMethodsWith405) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    struct Case {
        const char* path;
        const char* allowed;
    };
    const Case endpoints[] = {
        {"/api/auth/login-anonymous", "POST"},
        {"/api/image/generate/v1", "POST"},
        {"/api/category", "GET"},
        {"/api/level", "GET"},
        {"/api/health", "GET"},
        {"/catalogue/v3/1.png", "GET"},
    };
    for (const auto& e : endpoints) {
        std::vector<std::pair<const char*, httplib::Result>> answers;
        answers.emplace_back("PUT", c.Put(e.path, "{}", "application/json"));
        answers.emplace_back("DELETE", c.Delete(e.path));
        answers.emplace_back("PATCH", c.Patch(e.path, "{}", "application/json"));
        answers.emplace_back("OPTIONS", c.Options(e.path));
        if (std::string(e.allowed) == "GET")
            answers.emplace_back("POST", c.Post(e.path, "{}", "application/json"));
        else
            answers.emplace_back("GET", c.Get(e.path));
        for (auto& [method, res] : answers) {
            ASSERT_TRUE(res) << method << " " << e.path;
            EXPECT_EQ(res->status, 405) << method << " " << e.path;
            EXPECT_EQ(res->get_header_value("Allow"), e.allowed) << method << " " << e.path;
            EXPECT_TRUE(IsEnvelope(res)) << method << " " << e.path;
        }
    }
    auto unknown = c.Put("/api/nothing-here", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST(Limits, PictureLinksNeverComeFromTheHostHeader) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    auto res = c.Get("/api/level?pageSize=3", {{"Host", "evil.example"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto rows = nlohmann::json::parse(res->body)["data"]["rows"];
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows)
        EXPECT_EQ(r["imageUrl"].get<std::string>().rfind(server.baseUrl() + "/catalogue/", 0), 0u)
            << r["imageUrl"];

    sbtest::ServerProcess published({"--public-url", "https://cdn.example.org/"});
    ASSERT_TRUE(published.ok()) << published.error();
    auto p = Client(published).Get("/api/level?pageSize=1", {{"Host", "evil.example"}});
    ASSERT_TRUE(p);
    EXPECT_EQ(
        nlohmann::json::parse(p->body)["data"]["rows"][0]["imageUrl"].get<std::string>().rfind(
            "https://cdn.example.org/catalogue/", 0),
        0u);
}

TEST(Limits, BytesAboveAsciiAreEscapedInTheLog) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    RawConnection c(server.port());
    c.Send("GET /caf\xC3\xA9/\xFF\xFE HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(c.ReadAnswer()), 404);
    // A body the JSON parser quotes in its message, and a method the framing refuses.
    RawConnection body(server.port());
    body.Send(Request("/api/auth/login-anonymous", "{\"uuid\":\xFF\xFE}"));
    EXPECT_EQ(StatusOf(body.ReadAnswer()), 400);
    RawConnection method(server.port());
    method.Send("G\xC3\xA9T /x HTTP/1.1\r\nContent-Length: many\r\n\r\n");
    EXPECT_EQ(StatusOf(method.ReadAnswer()), 400);
    std::string log;
    for (const char* needle :
         {"GET /caf%C3%A9/%FF%FE 404", "G%C3%A9T /x 400", "unreadable JSON body"}) {
        log = server.LogOnceItHolds(needle);
        EXPECT_NE(log.find(needle), std::string::npos) << log;
    }
    for (unsigned char ch : log) EXPECT_LT(ch, 0x80) << "a raw byte in the log";
}

// SIGTERM: new connections are refused, idle ones closed, and every request already sent is
// answered (the old server dropped those still waiting for a thread), then the exit code is 0.
TEST(Stop, SigtermAnswersEveryRequestInFlight) {
    FakeImageService fake;
    fake.Hold();
    sbtest::ServerProcess server({"--generator", "forward", "--forward-url", fake.url(),
                                  "--workers", "2", "--queue", "8", "--http-threads", "4"});
    OpenOnExit release{fake};
    ASSERT_TRUE(server.ok()) << server.error();
    auto setup = Client(server);
    std::string token = Login(setup);
    const std::string request =
        Request("/api/image/generate/v1", GenerateBody("a fox", SketchDataUrl(64)), token);
    std::vector<RawConnection> inFlight;
    auto send = [&] {
        inFlight.emplace_back(server.port());
        ASSERT_TRUE(inFlight.back().Send(request));
    };
    send();
    send();
    fake.WaitForRequests(2);  // both workers are held at the fake service
    // Two more wait for a worker on the remaining threads, the last two for a thread.
    for (int i = 0; i < 4; ++i) send();
    RawConnection idle(server.port(), "127.0.0.9");  // connected, nothing asked
    ASSERT_TRUE(idle.ok());

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_TRUE(idle.ClosedWithin(10)) << "the idle connection was kept open";
    bool refused = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!refused && std::chrono::steady_clock::now() < until) {
        RawConnection probe(server.port(), "127.0.0.10");
        refused = !probe.ok();
    }
    EXPECT_TRUE(refused) << "still accepting after SIGTERM";

    fake.Open();
    for (auto& c : inFlight) {
        std::string answer = c.ReadAnswer(30);
        EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 200);
        EXPECT_TRUE(c.ClosedWithin(10));
    }
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace sbserver
