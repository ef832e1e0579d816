#pragma once
// A plain RGB picture in CPU memory, rows top to bottom, tightly packed (3 bytes a pixel). The
// server's generators and sketch drawing work on this; the codecs convert at the edges.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sbserver {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3

    Image() = default;
    Image(int w, int h, Rgb fill = {255, 255, 255});

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Row(int y) { return rgb.data() + static_cast<size_t>(y) * width * 3; }
    const uint8_t* Row(int y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
    Rgb At(int x, int y) const {
        const uint8_t* p = Row(y) + x * 3;
        return {p[0], p[1], p[2]};
    }
    void Set(int x, int y, Rgb c) {
        uint8_t* p = Row(y) + x * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

// Area-averaging downscale or bilinear upscale to exactly w x h.
Image Resample(const Image& src, int w, int h);

// "#rrggbb" (or "#rgb"); anything else gives the fallback.
Rgb ParseHexColor(const char* text, Rgb fallback);

}  // namespace sbserver
