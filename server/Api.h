#pragma once
// The backend's endpoints as plain functions of a request, independent of the HTTP library:
// each takes what the request carries and returns the status and body to send. Every answer,
// errors included, is a JSON object with the envelope `statusCode` / `messenger` (and `data`).
// Thread-safe: called from every HTTP connection thread at once.
//
//   Api api(options, store, generator, seed);
//   Reply r = api.Login(body);
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "app/core/json/JsonService.h"
#include "server/Catalogue.h"
#include "server/GenerationQueue.h"
#include "server/Generator.h"
#include "server/ServerOptions.h"
#include "server/Store.h"

namespace sbserver {

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int retryAfterSeconds = 0;  // sent as Retry-After when set
    // False for bodies that are mostly Base64 of a compressed picture: gzip takes milliseconds
    // of a request to save a quarter of them, so they go as they are whatever the client offers.
    bool compressible = true;
};

// Query parameters of a request (last value wins).
using Params = std::map<std::string, std::string, std::less<>>;

inline constexpr size_t kMaxBodyBytes = size_t{8} << 20;
inline constexpr int kMaxSketchSide = 2048;
inline constexpr size_t kMaxPromptBytes = 2000;

// The JSON of a successful generation answer with the picture `jpeg`, byte for byte what the
// answer record's codec writes.
std::string GenerationAnswerJson(int32_t id, std::span<const uint8_t> jpeg, int width, int height);

class Api {
public:
    Api(const ServerOptions& options, Store& store, Generator& generator, CatalogueSeed seed);
    ~Api();

    Reply Login(std::string_view body);
    Reply Categories();
    // baseUrl: scheme and authority that catalogue picture links start with.
    Reply Levels(const Params& query, std::string_view baseUrl);
    Reply ImagePreview(const Params& query);
    Reply CustomPrompt();
    Reply LiveVideoConfigs();
    Reply Generate(std::string_view body, std::string_view accessToken);
    Reply Health();
    // The application's time server: seconds since 1970 UTC as plain text.
    Reply TimeUtc();
    // The application's location lookup: the caller's address and the configured country.
    Reply Location(std::string_view clientAddress);
    // The picture behind a level's imageUrl ("/catalogue/v3/12.png").
    Reply CataloguePicture(std::string_view version, std::string_view levelText);

    // Error answer with the envelope; public so the HTTP layer answers 404/413 the same way.
    Reply Error(int status, std::string message) const;

    const GenerationQueue& queue() const { return queue_; }

private:
    Reply Ok(const Qor::json::Value& tree) const;
    // 400 for a body that is not JSON: the parser's words go to the log only.
    Reply NotJson(const std::string& why) const;
    // The installation behind a token, or empty.
    std::optional<int64_t> Authenticate(std::string_view token);
    // The level's picture as PNG bytes, rendered on first use and then kept.
    std::optional<std::vector<uint8_t>> LevelPng(const LevelRow& level);

    ServerOptions options_;
    Store& store_;
    Generator& generator_;
    CatalogueSeed seed_;
    Qor::JsonService json_;
    GenerationQueue queue_;
    std::mutex rngMutex_;
    std::mt19937_64 rng_;
    std::mutex renderMutex_;
    std::map<std::string, std::shared_future<std::optional<std::vector<uint8_t>>>> rendering_;
    // Whole preview answers by the query that asked for them: a level's picture never changes
    // while the server runs (the catalogue is written at start only). Bounded in bytes.
    std::mutex previewMutex_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> previews_;
    size_t previewBytes_ = 0;
};

}  // namespace sbserver
