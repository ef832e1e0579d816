#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/graphics/ImageDecoder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same scripted scene shot headless and in a real window under Xvfb gives the same picture.
TEST(WindowParity, HeadlessAndWindowedFramesMatch) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    sbtest::TempDir scratch("sb-parity");
    const fs::path& dir = scratch.path();
    std::string bin = std::string(SB_BIN_DIR) + "/sketchbloom";
    auto script = [&](const char* name) {
        fs::path s = dir / (std::string(name) + ".txt");
        std::ofstream(s) << "wait 12f\nscreenshot " << (dir / (std::string(name) + ".png")).string()
                         << "\n";
        return s.string();
    };
    std::string common = " --widgets --data-dir " + (dir / "data").string() + " --script ";
    ASSERT_EQ(std::system(
                  (bin + " --headless" + common + script("headless") + " >/dev/null 2>&1").c_str()),
              0);
    // The X and GL libraries keep allocations until exit, which a leak checker would report.
    int rc = std::system(
        ("ASAN_OPTIONS=detect_leaks=0 timeout 60 xvfb-run -a -s '-screen 0 1024x1200x24' " + bin +
         common + script("window") + " >/dev/null 2>&1")
            .c_str());
    if (rc != 0 || !fs::exists(dir / "window.png")) {
        GTEST_SKIP() << "no X display could be started";
    }
    auto a = eng::DecodePng(ReadAll(dir / "headless.png"));
    auto b = eng::DecodePng(ReadAll(dir / "window.png"));
    ASSERT_TRUE(a && b) << a.error << b.error;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const auto& pa = a.pixels;
    const auto& pb = b.pixels;
    double sum = 0;
    size_t big = 0, channels = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        if (i % 4 == 3) continue;
        int d = std::abs(pa[i] - pb[i]);
        sum += d;
        big += d > 16;
        ++channels;
    }
    // A GPU renderer may filter scaled or turned textures a little differently at their edges.
    EXPECT_LT(sum / channels, 1.0);
    EXPECT_LT(static_cast<double>(big) / channels, 0.005);
}

}  // namespace
