// Every endpoint of the real server, read back with the application's own records: an answer
// must parse, and writing the parsed record again must give exactly the answer (same keys, same
// order, same types), so the server says nothing the records do not define.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

#include "engine/graphics/ImageDecoder.h"
#include "server/PgStore.h"
#include "server/SqliteStore.h"
#include "tests/server/ServerTestKit.h"
#include "tests/server/StoreKinds.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

using namespace testkit;

// Once over each store: one server per store kind for the whole suite.
class Conformance : public ::testing::TestWithParam<StoreKind> {
protected:
    // The servers are held in a static map, so they are stopped here and not left to static
    // destruction. server_ points into that map and is cleared first.
    static void TearDownTestSuite() {
        server_ = nullptr;
        stores_.clear();
    }
    // The first test of a store kind starts its server and the later ones reuse it, so what one
    // test stores is still there for the next. Tests therefore use device names of their own and
    // compare counts with an earlier count, not with a fixed number.
    void SetUp() override {
        auto& store = stores_[GetParam()];
        if (!store)
            store = std::make_unique<StoreServer>(GetParam(),
                                                  std::vector<std::string>{"--workers", "2"});
        // A server that failed to start stays in the map and is not tried again, so each further
        // test of that kind stops here with the same error.
        ASSERT_TRUE(store->ok()) << store->error();
        server_ = &store->server();
    }

    // Reads the body twice, as a Record and as a plain tree, and compares the tree with what the
    // codec writes for the record. A key the record does not define cannot appear in the written
    // tree, so it shows as a difference. The result is empty only when there was no response or
    // the body did not parse. Other mismatches are reported but the record is still returned, so a
    // test goes on to its own checks.
    template <class Record>
    static std::optional<Record> ReadExactly(const httplib::Result& res) {
        EXPECT_TRUE(res);
        // EXPECT reports the failure but does not leave the function, so this return keeps the
        // missing response from being read below.
        if (!res) return std::nullopt;
        EXPECT_EQ(res->status, 200) << res->body.substr(0, 300);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        Qor::JsonService json;
        std::string why;
        auto record = json.FromJson<Record>(res->body, &why);
        EXPECT_TRUE(record) << why << "\n" << res->body.substr(0, 300);
        if (!record) return std::nullopt;
        auto tree = json.Parse(res->body);
        EXPECT_EQ(*tree, Qor::json::Codec<Record>::Write(*record))
            << "keys or types differ from the record";
        EXPECT_EQ(record->statusCode, "200");
        return record;
    }

    // The server's own database, opened beside it.
    static std::unique_ptr<Store> OpenStore(StoreKind kind) {
        // A second connection sees what the server has committed, not what it merely holds in
        // memory. Call it only after SetUp: the map's operator[] would add a null entry for a kind
        // that has no server yet, and the SQLite path is taken from server_.
        if (kind == StoreKind::Postgres) return std::make_unique<PgStore>(stores_[kind]->url());
        return std::make_unique<SqliteStore>(server_->dataDir() + "/sketchbloom.db");
    }

    // Not owned: points at the server inside the stores_ entry of the current parameter, and is
    // set again by each SetUp.
    static sbtest::ServerProcess* server_;
    // Owns the servers, at most one per store kind, each started on first use.
    static std::map<StoreKind, std::unique_ptr<StoreServer>> stores_;
};
sbtest::ServerProcess* Conformance::server_ = nullptr;
std::map<StoreKind, std::unique_ptr<StoreServer>> Conformance::stores_;

TEST_P(Conformance, LoginHandsOutATokenAndTheLiveSettings) {
    auto c = Client(*server_);
    auto r = ReadExactly<Qor::LoginResponse>(
        c.Post("/api/auth/login-anonymous", LoginBody("device-a"), "application/json"));
    ASSERT_TRUE(r && r->data);
    ASSERT_TRUE(r->data->accessToken);
    EXPECT_EQ(r->data->accessToken->size(), 64u);
    ASSERT_TRUE(r->data->liveRenderConfig && r->data->customPromptConfig && r->data->userInfo);
    // The fixture passes no setting for these four values. The settings file test further down
    // asks for different ones, so together they show both the defaults and that they can be
    // changed.
    EXPECT_FLOAT_EQ(r->data->liveRenderConfig->refreshRate, 0.5f);
    EXPECT_EQ(r->data->liveRenderConfig->is_realtime_render, 1);
    EXPECT_EQ(r->data->customPromptConfig->custom_prompt_logic, 1);
    EXPECT_EQ(r->data->customPromptConfig->home_tab, 0);

    // The same installation again: same user, a new token; another installation: another user.
    auto again = ReadExactly<Qor::LoginResponse>(
        c.Post("/api/auth/login-anonymous", LoginBody("device-a"), "application/json"));
    auto other = ReadExactly<Qor::LoginResponse>(
        c.Post("/api/auth/login-anonymous", LoginBody("device-b"), "application/json"));
    ASSERT_TRUE(again && other);
    EXPECT_EQ(again->data->userInfo->userID, r->data->userInfo->userID);
    EXPECT_NE(*again->data->accessToken, *r->data->accessToken);
    EXPECT_NE(other->data->userInfo->userID, r->data->userInfo->userID);
}

