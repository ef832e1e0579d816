// Picture codecs on the capture hot path and the decoders, side by side in one run:
//  - capture of a 512 x 512 canvas (white, ~30 anti-aliased coloured strokes) as a PNG data URL
//    (pack RGB + PNG + Base64 + prefix): ours on one thread and on the job pool, against libpng
//    at its defaults (zlib level 6, adaptive filters) with a plain one-character-at-a-time Base64;
//  - Base64 decoding and encoding of a 160 kB picture: 32 characters a step (AVX2) against the
//    plain loop;
//  - JPEG (quality 90) and PNG (a sketch and a photo-like picture) decoding of 512 x 512 into
//  RGBA8,
//    the PNGs by our decoder and by libspng alone.
// Medians over 5 repetitions unless --benchmark_repetitions says otherwise; a summary with the
// sizes, speed-ups and targets follows the table.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngDataUrl.h"
#include "engine/graphics/PngWriter.h"
#include "engine/jobs/JobPool.h"
#include "tests/engine/graphics/Pictures.h"

namespace {

constexpr int kSize = 512;

// The paint canvas as the capture reads it: RGBA8, opaque.
const std::shared_ptr<eng::Texture>& Canvas() {
    // Built once on the first call and shared afterwards, so the benchmarks that capture it work
    // on the same pixels.
    static const std::shared_ptr<eng::Texture> canvas = [] {
        const sbtest::Picture sketch =
            sbtest::SketchPicture(kSize, kSize, eng::PixelFormat::RGB24, 30);
        std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
        // Widens three bytes to four: pixel 2 is read from bytes 6 to 8 and written to bytes 8 to
        // 10, with its alpha in byte 11.
        for (size_t i = 0; i < static_cast<size_t>(kSize) * kSize; ++i) {
            std::memcpy(&rgba[i * 4], &sketch.pixels[i * 3], 3);
            rgba[i * 4 + 3] = 255;
        }
        return eng::Texture::FromPixels(kSize, kSize, eng::PixelFormat::RGBA8, std::move(rgba));
    }();
    return canvas;
}

// --- the baseline: libpng defaults and a plain Base64 -------------------------------------------

std::string PlainBase64(const std::vector<uint8_t>& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t b : bytes) {
        // Bits gather at the low end and leave six at a time from the top of what is pending.
        // Older bits may stay above them or be shifted out of the 32; the mask with 63 ignores
        // them.
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 63];
        }
    }
    // Left-over bits are moved up to fill a group of six, then padding completes the group of
    // four. The single byte 0x4D gives 19 (T) and keeps the bits 01, which become 010000 = 16 (Q),
    // so the result is TQ==.
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

std::vector<uint8_t> LibpngEncode(const uint8_t* rgb, int width, int height) {
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the structures are freed and an
    // empty file is returned. It must be set before the calls below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Output is appended to the vector handed over as the io pointer, so the file stays in memory
    // and no disk time enters the measurement.
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The cast comes first so that the row offset is computed in size_t and not in int. Rows are
    // packed without padding, width * 3 bytes each.
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The whole reference path: drop the alpha, compress, encode, add the prefix. Packing is inside
// the timed work because our capture also starts from the RGBA texture.
std::string BaselineCapture(const eng::Texture& canvas, size_t* pngSize) {
    const int w = canvas.width(), h = canvas.height();
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    const uint8_t* src = canvas.data();
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        std::memcpy(&rgb[i * 3], &src[i * 4], 3);
    const std::vector<uint8_t> png = LibpngEncode(rgb.data(), w, h);
    *pngSize = png.size();
    return "data:image/png;base64," + PlainBase64(png);
}

// --- the benchmarks -----------------------------------------------------------------------------

std::map<std::string, size_t> g_pngSizes;

void Capture_LibpngDefault(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) benchmark::DoNotOptimize(BaselineCapture(*Canvas(), &size));
    // PrintSummary looks the size up under this key to work out the size ratios, so the key must
    // be the same in both places.
    g_pngSizes["libpng"] = size;
    state.counters["png_bytes"] = static_cast<double>(size);
}

