// The forwarder to an external img2img service, against a fake of that service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/graphics/ImageDecoder.h"
#include "server/ForwardGenerator.h"
#include "tests/server/FakeImageService.h"
#include "tests/server/ServerTestKit.h"

namespace sbserver {
namespace {

using testkit::FakeImageService;

struct SketchFixture {
    Image pixels{32, 32, {255, 255, 255}};
    // Built from pixels, which is declared first and so initialised first; swapping the two
    // members would encode an image not yet constructed.
    std::vector<uint8_t> png = eng::EncodePng(pixels.rgb.data(), 32, 32, eng::PixelFormat::RGB24);
    // The view points into png, so the fixture has to outlive every sketch taken from it.
    Sketch sketch() const {
        return {pixels, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())};
    }
};

TEST(ForwardGenerator, SendsTheImg2ImgRequestAndReadsThePicture) {
    FakeImageService fake;
    SketchFixture s;
    // The trailing slash checks how base URL and route are joined: the fake serves only
    // /sdapi/v1/img2img, so a doubled slash would not match. The numbers after the timeout are
    // looked for in the request below, 384 as both width and height.
    ForwardGenerator gen({fake.url() + "/", 10, 0.55f, 12, 6.5f, 384});
    Generated g = gen.Generate(s.sketch(), "a blue whale", -77);
    ASSERT_TRUE(g.image) << g.error;
    // The sketch is 32 wide and the fake's picture 64, so this tells the service's answer from an
    // echo of the input.
    EXPECT_EQ(g.image->width, 64);
    EXPECT_EQ(g.image->At(5, 5), (Rgb{10, 200, 120}));
    auto sent = fake.last();
    ASSERT_TRUE(sent.is_object());
    ASSERT_TRUE(sent["init_images"].is_array());
    auto init = eng::Base64Decode(sent["init_images"][0].get<std::string>());
    ASSERT_TRUE(init);
    EXPECT_EQ(*init, s.png) << "the sketch goes out as the client's PNG";
    EXPECT_EQ(sent["prompt"], "a blue whale");
    EXPECT_EQ(sent["seed"], -77);
    EXPECT_FLOAT_EQ(sent["denoising_strength"].get<float>(), 0.55f);
    EXPECT_EQ(sent["steps"], 12);
    EXPECT_FLOAT_EQ(sent["cfg_scale"].get<float>(), 6.5f);
    EXPECT_EQ(sent["width"], 384);
    EXPECT_EQ(sent["height"], 384);
}

TEST(ForwardGenerator, FailuresAreUnavailableWithAClearReason) {
    FakeImageService fake;
    SketchFixture s;
    struct Case {
        int status;
        std::string body;
        const char* mentions;
    };
    // Ordered by how far each answer gets: a bad status, a body that is not JSON, JSON without a
    // usable string in images, text outside the Base64 alphabet, and valid Base64 that holds no
    // picture.
    const Case cases[] = {
        {500, "{}", "status 500"},
        {200, "not json", "without a picture"},
        {200, R"({"images": []})", "without a picture"},
        {200, R"({"images": [3]})", "without a picture"},
        {200, R"({"images": ["@@@@"]})", "not Base64"},
        {200, R"({"images": ["AAAA"]})", "unreadable picture"},
    };
    for (const auto& c : cases) {
        fake.AnswerWith(c.status, c.body);
        ForwardGenerator gen({fake.url(), 10});
        Generated g = gen.Generate(s.sketch(), "p", 1);
        EXPECT_FALSE(g.image) << c.body;
        EXPECT_TRUE(g.unavailable);
        EXPECT_NE(g.error.find(c.mentions), std::string::npos) << c.body << " -> " << g.error;
        EXPECT_NE(g.error.find(fake.url()), std::string::npos) << "names the service";
    }
}

TEST(ForwardGenerator, UnreachableServiceIsReported) {
    // A port that was free a moment ago and that nothing listens on.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the system picks a free port, which getsockname then reads
    // back in network byte order.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    SketchFixture s;
    ForwardGenerator gen({"http://127.0.0.1:" + std::to_string(port), 5});
    Generated g = gen.Generate(s.sketch(), "p", 1);
    EXPECT_FALSE(g.image);
    EXPECT_TRUE(g.unavailable);
    EXPECT_NE(g.error.find("could not be reached"), std::string::npos) << g.error;
}

TEST(ForwardGenerator, SlowServiceTimesOut) {
    FakeImageService fake;
    fake.Hold();
    SketchFixture s;
    ForwardGenerator gen({fake.url(), 1});  // the shortest timeout there is: one second
    Generated g = gen.Generate(s.sketch(), "p", 1);
    // Lets the handler still waiting at the gate finish. The gate stayed shut for the whole of
    // Generate, so the only way out of that call was the timeout.
    fake.Open();
    EXPECT_FALSE(g.image);
    EXPECT_NE(g.error.find("in time"), std::string::npos) << g.error;
}

TEST(ForwardGenerator, UrlCheck) {
    // CheckUrl returns an empty string for a usable URL and a reason otherwise.
    EXPECT_EQ(ForwardGenerator::CheckUrl("http://gpu:7860"), "");
    EXPECT_EQ(ForwardGenerator::CheckUrl("https://gpu.example/sd/"), "");
    // No text, no scheme, a scheme other than http or https, and a scheme with no host.
    for (const char* bad : {"", "gpu:7860", "ftp://gpu", "http://"})
        EXPECT_NE(ForwardGenerator::CheckUrl(bad), "") << bad;
}

TEST(ForwardGenerator, ServerAnswersWithTheServicePictureOr502) {
    FakeImageService fake;
    sbtest::ServerProcess server(
        {"--generator", "forward", "--forward-url", fake.url(), "--forward-timeout", "10"});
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
    // Only the width is compared, since JPEG does not keep exact colours.
    EXPECT_EQ(decoded.width, 64) << "the service's picture, re-encoded as JPEG";

    // The same server process meets the failure next: its only service now answers 500, which
    // reaches the client as 502 with the service's status in the body.
    fake.AnswerWith(500, "{}");
    res = testkit::Generate(c, token, testkit::GenerateBody("a fox", testkit::SketchDataUrl()));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 502);
    EXPECT_TRUE(testkit::IsEnvelope(res));
    EXPECT_NE(res->body.find("status 500"), std::string::npos) << res->body;
}

}  // namespace
}  // namespace sbserver