TEST_P(Conformance, TokensNeverReachTheLog) {
    auto c = Client(*server_);
    std::string token = Login(c, "device-log");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(Generate(c, token, GenerateBody("a cat", SketchDataUrl())));
    // Waits for the line of the generation request before searching, because a missing token
    // proves nothing about a log that has not been written yet.
    std::string log = server_->LogOnceItHolds("POST /api/image/generate/v1 200");
    EXPECT_EQ(log.find(token), std::string::npos);
    // The search above would also succeed on an empty log, so the awaited line has to be there for
    // it to count.
    EXPECT_NE(log.find("POST /api/image/generate/v1 200"), std::string::npos) << log;
}

TEST_P(Conformance, CategoriesStartWithAllAndCompleted) {
    auto c = Client(*server_);
    auto r = ReadExactly<Qor::ListCategoriesResponse>(c.Get("/api/category"));
    ASSERT_TRUE(r && r->data);
    ASSERT_GE(r->data->rows.size(), 7u);
    EXPECT_EQ(r->data->rows[0].code, "all");
    EXPECT_EQ(r->data->rows[1].code, "completed");
    EXPECT_EQ(r->data->count, static_cast<int>(r->data->rows.size()));
}

TEST_P(Conformance, LevelPagesPerVersionAndCategory) {
    auto c = Client(*server_);
    // Asked for as one large page, because rows is the reference that the paged and filtered
    // queries below are compared with.
    auto all = ReadExactly<Qor::ListLevelResponse>(
        c.Get("/api/level?page=1&pageSize=200&order=-level&levelVersion=v3&categoryCode=all"));
    ASSERT_TRUE(all && all->data);
    const auto& rows = all->data->rows;
    ASSERT_GE(rows.size(), 30u);
    EXPECT_EQ(all->data->count, static_cast<int>(rows.size()));
    // Strictly greater, so two rows with the same level number fail as well as a wrong order.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i - 1]->level, rows[i]->level) << "-level is descending";
    // In descending order the last row is the lowest, so this also shows that no level in the list
    // is negative.
    EXPECT_EQ(rows.back()->level, 0) << "the first-run level is in the catalogue";
    const std::string prefix =
        server_->baseUrl().substr(0, 7) + "127.0.0.1:" + std::to_string(server_->port()) + "/";
    for (const auto& l : rows) {
        // rfind with position 0 can match only at the very start, so 0 means the link begins with
        // the prefix; otherwise the result is npos.
        EXPECT_EQ(l->imageUrl->rfind(prefix, 0), 0u) << *l->imageUrl;
        EXPECT_FALSE(l->category.empty());
        ASSERT_TRUE(l->others);
        EXPECT_TRUE(l->others->likeDescription);
        EXPECT_EQ(l->backgroundColor->size(), 7u);
    }

    auto v4 = ReadExactly<Qor::ListLevelResponse>(
        c.Get("/api/level?page=1&pageSize=200&order=-level&levelVersion=v4"));
    ASSERT_TRUE(v4 && v4->data);
    // Both open with the first-run level (a first run starts the first entry of page 1); the
    // rest differ.
    ASSERT_GE(v4->data->rows.size(), 2u);
    EXPECT_EQ(v4->data->rows.front()->title, rows.front()->title);
    EXPECT_NE(v4->data->rows[1]->title, rows[1]->title) << "each version has its own catalogue";

    // Page 2 with 10 rows a page must start at index (2 - 1) * 10 = 10 of the full list. The 30 or
    // more rows required above make sure this page is full.
    auto page2 = ReadExactly<Qor::ListLevelResponse>(
        c.Get("/api/level?page=2&pageSize=10&order=-level&levelVersion=v3"));
    ASSERT_TRUE(page2 && page2->data);
    ASSERT_EQ(page2->data->rows.size(), 10u);
    EXPECT_EQ(page2->data->rows[0]->level, rows[10]->level);

    auto animals = ReadExactly<Qor::ListLevelResponse>(
        c.Get("/api/level?page=1&pageSize=200&order=-level&levelVersion=v3&categoryCode=animals"));
    ASSERT_TRUE(animals && animals->data);
    ASSERT_FALSE(animals->data->rows.empty());
    // Strictly fewer than the full list, so a server that ignores the category fails here.
    EXPECT_LT(animals->data->rows.size(), rows.size());
    for (const auto& l : animals->data->rows)
        EXPECT_NE(std::find(l->category.begin(), l->category.end(), "animals"), l->category.end());

    auto completed = ReadExactly<Qor::ListLevelResponse>(
        c.Get("/api/level?levelVersion=v3&categoryCode=completed"));
    // The answer is still a 200 with its data present and no rows in it, not an error.
    ASSERT_TRUE(completed && completed->data);
    EXPECT_TRUE(completed->data->rows.empty()) << "completed is the application's own view";
}

