// Whatever a client sends, the answer is a well-formed error and the server stays up.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/graphics/Base64.h"
#include "tests/server/ServerTestKit.h"
#include "tests/server/StoreKinds.h"

namespace sbserver {
namespace {

using namespace testkit;

#if defined(__SANITIZE_ADDRESS__)
// This count applies to each target, so the random test posts 2 x 400 = 800 bodies under
// AddressSanitizer, which slows the run, and 2 x 1500 = 3000 otherwise.
constexpr int kRandomBodies = 400;
#else
constexpr int kRandomBodies = 1500;
#endif

// Encodes a plain white picture for real, so in the size cases the dimensions are the only thing
// wrong with the image.
std::string PngDataUrlOf(int w, int h) {
    Image img(w, h, {255, 255, 255});
    return eng::MakePngDataUrl(eng::EncodePng(img.rgb.data(), w, h, eng::PixelFormat::RGB24));
}

// Once over each store: one server per store kind for the whole suite.
class BadInput : public ::testing::TestWithParam<StoreKind> {
protected:
    // Runs once, after the last test of the last store kind. The raw pointer goes first because it
    // points into an object that the map owns; clearing the map then destroys the servers here
    // instead of during static destruction.
    static void TearDownTestSuite() {
        server_ = nullptr;
        stores_.clear();
    }
    void SetUp() override {
        // Indexing the map creates an empty pointer for a kind not seen before, so the first test
        // of a kind starts the server and later ones reuse it. A server that failed to start stays
        // in the map, so each later test of that kind stops at the check below instead of trying
        // again.
        auto& store = stores_[GetParam()];
        // Small pictures keep the rare accepted random body cheap.
        if (!store)
            store = std::make_unique<StoreServer>(
                GetParam(), std::vector<std::string>{"--workers", "2", "--output-size", "64"});
        ASSERT_TRUE(store->ok()) << store->error();
        server_ = &store->server();
        // Client and login are made anew for each test, although the server is shared. A failed
        // assertion in SetUp keeps the test body from running, so the tests can rely on a
        // non-empty token.
        client_ = std::make_unique<httplib::Client>(Client(*server_));
        token_ = Login(*client_, "bad-input-device");
        ASSERT_FALSE(token_.empty());
    }
    // The assertion guards the dereference of the result and leaves only this helper: the calling
    // test carries on after a failure here.
    void ExpectUp() {
        auto res = client_->Get("/api/health");
        ASSERT_TRUE(res) << "the server went away";
        EXPECT_EQ(res->status, 200);
    }

    // Does not own the server: it points into the entry of stores_ for the current parameter, and
    // SetUp sets it again before each test.
    static sbtest::ServerProcess* server_;
    static std::map<StoreKind, std::unique_ptr<StoreServer>> stores_;
    std::unique_ptr<httplib::Client> client_;
    std::string token_;
};
sbtest::ServerProcess* BadInput::server_ = nullptr;
std::map<StoreKind, std::unique_ptr<StoreServer>> BadInput::stores_;

// One request body and the answer expected for it. The last member is a piece of text that must
// occur, with the same letter case, somewhere in the response body; the name only labels failures.
struct PostCase {
    const char* name;
    std::string body;
    int status;
    const char* mentions;
};

TEST_P(BadInput, LoginBodies) {
    const PostCase cases[] = {
        {"empty", "", 400, "JSON"},
        {"not json", "hello", 400, "JSON"},
        {"array", "[]", 400, "JSON object"},
        {"null", "null", 400, "JSON object"},
        {"no uuid", "{}", 400, "uuid"},
        {"null uuid", R"({"uuid": null})", 400, "uuid"},
        {"empty uuid", R"({"uuid": ""})", 400, "uuid"},
        {"number uuid", R"({"uuid": 5})", 400, "uuid"},
        {"object platform", R"({"uuid": "a", "platform": {}})", 400, "platform"},
        {"long uuid", R"({"uuid": ")" + std::string(300, 'x') + "\"}", 400, "too long"},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), 400, "JSON"},
        {"truncated", R"({"uuid": "abc)", 400, "JSON"},
        // Would be cut short at the NUL by PostgreSQL, mixing up installations.
        {"NUL in uuid", R"({"uuid": "a\u0000b"})", 400, "NUL"},
        {"NUL in platform", R"({"uuid": "a", "platform": "x\u0000"})", 400, "NUL"},
    };
    for (const auto& c : cases) {
        auto res = client_->Post("/api/auth/login-anonymous", c.body, "application/json");
        // No answer at all gives an empty result, which must not be dereferenced, so this check
        // ends the test while the ones below let the remaining cases run.
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        EXPECT_TRUE(IsEnvelope(res)) << c.name;
        EXPECT_NE(res->body.find(c.mentions), std::string::npos) << c.name << ": " << res->body;
        EXPECT_EQ(res->body.find("exception"), std::string::npos) << c.name << ": " << res->body;
    }
    ExpectUp();
}

