/*
 * Encodes canvases as PNG data URLs and follows one back through URL parsing and two PNG readers,
 * down to the source pixels. The other tests treat the URL as a fingerprint: equal pixels must
 * give an equal string and a changed pixel a different one. A canvas without pixels must give an
 * empty string.
 */
#include "engine/graphics/PngDataUrl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "tests/engine/graphics/LibpngReader.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

using eng::PixelFormat;

TEST(PngDataUrl, CapturesACanvasAsRgbPng) {
    // The paint canvas is RGBA; the capture the backend receives is RGB at the canvas size.
    const auto canvas = sbtest::SketchPicture(512, 512, PixelFormat::RGBA8);
    auto texture = eng::Texture::FromPixels(512, 512, PixelFormat::RGBA8, canvas.pixels);
    for (auto threading : {eng::PngThreading::Serial, eng::PngThreading::JobPool}) {
        const std::string url = eng::EncodePngDataUrl(*texture, threading);
        ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
        const auto parsed = eng::ParseDataUrl(url, {"image/png"});
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        const auto libpng = sbtest::ReadWithLibpng(parsed.bytes);
        ASSERT_TRUE(libpng.ok) << libpng.message;
        EXPECT_EQ(libpng.channels, 3) << "a capture has no alpha";
        const auto image = eng::DecodePng(parsed.bytes, PixelFormat::RGB24);
        ASSERT_TRUE(image.ok()) << image.error;
        // The indices step by 3 and by 4 because the canvas carries an alpha byte that the capture
        // leaves out: pixel 2 is compared at bytes 6 to 8 against bytes 8 to 10.
        for (size_t i = 0; i < 512 * 512; ++i)
            ASSERT_EQ(0, std::memcmp(&image.pixels[i * 3], &canvas.pixels[i * 4], 3))
                << "pixel " << i;
    }
}

TEST(PngDataUrl, SameCanvasSameUrlAndAStrokeChangesIt) {
    // The live render loop sends nothing when the capture equals the last one sent.
    auto canvas = eng::Texture::Create(256, 256, PixelFormat::RGB24);
    canvas->Fill(eng::Color::White());
    const std::string first = eng::EncodePngDataUrl(*canvas);
    EXPECT_EQ(eng::EncodePngDataUrl(*canvas), first);
    // The pool's output is compared with itself, not with the serial string, since splitting the
    // work may give other bytes for the same pixels.
    EXPECT_EQ(eng::EncodePngDataUrl(*canvas, eng::PngThreading::JobPool),
              eng::EncodePngDataUrl(*canvas, eng::PngThreading::JobPool));
    canvas->SetPixel(100, 100, eng::Color::Black());
    EXPECT_NE(eng::EncodePngDataUrl(*canvas), first);
}

TEST(PngDataUrl, EmptyCanvasGivesNoUrl) {
    EXPECT_EQ(eng::EncodePngDataUrl(nullptr, 4, 4, PixelFormat::RGB24), "");
    auto destroyed = eng::Texture::Create(4, 4);
    destroyed->Destroy();
    EXPECT_EQ(eng::EncodePngDataUrl(*destroyed), "");
}

}  // namespace
