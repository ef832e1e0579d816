/*
 * Makes the recap file in two stages: a plan of timed steps worked out from counts and durations
 * alone, then a loop that decodes, blends and encodes the steps in order. The loop runs on the
 * thread the constructor starts and shares a small block of atomics with the owner: step count and
 * finished flag going out, cancel flag coming in. The result returns through a dispatcher poster
 * and is dropped if the cancel flag is set by then. Destruction raises that flag and then joins.
 */
#include "app/play/ScreenResultRecap.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/play/TextureLerpJob.h"
#include "app/play/TextureLerpOperator.h"
#include "engine/core/Application.h"
#include "engine/graphics/ImageDecoder.h"

namespace Qor {

// Lists the moment each picture appears, then turns neighbouring moments into durations. Two
// frames, recapTime 0.1, pause 0.02 and 50 steps a second give d = 0.05 and k = 3: pictures at 0,
// 20 and 40 ms with t = 0, 0.4 and 0.8, then frame 1 at 50 ms. With a one-second hold the end is
// 1070 ms, so the durations are 20, 20, 10 and 1020.
std::vector<RecapStep> PlanRecapAnimation(int frameCount, float recapTime, float pause,
                                          const RecapAnimationTiming& timing) {
    // Written as a negated comparison so that a NaN length is refused too.
    if (frameCount < 1 || !(recapTime > 0)) return {};
    const double d = static_cast<double>(recapTime) / frameCount;
    const double p = std::max(0.0, static_cast<double>(pause));
    const double h = 1.0 / std::max(1, timing.stepsPerSecond);

    struct Event {
        double at;
        int from;
        float t;
    };
    std::vector<Event> events;
    for (int i = 0; i + 1 < frameCount; ++i) {
        const double start = i * (d + p);
        // The screen's fade reaches t = 1 after d; the file shows it from t = 0 in steps of h.
        const int k = std::max(1, static_cast<int>(std::ceil(d / h - 1e-9)));
        // Without the 1e-9 taken off above, a ratio that should be exactly 30 but lands a hair
        // over it would give a 31st step with almost no length.
        for (int s = 0; s < k; ++s)
            events.push_back({start + s * h, i, static_cast<float>(s * h / d)});
        events.push_back({start + d, i + 1, 0});  // the picture it reached, for the pause
    }
    // A single frame has no fades, so one still event carries the end hold.
    if (events.empty()) events.push_back({0, 0, 0});
    const double end = (frameCount - 1) * (d + p) + std::max(0.0f, timing.endHoldSeconds);

    std::vector<RecapStep> plan;
    auto ms = [](double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000)); };
    for (size_t i = 0; i < events.size(); ++i) {
        // Durations are differences of rounded timestamps: at 60 steps a second the marks 0, 17,
        // 33 and 50 ms give 17, 16 and 17.
        const int64_t from = ms(events[i].at);
        // The last picture gets at least 1 ms, so it stays in the plan even with no pause and no
        // hold.
        const int64_t to =
            i + 1 < events.size() ? ms(events[i + 1].at) : std::max(ms(end), from + 1);
        const int duration = static_cast<int>(to - from);
        // Steps closer together than a millisecond can round to the same mark; dropping one loses
        // no time, as its neighbours meet there.
        if (duration <= 0) continue;
        const RecapStep step{events[i].from, events[i].t, duration};
        // The pause after a fade and the first step of the next one are both frames[i + 1] at t =
        // 0, so they join here.
        if (!plan.empty() && plan.back().from == step.from && plan.back().t == step.t)
            plan.back().durationMs += duration;
        else
            plan.push_back(step);
    }
    return plan;
}

namespace {

// A width of 0 keeps the picture's own size, which is how the first frame sets the size for the
// rest. The index serves only the message, counted from 1.
std::shared_ptr<eng::Texture> DecodeAt(const RecapExport::Frame& bytes, int width, int height,
                                       std::string* error, int index) {
    auto decoded = eng::DecodeImage(bytes, eng::PixelFormat::RGBA8);
    if (!decoded) {
        *error = "recap frame " + std::to_string(index + 1) + " does not decode: " + decoded.error;
        return nullptr;
    }
    auto tex = std::move(decoded).ToTexture();
    if (width > 0 && (tex->width() != width || tex->height() != height))
        tex = TextureLerpOperator::Resample(*tex, width, height);
    return tex;
}

}  // namespace

