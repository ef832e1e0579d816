#include "engine/graphics/Texture.h"

#include <gtest/gtest.h>

#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;

// Every pixel of every size, including those with fewer than the four pixels the fast loop takes
// at a time, against a pixel-by-pixel copy.
TEST(Texture, CopyAsChangesTheFormatPixelForPixel) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 1}, {4, 1}, {5, 3}, {64, 9}}) {
        for (PixelFormat from : {PixelFormat::RGBA8, PixelFormat::RGB24}) {
            const auto noise = sbtest::NoisePicture(w, h, from, static_cast<uint32_t>(w * h));
            const auto source = eng::Texture::FromPixels(w, h, from, noise.pixels);
            for (PixelFormat to : {PixelFormat::RGB24, PixelFormat::RGBA8}) {
                const auto copy = source->CopyAs(to);
                ASSERT_EQ(copy->format(), to);
                ASSERT_EQ(copy->width(), w);
                ASSERT_EQ(copy->height(), h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        eng::Color expected = source->GetPixel(x, y);
                        if (from == PixelFormat::RGBA8 && to == PixelFormat::RGBA8) {
                            EXPECT_EQ(copy->GetPixel(x, y), expected) << w << "x" << h;
                        } else {
                            expected.a = 1.0f;  // dropped alpha reads back opaque
                            EXPECT_EQ(copy->GetPixel(x, y), expected)
                                << w << "x" << h << " at " << x << "," << y;
                        }
                    }
            }
        }
    }
}

}  // namespace
