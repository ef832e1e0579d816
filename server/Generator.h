#pragma once
// One interface for every way of turning a sketch into a picture. Implementations are called
// from several generator workers at once and must be thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/Image.h"

namespace sbserver {

struct Sketch {
    const Image& pixels;   // decoded sketch
    std::string_view png;  // the sketch as the client sent it (PNG bytes), for forwarders
    bool live = false;     // a live frame while drawing rather than the final picture
};

struct Generated {
    std::optional<Image> image;  // set on success
    std::string error;           // why not, for the client and the log
    bool unavailable = false;    // an upstream failure (answered 502) rather than bad input
};

class Generator {
public:
    virtual ~Generator() = default;
    virtual std::string_view Name() const = 0;
    virtual Generated Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) = 0;
};

// Does no work: answers the sketch itself, so the rest of a request (decode, JPEG encode of a
// picture of the same size, answer) costs what it costs with a real generator. The benchmarks
// use it to show what the server itself costs per request.
class NullGenerator final : public Generator {
public:
    std::string_view Name() const override { return "null"; }
    Generated Generate(const Sketch& sketch, std::string_view, int64_t) override {
        Generated g;
        g.image = sketch.pixels;
        return g;
    }
};

}  // namespace sbserver
