#pragma once
// Hands generation to an external img2img service in the widely used form
// POST {base}/sdapi/v1/img2img with `init_images` (Base64 PNG), `prompt`, `seed`,
// `denoising_strength`, `steps`, `cfg_scale`, `width`, `height`, answered with `images` (Base64
// PNG). This is how generation moves to GPU machines. Any failure (unreachable, timeout, an error
// status, an answer without a readable picture) is a Generated with `unavailable` set and a
// sentence naming the service, so the client gets 502 rather than a broken picture.
#include <string>

#include "server/Generator.h"
#include "server/Upstream.h"

namespace sbserver {

struct ForwardSettings {
    std::string baseUrl;  // e.g. "http://gpu-1:7860"; a path prefix is kept
    int timeoutSeconds = 120;
    float denoisingStrength = 0.6f;
    int steps = 20;
    float cfgScale = 7.0f;
    int outputSize = 512;
};

// Also one upstream of the generator pool, where each pass brings its own settings.
class ForwardGenerator final : public Generator, public Upstream {
public:
    explicit ForwardGenerator(ForwardSettings settings);
    std::string_view Name() const override { return "forward"; }
    Generated Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) override;

    const std::string& Url() const override { return settings_.baseUrl; }
    Generated Send(const Sketch& sketch, std::string_view prompt, int64_t seed,
                   const PassSettings& pass) override;

    // Empty when the base URL can be used; otherwise why not.
    static std::string CheckUrl(const std::string& url);

private:
    ForwardSettings settings_;
    std::string origin_;  // scheme://host:port
    std::string prefix_;  // path before /sdapi/...
};

}  // namespace sbserver