TEST_P(BadInput, GenerationBodies) {
    const std::string sketch = SketchDataUrl(64);
    // Keeps only the base64 text after the comma, so that cases can put the same picture under
    // another media type or cut it short.
    const std::string png = sketch.substr(sketch.find(',') + 1);
    // The arguments are pasted in as raw JSON, which lets a case pass a wrong type or a number too
    // big for any C++ integer. Text must therefore bring its own quotes: "5" yields the number 5
    // as prompt, "\"a\"" yields the text a.
    auto body = [&](std::string prompt, std::string image, std::string level, std::string type,
                    std::string seed) {
        return "{\"prompt\":" + prompt + ",\"image\":" + image + ",\"level\":" + level +
               ",\"generateType\":" + type + ",\"seed\":" + seed + "}";
    };
    const std::string okImage = "\"" + sketch + "\"";
    const std::string okType = "\"live_generate\"";
    // Most cases spoil one member of an otherwise good body, so the expected text shows which
    // check refused it. The missing seed case also has a bad image, yet the seed must be named, so
    // absent members are reported first. The truncated PNG is cut to a multiple of four
    // characters, for example 1002 / 2 / 4 * 4 = 500, which keeps the base64 well formed and
    // leaves the fault to the PNG decoder. A width of 2049 is one past the limit named in the
    // answer.
    const PostCase cases[] = {
        {"empty", "", 400, "JSON"},
        {"not json", "{", 400, "JSON"},
        {"missing members", "{}", 400, "missing"},
        {"missing seed", R"({"prompt":"a","image":"x","level":1,"generateType":"live_generate"})",
         400, "seed is missing"},
        {"null seed", body("\"a\"", okImage, "1", okType, "null"), 400, "seed"},
        {"null level", body("\"a\"", okImage, "null", okType, "1"), 400, "level"},
        {"text level", body("\"a\"", okImage, "\"3\"", okType, "1"), 400, "level"},
        {"fraction seed", body("\"a\"", okImage, "1", okType, "1.5"), 400, "seed"},
        {"huge seed", body("\"a\"", okImage, "1", okType, "99999999999999999999999"), 400, "seed"},
        // One past each end of the 64-bit range; the lower one once rounded to INT64_MIN.
        {"seed below range", body("\"a\"", okImage, "1", okType, "-9223372036854775809"), 400,
         "seed"},
        {"seed above range", body("\"a\"", okImage, "1", okType, "9223372036854775808"), 400,
         "seed"},
        {"number prompt", body("5", okImage, "1", okType, "1"), 400, "prompt"},
        {"long prompt", body("\"" + std::string(2500, 'a') + "\"", okImage, "1", okType, "1"), 400,
         "prompt"},
        {"NUL in prompt", body("\"a\\u0000b\"", okImage, "1", okType, "1"), 400, "NUL"},
        {"unknown type", body("\"a\"", okImage, "1", "\"sketchy\"", "1"), 400, "generateType"},
        {"null type", body("\"a\"", okImage, "1", "null", "1"), 400, "generateType"},
        {"unknown level", body("\"a\"", okImage, "99999", okType, "1"), 400, "unknown level"},
        {"negative level", body("\"a\"", okImage, "-5", okType, "1"), 400, "level"},
        {"null image", body("\"a\"", "null", "1", okType, "1"), 400, "image"},
        {"image not a data url", body("\"a\"", "\"hello\"", "1", okType, "1"), 400, "image"},
        {"bad base64", body("\"a\"", "\"data:image/png;base64,!!!!\"", "1", okType, "1"), 400,
         "image"},
        {"jpeg media type",
         body("\"a\"", "\"data:image/jpeg;base64," + png + "\"", "1", okType, "1"), 400, "image"},
        {"not a png",
         body("\"a\"", "\"data:image/png;base64," + eng::Base64Encode(std::string(64, 'z')) + "\"",
              "1", okType, "1"),
         400, "image"},
        {"truncated png",
         body("\"a\"", "\"data:image/png;base64," + png.substr(0, png.size() / 2 / 4 * 4) + "\"",
              "1", okType, "1"),
         400, "PNG"},
        {"too wide", body("\"a\"", "\"" + PngDataUrlOf(2049, 8) + "\"", "-1", okType, "1"), 400,
         "2048"},
        {"too tall", body("\"a\"", "\"" + PngDataUrlOf(8, 4000) + "\"", "-1", okType, "1"), 400,
         "2048"},
        {"over 8 MB", body("\"a\"", "\"" + std::string(9 << 20, 'A') + "\"", "1", okType, "1"), 413,
         "8 MB"},
    };
    for (const auto& c : cases) {
        auto res = Generate(*client_, token_, c.body);
        ASSERT_TRUE(res) << c.name;
        // Only the first 300 characters are printed, which keeps a failure readable if the answer
        // is a long one.
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body.substr(0, 300);
        EXPECT_TRUE(IsEnvelope(res)) << c.name;
        EXPECT_NE(res->body.find(c.mentions), std::string::npos)
            << c.name << ": " << res->body.substr(0, 300);
        // Messages are words for people; the parser's own texts stay in the log.
        EXPECT_EQ(res->body.find("exception"), std::string::npos) << c.name << ": " << res->body;
    }
    // A good body still works after all that, at both ends of the seed range too.
    for (const char* seed : {"42", "-9223372036854775808", "9223372036854775807"}) {
        // These two extremes must pass while their outer neighbours, ending in 809 and 808, are
        // refused in the table above; together they pin the accepted seeds to exactly the signed
        // 64-bit range. Level -1 is accepted here, whereas -5 was refused.
        auto res = Generate(*client_, token_, body("\"a cat\"", okImage, "-1", okType, seed));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << seed << ": " << res->body.substr(0, 300);
    }
}

