// The recap as an animated WebP: 30 recap frames of 512 x 512 (JPEG, as the backend sends
// them) with the default live video settings (recap_time 5 s), made into one file as the result
// screen does (decode, the screen's fades on the job pool, the animation encoder), side by side
// in one run with:
//  - a faster codec setting (quality 75, method 2) instead of ours (quality 80, method 4);
//  - the fades sampled at 30 steps a second instead of the screen's 60;
//  - the baseline: the same pictures written one by one as PNG files (our PNG writer), what a
//    frame-by-frame export would cost.
// Each reports the median ms of a whole export, the file size and the pictures in it; the
// summary after the table gives the ratios to our settings. Medians over 5 repetitions.
#include <benchmark/benchmark.h>
#include <webp/demux.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/play/ScreenResultRecap.h"
#include "app/play/TextureLerpJob.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/graphics/Texture.h"

namespace {

constexpr int kSize = 512;
constexpr int kFrames = 30;
constexpr float kRecapTime = 5;
constexpr float kPause = 1 / 60.0f;

// Pictures that change the way a live render does while the user draws: the same scene
// drifting, soft gradients, some texture.
const std::vector<std::vector<uint8_t>>& Frames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int f = 0; f < kFrames; ++f) {
            auto tex = eng::Texture::Create(kSize, kSize, eng::PixelFormat::RGB24);
            uint8_t* p = tex->data();
            const float cx = 200 + 4.0f * f, cy = 260 - 3.0f * f, r = 90 + 2.0f * f;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x, p += 3) {
                    const float d = std::hypot(x - cx, y - cy);
                    const float sun = std::max(0.0f, 1 - d / r);
                    const float grain = std::sin(x * 0.31f + f) * std::cos(y * 0.27f - f) * 12;
                    p[0] = static_cast<uint8_t>(
                        std::clamp(60 + y * 0.3f + sun * 180 + grain, 0.f, 255.f));
                    p[1] = static_cast<uint8_t>(
                        std::clamp(90 + x * 0.2f + sun * 120 - grain, 0.f, 255.f));
                    p[2] = static_cast<uint8_t>(std::clamp(200 - y * 0.25f + grain, 0.f, 255.f));
                }
            out.push_back(eng::EncodeJpeg(*tex));
        }
        return out;
    }();
    return frames;
}

// The pictures the file holds: the codec lengthens a picture instead of storing one that hardly
// differs from it.
int StoredFrames(const std::vector<uint8_t>& file) {
    WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return 0;
    const int frames = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
    WebPDemuxDelete(demux);
    return frames;
}

void Report(benchmark::State& state, size_t bytes, int pictures, int stored) {
    state.counters["file_kB"] = static_cast<double>(bytes) / 1024;
    state.counters["pictures"] = pictures;
    state.counters["stored"] = stored;
}

void Export(benchmark::State& state, Qor::RecapExportOptions options) {
    const auto& frames = Frames();
    auto plan = Qor::PlanRecapAnimation(kFrames, kRecapTime, kPause, options.timing);
    Qor::RecapExport::Result result;
    for (auto _ : state) {
        result = Qor::RecapExport::Run(frames, plan, options);
        if (!result.ok()) state.SkipWithError(result.error.c_str());
    }
    Report(state, result.file.size(), result.steps, StoredFrames(result.file));
}

void BM_RecapExport_Ours(benchmark::State& state) {
    Export(state, {});
}

void BM_RecapExport_FastCodec(benchmark::State& state) {
    Qor::RecapExportOptions options;
    options.webp.quality = 75;
    options.webp.method = 2;
    Export(state, options);
}

void BM_RecapExport_30StepsPerSecond(benchmark::State& state) {
    Qor::RecapExportOptions options;
    options.timing.stepsPerSecond = 30;
    Export(state, options);
}

// The same pictures (decode, the same fades), each written as a PNG file.
void BM_RecapFrames_AsPng(benchmark::State& state) {
    const auto& frames = Frames();
    auto plan = Qor::PlanRecapAnimation(kFrames, kRecapTime, kPause);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        int pairFrom = -1;
        Qor::FadePixels start, end, result;
        auto picture = eng::Texture::Create(kSize, kSize, eng::PixelFormat::RGBA8);
        for (const auto& step : plan) {
            if (step.from != pairFrom) {
                auto a = eng::DecodeImage(frames[step.from]).ToTexture();
                auto b = step.from + 1 < kFrames
                             ? eng::DecodeImage(frames[step.from + 1]).ToTexture()
                             : eng::DecodeImage(frames[step.from]).ToTexture();
                start = Qor::FadePixels::FromTexture(*a);
                end = Qor::FadePixels::FromTexture(*b);
                result = Qor::FadePixels(start.size());
                pairFrom = step.from;
            }
            Qor::TextureLerpJob job{start.data(), end.data(), result.data(), step.t};
            job.Schedule(result.size());
            result.CopyTo(*picture);
            bytes += eng::EncodePng(*picture).size();
        }
    }
    Report(state, bytes, static_cast<int>(plan.size()), static_cast<int>(plan.size()));
}

#define RECAP_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime()
RECAP_BENCH(BM_RecapExport_Ours);
RECAP_BENCH(BM_RecapExport_FastCodec);
RECAP_BENCH(BM_RecapExport_30StepsPerSecond);
RECAP_BENCH(BM_RecapFrames_AsPng);

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            Row& row = rows_[run.run_name.function_name];
            row.ms = run.GetAdjustedRealTime();
            if (auto it = run.counters.find("file_kB"); it != run.counters.end())
                row.kB = it->second.value;
            if (auto it = run.counters.find("pictures"); it != run.counters.end())
                row.pictures = it->second.value;
            if (auto it = run.counters.find("stored"); it != run.counters.end())
                row.stored = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ours = rows_.find("BM_RecapExport_Ours");
        if (ours == rows_.end()) return;
        std::printf("\nrecap export, %d frames of %d x %d, recap_time %.0f s (medians):\n", kFrames,
                    kSize, kSize, kRecapTime);
        for (const auto& [name, row] : rows_)
            std::printf(
                "  %-34s %8.0f ms  %8.0f kB  %4.0f pictures (%4.0f stored)  time x%.2f  size "
                "x%.2f\n",
                name.c_str(), row.ms, row.kB, row.pictures, row.stored, row.ms / ours->second.ms,
                row.kB / ours->second.kB);
    }

private:
    struct Row {
        double ms = 0, kB = 0, pictures = 0, stored = 0;
    };
    std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
