/*
 * Carries a fade's pixels from texture bytes to floats, through the blend, and back to bytes.
 * FromTexture fills the start and end arrays, a job mixes them into a third, and CopyTo writes
 * that one out. Blend and write-back are both split into index ranges on a job pool, so the arrays
 * must stay alive and unresized until the call returns.
 */
#include "app/play/TextureLerpJob.h"

#include <cassert>
#include <type_traits>

#include "engine/jobs/JobPool.h"

namespace Qor {

static_assert(sizeof(eng::Color) == 4 * sizeof(float) && std::is_standard_layout_v<eng::Color>,
              "the blend walks pixels as flat floats");

FadePixels::FadePixels(size_t count)
    : pixels_(count ? std::make_unique<eng::Color[]>(count) : nullptr), count_(count) {
    for (size_t i = 0; i < count; ++i) pixels_[i] = eng::Color::Clear();
}

void FadePixels::Release() {
    pixels_.reset();
    count_ = 0;
}

FadePixels FadePixels::FromTexture(const eng::Texture& texture) {
    const size_t count =
        static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height());
    FadePixels out(count);
    const uint8_t* src = texture.data();
    constexpr float kScale = 1.0f / 255.0f;
    // Any other format is read as three bytes a texel in the branch below.
    if (texture.format() == eng::PixelFormat::RGBA8) {
        for (size_t i = 0; i < count; ++i, src += 4)
            out.pixels_[i] = {src[0] * kScale, src[1] * kScale, src[2] * kScale, src[3] * kScale};
    } else {
        for (size_t i = 0; i < count; ++i, src += 3)
            out.pixels_[i] = {src[0] * kScale, src[1] * kScale, src[2] * kScale, 1};
    }
    return out;
}

void FadePixels::CopyTo(eng::Texture& texture, eng::JobPool* pool) const {
    const size_t count =
        static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height());
    assert(count == count_ &&
           "FadePixels::CopyTo: the texture must have as many texels as the array");
    // Where asserts are compiled out, a size mismatch leaves the texture untouched instead of
    // running past one of the buffers.
    if (count != count_ || count == 0) return;
    const int bpp = eng::BytesPerPixel(texture.format());
    uint8_t* dst = texture.data();
    const eng::Color* src = pixels_.get();
    auto convert = [&](size_t begin, size_t end) {
        // Each batch finds its own place from its first index, so batches can run in any order.
        uint8_t* d = dst + begin * bpp;
        for (size_t i = begin; i < end; ++i, d += bpp) {
            d[0] = eng::Color::ToByte(src[i].r);
            d[1] = eng::Color::ToByte(src[i].g);
            d[2] = eng::Color::ToByte(src[i].b);
            if (bpp == 4) d[3] = eng::Color::ToByte(src[i].a);
        }
    };
    // Row-sized batches: the conversion is cheap per pixel, so bigger batches than the blend's.
    const size_t batch = static_cast<size_t>(texture.width() > 0 ? texture.width() : 1) * 8;
    (pool ? *pool : eng::JobPool::Shared()).ParallelFor(count, batch, convert);
}

void TextureLerpJob::Execute(size_t index) const {
    const eng::Color& s = startPixels[index];
    const eng::Color& e = endPixels[index];
    eng::Color& r = resultPixels[index];
    r.r = s.r + (e.r - s.r) * lerpProgress;
    r.g = s.g + (e.g - s.g) * lerpProgress;
    r.b = s.b + (e.b - s.b) * lerpProgress;
    r.a = s.a + (e.a - s.a) * lerpProgress;
}

void TextureLerpJob::ExecuteRange(size_t begin, size_t end) const {
    // Four floats per pixel: pixel 64 starts at float 256. __restrict promises that the result
    // overlaps neither input, so blending in place would break it.
    const float* __restrict s = reinterpret_cast<const float*>(startPixels) + begin * 4;
    const float* __restrict e = reinterpret_cast<const float*>(endPixels) + begin * 4;
    float* __restrict r = reinterpret_cast<float*>(resultPixels) + begin * 4;
    const float t = lerpProgress;
    const size_t n = (end - begin) * 4;
    // For example 0.2 towards 1.0 at t = 0.25 gives 0.2 + 0.8 * 0.25 = 0.4.
    for (size_t i = 0; i < n; ++i) r[i] = s[i] + (e[i] - s[i]) * t;
}

void TextureLerpJob::Schedule(size_t count, eng::JobPool* pool) const {
    // The workers borrow this local copy by reference, which holds only because ParallelFor waits
    // for them.
    const TextureLerpJob job = *this;
    (pool ? *pool : eng::JobPool::Shared())
        .ParallelFor(count, kBatchSize,
                     [&job](size_t begin, size_t end) { job.ExecuteRange(begin, end); });
}

}  // namespace Qor
