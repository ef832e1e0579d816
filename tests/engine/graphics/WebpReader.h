#pragma once
// Reads an animated WebP back with libwebp's demuxer, independently of our encoder: the canvas
// size, loop count and every frame's duration and RGBA pixels (frames composed onto the canvas,
// as a viewer shows them).
#include <webp/demux.h>

#include <cstdint>
#include <string>
#include <vector>

namespace webptest {

struct Animation {
    bool ok = false;
    int width = 0, height = 0;
    int loopCount = -1;
    int frameCount = 0;                          // what the file says
    std::vector<int> durationsMs;                // per frame read
    std::vector<std::vector<uint8_t>> pictures;  // per frame read, width x height RGBA
    int totalMs() const {
        int sum = 0;
        for (int d : durationsMs) sum += d;
        return sum;
    }
    // Channel c (0 r, 1 g, 2 b, 3 a) of pixel (x, y) of frame f.
    int At(size_t f, int x, int y, int c) const {
        return pictures.at(f).at((static_cast<size_t>(y) * width + x) * 4 + c);
    }
};

inline Animation ReadAnimation(const std::vector<uint8_t>& bytes, bool keepPictures = true) {
    Animation out;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return out;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (!dec) return out;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec, &info)) {
        WebPAnimDecoderDelete(dec);
        return out;
    }
    out.width = static_cast<int>(info.canvas_width);
    out.height = static_cast<int>(info.canvas_height);
    out.loopCount = static_cast<int>(info.loop_count);
    out.frameCount = static_cast<int>(info.frame_count);
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec, &pixels, &timestamp)) {
            WebPAnimDecoderDelete(dec);
            return out;
        }
        out.durationsMs.push_back(timestamp - previous);
        previous = timestamp;
        if (keepPictures)
            out.pictures.emplace_back(pixels,
                                      pixels + static_cast<size_t>(out.width) * out.height * 4);
    }
    WebPAnimDecoderDelete(dec);
    out.ok = true;
    return out;
}

}  // namespace webptest
