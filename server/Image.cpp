/*
 * Fills and resizes RGB pictures and reads colours from text. Resample picks the method: a copy
 * for an equal size, box averaging when neither side grows, bilinear blending when at least one
 * does. Both methods write into a new picture and leave the source as it is.
 */
#include "server/Image.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sbserver {

Image::Image(int w, int h, Rgb fill) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = fill.r;
        rgb[i + 1] = fill.g;
        rgb[i + 2] = fill.b;
    }
}

namespace {

Image Downscale(const Image& src, int w, int h) {
    Image out(w, h);
    // Each output pixel averages the source box it covers (integer box bounds; fine for sketches).
    for (int y = 0; y < h; ++y) {
        // The product is taken in 64 bits so that large sizes do not overflow. Neighbouring boxes
        // meet without gap or overlap: 5 rows into 2 gives rows 0-1 and 2-4.
        int y0 = static_cast<int>(static_cast<int64_t>(y) * src.height / h);
        // At least one row per box, so the pixel count used as divisor is never 0.
        int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * src.height / h));
        for (int x = 0; x < w; ++x) {
            int x0 = static_cast<int>(static_cast<int64_t>(x) * src.width / w);
            int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * src.width / w));
            // 32 bits hold the sum of about 16.8 million pixels at 255, far more than a usual box.
            uint32_t sr = 0, sg = 0, sb = 0;
            for (int yy = y0; yy < y1; ++yy) {
                const uint8_t* p = src.Row(yy) + x0 * 3;
                for (int xx = x0; xx < x1; ++xx, p += 3) {
                    sr += p[0];
                    sg += p[1];
                    sb += p[2];
                }
            }
            uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            out.Set(x, y,
                    {static_cast<uint8_t>(sr / n), static_cast<uint8_t>(sg / n),
                     static_cast<uint8_t>(sb / n)});
        }
    }
    return out;
}

Image Bilinear(const Image& src, int w, int h) {
    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        // Pixel centres are matched, hence the halves. For 2 rows into 4 this gives -0.25, 0.25,
        // 0.75 and 1.25; the clamp turns the outer two into 0 and 1.
        float fy = std::clamp((y + 0.5f) * src.height / h - 0.5f, 0.0f, src.height - 1.0f);
        int y0 = static_cast<int>(fy);
        // On the last row there is no next one, so it is blended with itself.
        int y1 = std::min(y0 + 1, src.height - 1);
        float ty = fy - y0;
        for (int x = 0; x < w; ++x) {
            float fx = std::clamp((x + 0.5f) * src.width / w - 0.5f, 0.0f, src.width - 1.0f);
            int x0 = static_cast<int>(fx);
            int x1 = std::min(x0 + 1, src.width - 1);
            float tx = fx - x0;
            const uint8_t* a = src.Row(y0) + x0 * 3;
            const uint8_t* b = src.Row(y0) + x1 * 3;
            const uint8_t* c = src.Row(y1) + x0 * 3;
            const uint8_t* d = src.Row(y1) + x1 * 3;
            uint8_t* o = out.Row(y) + x * 3;
            for (int k = 0; k < 3; ++k) {
                float top = a[k] + (b[k] - a[k]) * tx;
                float bot = c[k] + (d[k] - c[k]) * tx;
                // Adding 0.5 makes the cast round to nearest instead of down.
                o[k] = static_cast<uint8_t>(top + (bot - top) * ty + 0.5f);
            }
        }
    }
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Image Resample(const Image& src, int w, int h) {
    if (src.width == w && src.height == h) return src;
    // Must come before the scalers, which would read pixels that do not exist; the result is plain
    // white.
    if (src.Empty()) return Image(w, h);
    if (src.width >= w && src.height >= h) return Downscale(src, w, h);
    return Bilinear(src, w, h);
}

Rgb ParseHexColor(const char* text, Rgb fallback) {
    if (!text || text[0] != '#') return fallback;
    size_t n = std::strlen(text + 1);
    int v[6];
    // Also keeps the loop below within the six entries of v.
    if (n != 6 && n != 3) return fallback;
    for (size_t i = 0; i < n; ++i) {
        v[i] = Hex(text[1 + i]);
        if (v[i] < 0) return fallback;
    }
    if (n == 3) {
        // Times 17 doubles a digit, as f becomes ff: \"#f80\" gives 255, 136, 0.
        return {static_cast<uint8_t>(v[0] * 17), static_cast<uint8_t>(v[1] * 17),
                static_cast<uint8_t>(v[2] * 17)};
    }
    return {static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
            static_cast<uint8_t>(v[4] * 16 + v[5])};
}

}  // namespace sbserver