TEST_P(Conformance, CataloguePicturesAndPreviewsArePngs) {
    auto c = Client(*server_);
    auto list = ReadExactly<Qor::ListLevelResponse>(c.Get("/api/level?pageSize=2&levelVersion=v4"));
    ASSERT_TRUE(list && list->data && !list->data->rows.empty());
    const auto& level = *list->data->rows.front();
    std::string path = level.imageUrl->substr(level.imageUrl->find('/', 8));
    auto picture = c.Get(path);  // no application headers, as the level grid downloads it
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // Decoding shows that the body really is a picture, which the header alone does not.
    auto decoded = eng::DecodeImage(
        std::span(reinterpret_cast<const uint8_t*>(picture->body.data()), picture->body.size()));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.width, 512);

    // The query names no levelVersion although the level came from the v4 list, so the number
    // alone must lead to the same picture.
    auto preview = ReadExactly<Qor::GetImagePreviewResponse>(
        c.Get("/api/level/image-preview?level=" + std::to_string(level.level)));
    ASSERT_TRUE(preview && preview->HasData());
    EXPECT_EQ(preview->data[0].level, level.level);
    const std::string& url = *preview->GetData();
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    auto bytes = eng::DecodeDataUrlPayload(url);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), picture->body)
        << "the preview is the catalogue picture";

    // Level 0 is a real level. A server that took 0 to mean that no level was given would fail
    // here.
    auto first =
        ReadExactly<Qor::GetImagePreviewResponse>(c.Get("/api/level/image-preview?level=0"));
    ASSERT_TRUE(first && first->HasData());
}

TEST_P(Conformance, SuggestedPromptsComeFromTheList) {
    auto c = Client(*server_);
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        auto r = ReadExactly<Qor::CustomPromptResponse>(c.Get("/api/system/custom-prompt"));
        ASSERT_TRUE(r && r->data && r->data->stringValue);
        EXPECT_FALSE(r->data->stringValue->empty());
        seen.insert(*r->data->stringValue);
    }
    // More than 3 different prompts in 40 draws leaves much room for repeats, so chance should not
    // fail this unless the list is tiny, while a fixed answer always does.
    EXPECT_GT(seen.size(), 3u) << "chosen at random";
}

TEST_P(Conformance, RecapSettings) {
    auto c = Client(*server_);
    auto r = ReadExactly<Qor::LiveVideoConfigResponse>(c.Get("/api/system/live-video/configs"));
    ASSERT_TRUE(r && r->data && r->data->liveVideoConfig);
    // In order: recap time, most frames, fewest frames. The settings file test below shows the
    // same order, where recap-time 8, max-recap-frames 12 and min-recap-frames 4 give {8, 12, 4}.
    EXPECT_EQ(*r->data->liveVideoConfig, (Qor::LiveVideoConfig{5, 30, 3}));
}

