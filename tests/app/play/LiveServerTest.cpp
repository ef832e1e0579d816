// The in-game screen against the real reference server on a free loopback port: the opening
// preview picture, live pictures while drawing, the final picture, and what went on the wire.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/settings/DeploymentSettings.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/app/play/InGameTestSupport.h"
#include "tests/support/ServerProcess.h"

namespace {

class LiveServerTest : public playtest::InGameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        sbtest::PointAppAt(server.baseUrl());
        withNetwork = true;
        InGameTest::SetUp();
        recorder = std::make_unique<playtest::LogRecorder>();
        ASSERT_NE(network, nullptr);
        bool loggedIn = false;
        network->Login().Then([&] { loggedIn = true; },
                              [&](const eng::Rejection&) { loggedIn = true; });
        ASSERT_TRUE(Until([&] { return loggedIn; }));
        ASSERT_TRUE(game().IsLoginSuccess()) << "login against the test server: " << Lines();
        player().level = 1;
    }
    void TearDown() override {
        recorder.reset();
        InGameTest::TearDown();
        sbtest::PointAppAt(std::nullopt);
        // The shared HTTP client keeps its connection open; a polite stop would wait for it.
        server.Kill();
    }
    // Frames, waiting on the sockets between them (never on a timer), until `done` holds.
    template <class F>
    bool Until(F&& done, int maxFrames = 2000) {
        return sbtest::StepUntil(*app, done, maxFrames);
    }
    std::string Lines() const {
        std::string out;
        for (auto& [level, line] : recorder->lines) out += line.substr(0, 300) + "\n";
        return out;
    }
    // The generateType of every generation body the client sent.
    std::vector<std::string> SentGenerateTypes() {
        std::vector<std::string> out;
        bool next = false;
        for (auto& [level, line] : recorder->lines) {
            if (line.rfind("RequestPost: ", 0) == 0)
                next = line.find("/api/image/generate/v1") != std::string::npos;
            if (next && line.rfind("BodyJson: ", 0) == 0) {
                auto body = nlohmann::json::parse(line.substr(10), nullptr, false);
                out.push_back(body.is_object() ? body.value("generateType", "?") : "?");
                next = false;
            }
        }
        return out;
    }

    sbtest::ServerProcess server;
    std::unique_ptr<playtest::LogRecorder> recorder;
};

TEST_F(LiveServerTest, DrawingShowsLivePicturesAndFinishingShowsTheFinalOne) {
    StartLevel();
    ASSERT_TRUE(Until([&] { return inGame->previewImg->texture() != nullptr; }))
        << "the level's preview picture";
    EXPECT_TRUE(std::filesystem::exists(Qor::Utilities::GetImgPath(1, Qor::PathType::Preview)))
        << "stored for next time";
    EXPECT_FALSE(inGame->isChangeImagePreview());
    EXPECT_EQ(loading->countShow(), 0);
    Seconds(0.5);  // the loading popup's hide effect

    Stroke(0.8);
    ASSERT_TRUE(Until([&] {
        return inGame->isChangeImagePreview() && inGame->rendersAwaited() == 0;
    })) << Lines();
    auto live = game().aiTexture;
    ASSERT_TRUE(live);
    EXPECT_EQ(inGame->previewImg->texture(), live);
    EXPECT_GT(live->width(), 0);
    EXPECT_GE(recap->GetFrameCount(), 1);
    EXPECT_GT(game().imgId, 0);

    Tap(inGame->btnCompleted);
    ASSERT_TRUE(Until([&] { return result->IsShow(); }))
        << "the result screen opens with the final picture";
    EXPECT_NE(game().aiTexture, live);
    EXPECT_EQ(result->imgResult->texture(), game().aiTexture);
    EXPECT_EQ(loading->countShow(), 0);

    auto types = SentGenerateTypes();
    ASSERT_GE(types.size(), 2u);
    for (auto& t : types) EXPECT_EQ(t, "complete_generate");

    // A second start of the same level takes the stored preview: no request for it.
    const int previewsBefore =
        recorder->Count(eng::LogLevel::Info, "RequestGet: " + server.baseUrl() + "/api");
    StartLevel();
    ASSERT_TRUE(Until([&] { return inGame->previewImg->texture() != nullptr; }, 50));
    EXPECT_EQ(recorder->Count(eng::LogLevel::Info, "RequestGet: " + server.baseUrl() + "/api"),
              previewsBefore);
}

}  // namespace