// Shared body of our capture variants. The key names the entry in g_pngSizes that PrintSummary
// reads, and runCoding set to false sends the rows through the general compressor.
void CaptureOurs(benchmark::State& state, eng::PngThreading threading, const char* key,
                 bool runCoding = true) {
    eng::PngOptions options;
    options.threading = threading;
    options.runCoding = runCoding;
    std::string url;
    for (auto _ : state) {
        url = eng::EncodePngDataUrl(*Canvas(), options);
        benchmark::DoNotOptimize(url.data());
    }
    // The PNG size is found by decoding the last URL back, after the timed loop. A URL that does
    // not decode is recorded as 0 bytes.
    const size_t size = eng::DecodeDataUrlPayload(url).value_or(std::vector<uint8_t>{}).size();
    g_pngSizes[key] = size;
    state.counters["png_bytes"] = static_cast<double>(size);
}
void Capture_OursOneThread(benchmark::State& state) {
    CaptureOurs(state, eng::PngThreading::Serial, "serial");
}
void Capture_OursJobPool(benchmark::State& state) {
    CaptureOurs(state, eng::PngThreading::JobPool, "pool");
}
// Our writer without the run encoder (libdeflate for every row): what the run encoder replaces.
void Capture_OursGeneralCompressorOneThread(benchmark::State& state) {
    CaptureOurs(state, eng::PngThreading::Serial, "general", false);
}
void Capture_OursGeneralCompressorJobPool(benchmark::State& state) {
    CaptureOurs(state, eng::PngThreading::JobPool, "generalPool", false);
}

using Decoder = eng::DecodedImage (*)(std::span<const uint8_t>, eng::PixelFormat,
                                      const eng::DecodeLimits&);

