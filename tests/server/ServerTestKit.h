#pragma once
// Shared pieces of the tests that talk to a real server over loopback: a client, a login, and
// sketch bodies made the way the application makes them.
#include <httplib.h>

#include <string>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/PngWriter.h"
#include "server/SketchPen.h"
#include "tests/support/ServerProcess.h"

namespace sbserver::testkit {

inline httplib::Client Client(const sbtest::ServerProcess& server, int timeoutSeconds = 30) {
    httplib::Client c(server.host(), server.port());
    c.set_read_timeout(timeoutSeconds, 0);
    c.set_write_timeout(timeoutSeconds, 0);
    c.set_connection_timeout(10, 0);
    return c;
}

inline std::string LoginBody(const std::string& uuid) {
    Qor::LoginRequest req;
    req.uuid = uuid;
    req.platform = "android";
    return Qor::JsonService().ToJson(req);
}

// Logs in as `uuid` and returns the token (empty on failure).
inline std::string Login(httplib::Client& c, const std::string& uuid = "test-device") {
    auto res = c.Post("/api/auth/login-anonymous", LoginBody(uuid), "application/json");
    if (!res || res->status != 200) return {};
    auto answer = Qor::JsonService().FromJson<Qor::LoginResponse>(res->body);
    return answer && answer->data && answer->data->accessToken ? *answer->data->accessToken
                                                               : std::string();
}

// A small stroke sketch as the application's PNG data URL.
inline std::string SketchDataUrl(int size = 128, int variant = 0) {
    Image img(size, size);
    SketchPen pen(img);
    float k = size / 128.0f;
    pen.Circle({64 * k, 64 * k}, (30 + variant % 7) * k, 3 * k, {200, 40, 40});
    pen.Line({10 * k, 110 * k}, {118 * k, (100 + variant % 9) * k}, 3 * k, {40, 140, 40});
    auto png = eng::EncodePng(img.rgb.data(), img.width, img.height, eng::PixelFormat::RGB24);
    return eng::MakePngDataUrl(png);
}

inline std::string GenerateBody(const std::string& prompt, const std::string& image, int level = -1,
                                int64_t seed = 42, const char* type = "live_generate") {
    Qor::GenerateImageRequest req;
    req.prompt = prompt;
    req.image = image;
    req.level = level;
    req.generateType = type;
    req.seed = seed;
    return Qor::JsonService().ToJson(req);
}

inline httplib::Result Generate(httplib::Client& c, const std::string& token,
                                const std::string& body) {
    httplib::Headers h = {{"x-access-token", token}};
    return c.Post("/api/image/generate/v1", h, body, "application/json");
}

// The envelope of any answer: statusCode matches the HTTP status and a message is present.
inline ::testing::AssertionResult IsEnvelope(const httplib::Result& res) {
    if (!res)
        return ::testing::AssertionFailure() << "no answer: " << httplib::to_string(res.error());
    auto r = Qor::JsonService().FromJson<Qor::Response>(res->body);
    if (!r)
        return ::testing::AssertionFailure() << "not a JSON envelope: " << res->body.substr(0, 200);
    if (r->statusCode != std::to_string(res->status))
        return ::testing::AssertionFailure()
               << "statusCode " << r->statusCode.value_or("null") << " for HTTP " << res->status;
    if (!r->messenger || r->messenger->empty())
        return ::testing::AssertionFailure() << "no messenger";
    return ::testing::AssertionSuccess();
}

}  // namespace sbserver::testkit