// Every early return leaves the file empty, which is what ok() tests; width, height and steps may
// already be filled in by then.
RecapExport::Result RecapExport::Run(const std::vector<Frame>& frames,
                                     const std::vector<RecapStep>& plan,
                                     const RecapExportOptions& options, std::atomic<int>* stepsDone,
                                     const std::atomic<bool>* cancel) {
    Result out;
    if (frames.empty() || plan.empty()) {
        out.error = "the recap has no frames";
        return out;
    }
    auto first = DecodeAt(frames[0], 0, 0, &out.error, 0);
    if (!first) return out;
    out.width = first->width();
    out.height = first->height();
    eng::AnimatedWebpEncoder encoder(out.width, out.height, options.webp);
    if (!encoder.ok()) {
        out.error = encoder.error();
        return out;
    }

    // The fade in hand: its two pictures as floats, made once per fade as on screen.
    int pairFrom = -1;
    FadePixels start, end, result;
    auto picture = eng::Texture::Create(out.width, out.height, eng::PixelFormat::RGBA8);
    std::shared_ptr<eng::Texture> decodedFrom = first;
    int decodedFromIndex = 0;
    for (size_t s = 0; s < plan.size(); ++s) {
        // Read once per step, so a cancel takes effect between steps and not in the middle of a
        // blend or an encode.
        if (cancel && cancel->load()) {
            out.error = "cancelled";
            return out;
        }
        if (options.beforeStep) options.beforeStep(static_cast<int>(s));
        const RecapStep& step = plan[s];
        if (step.from < 0 || step.from >= static_cast<int>(frames.size())) {
            out.error = "the recap plan names a frame it does not have";
            return out;
        }
        // Steps of one fade share their float arrays. When the plan moves from frame 0 to frame 1,
        // frame 1 is already held as the last fade's second picture, so only frame 2 is decoded.
        if (step.from != pairFrom) {
            if (step.from != decodedFromIndex) {
                decodedFrom =
                    DecodeAt(frames[step.from], out.width, out.height, &out.error, step.from);
                if (!decodedFrom) return out;
                decodedFromIndex = step.from;
            }
            std::shared_ptr<eng::Texture> decodedTo = decodedFrom;
            const int next = step.from + 1;
            // The newest frame has no successor and is blended with itself, which gives the same
            // picture at any t.
            if (next < static_cast<int>(frames.size())) {
                decodedTo = DecodeAt(frames[next], out.width, out.height, &out.error, next);
                if (!decodedTo) return out;
            }
            start = FadePixels::FromTexture(*decodedFrom);
            end = FadePixels::FromTexture(*decodedTo);
            if (result.size() != start.size()) result = FadePixels(start.size());
            pairFrom = step.from;
            // The next fade starts from this one's second picture.
            decodedFrom = std::move(decodedTo);
            // After the newest frame this is frames.size(), an index the range check above
            // refuses, so the held picture cannot be mistaken for another.
            decodedFromIndex = next;
        }
        TextureLerpJob job{start.data(), end.data(), result.data(), std::clamp(step.t, 0.0f, 1.0f)};
        // Returns once all batches are done, so the copy below reads a complete blend.
        job.Schedule(result.size(), options.pool);
        result.CopyTo(*picture, options.pool);
        if (!encoder.AddFrame(*picture, step.durationMs)) {
            out.error = encoder.error();
            return out;
        }
        ++out.steps;
        if (stepsDone) stepsDone->store(out.steps);
    }
    out.file = encoder.Finish();
    if (out.file.empty()) out.error = encoder.error();
    return out;
}

RecapExport::RecapExport(std::vector<Frame> frames, std::vector<RecapStep> plan,
                         RecapExportOptions options, Done done)
    : shared_(std::make_shared<Shared>()) {
    // Set before the thread starts and not changed afterwards, so it needs no atomic.
    shared_->steps = static_cast<int>(plan.size());
    std::optional<eng::MainThreadDispatcher::Poster> poster;
    // Without a current application there is no poster: the work still runs, but done is not
    // called.
    if (auto* app = eng::Application::Current()) poster = app->dispatcher().poster();
    // The thread and the posted callback each hold the shared block, so a callback still queued
    // after this object is gone can read the cancel flag.
    thread_ = std::thread([shared = shared_, frames = std::move(frames), plan = std::move(plan),
                           options = std::move(options), done = std::move(done),
                           poster = std::move(poster)]() mutable {
        Result result = Run(frames, plan, options, &shared->stepsDone, &shared->cancel);
        shared->finished.store(true);
        if (shared->cancel.load() || !poster || !done) return;
        poster->Post([shared, done = std::move(done), result = std::move(result)]() mutable {
            // Cancelled after the work ended: the owner has moved on.
            if (!shared->cancel.load()) done(std::move(result));
        });
    });
}

RecapExport::~RecapExport() {
    // Must come before Wait, or the join would last for the whole remaining export.
    Cancel();
    Wait();
}

float RecapExport::progress() const {
    if (shared_->finished.load()) return 1;
    if (shared_->steps <= 0) return 0;
    // The last steps' share is kept back until the file is assembled.
    return std::min(0.99f, static_cast<float>(shared_->stepsDone.load()) / shared_->steps);
}

bool RecapExport::finished() const {
    return shared_->finished.load();
}

void RecapExport::Cancel() {
    shared_->cancel.store(true);
}

void RecapExport::Wait() {
    // The check lets the destructor follow an explicit Wait, as a thread can be joined only once.
    if (thread_.joinable()) thread_.join();
}

}  // namespace Qor
