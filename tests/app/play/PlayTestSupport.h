/*
 * Gives play tests a fresh application on a manual clock, plus small pictures made in memory. The
 * registries are reached through static calls and outlive a test, so the fixture empties them
 * before the test body and again once its scene is destroyed. The picture helpers fill a texture
 * and return it or its encoded bytes, so tests need no image files.
 */
#pragma once
// Helpers for the play tests: a manual-clock application with clean registries, a log recorder,
// and small encoded pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/graphics/Texture.h"
#include "tests/support/LogRecorder.h"

namespace playtest {

using LogRecorder = sbtest::LogRecorder;

inline void ClearRegistries() {
    Qor::Controllers::Clear();
    Qor::Pool::ClearAll();
    Qor::BaseBehaviour::SingleClearFind();
}

// Frames of exactly 1/60 s; registries empty before and after.
class PlayTest : public ::testing::Test {
protected:
    PlayTest() : app(std::make_unique<eng::ManualClock>()) {
        ClearRegistries();
        eng::Log::SetFilter(eng::LogLevel::Info);
    }
    ~PlayTest() override {
        // Done by hand because app is a member and is destroyed only after this body, when the
        // registries have already been cleared.
        app.scene().DestroyAll();
        ClearRegistries();
    }

    // Declared before app, so it is built first and destroyed last, and still exists while the
    // application shuts down.
    LogRecorder log;
    eng::Application app;
};

inline std::shared_ptr<eng::Texture> SolidTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b,
                                                  uint8_t a = 255) {
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGBA8);
    tex->Fill(eng::Color::FromBytes(r, g, b, a));
    return tex;
}

inline std::vector<uint8_t> SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGB24);
    tex->Fill(eng::Color::FromBytes(r, g, b));
    return eng::EncodePng(*tex);
}

// JPEG is lossy, so compare decoded colours with a tolerance.
inline std::vector<uint8_t> SolidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGB24);
    tex->Fill(eng::Color::FromBytes(r, g, b));
    return eng::EncodeJpeg(*tex);
}

// A left-to-right gradient, so resampling and per-pixel blending are visible.
inline std::vector<uint8_t> GradientPng(int w, int h) {
    auto tex = eng::Texture::Create(w, h, eng::PixelFormat::RGB24);
    // Red runs from 0 to 255 across the row: a width of 5 gives 0, 63, 127, 191, 255. The max
    // avoids dividing by zero at width 1. Green wraps from row 37 on, where 259 becomes 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tex->SetPixel(
                x, y,
                eng::Color::FromBytes(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 7), 40));
    return eng::EncodePng(*tex);
}

}  // namespace playtest
