/*
 * Sends one sketch to an HTTP image service and turns the first picture of the answer into RGB
 * pixels. The constructor splits the base URL into origin_ and prefix_, Generate fills a
 * PassSettings from the stored settings, and Send does the exchange with the settings it is given.
 * Send only reads the members and makes its own client, so concurrent calls share no connection.
 */
#include "server/ForwardGenerator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"

namespace sbserver {

namespace {

// The answer carries a few pictures at most; anything far larger is not an answer of ours.
constexpr size_t kMaxAnswerBytes = size_t{64} << 20;

}  // namespace

bool SplitServiceUrl(const std::string& url, std::string& origin, std::string& prefix) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return false;
    size_t pathStart = url.find('/', scheme + 3);
    origin = url.substr(0, pathStart);
    prefix = pathStart == std::string::npos ? "" : url.substr(pathStart);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return origin.size() > scheme + 3;
}

std::string ForwardGenerator::CheckUrl(const std::string& url) {
    std::string origin, prefix;
    if (!SplitServiceUrl(url, origin, prefix))
        return "the forward URL must look like http://host:port";
    return {};
}

ForwardGenerator::ForwardGenerator(ForwardSettings settings) : settings_(std::move(settings)) {
    SplitServiceUrl(settings_.baseUrl, origin_, prefix_);
}

Generated ForwardGenerator::Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) {
    PassSettings pass;
    pass.steps = settings_.steps;
    pass.denoisingStrength = settings_.denoisingStrength;
    pass.cfgScale = settings_.cfgScale;
    pass.size = settings_.outputSize;
    return Send(sketch, prompt, seed, pass);
}

Generated ForwardGenerator::Send(const Sketch& sketch, std::string_view prompt, int64_t seed,
                                 const PassSettings& pass) {
    Generated out;
    // Each early return below reports an upstream failure; the flag is cleared only once a picture
    // is decoded.
    out.unavailable = true;
    const std::string where = "the image service at " + settings_.baseUrl;
    if (origin_.empty()) {
        out.error = where + " is not a usable URL";
        return out;
    }
    nlohmann::json body = {
        {"init_images", {eng::Base64Encode(sketch.png)}},
        {"prompt", std::string(prompt)},
        {"seed", seed},
        {"denoising_strength", pass.denoisingStrength},
        {"steps", pass.steps},
        {"cfg_scale", pass.cfgScale},
        {"width", pass.size},
        {"height", pass.size},
        {"batch_size", 1},
        {"n_iter", 1},
    };

    httplib::Client client(origin_);
    // Connecting gets at most 10 seconds: a timeout of 120 gives 10, one of 5 stays 5.
    client.set_connection_timeout(std::min(settings_.timeoutSeconds, 10), 0);
    client.set_read_timeout(settings_.timeoutSeconds, 0);
    client.set_write_timeout(settings_.timeoutSeconds, 0);

    std::string answer;
    bool tooLarge = false;
    httplib::Request req;
    req.method = "POST";
    req.path = prefix_ + "/sdapi/v1/img2img";
    req.headers.emplace("Content-Type", "application/json");
    req.body = body.dump();
    // The size is checked before appending, so answer never grows past the limit. Returning false
    // aborts the transfer, which makes send fail as well; tooLarge is therefore tested before res,
    // to report the real reason.
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (answer.size() + n > kMaxAnswerBytes) {
            tooLarge = true;
            return false;
        }
        answer.append(data, n);
        return true;
    };
    auto res = client.send(req);
    if (tooLarge) {
        out.error = where + " answered with more than 64 MB";
        return out;
    }
    if (!res) {
        auto err = res.error();
        out.error = where + (err == httplib::Error::Read || err == httplib::Error::ConnectionTimeout
                                 ? " did not answer in time (" + httplib::to_string(err) + ")"
                                 : " could not be reached (" + httplib::to_string(err) + ")");
        return out;
    }
    if (res->status != 200) {
        out.error = where + " answered with status " + std::to_string(res->status);
        return out;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value. The order of the
    // checks matters: "images" is looked up only in an object, and [0] is read only from a list
    // that is not empty.
    auto j = nlohmann::json::parse(answer, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("images") || !j["images"].is_array() ||
        j["images"].empty() || !j["images"][0].is_string()) {
        out.error = where + " answered without a picture in \"images\"";
        return out;
    }
    auto bytes = eng::DecodeDataUrlPayload(j["images"][0].get_ref<const std::string&>());
    if (!bytes) {
        out.error = where + " answered with a picture that is not Base64";
        return out;
    }
    auto decoded = eng::DecodeImage(*bytes, eng::PixelFormat::RGB24);
    if (!decoded) {
        out.error = where + " answered with an unreadable picture: " + decoded.error;
        return out;
    }
    // Width and height come from the decoded picture, which may differ from the pass.size asked
    // for.
    Image img;
    img.width = decoded.width;
    img.height = decoded.height;
    img.rgb = std::move(decoded.pixels);
    out.image = std::move(img);
    out.unavailable = false;
    return out;
}

}  // namespace sbserver
