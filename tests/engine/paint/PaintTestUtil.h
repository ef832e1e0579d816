#pragma once
// Shared by the paint tests: fixtures, hashing, and a from-scratch composite to compare with.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/paint/Compositor.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/paint/StrokeRecording.h"

namespace painttest {

inline std::string FixturePath(const std::string& name) {
    return std::string(SB_SOURCE_DIR) + "/tests/fixtures/strokes/" + name;
}

inline std::vector<eng::Vector2> LoadFixture(const std::string& name) {
    auto frames = eng::LoadStrokeRecording(FixturePath(name));
    return frames ? *frames : std::vector<eng::Vector2>{};
}

// Colours compared as the bytes they are stored as.
inline std::array<uint8_t, 4> B(const eng::Color& c) {
    return {c.R8(), c.G8(), c.B8(), c.A8()};
}

inline uint64_t Hash(const uint8_t* bytes, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

inline std::vector<uint8_t> LayerBytes(const eng::PaintLayer& layer) {
    const size_t n = layer.pixels().size() * 4;
    return {layer.bytes(), layer.bytes() + n};
}

inline std::vector<uint8_t> TextureBytes(const eng::PaintCanvas& canvas) {
    return canvas.texture() ? canvas.texture()->pixels() : std::vector<uint8_t>{};
}

// The canvas as it would look if composited from nothing: what incremental updates must match.
inline std::vector<uint8_t> FreshComposite(const eng::PaintCanvas& canvas) {
    auto out = eng::Texture::Create(canvas.width(), canvas.height());
    std::vector<const eng::PaintLayer*> layers;
    for (size_t i = 0; i < canvas.layerCount(); ++i) layers.push_back(canvas.layer(i));
    eng::CompositeArea(
        {0, 0, canvas.width(), canvas.height()},
        eng::BuildGround(canvas.width(), canvas.height(), canvas.layer(0)->settings()), layers,
        *out);
    return out->pixels();
}

}  // namespace painttest