TEST_P(Conformance, GenerationAnswersOneJpegAndIsStored) {
    auto c = Client(*server_);
    std::string token = Login(c, "device-gen");
    ASSERT_FALSE(token.empty());
    struct Case {
        int level;
        const char* type;
    };
    // Starts at 0, so the first id must be positive and each later one higher than the one before.
    int lastId = 0;
    // Besides an ordinary level these take -1 and 0, which must come back from the store as they
    // were sent and not as a missing value.
    for (Case k :
         {Case{-1, "live_generate"}, Case{0, "complete_generate"}, Case{12, "live_generate"}}) {
        auto r = ReadExactly<Qor::GenImageResponse>(Generate(
            c, token, GenerateBody("a red balloon", SketchDataUrl(256), k.level, 7, k.type)));
        ASSERT_TRUE(r && r->FirstImage());
        EXPECT_EQ(r->data->images.size(), 1u);
        EXPECT_GT(r->data->id, lastId) << "a new generation id each time";
        lastId = r->data->id;
        const auto& img = *r->FirstImage();
        ASSERT_EQ(img.url->rfind("data:image/jpeg;base64,", 0), 0u);
        auto bytes = eng::DecodeDataUrlPayload(*img.url);
        ASSERT_TRUE(bytes);
        auto decoded = eng::DecodeImage(*bytes);
        ASSERT_TRUE(decoded) << decoded.error;
        EXPECT_EQ(decoded.width, 512);
        EXPECT_EQ(img.width, 512);
        EXPECT_EQ(img.height, 512);
        // Stored while the picture was encoded: in the database by the time the answer is out.
        auto stored = OpenStore(GetParam())->FindGeneration(r->data->id);
        ASSERT_TRUE(stored) << "generation " << r->data->id;
        EXPECT_EQ(stored->level, k.level);
        EXPECT_EQ(stored->generateType, k.type);
        EXPECT_EQ(stored->prompt, "a red balloon");
        EXPECT_EQ(stored->seed, 7);
        EXPECT_GT(stored->createdAtMs, 0);
        // Zero is allowed, since a quick run can take less than a whole millisecond.
        EXPECT_GE(stored->durationMs, 0);
    }
    // A sketch whose pixels do not decode makes no picture, and so no record.
    const int64_t before = OpenStore(GetParam())->CountGenerations();
    auto png = *eng::DecodeDataUrlPayload(SketchDataUrl(256));
    // Cutting off the second half keeps the PNG signature at the front, so a look at the first
    // bytes does not give the damage away; decoding does.
    png.resize(png.size() / 2);
    auto bad = Generate(c, token, GenerateBody("a red balloon", eng::MakePngDataUrl(png)));
    // Generate is used without ReadExactly here, because that helper expects a 200.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << bad->body.substr(0, 200);
    // Compared with the count taken just before, because the successful generations above and
    // those of other tests are in the same database.
    EXPECT_EQ(OpenStore(GetParam())->CountGenerations(), before);
}

// Offered gzip as the application offers it: lists shrink several times and are compressed, but
// an answer that is mostly Base64 of a JPEG or PNG would cost the server milliseconds of gzip
// per request to save a quarter, so those go as they are.
TEST_P(Conformance, OnlyAnswersThatShrinkAreCompressed) {
    auto c = Client(*server_);
    // Otherwise the client would unpack the body itself, and the check of its first byte below
    // could not tell a compressed answer from a plain one.
    c.set_decompress(false);
    // Without this the client asks for the connection to be closed after each answer, and there
    // would be no idle connection for the Keep-Alive header to describe.
    c.set_keep_alive(true);
    std::string token = Login(c, "device-gzip");
    ASSERT_FALSE(token.empty());
    const httplib::Headers offer = {{"Accept-Encoding", "gzip, deflate"}};
    // Only the generation needs the token; the two level queries are sent with the gzip offer
    // alone.
    httplib::Headers withToken = offer;
    withToken.emplace("x-access-token", token);
    struct Case {
        const char* what;
        httplib::Result res;
        bool compressed;
    };
    Case cases[] = {
        {"generation",
         c.Post("/api/image/generate/v1", withToken,
                GenerateBody("a red balloon", SketchDataUrl(256)), "application/json"),
         false},
        {"level preview", c.Get("/api/level/image-preview?level=1", offer), false},
        {"level list", c.Get("/api/level?levelVersion=v4&page=1", offer), true},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(k.res) << k.what;
        EXPECT_EQ(k.res->status, 200) << k.what;
        EXPECT_EQ(k.res->get_header_value("Content-Encoding"), k.compressed ? "gzip" : "")
            << k.what;
        // What the front really does with an idle connection, not the library's defaults.
        EXPECT_EQ(k.res->get_header_value("Keep-Alive"), "timeout=10, max=1000") << k.what;
        if (!k.compressed) {
            // A gzip stream starts with the byte 0x1f and a JSON object with a brace, so this
            // looks at the body itself and does not rely on the header.
            EXPECT_EQ(k.res->body.front(), '{') << k.what << ": sent as it is";
        }
    }
}

