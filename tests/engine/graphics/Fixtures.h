#pragma once
// The pixels of the picture fixtures in tests/fixtures/images (written by make_fixtures.cpp
// there), as formulas, so a test knows what each file must decode to.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixtures {

constexpr int kWidth = 16, kHeight = 12;
constexpr int kJpegWidth = 64, kJpegHeight = 48;
constexpr int kPaletteSize = 4;
constexpr uint8_t kPalette[kPaletteSize][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {250, 250, 250, 255}};

inline uint8_t Gray(int x, int y) {
    return static_cast<uint8_t>(x * 16 + y);
}
inline uint8_t Alpha(int x, int y) {
    return static_cast<uint8_t>(255 - y * 20);
}
inline std::array<uint8_t, 4> Rgba(int x, int y) {
    return {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 21),
            static_cast<uint8_t>((x + y) * 9), static_cast<uint8_t>(255 - x * 3)};
}
inline int PaletteIndex(int x, int y) {
    return (x / 4 + y / 3) % kPaletteSize;
}
// Smooth, so a JPEG at quality 90 stays close.
inline std::array<uint8_t, 3> JpegRgb(int x, int y) {
    return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
            static_cast<uint8_t>(128 + (x - y))};
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(SB_SOURCE_DIR) + "/tests/fixtures/images/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fixtures
