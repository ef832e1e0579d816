// The application end to end: the real reference server on a free loopback port, and the real
// `sketchbloom` program, headless, started on a catalogue level and driven by an input script:
// three strokes on the canvas, the live picture, the finish button, the result screen. The
// program's screenshots and scene dumps are what the test reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/drawing/DrawCanvas.h"
#include "app/play/ScreenInGame2.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"
#include "tests/e2e/E2ESupport.h"
#include "tests/support/ServerProcess.h"

namespace {

using namespace e2e;

constexpr int kScreenWidth = 216;  // a fifth of the 1080 x 1920 canvas: fast to render
constexpr float kScale = kScreenWidth / 1080.0f;
constexpr int kLevel = 104;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool ok() const { return width > 0; }
    // Luma of a pixel of the screenshot at a canvas point.
    float Luma(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Picture ReadPicture(const fs::path& p) {
    std::string bytes = ReadText(p);
    auto decoded =
        eng::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    Picture out;
    if (!decoded) return out;
    out.width = decoded.width;
    out.height = decoded.height;
    out.rgba = std::move(decoded.pixels);
    return out;
}

// Mean absolute difference per channel between two screenshots inside a canvas box.
float MeanDifference(const Picture& a, const Picture& b, const Box& box) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(box.y * kScale) + 2;
         y < static_cast<int>((box.y + box.h) * kScale) - 2; ++y)
        for (int x = static_cast<int>(box.x * kScale) + 2;
             x < static_cast<int>((box.x + box.w) * kScale) - 2; ++x) {
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
            n += 3;
        }
    return n ? static_cast<float>(sum / n) : 0;
}

// The darkest luma around a canvas point (a stroke is a few pixels wide at this scale).
float DarkestAround(const Picture& p, eng::Vector2 canvasPoint, int radius = 2) {
    const int cx = static_cast<int>(canvasPoint.x * kScale),
              cy = static_cast<int>(canvasPoint.y * kScale);
    float darkest = 255;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            darkest = std::min(darkest, p.Luma(cx + dx, cy + dy));
    return darkest;
}

// Where the in-game screen's canvas and finish button are, from the application's own layout.
struct Layout {
    Box canvas;
    eng::Vector2 finish;
};

Layout MeasureLayout(const fs::path& scratch) {
    Layout out;
    MeasureMainScene(scratch, [&](Qor::MainScene& scene) {
        eng::Rect c = scene.inGame->canvas->canvasRect()->ScreenRect();
        out.canvas = {c.x, c.y, c.width, c.height};
        out.finish = eng::GetRect(scene.inGame->btnCompleted->gameObject())->ScreenRect().center();
    });
    return out;
}

class PlayLevelE2ETest : public E2ETest {};