TEST_P(Conformance, HealthAnswers) {
    auto c = Client(*server_);
    auto res = c.Get("/api/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(IsEnvelope(res));
}

TEST_P(Conformance, TimeAndLocationHelpers) {
    auto c = Client(*server_);
    auto time = c.Get("/helper/get_time_utc");
    ASSERT_TRUE(time);
    ASSERT_EQ(time->status, 200);
    int64_t seconds = std::stoll(time->body);
    // stoll stops at the first character that is not a digit, so a body of "1700000000 s" would
    // still read as 1700000000. Writing the number back and comparing the texts catches such extra
    // characters.
    EXPECT_EQ(std::to_string(seconds), time->body) << "nothing but the number";
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // Two minutes leave room for a slow run, yet still catch milliseconds sent as seconds or a
    // local time sent as UTC.
    EXPECT_LT(std::llabs(now - seconds), 120);

    auto where = c.Get("/json/");
    ASSERT_TRUE(where);
    ASSERT_EQ(where->status, 200);
    auto j = nlohmann::json::parse(where->body);
    EXPECT_EQ(j["ipAddress"], "127.0.0.1");
    EXPECT_EQ(j["countryCode"], "") << "unknown unless configured";
}

// The prefix is left empty, so the test names begin with the suite's own name.
INSTANTIATE_TEST_SUITE_P(, Conformance, AllStores, StoreName);

TEST(HandedOutValues, LocationReportsTheConfiguredCountry) {
    // These options are given when the process starts, so the test runs a server of its own
    // instead of the suite's shared ones.
    sbtest::ServerProcess server({"--country-code", "DE", "--country-name", "Germany"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    auto j = nlohmann::json::parse(c.Get("/json/")->body);
    EXPECT_EQ(j["countryCode"], "DE");
    EXPECT_EQ(j["countryName"], "Germany");
}

// The values handed out can be changed for every UX variant, from the command line or a file.
TEST(HandedOutValues, FollowTheCommandLineAndTheSettingsFile) {
    // Declared before the server and so destroyed after it: the directory object outlives the
    // process that was given a file in it.
    testing_support::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server starts and reads it.
    std::ofstream(dir.File("s.json")) << R"({"refresh-rate": 1.5, "home-tab": 1, "recap-time": 8,
                                            "prompts": ["only this one"]})";
    // No setting is given in both places, so this shows that each source works and that they
    // combine, not which of them wins.
    sbtest::ServerProcess server({"--config", dir.File("s.json"), "--realtime-render", "0",
                                  "--custom-prompt-logic", "0", "--max-recap-frames", "12",
                                  "--min-recap-frames", "4"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    Qor::JsonService json;
    auto login = json.FromJson<Qor::LoginResponse>(
        c.Post("/api/auth/login-anonymous", LoginBody("d"), "application/json")->body);
    ASSERT_TRUE(login && login->data && login->data->liveRenderConfig &&
                login->data->customPromptConfig);
    EXPECT_FLOAT_EQ(login->data->liveRenderConfig->refreshRate, 1.5f);
    EXPECT_EQ(login->data->liveRenderConfig->is_realtime_render, 0);
    EXPECT_EQ(login->data->customPromptConfig->custom_prompt_logic, 0);
    EXPECT_EQ(login->data->customPromptConfig->home_tab, 1);
    auto recap =
        json.FromJson<Qor::LiveVideoConfigResponse>(c.Get("/api/system/live-video/configs")->body);
    ASSERT_TRUE(recap && recap->data && recap->data->liveVideoConfig);
    // A mix of both sources: 8 comes from the file, 12 and 4 from the command line.
    EXPECT_EQ(*recap->data->liveVideoConfig, (Qor::LiveVideoConfig{8, 12, 4}));
    auto prompt =
        json.FromJson<Qor::CustomPromptResponse>(c.Get("/api/system/custom-prompt")->body);
    ASSERT_TRUE(prompt && prompt->data);
    // With a single prompt in the list the random choice has only one outcome, so one request is
    // enough to show that the file's list is in use.
    EXPECT_EQ(prompt->data->stringValue, "only this one");
}

TEST(HandedOutValues, PublicUrlIsTheBaseOfPictureLinks) {
    // The address ends in a slash and the link expected below has a single slash before
    // "catalogue", so joining the two must not double it.
    sbtest::ServerProcess server({"--public-url", "https://pictures.example.org/"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    auto list =
        Qor::JsonService().FromJson<Qor::ListLevelResponse>(c.Get("/api/level?pageSize=1")->body);
    ASSERT_TRUE(list && list->data && !list->data->rows.empty());
    // The request names no levelVersion, so the v3 in the link also shows which version is served
    // by default.
    EXPECT_EQ(list->data->rows[0]->imageUrl->rfind("https://pictures.example.org/catalogue/v3/", 0),
              0u)
        << *list->data->rows[0]->imageUrl;
}

}  // namespace
}  // namespace sbserver
