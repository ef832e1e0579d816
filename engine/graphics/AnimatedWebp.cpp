/*
 * Builds one animated WebP file with libwebp by placing each picture on a running millisecond
 * timeline. The constructor prepares the codec, AddFrame submits a picture at the current time and
 * moves the time on, and Finish closes the timeline and assembles the bytes. Two members hold the
 * state: error_ keeps the first failure, and codec_ is present only while frames can be accepted.
 * A successful Finish also drops the codec, so a further AddFrame or Finish turns the encoder into
 * a failed one.
 */
#include "engine/graphics/AnimatedWebp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <string>

namespace eng {

// Owns the native encoder along with the configuration passed with every frame. The null check in
// the destructor covers constructor failures that happen before the encoder exists.
struct AnimatedWebpEncoder::Codec {
    WebPAnimEncoder* enc = nullptr;
    WebPConfig config{};
    ~Codec() {
        if (enc) WebPAnimEncoderDelete(enc);
    }
};

namespace {

// One picture for the codec, freed on every path out.
struct Picture {
    WebPPicture pic{};
    bool ready = false;
    // Initialisation fails when the library's ABI version differs from the headers'; the picture
    // is then left out of the cleanup.
    Picture() { ready = WebPPictureInit(&pic) != 0; }
    ~Picture() {
        if (ready) WebPPictureFree(&pic);
    }
};

}  // namespace

AnimatedWebpEncoder::AnimatedWebpEncoder(int width, int height, const AnimatedWebpOptions& options)
    : width_(width), height_(height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        Fail("the animation size " + std::to_string(width) + " x " + std::to_string(height) +
             " is outside 1..16383");
        return;
    }
    auto codec = std::make_unique<Codec>();
    if (!WebPConfigInit(&codec->config)) {
        Fail("the WebP codec's version does not match");
        return;
    }
    codec->config.lossless = options.lossless ? 1 : 0;
    // Out-of-range options are pulled to the nearest limit instead of failing: a quality of 120
    // becomes 100, a method of -1 becomes 0.
    codec->config.quality = std::clamp(options.quality, 0.0f, 100.0f);
    codec->config.method = std::clamp(options.method, 0, 6);
    codec->config.thread_level = options.threads ? 1 : 0;
    if (!WebPValidateConfig(&codec->config)) {
        Fail("the WebP codec refuses these settings");
        return;
    }
    WebPAnimEncoderOptions animOptions;
    if (!WebPAnimEncoderOptionsInit(&animOptions)) {
        Fail("the WebP animation codec's version does not match");
        return;
    }
    // A negative count becomes 0, which means endless looping.
    animOptions.anim_params.loop_count = std::max(0, options.loopCount);
    animOptions.anim_params.bgcolor = 0xFFFFFFFF;
    codec->enc = WebPAnimEncoderNew(width, height, &animOptions);
    if (!codec->enc) {
        Fail("out of memory for the animation encoder");
        return;
    }
    // The codec is handed over only once fully set up, so each early return above leaves codec_
    // null.
    codec_ = std::move(codec);
}

// Defined here because unique_ptr needs the complete Codec type to delete it.
AnimatedWebpEncoder::~AnimatedWebpEncoder() = default;

// Keeps the first reason, releases the codec at once and returns false so callers can return the
// call directly. The reason must not be empty, since ok() judges by error_ alone.
bool AnimatedWebpEncoder::Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    codec_.reset();
    return false;
}

bool AnimatedWebpEncoder::AddFrame(std::span<const uint8_t> rgba, int durationMs) {
    if (!ok()) return false;
    if (!codec_) return Fail("the animation is already finished");
    const size_t expected = static_cast<size_t>(width_) * height_ * 4;
    if (rgba.size() != expected)
        return Fail("frame " + std::to_string(frames_ + 1) + " is not " + std::to_string(width_) +
                    " x " + std::to_string(height_) + " RGBA pixels");
    if (durationMs < 1) return Fail("frame " + std::to_string(frames_ + 1) + " has no duration");
    // The sum is 64-bit, so it cannot wrap before the comparison; the codec takes timestamps as
    // int, which allows about 24.8 days.
    if (timestampMs_ + durationMs > INT_MAX) return Fail("the animation is too long");

    Picture frame;
    if (!frame.ready) return Fail("the WebP codec's version does not match");
    // Must be set, like the size, before the import, which uses it to choose between ARGB and YUV
    // storage.
    frame.pic.use_argb = 1;
    frame.pic.width = width_;
    frame.pic.height = height_;
    if (!WebPPictureImportRGBA(&frame.pic, rgba.data(), width_ * 4))
        return Fail("out of memory for an animation frame");
    // The codec receives start times, not durations: frames of 100 and 50 ms start at 0 and 100,
    // and Finish closes at 150.
    if (!WebPAnimEncoderAdd(codec_->enc, &frame.pic, static_cast<int>(timestampMs_),
                            &codec_->config))
        return Fail(std::string("the WebP codec failed on frame ") + std::to_string(frames_ + 1) +
                    ": " + WebPAnimEncoderGetError(codec_->enc));
    // Time and count advance only after the codec has accepted the frame.
    timestampMs_ += durationMs;
    ++frames_;
    return true;
}

bool AnimatedWebpEncoder::AddFrame(const Texture& frame, int durationMs) {
    if (!ok()) return false;
    if (frame.IsDestroyed() || frame.width() != width_ || frame.height() != height_)
        return Fail("frame " + std::to_string(frames_ + 1) + " is not " + std::to_string(width_) +
                    " x " + std::to_string(height_));
    if (frame.format() == PixelFormat::RGBA8) return AddFrame(frame.pixels(), durationMs);
    const size_t count = static_cast<size_t>(width_) * height_;
    // The buffer is a member so that its capacity is reused from frame to frame.
    rgbScratch_.resize(count * 4);
    const uint8_t* s = frame.data();
    uint8_t* d = rgbScratch_.data();
    // Widens three bytes to four with opaque alpha: 10, 20, 30 becomes 10, 20, 30, 255.
    for (size_t i = 0; i < count; ++i, s += 3, d += 4)
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    return AddFrame(rgbScratch_, durationMs);
}

std::vector<uint8_t> AnimatedWebpEncoder::Finish() {
    if (!ok()) return {};
    if (!codec_) {
        Fail("the animation is already finished");
        return {};
    }
    if (frames_ == 0) {
        Fail("an animation needs at least one frame");
        return {};
    }
    // The closing call fixes the last frame's duration.
    if (!WebPAnimEncoderAdd(codec_->enc, nullptr, static_cast<int>(timestampMs_), nullptr)) {
        Fail(std::string("the WebP codec failed closing the animation: ") +
             WebPAnimEncoderGetError(codec_->enc));
        return {};
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(codec_->enc, &data)) {
        Fail(std::string("the WebP codec failed assembling the file: ") +
             WebPAnimEncoderGetError(codec_->enc));
        WebPDataClear(&data);
        return {};
    }
    // The library owns the assembled bytes, so they are copied out before being released.
    std::vector<uint8_t> out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    codec_.reset();
    return out;
}

}  // namespace eng
