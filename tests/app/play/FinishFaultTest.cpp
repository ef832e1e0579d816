// Finishing a level when the backend answers the final render badly: the screen says so, the
// loading popup goes, Finish stays usable, and a later Finish that gets a picture opens the
// result. The real backend client against the scripted fault server.
#include <gtest/gtest.h>

#include "app/backend/NetworkGroup.h"
#include "app/core/settings/DeploymentSettings.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/app/play/InGameTestSupport.h"
#include "tests/support/FaultServer.h"

namespace {

// The URL is pasted in without escaping, so it must not contain quotes, backslashes or control
// characters.
std::string Generated(const std::string& url) {
    return R"({"data":{"id":5,"images":[{"url":")" + url + R"(","width":16,"height":16}]}})";
}

// Points the application at the fault server and adds a frame loop that also waits for real
// network work.
class FinishFaultTest : public playtest::InGameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fault.ok());
        fault.Reply("GET", "/probe", 200, "ok", "text/plain");
        const std::string png = std::string(eng::kPngDataUrlPrefix) +
                                eng::Base64Encode(playtest::SolidPng(16, 16, 9, 9, 9));
        fault.Reply("GET", "/api/level/image-preview", 200,
                    R"({"data":[{"id":1,"level":1,"imagePreview":")" + png + R"("}]})");
        good = Generated(std::string(eng::kPngDataUrlPrefix) +
                         eng::Base64Encode(playtest::SolidPng(16, 16, 200, 10, 10)));
        fault.Reply("POST", "/api/image/generate/v1", 200, good);
        // The address and withNetwork must be set before the base SetUp, which builds the network
        // objects when that flag is on.
        sbtest::PointAppAt(fault.baseUrl(), fault.Url("/probe"));
        withNetwork = true;
        InGameTest::SetUp();
        ASSERT_NE(network, nullptr);
        // The case that never answers has to give up within the frames Until allows, so the wait
        // is kept short.
        network->waitedRenderPatienceSeconds = 3;
        // These two lines come after the base SetUp because it sets level 3 and turns live
        // rendering on. Level 1 is the one the scripted preview describes.
        player().level = 1;
        game().isHaveLiveRender = false;  // one render after each stroke
    }
    void TearDown() override {
        InGameTest::TearDown();
        sbtest::PointAppAt(std::nullopt);
    }
    template <class F>
    bool Until(F&& done, int maxFrames = 1500) {
        // The manual clock does not wait for sockets or decoding threads. Without the short waits
        // in this loop the frames could run out before a real answer arrives.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            app->Step();
            if (eng::HttpClient::Shared().InFlight() > 0)
                eng::HttpClient::Shared().WaitForActivity(5);
            Qor::NetworkGroup::WaitForOffFrameDecodes(5);
        }
        // Asked once more, so a condition that comes true on the very last frame still counts.
        return done();
    }
    // A level on screen with a live picture, so Finish is enabled.
    void DrawUntilAPictureShows() {
        StartLevel();
        ASSERT_TRUE(Until([&] { return inGame->previewImg->texture() != nullptr; }));
        // Leaves time for the loading popup's hide effect, which would otherwise take the pointer
        // from the stroke.
        Seconds(0.5);
        Stroke(0.3);
        ASSERT_TRUE(Until([&] { return inGame->isChangeImagePreview(); }));
        Seconds(0.5);
        ASSERT_TRUE(inGame->btnCompleted->interactable());
    }

    sbtest::FaultServer fault;
    std::string good;
};

TEST_F(FinishFaultTest, AFinalRenderWithoutAUsablePictureSaysSoAndFinishCanBeTriedAgain) {
    DrawUntilAPictureShows();
    // When hang is set, status and body are not used. The oversized body is one byte over the
    // client's limit.
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool hang;
    } cases[] = {
        {"server error", 500, R"({"statusCode":"500"})", false},
        {"garbage JSON", 200, "{{{ not json", false},
        {"no images", 200, R"({"data":{"id":5,"images":[]}})", false},
        {"an http URL", 200, Generated("http://127.0.0.2/picture.png"), false},
        {"a file URL", 200, Generated("file:///etc/passwd"), false},
        {"bad Base64", 200, Generated("data:image/png;base64,@@@@"), false},
        {"not a picture", 200,
         Generated(std::string(eng::kPngDataUrlPrefix) + eng::Base64Encode("hello")), false},
        {"far too large", 200, std::string(Qor::NetworkGroup::kMaxPictureAnswerBytes + 1, ' '),
         false},
        {"never answers", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hang)
            fault.Hang("POST", "/api/image/generate/v1");
        else
            fault.Reply("POST", "/api/image/generate/v1", c.status, c.body);
        Tap(inGame->btnCompleted);
        // Both conditions are needed: the text alone could show while the loading popup still
        // covers the screen.
        ASSERT_TRUE(Until([&] { return !ToastText().empty() && loading->countShow() == 0; }))
            << "the screen says so and the loading popup goes";
        EXPECT_FALSE(result->IsShow());
        Seconds(0.5);
        EXPECT_TRUE(inGame->btnCompleted->interactable()) << "Finish can be tried again";
        // An old toast left on screen would satisfy the next case's wait before its own message
        // came.
        Seconds(4);  // the toast goes
    }
    // The same screen carries on after nine failed attempts, so this also shows that none of them
    // left Finish stuck.
    fault.Reply("POST", "/api/image/generate/v1", 200, good);
    Tap(inGame->btnCompleted);
    ASSERT_TRUE(Until([&] { return result->IsShow(); })) << "the retry gets its picture";
}

}  // namespace