TEST_F(PlayLevelE2ETest, ThreeStrokesMakeTheLivePictureAndFinishingShowsTheFinalPicture) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();

    const Layout layout = MeasureLayout(dir / "layout");
    ASSERT_FALSE(layout.canvas.empty());
    // Three strokes across the canvas: two slanting lines and one down the middle.
    struct Stroke {
        float u0, v0, u1, v1;
    };
    const std::vector<Stroke> strokes = {
        {0.15f, 0.2f, 0.85f, 0.3f}, {0.2f, 0.75f, 0.8f, 0.55f}, {0.5f, 0.1f, 0.52f, 0.9f}};

    {
        WriteSettings(server.baseUrl());
        std::ofstream script(dir / "play.script");
        // Waits are generous: frames without a request in flight cost only their rendering.
        script << "# log in, open the level, wait for its opening picture\n"
               << "wait 6\n"
               << "screenshot " << (dir / "before.png").string() << "\n"
               << "dump " << (dir / "before.json").string() << "\n";
        for (const auto& s : strokes) {
            auto a = layout.canvas.At(s.u0, s.v0), b = layout.canvas.At(s.u1, s.v1);
            script << "drag " << a.x << " " << a.y << " " << b.x << " " << b.y << " 0.4\n"
                   << "wait 0.5\n";
        }
        script << "wait 2.5\n"
               << "screenshot " << (dir / "live.png").string() << "\n"
               << "dump " << (dir / "live.json").string() << "\n"
               << "tap " << layout.finish.x << " " << layout.finish.y << "\n"
               << "wait 4\n"
               << "screenshot " << (dir / "result.png").string() << "\n"
               << "dump " << (dir / "result.json").string() << "\n";
    }

    const int code =
        RunProgram({SB_BIN_DIR "/sketchbloom", "--headless", "--size", "216x384", "--level",
                    std::to_string(kLevel), "--data-dir", (dir / "data").string(), "--config",
                    (dir / "settings.json").string(), "--script", (dir / "play.script").string()},
                   dir / "app.log");
    ASSERT_EQ(code, 0) << ReadText(dir / "app.log");

    const Json before = Dump("before.json"), live = Dump("live.json"), result = Dump("result.json");
    ASSERT_TRUE(before.is_object() && live.is_object() && result.is_object());
    const Picture beforePic = ReadPicture(dir / "before.png"),
                  livePic = ReadPicture(dir / "live.png"),
                  resultPic = ReadPicture(dir / "result.png");
    ASSERT_TRUE(beforePic.ok() && livePic.ok() && resultPic.ok());
    ASSERT_EQ(livePic.width, kScreenWidth);

    // The level is open on the in-game screen, nothing generated yet.
    EXPECT_TRUE(before["flow"]["loggedIn"].get<bool>());
    EXPECT_EQ(before["flow"]["level"], kLevel);
    EXPECT_EQ(before["flow"]["gameState"], "ScreenInGame2");
    EXPECT_LE(before["flow"]["imgId"].get<int>(), 0);

    // The strokes are on the canvas, and the live picture is a generated one that shows them.
    const Box canvasBox = RectOf(live, {"DrawImage"});
    const Box preview = RectOf(live, {"PreviewImg"});
    ASSERT_FALSE(canvasBox.empty());
    ASSERT_FALSE(preview.empty());
    EXPECT_GT(live["flow"]["imgId"].get<int>(), 0) << "a live generation was shown";
    EXPECT_GT(MeanDifference(beforePic, livePic, preview), 4.0f) << "the live picture changed";
    for (const auto& s : strokes) {
        const float um = (s.u0 + s.u1) / 2, vm = (s.v0 + s.v1) / 2;
        EXPECT_LT(DarkestAround(livePic, canvasBox.At(um, vm)), 90)
            << "the stroke is on the canvas";
        EXPECT_LT(DarkestAround(livePic, preview.At(um, vm)), 110) << "and in the live picture";
        EXPECT_GT(DarkestAround(beforePic, canvasBox.At(um, vm)), 150)
            << "the canvas was empty before";
    }

    // Finishing opens the result screen with the final picture, kept as a recent level.
    EXPECT_EQ(result["flow"]["gameState"], "ScreenResult");
    EXPECT_EQ(result["flow"]["recentCount"], 1);
    EXPECT_GT(result["flow"]["imgId"].get<int>(), live["flow"]["imgId"].get<int>())
        << "the final render is newer";
    const Box shown = RectOf(result, {"ImgResult"});
    ASSERT_FALSE(shown.empty());
    for (const auto& s : strokes)
        EXPECT_LT(DarkestAround(resultPic, shown.At((s.u0 + s.u1) / 2, (s.v0 + s.v1) / 2)), 110);
    const Picture saved = ReadPicture(result["flow"]["recentImage"].get<std::string>());
    ASSERT_TRUE(saved.ok()) << "the result picture is stored";
    // The stored picture, scaled to the box on screen, is what the screen shows.
    double sum = 0;
    int n = 0;
    for (float v = 0.1f; v < 0.9f; v += 0.02f)
        for (float u = 0.1f; u < 0.9f; u += 0.02f) {
            const auto p = shown.At(u, v);
            const uint8_t* onScreen =
                resultPic.At(static_cast<int>(p.x * kScale), static_cast<int>(p.y * kScale));
            const uint8_t* stored =
                saved.At(static_cast<int>(u * saved.width), static_cast<int>(v * saved.height));
            for (int c = 0; c < 3; ++c) sum += std::abs(int(onScreen[c]) - int(stored[c]));
            n += 3;
        }
    EXPECT_LT(sum / n, 20.0) << "the result screen shows the stored final picture";
}

}  // namespace