// Both decoders go through the same function pointer and the same loop, so they differ only in the
// decoding itself. The pixels are passed to DoNotOptimize so that the work cannot be dropped.
void DecodeBytes(benchmark::State& state, const std::vector<uint8_t>& bytes,
                 Decoder decode = eng::DecodeImage) {
    for (auto _ : state) {
        auto image = decode(bytes, eng::PixelFormat::RGBA8, {});
        if (!image.ok()) state.SkipWithError(image.error.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void Decode_Jpeg512Q90(benchmark::State& state) {
    // Encoded once, before the timed loop starts, so the cost of making the picture stays out of
    // the decoding time.
    static const auto jpeg = [] {
        const auto photo = sbtest::PhotoPicture(kSize, kSize, eng::PixelFormat::RGB24);
        return eng::EncodeJpeg(photo.pixels.data(), kSize, kSize, eng::PixelFormat::RGB24, 0,
                               {.quality = 90});
    }();
    DecodeBytes(state, jpeg);
}
// A capture as the server receives it, and a photo-like picture; our decoder (which takes its own
// path for these files) against libspng on the same bytes.
const std::vector<uint8_t>& SketchPng() {
    // The alpha is dropped here, so the file holds RGB and the decoders have to add the fourth
    // channel for their RGBA8 output.
    static const auto png = eng::EncodePng(*Canvas(), {.alpha = eng::PngAlpha::Drop});
    return png;
}
const std::vector<uint8_t>& PhotoPng() {
    static const auto png = [] {
        const auto photo = sbtest::PhotoPicture(kSize, kSize, eng::PixelFormat::RGB24);
        return eng::EncodePng(photo.pixels.data(), kSize, kSize, eng::PixelFormat::RGB24);
    }();
    return png;
}
void Decode_Png512Sketch(benchmark::State& state) {
    DecodeBytes(state, SketchPng());
}
void Decode_Png512SketchLibspng(benchmark::State& state) {
    DecodeBytes(state, SketchPng(), eng::DecodePngGeneral);
}
void Decode_Png512Photo(benchmark::State& state) {
    DecodeBytes(state, PhotoPng());
}
void Decode_Png512PhotoLibspng(benchmark::State& state) {
    DecodeBytes(state, PhotoPng(), eng::DecodePngGeneral);
}

// A generation answer's picture: 120 kB of JPEG, 160 kB of Base64.
const std::string& AnswerBase64() {
    static const std::string text = [] {
        // 122880 bytes divide evenly by 3, so the text is exactly 163840 characters with no
        // padding.
        std::vector<uint8_t> bytes(120 * 1024);
        uint32_t x = 1;
        // A repeatable sequence from a fixed start, wrapping at 32 bits, so each run encodes the
        // same data. The top byte is taken because the low bits of such a sequence repeat after
        // short cycles. The first step gives 1015568748, whose top byte is 60.
        for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
        return eng::Base64Encode(bytes);
    }();
    return text;
}
// Takes the decoder as an argument so that the vector version and the portable loop are timed by
// the same code.
void Base64Decode160k(benchmark::State& state,
                      bool (*decode)(std::string_view, std::vector<uint8_t>&)) {
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // The decoder appends, so without this the output would grow by 122880 bytes on each pass.
        // Clearing keeps the capacity, so later passes do not have to allocate again.
        out.clear();
        if (!decode(AnswerBase64(), out)) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in Base64 characters read, not in bytes produced: 163840 for each
    // pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * AnswerBase64().size()));
}
void Base64_Decode160k(benchmark::State& state) {
    Base64Decode160k(state, eng::Base64DecodeAppend);
}
void Base64_Decode160kPortable(benchmark::State& state) {
    Base64Decode160k(state, eng::Base64DecodeAppendPortable);
}
void Base64Encode120k(benchmark::State& state,
                      void (*encode)(std::span<const uint8_t>, std::string&)) {
    // The input is recovered from the shared text once, ahead of the loop. The dereference relies
    // on that text coming from our own encoder and so being valid.
    const std::vector<uint8_t> bytes = *eng::Base64Decode(AnswerBase64());
    std::string out;
    for (auto _ : state) {
        out.clear();
        encode(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Here the input is the raw picture, so a pass counts 122880 bytes. The byte rates of decoding
    // and encoding therefore measure different sides of the conversion.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
void Base64_Encode120k(benchmark::State& state) {
    Base64Encode120k(state, eng::Base64EncodeAppend);
}
void Base64_Encode120kPortable(benchmark::State& state) {
    Base64Encode120k(state, eng::Base64EncodeAppendPortable);
}

BENCHMARK(Capture_LibpngDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(Capture_OursOneThread)->Unit(benchmark::kMillisecond);
// Job pool variants report real time, since work done on other threads does not show in the
// calling thread's CPU time.
BENCHMARK(Capture_OursJobPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Capture_OursGeneralCompressorOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(Capture_OursGeneralCompressorJobPool)->Unit(benchmark::kMillisecond)->UseRealTime();
// PrintSummary treats the Base64 medians as microseconds, so this unit and the formula there have
// to change together.
BENCHMARK(Base64_Decode160k)->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64_Decode160kPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64_Encode120k)->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64_Encode120kPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(Decode_Jpeg512Q90)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Png512Sketch)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Png512SketchLibspng)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Png512Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_Png512PhotoLibspng)->Unit(benchmark::kMillisecond);

using SummaryReporter = sbbench::MedianReporter;

// Prints only what was measured. Names passed to get are those of the benchmark functions, so
// renaming one means changing it here as well.
void PrintSummary(const SummaryReporter& r) {
    auto get = [&](const char* name) {
        auto it = r.ms.find(name);
        // A benchmark left out by a filter reads as 0, and the tests for values above 0 below then
        // skip its line instead of dividing by it.
        return it == r.ms.end() ? 0.0 : it->second;
    };
    const double base = get("Capture_LibpngDefault"), one = get("Capture_OursOneThread"),
                 pool = get("Capture_OursJobPool");
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("\n");
    if (base > 0) {
        std::printf("Capture of a %d x %d sketch as a PNG data URL (medians)\n", kSize, kSize);
        std::printf("  libpng default + plain Base64 : %7.3f ms  %7zu PNG bytes\n", base,
                    g_pngSizes["libpng"]);
    }
    // Speed-up is baseline time over our time, so larger is better: 20 ms against 2.5 ms prints
    // 8.00x. The size ratio is ours over libpng's, so smaller is better.
    if (base > 0 && one > 0)
        std::printf(
            "  ours, one thread              : %7.3f ms  %7zu PNG bytes   %5.2fx faster (target >= "
            "5x), size %.3fx (target <= 1.1x)\n",
            one, g_pngSizes["serial"], base / one,
            double(g_pngSizes["serial"]) / g_pngSizes["libpng"]);
    if (base > 0 && pool > 0)
        std::printf(
            "  ours, job pool (%2zu workers)   : %7.3f ms  %7zu PNG bytes   %5.2fx faster (target "
            ">= 8x on 4+ cores; %u here; a 512 x 512 capture stays on the calling thread), size "
            "%.3fx\n",
            eng::JobPool::Shared().workerCount(), pool, g_pngSizes["pool"], base / pool, cores,
            double(g_pngSizes["pool"]) / g_pngSizes["libpng"]);
    // The general compressor figures show how much of the gain comes from the run encoder alone,
    // as the rest of the writer is the same.
    const double general = get("Capture_OursGeneralCompressorOneThread"),
                 generalPool = get("Capture_OursGeneralCompressorJobPool");
    if (base > 0 && general > 0)
        std::printf(
            "  without the run encoder, one thread: %7.3f ms  %7zu PNG bytes   %5.2fx faster; "
            "the run encoder %.2fx faster than it\n",
            general, g_pngSizes["general"], base / general, general / one);
    if (base > 0 && generalPool > 0)
        std::printf(
            "  without the run encoder, job pool  : %7.3f ms  %7zu PNG bytes   %5.2fx faster\n",
            generalPool, g_pngSizes["generalPool"], base / generalPool);
    // Bytes per microsecond are megabytes per second, so a further division by 1000 gives GB/s:
    // 160 kB in 20 us is 163840 / 20 / 1000 = 8.19.
    auto base64 = [&](const char* what, const char* fast, const char* plain, double kB) {
        const double f = get(fast), p = get(plain);  // microseconds
        if (f > 0 && p > 0)
            std::printf("  Base64 %s : %7.1f us (%5.2f GB/s), plain loop %7.1f us: %5.2fx\n", what,
                        f, kB * 1024 / f / 1000, p, p / f);
    };
    if (get("Base64_Decode160k") > 0 || get("Base64_Encode120k") > 0)
        std::printf("Base64 of a generated picture (medians)\n");
    base64("decode, 160 kB", "Base64_Decode160k", "Base64_Decode160kPortable",
           AnswerBase64().size() / 1024.0);
    // Encoding is rated by its raw input. Three quarters of the text length gives it exactly
    // because the text has no padding: 163840 * 3 / 4 / 1024 = 120 kB.
    base64("encode, 120 kB", "Base64_Encode120k", "Base64_Encode120kPortable",
           AnswerBase64().size() * 3 / 4 / 1024.0);
    const double jpeg = get("Decode_Jpeg512Q90"), sketch = get("Decode_Png512Sketch"),
                 photo = get("Decode_Png512Photo");
    if (jpeg > 0 || sketch > 0 || photo > 0 || get("Decode_Png512SketchLibspng") > 0 ||
        get("Decode_Png512PhotoLibspng") > 0)
        std::printf("Decoding %d x %d into RGBA8 (medians)\n", kSize, kSize);
    if (jpeg > 0)
        std::printf("  JPEG quality 90: %6.3f ms (target <= 2.5 ms: %s)\n", jpeg,
                    jpeg <= 2.5 ? "met" : "missed");
    // The comparison needs both times. When a filter left only one of the two decoders, that time
    // is printed without a ratio, and with neither nothing is printed.
    auto png = [&](const char* what, double ours, const char* libspngName, size_t bytes) {
        const double libspng = get(libspngName);
        if (ours > 0 && libspng > 0)
            std::printf("  PNG %-10s : %6.3f ms, libspng %6.3f ms: %5.2fx faster  (%zu bytes)\n",
                        what, ours, libspng, libspng / ours, bytes);
        else if (ours > 0)
            std::printf("  PNG %-10s : %6.3f ms\n", what, ours);
        else if (libspng > 0)
            std::printf("  PNG %-10s : libspng %6.3f ms\n", what, libspng);
    };
    // The size argument is evaluated even when no line is printed, so a picture that no benchmark
    // has asked for yet is encoded here.
    png("sketch", sketch, "Decode_Png512SketchLibspng", SketchPng().size());
    png("photo-like", photo, "Decode_Png512PhotoLibspng", PhotoPng().size());
}

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    // A failed run ends with exit code 1 and prints no summary.
    if (sbbench::RunRepeated(argc, argv, reporter) != 0) return 1;
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