TEST_P(BadInput, GenerationNeedsAValidToken) {
    // The body is a good one, so a 401 can only come from the token.
    const std::string good = GenerateBody("a cat", SketchDataUrl(64));
    // The last token is the real one with a character added, which would pass if the server
    // compared only a prefix.
    for (const std::string& token :
         {std::string(), std::string("nonsense"), std::string(64, 'a'), token_ + "0"}) {
        httplib::Headers h;
        // The empty entry means that the header is left out altogether, not that it is sent with
        // an empty value.
        if (!token.empty()) h.emplace("x-access-token", token);
        auto res = client_->Post("/api/image/generate/v1", h, good, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << "token '" << token << "'";
        EXPECT_TRUE(IsEnvelope(res));
    }
}

TEST_P(BadInput, QueriesAndPaths) {
    struct GetCase {
        std::string path;
        int status;
    };
    // Malformed or out-of-range query values give 400, while well-formed ones that match nothing
    // give 404. Under /catalogue/ even a malformed number is simply a path that does not exist, so
    // it is 404. A known path called with the wrong method gives 405. The percent-encoded category
    // holds a quote and an SQL condition; the 404 shows that it was looked up as a plain code.
    const GetCase cases[] = {
        {"/api/level?page=0", 400},
        {"/api/level?page=abc", 400},
        {"/api/level?page=99999999999", 400},
        {"/api/level?pageSize=0", 400},
        {"/api/level?pageSize=501", 400},
        {"/api/level?order=title", 400},
        {"/api/level?levelVersion=v9", 400},
        {"/api/level?categoryCode=nope", 404},
        {"/api/level?categoryCode=%27%20OR%201%3D1%20--", 404},
        {"/api/level?page=500", 200},       // past the end: an empty page
        {"/api/level?categoryCode=", 200},  // no category: every level
        {"/api/level/image-preview", 400},
        {"/api/level/image-preview?level=abc", 400},
        {"/api/level/image-preview?level=-1", 400},
        {"/api/level/image-preview?level=99999", 404},
        {"/api/level/image-preview?level=1&levelVersion=v7", 400},
        {"/catalogue/v9/1.png", 404},
        {"/catalogue/v3/abc.png", 404},
        {"/catalogue/v3/99999.png", 404},
        {"/catalogue/v3/-1.png", 404},
        {"/api/nope", 404},
        {"/", 404},
        {"/api/category/../../etc/passwd", 404},
        {"/api/auth/login-anonymous", 405},
        {"/api/image/generate/v1", 405},
    };
    for (const auto& c : cases) {
        auto res = client_->Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path << ": " << res->body;
        EXPECT_TRUE(IsEnvelope(res)) << c.path;
    }
    // The table uses GET throughout, so an unknown path is tried once with POST as well.
    auto res = client_->Post("/api/nothing-here", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_TRUE(IsEnvelope(res));
    ExpectUp();
}

// Random bodies, from noise to near-misses of valid ones: every answer is an envelope with a
// client error (or a success), and the server neither dies nor grows.
TEST_P(BadInput, RandomBodiesAgainstEveryPost) {
    // A fixed seed makes a failing body index repeatable with the same standard library. Both
    // targets draw from this one generator, so changing the number of bodies or the order of draws
    // changes the bodies that follow.
    std::mt19937 rng(20240611);
    const std::string validLogin = LoginBody("fuzz-device");
    const std::string validGenerate = GenerateBody("a small boat", SketchDataUrl(32), 3);
    // Works on its own copy and applies one to six edits. The loop also stops when the text has
    // become empty, because the position is taken modulo its size and a zero size would be
    // undefined.
    auto mutate = [&](std::string s) {
        std::uniform_int_distribution<int> op(0, 4), byte(0, 255);
        int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            size_t at = rng() % s.size();
            switch (op(rng)) {
                case 0:
                    s[at] = static_cast<char>(byte(rng));
                    break;
                case 1:
                    // Removes one to eight bytes; erase stops by itself at the end of the text.
                    s.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    // The literal has eleven characters, so the index 0 to 10 never reaches its
                    // terminating NUL.
                    s.insert(at, 1, "{}[]\",:0-ne"[rng() % 11]);
                    break;
                case 3:
                    // Cuts the text off at this position; position 0 empties it and so ends the
                    // edits.
                    s.resize(at);
                    break;
                default:
                    // Repeats up to 64 earlier bytes in the middle of the text. With 300 bytes and
                    // position 100, bytes 50 to 113 are copied and inserted before byte 100. The
                    // copy is complete before the insertion starts.
                    s.insert(at, s.substr(at / 2, std::min<size_t>(64, s.size() - at / 2)));
                    break;
            }
        }
        return s;
    };
    // Gives 0 to 511 arbitrary bytes, so empty bodies and embedded NULs occur too.
    auto noise = [&] {
        std::string s(rng() % 512, '\0');
        for (auto& ch : s) ch = static_cast<char>(rng());
        return s;
    };
    long rssBefore = server_->ResidentKb();
    struct Target {
        const char* path;
        const std::string* valid;
    };
    for (Target t : {Target{"/api/auth/login-anonymous", &validLogin},
                     Target{"/api/image/generate/v1", &validGenerate}}) {
        // Without the token the generation requests would end in 401, which the status check below
        // does not accept, and their bodies would go untested.
        httplib::Headers h = {{"x-access-token", token_}};
        for (int i = 0; i < kRandomBodies; ++i) {
            // Every fourth body is noise: of 1500 per target, 375 are noise and 1125 are edited
            // valid bodies.
            std::string body = i % 4 == 0 ? noise() : mutate(*t.valid);
            auto res = client_->Post(t.path, h, body, "application/json");
            ASSERT_TRUE(res) << t.path << " body " << i << " got no answer";
            // A 413 counts as a failure here: six edits add at most 6 x 64 = 384 bytes to a small
            // body.
            ASSERT_TRUE(res->status == 200 || res->status == 400)
                << t.path << " -> " << res->status << " " << res->body;
            ASSERT_TRUE(IsEnvelope(res)) << t.path << " body " << i;
        }
    }
    ExpectUp();
    long rssAfter = server_->ResidentKb();
    // The limit is 98304 kB for all requests to both targets. The values are signed, so memory
    // that shrank gives a negative difference and passes.
    EXPECT_LT(rssAfter - rssBefore, 96 * 1024)
        << "resident memory grew from " << rssBefore << " kB to " << rssAfter << " kB";
}

// The empty first argument leaves the test names without a prefix; StoreName supplies the part
// that tells the store kinds apart.
INSTANTIATE_TEST_SUITE_P(, BadInput, AllStores, StoreName);

}  // namespace
}  // namespace sbserver
