#pragma once
// The result screen's recap as a file: an animated WebP with the frames, fades and timing the
// recap plays on screen, made off the frame loop on a thread of its own. ScreenResult starts one
// RecapExport per file and hands the bytes to the gallery or the share sheet when it is done.
//
//   auto plan = Qor::PlanRecapAnimation(frames.size(), recapTime, pause);
//   auto job = std::make_unique<Qor::RecapExport>(frames, plan, options,
//       [](Qor::RecapExport::Result r) { ... });    // main thread, a later frame
//   job->progress();                                // 0..1, any time
//
// The fades are the screen's own arithmetic (FadePixels, TextureLerpJob) at the screen's own
// rate (60 steps a second), so each picture of the file is one of the screen's steps. The codec
// keeps only what changes and, lossy, takes a picture that hardly differs from the one before as
// that one lengthened: a file may hold fewer pictures than steps, never another timing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/MainThreadDispatcher.h"
#include "engine/graphics/AnimatedWebp.h"

namespace eng {
class JobPool;
}

namespace Qor {

// One picture of the animation: frames[from] faded towards frames[from + 1] by t (t = 0: just
// frames[from]), shown for durationMs.
struct RecapStep {
    int from = 0;
    float t = 0;
    int durationMs = 0;
    bool operator==(const RecapStep&) const = default;
};

struct RecapAnimationTiming {
    int stepsPerSecond = 60;   // fade pictures a second of animation: the screen's frame rate
    float endHoldSeconds = 1;  // the newest frame stays this long before the loop starts over
};

// The recap's timeline for n frames: n - 1 fades of recapTime / n seconds, each followed by
// `pause` (the screen's frame time) on the picture it reached, then the newest frame for
// endHoldSeconds. Timestamps are rounded to milliseconds once, so the durations add up to the
// whole length without drift; consecutive steps showing the same picture are one step. Empty
// when n < 1 or recapTime is not positive.
std::vector<RecapStep> PlanRecapAnimation(int frameCount, float recapTime, float pause,
                                          const RecapAnimationTiming& timing = {});

struct RecapExportOptions {
    eng::AnimatedWebpOptions webp;
    RecapAnimationTiming timing;
    eng::JobPool* pool = nullptr;  // the blend's pool; null: the shared one
    // Called on the export's thread before each step (tests hold the export here).
    std::function<void(int step)> beforeStep;
};

class RecapExport {
public:
    using Frame = std::vector<uint8_t>;  // an encoded picture (PNG or JPEG) of the timeline
    struct Result {
        std::vector<uint8_t> file;  // the WebP file; empty on failure
        std::string error;          // why not, for the log
        int width = 0, height = 0, steps = 0;
        bool ok() const { return !file.empty(); }
    };
    using Done = std::function<void(Result)>;

    // Starts at once. `done` runs on the main thread, through the application's dispatcher, in
    // a frame after the work ends (not when it was cancelled). The pictures all take the size of
    // the first frame.
    RecapExport(std::vector<Frame> frames, std::vector<RecapStep> plan, RecapExportOptions options,
                Done done);
    // Cancels and waits for the thread: at most the step in hand.
    ~RecapExport();
    RecapExport(const RecapExport&) = delete;
    RecapExport& operator=(const RecapExport&) = delete;

    // Steps encoded / steps, in 0..1; 1 only once the file is whole.
    float progress() const;
    // The work has ended (the result may still be on its way to the main thread).
    bool finished() const;
    void Cancel();
    // Blocks until the thread has ended (tests; shutdown).
    void Wait();

    // The whole export on the calling thread (the benchmark; the thread runs this).
    static Result Run(const std::vector<Frame>& frames, const std::vector<RecapStep>& plan,
                      const RecapExportOptions& options, std::atomic<int>* stepsDone = nullptr,
                      const std::atomic<bool>* cancel = nullptr);

private:
    struct Shared {
        std::atomic<int> stepsDone{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        int steps = 0;
    };
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace Qor
