/*
 * Runs a cross-fade as a coroutine: decode both pictures, bring them to one size, expand them to
 * floats, then blend, wait for the end of the frame, write the result texture and call the sink,
 * until the duration is used up. The textures belong to the operator and outlast a fade, while the
 * float arrays belong to the coroutine. A fade notices that its result texture was destroyed by
 * checking it after each wait.
 */
#include "app/play/TextureLerpOperator.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/play/TextureLerpJob.h"
#include "engine/async/Waits.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageDecoder.h"

namespace Qor {

TextureLerpOperator* TextureLerpOperator::Instance = nullptr;

namespace {

void DestroyTexture(std::shared_ptr<eng::Texture>& texture) {
    if (texture) texture->Destroy();
    texture.reset();
}

}  // namespace

std::shared_ptr<eng::Texture> TextureLerpOperator::Resample(const eng::Texture& src, int width,
                                                            int height) {
    auto out = eng::Texture::Create(width, height, eng::PixelFormat::RGBA8);
    const int bpp = eng::BytesPerPixel(src.format());
    for (int y = 0; y < height; ++y) {
        // Maps each target row back to a source row, rounding down: from 100 rows to 40, row 1
        // reads row 2. The product is taken in 64 bits so large sizes do not overflow, and the min
        // keeps the index inside the source.
        const int sy = std::min(src.height() - 1,
                                static_cast<int>(static_cast<int64_t>(y) * src.height() / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(
                src.width() - 1, static_cast<int>(static_cast<int64_t>(x) * src.width() / width));
            const uint8_t* s = src.data() + (static_cast<size_t>(sy) * src.width() + sx) * bpp;
            uint8_t* d = out->data() + (static_cast<size_t>(y) * width + x) * 4;
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = bpp == 4 ? s[3] : 255;
        }
    }
    return out;
}

void TextureLerpOperator::Start() {
    Instance = this;
}

void TextureLerpOperator::OnDestroy() {
    // A later operator may have taken over Instance, and its registration must survive this one's
    // end.
    if (Instance == this) Instance = nullptr;
    DestroyTexture(_fromTexture);
    DestroyTexture(_toTexture);
    DestroyTexture(_resultTexture);
}

TextureLerpOperator::TextureRef TextureLerpOperator::Decode(const std::vector<uint8_t>& bytes,
                                                            const char* which) {
    auto decoded = eng::DecodeImage(bytes, eng::PixelFormat::RGBA8);
    if (!decoded) {
        eng::Log::Warning(std::string("TextureLerpOperator: the ") + which +
                          " picture does not decode: " + decoded.error);
        return nullptr;
    }
    return std::move(decoded).ToTexture();
}

eng::RoutineHandle TextureLerpOperator::StartLerp(std::vector<uint8_t> byteFrom,
                                                  std::vector<uint8_t> byteTo, float duration,
                                                  StepSink onStep) {
    return eng::StartRoutine(*this, ScheduleLerpJob(std::move(byteFrom), std::move(byteTo),
                                                    duration, std::move(onStep)));
}

eng::Task<void> TextureLerpOperator::ScheduleLerpJob(std::vector<uint8_t> byteFrom,
                                                     std::vector<uint8_t> byteTo, float duration,
                                                     StepSink onStep) {
    if (!onStep) onStep = stepSink_;
    auto from = Decode(byteFrom, "first");
    auto to = from ? Decode(byteTo, "second") : nullptr;
    // Both pictures are decoded before anything stored is touched, so a failed fade leaves the
    // previous textures in place.
    if (!from || !to) co_return;
    if (to->width() != from->width() || to->height() != from->height())
        to = Resample(*to, from->width(), from->height());
    // A fade still running is not disturbed by this, as it blends from its own float copies.
    DestroyTexture(_fromTexture);
    DestroyTexture(_toTexture);
    _fromTexture = std::move(from);
    _toTexture = std::move(to);

    // Made once; a backend that changed its picture size since is followed rather than
    // blending out of bounds.
    if (!_resultTexture || _resultTexture->width() != _fromTexture->width() ||
        _resultTexture->height() != _fromTexture->height()) {
        DestroyTexture(_resultTexture);
        _resultTexture = eng::Texture::Create(_fromTexture->width(), _fromTexture->height(),
                                              eng::PixelFormat::RGBA8);
    }

    // Per fade, not per frame: the arrays live until the fade ends (or its routine is stopped).
    FadePixels startPixels = FadePixels::FromTexture(*_fromTexture);
    FadePixels endPixels = FadePixels::FromTexture(*_toTexture);
    FadePixels resultPixels(startPixels.size());
    // This reference keeps the object alive across the waits, even if the member is given another
    // texture meanwhile.
    TextureRef result = _resultTexture;

    ++fadesRunning_;
    // A destructor does the counting down, so the count is also right when the routine is stopped
    // at a wait and its frame destroyed.
    struct Running {
        int& count;
        ~Running() { --count; }
    } running{fadesRunning_};

    auto* app = eng::Application::Current();
    float elapsed = 0;
    while (elapsed < duration) {
        // Time is added before the blend, so the first step is already past t = 0 and the last is
        // clamped to 1: a duration of 0.05 with frames of 0.02 gives 0.4, 0.8 and 1.
        elapsed += app->time().deltaTime;
        TextureLerpJob job{startPixels.data(), endPixels.data(), resultPixels.data(),
                           std::clamp(elapsed / duration, 0.0f, 1.0f)};
        job.Schedule(resultPixels.size(), pool_);
        co_await eng::EndOfFrame();
        // Must be tested after the wait and before the copy, since the texture can be destroyed
        // while the routine is suspended.
        if (result->IsDestroyed()) break;  // the operator went away, or a newer size replaced it
        resultPixels.CopyTo(*result, pool_);
        // Comes after the bytes are written and before the sink, so the sink receives a texture
        // already marked with this step's picture.
        result->MarkChanged();
        if (onStep) onStep(result);
    }
    startPixels.Release();
    endPixels.Release();
    resultPixels.Release();
}

}  // namespace Qor
