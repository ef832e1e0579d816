#pragma once
// Animated WebP files from frames of RGBA pixels, each shown for a given number of milliseconds.
// Frames go in one at a time, so a long animation never has to be held in memory as pixels; the
// file comes out whole from Finish(). One encoder per file, used from one thread at a time (any
// thread: it touches nothing shared).
//
//   eng::AnimatedWebpEncoder enc(512, 512);
//   for (auto& f : frames) if (!enc.AddFrame(*f.texture, f.ms)) return Fail(enc.error());
//   std::vector<uint8_t> file = enc.Finish();   // empty on failure, error() says why
//
// A frame identical to the one before it lengthens that one instead of adding a frame (the
// encoder stores only what changes), so a decoder may see fewer frames than were added; a
// single frame makes a still picture without a duration.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/graphics/Texture.h"

namespace eng {

struct AnimatedWebpOptions {
    float quality = 80;     // 0..100; lossy unless `lossless`
    bool lossless = false;  // exact pixels, a larger file
    int method = 4;         // 0 (fastest) .. 6 (smallest file)
    int loopCount = 0;      // 0: loops for ever
    bool threads = true;    // let the codec use a second thread within a frame
};

class AnimatedWebpEncoder {
public:
    static constexpr int kMaxSide = 16383;  // the format's limit

    // Any failure (a size outside 1..kMaxSide, settings the codec refuses, a frame of the wrong
    // size or without duration, a codec error) leaves the encoder failed: every later call
    // returns false / empty and error() says what went wrong first.
    AnimatedWebpEncoder(int width, int height, const AnimatedWebpOptions& options = {});
    ~AnimatedWebpEncoder();
    AnimatedWebpEncoder(const AnimatedWebpEncoder&) = delete;
    AnimatedWebpEncoder& operator=(const AnimatedWebpEncoder&) = delete;

    // `rgba`: width x height pixels of four bytes, rows top to bottom, tightly packed.
    // durationMs must be at least 1.
    bool AddFrame(std::span<const uint8_t> rgba, int durationMs);
    // An RGBA8 or RGB24 texture of the encoder's size.
    bool AddFrame(const Texture& frame, int durationMs);
    // Closes the animation and returns the file; empty on failure or when no frame was added.
    // The encoder is spent afterwards.
    std::vector<uint8_t> Finish();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int framesAdded() const { return frames_; }
    int64_t durationMs() const { return timestampMs_; }

private:
    bool Fail(std::string why);

    struct Codec;
    std::unique_ptr<Codec> codec_;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    int64_t timestampMs_ = 0;
    std::vector<uint8_t> rgbScratch_;  // RGB24 frames widened to RGBA
    std::string error_;
};

}  // namespace eng
