#pragma once
// One external image service of the generator pool. Each kind speaks its own HTTP API; the
// pool only sees "a sketch, a prompt, a seed and the settings of this pass in, a picture or a
// failure out". Implementations are called from several generator workers at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/Generator.h"

namespace sbserver {

// What one kind of request asks of a service: live frames want few steps at a small size, the
// final picture the full settings.
struct PassSettings {
    int steps = 20;
    float denoisingStrength = 0.6f;
    float cfgScale = 7.0f;
    int size = 512;  // width and height asked for
    // The graph a workflow service runs for this pass; unused by other kinds.
    std::shared_ptr<const nlohmann::json> workflow;
};

class Upstream {
public:
    virtual ~Upstream() = default;
    virtual const std::string& Url() const = 0;
    // A Generated with `unavailable` set and a sentence naming the service on any failure.
    virtual Generated Send(const Sketch& sketch, std::string_view prompt, int64_t seed,
                           const PassSettings& pass) = 0;
};

// Splits "http://host:port/prefix/" into "http://host:port" and "/prefix"; false when the URL
// is not http(s) with a host.
bool SplitServiceUrl(const std::string& url, std::string& origin, std::string& prefix);

}  // namespace sbserver
