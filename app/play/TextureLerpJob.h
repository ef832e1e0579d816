#pragma once
// The per-pixel work of one cross-fade step: result = start + (end - start) * t, channel by
// channel, over pixels kept as four floats each. A plain record the fade fills once per step and
// runs on the engine's job pool; the arrays belong to the fade that made them (FadePixels), the
// job only borrows them. Disjoint indices per batch, so workers never share a pixel.
//
//   TextureLerpJob job{start.data(), end.data(), result.data(), t};
//   job.Schedule(result.size());   // batches of 64 on the shared pool; returns when all are done
#include <cstddef>
#include <memory>

#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"

namespace eng {
class JobPool;
}

namespace Qor {

// A fixed-length array of float pixels, made once per fade and handed to jobs. Zero-filled
// (alpha too) when made, as the blend output starts empty.
class FadePixels {
public:
    FadePixels() = default;
    explicit FadePixels(size_t count);

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    eng::Color* data() { return pixels_.get(); }
    const eng::Color* data() const { return pixels_.get(); }
    eng::Color& operator[](size_t i) { return pixels_[i]; }
    const eng::Color& operator[](size_t i) const { return pixels_[i]; }
    void Release();

    // RGBA8 or RGB24 texels into floats in 0..1 (RGB24 gets alpha 1); the sizes must match.
    static FadePixels FromTexture(const eng::Texture& texture);
    // Floats back into the texture's bytes (rounded, clamped); the texture must have size() texels.
    void CopyTo(eng::Texture& texture, eng::JobPool* pool = nullptr) const;

private:
    std::unique_ptr<eng::Color[]> pixels_;
    size_t count_ = 0;
};

struct TextureLerpJob {
    static constexpr size_t kBatchSize = 64;

    const eng::Color* startPixels = nullptr;
    const eng::Color* endPixels = nullptr;
    eng::Color* resultPixels = nullptr;
    float lerpProgress = 0;

    // One pixel.
    void Execute(size_t index) const;
    // Pixels [begin, end): the same sum, written over flat floats so the compiler vectorises it.
    void ExecuteRange(size_t begin, size_t end) const;
    // Every index in [0, count) in batches of kBatchSize; the caller waits (and works too).
    // A null pool means the process-wide one.
    void Schedule(size_t count, eng::JobPool* pool = nullptr) const;
};

}  // namespace Qor
