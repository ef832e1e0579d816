/*
 * Answers the server's requests: the endpoint methods turn a query or body into a Reply, mostly by
 * filling a record, writing it through its codec and wrapping it with Ok, while refusals go
 * through Error. Login records an installation and hands out the token that Generate demands.
 * Level pictures are rendered on first demand, kept in the store and shared by ImagePreview and
 * CataloguePicture. Generate validates on the calling thread, then gives decoding, generating and
 * encoding to the queue and waits. Separate mutexes guard the renders in flight, the preview cache
 * and the random engine.
 */
#include "server/Api.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "app/records/ApiRecords.h"
#include "engine/core/Log.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngWriter.h"
#include "server/AccessTokens.h"
#include "server/Connections.h"
#include "server/LevelSketch.h"
#include "server/SketchRenderer.h"

namespace sbserver {

namespace {

using Qor::json::Value;

constexpr int kTokensKeptPerInstallation = 10;
constexpr int kMaxPageSize = 500;
constexpr size_t kMaxIdBytes = 256;

// Wall-clock time, since the values are stored and compared with later ones; the duration in
// Generate is taken from steady_clock, which clock changes do not disturb.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The whole text must be the number: "12a" stops before the end, "+5" and "" do not parse, and a
// value too big for 64 bits sets ec, so all of them give nullopt just like a value outside lo to
// hi.
std::optional<int64_t> ParseInt(std::string_view text, int64_t lo, int64_t hi) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// Reads a record from an already parsed object; an error text when a member has the wrong type.
template <class T>
std::string ReadRecord(const Value& tree, T& out) {
    try {
        Qor::json::Codec<T>::Read(tree, out);
    } catch (const Qor::json::ReadError& e) {
        return e.path().empty() ? e.what() : e.path() + ": " + e.what();
    } catch (const std::exception& e) {
        // Unlike a ReadError, whose path and text go back to the client, other exceptions are only
        // logged and the client gets a fixed phrase.
        eng::Log::Info("reading a body: " + LoggablePath(e.what()));
        return "a member has the wrong type";
    }
    return {};
}

// The members a body must carry, present even when null.
std::string MissingMember(const Value& tree, std::initializer_list<const char*> names) {
    // Stops at the first absent name, so a body lacking several members is told of one at a time,
    // in the order of the list.
    for (const char* n : names)
        if (!tree.contains(n)) return n;
    return {};
}

// Width and height from a PNG's header, before anything is decoded.
bool PngSize(const std::vector<uint8_t>& png, uint32_t& w, uint32_t& h) {
    // A PNG opens with 8 signature bytes and the header chunk's 4 length and 4 type bytes, so the
    // big-endian width is at 16 and the height at 20. Bytes 0, 0, 4, 0 read as 1024. Only the
    // length is checked here; DecodePng judges the rest later.
    if (png.size() < 24) return false;
    auto be = [&](size_t o) {
        return static_cast<uint32_t>(png[o]) << 24 | static_cast<uint32_t>(png[o + 1]) << 16 |
               static_cast<uint32_t>(png[o + 2]) << 8 | png[o + 3];
    };
    w = be(16);
    h = be(20);
    return true;
}

// The last resort of CustomPrompt, which picks an index up to size() - 1, so this list must not
// become empty.
const std::vector<std::string>& BuiltinPrompts() {
    static const std::vector<std::string> prompts = {
        "a friendly dragon reading a book under a tree",
        "a lighthouse on a cliff at sunset",
        "a cat astronaut floating among the stars",
        "a cozy cabin in a snowy forest at night",
        "a hot air balloon over green hills",
        "a whale swimming through a coral reef",
    };
    return prompts;
}

}  // namespace

Api::Api(const ServerOptions& options, Store& store, Generator& generator, CatalogueSeed seed)
    : options_(options),
      store_(store),
      generator_(generator),
      seed_(std::move(seed)),
      queue_(EffectiveWorkers(options), options.queue),
      rng_(std::random_device{}()) {}

Api::~Api() = default;

Reply Api::Ok(const Value& tree) const {
    return {200, json_.Dump(tree)};
}

Reply Api::Error(int status, std::string message) const {
    Qor::Response r;
    r.statusCode = std::to_string(status);
    r.messenger = std::move(message);
    Value tree = Qor::json::Codec<Qor::Response>::Write(r);
    // Written after the codec has run, so that an error body carries an explicit null data member
    // whatever the codec does with an unset one.
    tree["data"] = nullptr;
    Reply out{status, json_.Dump(tree)};
    return out;
}

Reply Api::NotJson(const std::string& why) const {
    eng::Log::Info("unreadable JSON body: " + LoggablePath(why));  // may quote the body
    return Error(400, "the body must be a JSON object");
}

Reply Api::Login(std::string_view body) {
    std::string why;
    auto tree = json_.ToJObject(body, &why);
    if (!tree) return NotJson(why);
    Qor::LoginRequest req;
    // Cleared before reading, so a body without the member leaves it empty whatever value the
    // record starts with.
    req.deviceToken.reset();
    if (auto err = ReadRecord(*tree, req); !err.empty())
        return Error(400, "bad login body: " + err);
    if (!req.uuid || req.uuid->empty())
        return Error(400, "uuid is missing: send the installation's identifier");
    // The limits count bytes, not characters, and an absent member counts as empty.
    if (req.uuid->size() > kMaxIdBytes || req.platform.value_or("").size() > 32 ||
        req.idfa.value_or("").size() > kMaxIdBytes ||
        req.pseudoId.value_or("").size() > kMaxIdBytes ||
        req.deviceToken.value_or("").size() > 4096)
        return Error(400, "a member of the login body is too long");
    // PostgreSQL text cannot hold NUL: refused here rather than cut short in the store.
    for (const std::string& m : {*req.uuid, req.platform.value_or(""), req.idfa.value_or(""),
                                 req.pseudoId.value_or(""), req.deviceToken.value_or("")})
        if (m.find('\0') != std::string::npos)
            return Error(400, "a member of the login body holds a NUL character");

    InstallationInfo info{*req.uuid, req.platform.value_or(""), req.idfa.value_or(""),
                          req.pseudoId.value_or(""), req.deviceToken.value_or("")};
    const int64_t now = NowMs();
    int64_t installation = store_.UpsertInstallation(info, now);
    // The installation is already stored at this point, so a failure here leaves it recorded
    // without a new token, and the client has to log in again.
    auto token = NewAccessToken();
    if (!token) return Error(500, "no random source for a token; try again");
    // The store gets the hash and the plain token goes only into the answer below, so a token the
    // client loses cannot be read back; it needs a new login.
    store_.AddToken(installation, HashAccessToken(*token), now, kTokensKeptPerInstallation);

    Qor::LoginResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    auto& data = answer.data.emplace();
    data.accessToken = *token;
    // Assigned, not emplaced: clang does not see nested records as default-constructible.
    data.userInfo = Qor::LoginResponse::M_Data::M_UserInfo{installation};
    data.versionStatus = "latest";
    auto& live = data.liveRenderConfig.emplace();
    live.refreshRate = options_.refreshRate;
    live.is_realtime_render = options_.realtimeRender;
    auto& custom = data.customPromptConfig.emplace();
    custom.custom_prompt_logic = options_.customPromptLogic;
    custom.home_tab = options_.homeTab;
    return Ok(Qor::json::Codec<Qor::LoginResponse>::Write(answer));
}

Reply Api::Categories() {
    Qor::ListCategoriesResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    auto& data = answer.data.emplace();
    for (const auto& c : store_.Categories()) {
        Qor::CategoriesResponseData row;
        row.id = c.id;
        row.code = c.code;
        row.name = c.name;
        row.description = c.description;
        row.status = c.status;
        data.rows.push_back(std::move(row));
    }
    data.count = static_cast<int32_t>(data.rows.size());
    return Ok(Qor::json::Codec<Qor::ListCategoriesResponse>::Write(answer));
}

Reply Api::Levels(const Params& query, std::string_view baseUrl) {
    LevelQuery q;
    // The fallback stands in for an absent key only: "page=" yields an empty text, which ParseInt
    // refuses, and so ends in a 400 rather than in page 1.
    auto get = [&](const char* key, const char* fallback) -> std::string {
        auto it = query.find(key);
        return it == query.end() ? fallback : it->second;
    };
    auto page = ParseInt(get("page", "1"), 1, 1000000);
    if (!page) return Error(400, "page must be a whole number from 1");
    auto size = ParseInt(get("pageSize", "200"), 1, kMaxPageSize);
    if (!size)
        return Error(400,
                     "pageSize must be a whole number from 1 to " + std::to_string(kMaxPageSize));
    q.page = static_cast<int>(*page);
    q.pageSize = static_cast<int>(*size);
    std::string order = get("order", "-level");
    if (order == "-level")
        q.order = LevelOrder::LevelDescending;
    else if (order == "level")
        q.order = LevelOrder::LevelAscending;
    else
        return Error(400, "order must be \"-level\" or \"level\"");
    q.version = get("levelVersion", "v3");
    if (q.version != "v3" && q.version != "v4")
        return Error(400, "levelVersion must be \"v3\" or \"v4\"");
    std::string category = get("categoryCode", kCategoryAll);
    // An empty category is taken as the whole catalogue, more lenient than the parameters above,
    // where an empty value is an error.
    if (category.empty()) category = kCategoryAll;

    Qor::ListLevelResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    auto& data = answer.data.emplace();
    if (category == kCategoryCompleted) {
        // Which levels a player completed is known only to the application.
        return Ok(Qor::json::Codec<Qor::ListLevelResponse>::Write(answer));
    }
    if (category != kCategoryAll) {
        bool known = false;
        // Checked against the store's own categories, so a misspelt code gets a 404 instead of an
        // empty page that looks like a valid answer.
        for (const auto& c : store_.Categories()) known = known || c.code == category;
        if (!known) return Error(404, "unknown category \"" + category + "\"");
        q.category = category;
    }
    LevelPage levels = store_.Levels(q);
    // Taken from the store's total, whereas Categories counts the rows it sends, because this
    // answer holds just one page.
    data.count = levels.total;
    for (const auto& l : levels.rows) {
        auto row = std::make_shared<Qor::LevelResponseData>();
        row->id = l.id;
        row->level = l.level;
        row->prompt = l.prompt;
        row->title = l.title;
        row->description = l.description;
        row->backgroundColor = l.backgroundColor;
        row->category = l.categories;
        // Version v3 and level 12 give baseUrl + "/catalogue/v3/12.png"; CataloguePicture takes
        // the same version and number, so the two must change together.
        row->imageUrl = std::string(baseUrl) + "/catalogue/" + l.version + "/" +
                        std::to_string(l.level) + ".png";
        row->others.emplace().likeDescription = l.likeText;
        data.rows.push_back(std::move(row));
    }
    return Ok(Qor::json::Codec<Qor::ListLevelResponse>::Write(answer));
}

std::optional<std::vector<uint8_t>> Api::LevelPng(const LevelRow& level) {
    if (auto kept = store_.Picture(level.version, level.level)) return kept;
    // One render per picture even when many clients ask at once; the others wait for it.
    const std::string key = level.version + "/" + std::to_string(level.level);
    // Every caller that gets here makes a promise, but only the one that finds no entry for the
    // key puts its future in the map and fulfils it.
    std::promise<std::optional<std::vector<uint8_t>>> mine;
    std::shared_future<std::optional<std::vector<uint8_t>>> pending;
    bool renderHere = false;
    {
        // Looking up and inserting happen under one lock, otherwise two callers could both find
        // the key absent and both render.
        std::lock_guard lock(renderMutex_);
        auto it = rendering_.find(key);
        if (it == rendering_.end()) {
            pending = mine.get_future().share();
            rendering_.emplace(key, pending);
            renderHere = true;
        } else {
            pending = it->second;
        }
    }
    if (renderHere) {
        std::optional<std::vector<uint8_t>> png;
        try {
            Rgb ink = ParseHexColor(level.ink.c_str(), {40, 40, 40});
            Rgb paper = ParseHexColor(level.backgroundColor.c_str(), {255, 255, 255});
            Image sketch = DrawLevelSketch(level.sketch, ink, paper);
            SketchRenderer renderer;
            // The last argument depends on the level number alone, 1012 for level 12, so rendering
            // a level again starts from the same value.
            Image picture = renderer.Render(sketch, level.prompt, 1000 + level.level);
            png = eng::EncodePng(picture.rgb.data(), picture.width, picture.height,
                                 eng::PixelFormat::RGB24);
            // An empty encoding counts as a failure: it is neither stored nor handed out as a
            // picture.
            if (png->empty()) png.reset();
            // Stored before the key is erased below, so a request that starts after the erase
            // finds the picture in the store.
            if (png) store_.AddPicture({level.version, level.level, *png});
        } catch (const std::exception& e) {
            eng::Log::Error(std::string("rendering a level picture failed: ") + e.what());
            png.reset();
        }
        // The result is set before the entry goes, so a caller that still finds the key gets a
        // future that is ready or about to be. After a failure the waiters all get nullopt, and
        // with the key gone a later request tries again.
        mine.set_value(png);
        std::lock_guard lock(renderMutex_);
        rendering_.erase(key);
    }
    return pending.get();
}

Reply Api::ImagePreview(const Params& query) {
    auto it = query.find("level");
    if (it == query.end()) return Error(400, "level is missing: ask for ?level=N");
    // The upper bound makes the casts to int32_t further down lossless.
    auto level = ParseInt(it->second, 0, INT32_MAX);
    if (!level) return Error(400, "level must be a whole number from 0");
    // Level numbers are shared by both catalogues only for the identical first-run level, so the
    // number alone finds the level; levelVersion picks one explicitly.
    std::vector<std::string> versions;
    if (auto v = query.find("levelVersion"); v != query.end()) {
        if (v->second != "v3" && v->second != "v4")
            return Error(400, "levelVersion must be \"v3\" or \"v4\"");
        versions.push_back(v->second);
    } else {
        versions = {"v3", "v4"};
    }
    // An explicit version gives "v3/12" and none gives "/12". The two are cached apart, because
    // without a version the level may come from either catalogue.
    const std::string key =
        (versions.size() == 1 ? versions[0] : "") + "/" + std::to_string(*level);
    if (options_.previewCache) {
        std::lock_guard lock(previewMutex_);
        if (auto kept = previews_.find(key); kept != previews_.end())
            return {.body = *kept->second, .compressible = false};
    }
    std::optional<LevelRow> row;
    // The order decides: v4 is asked only when v3 has no such level.
    for (const auto& v : versions) {
        row = store_.FindLevel(v, static_cast<int32_t>(*level));
        if (row) break;
    }
    if (!row) return Error(404, "unknown level " + std::to_string(*level));
    auto png = LevelPng(*row);
    if (!png) return Error(500, "the level's picture could not be made; try again");

    Qor::GetImagePreviewResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    Qor::GetImagePreviewResponseData d;
    d.id = row->id;
    d.level = row->level;
    d.imagePreview = eng::MakePngDataUrl(*png);
    answer.data.push_back(std::move(d));
    Reply reply = Ok(Qor::json::Codec<Qor::GetImagePreviewResponse>::Write(answer));
    // Nearly all of the body is Base64 of PNG data that is already deflated, so compressing it
    // again would cost time for little; the cached path above sets the same flag.
    reply.compressible = false;
    // 96 MiB, or 100663296 bytes of reply bodies. Nothing is evicted here: once a body no longer
    // fits it is just not kept, and its preview is built anew for each request.
    constexpr size_t kPreviewBudget = size_t{96} << 20;
    if (options_.previewCache) {
        std::lock_guard lock(previewMutex_);
        // The lock was released while the preview was built, so another request may have added the
        // same key meanwhile; without this check its size would be counted twice.
        if (!previews_.count(key) && previewBytes_ + reply.body.size() <= kPreviewBudget) {
            previewBytes_ += reply.body.size();
            previews_.emplace(key, std::make_shared<const std::string>(reply.body));
        }
    }
    return reply;
}

Reply Api::CataloguePicture(std::string_view version, std::string_view levelText) {
    if (version != "v3" && version != "v4") return Error(404, "no such catalogue");
    // The level is part of a picture's address here, so a malformed one is answered as not found,
    // where ImagePreview gives 400 for its query.
    auto level = ParseInt(levelText, 0, INT32_MAX);
    if (!level) return Error(404, "no such level picture");
    auto row = store_.FindLevel(version, static_cast<int32_t>(*level));
    if (!row) return Error(404, "unknown level " + std::string(levelText));
    auto png = LevelPng(*row);
    if (!png) return Error(500, "the level's picture could not be made; try again");
    Reply r;
    r.body.assign(png->begin(), png->end());
    r.contentType = "image/png";
    return r;
}

Reply Api::CustomPrompt() {
    // The first list that is not empty wins: the configured prompts, then those of the seed, then
    // the built-in ones. The lists are never mixed.
    const auto& list = !options_.prompts.empty() ? options_.prompts
                       : !seed_.prompts.empty()  ? seed_.prompts
                                                 : BuiltinPrompts();
    size_t pick;
    {
        std::lock_guard lock(rngMutex_);
        // Both bounds are inclusive, so six prompts give 0 to 5; an empty list would wrap size() -
        // 1 around, which the choice above rules out. Drawing changes the engine's state, hence
        // the lock.
        pick = std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng_);
    }
    Qor::CustomPromptResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    answer.data.emplace().stringValue = list[pick];
    return Ok(Qor::json::Codec<Qor::CustomPromptResponse>::Write(answer));
}

Reply Api::LiveVideoConfigs() {
    Qor::LiveVideoConfigResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    auto& cfg = answer.data.emplace().liveVideoConfig.emplace();
    cfg.recap_time = options_.recapTime;
    cfg.max_recap_frames = options_.maxRecapFrames;
    cfg.min_recap_frames = options_.minRecapFrames;
    return Ok(Qor::json::Codec<Qor::LiveVideoConfigResponse>::Write(answer));
}

Reply Api::Health() {
    // Read once, so the four figures below come from the same call rather than from different
    // moments.
    auto load = queue_.CurrentLoad();
    Value tree = Value::object();
    tree["statusCode"] = "200";
    tree["messenger"] = "ok";
    tree["data"] = {{"status", "ok"},          {"generator", std::string(generator_.Name())},
                    {"workers", load.workers}, {"running", load.running},
                    {"waiting", load.waiting}, {"capacity", load.capacity}};
    return Ok(tree);
}

Reply Api::TimeUtc() {
    Reply r;
    // Whole seconds, with the rest cut off: 1700000000123 ms becomes 1700000000.
    r.body = std::to_string(NowMs() / 1000);
    r.contentType = "text/plain";
    return r;
}

Reply Api::Location(std::string_view clientAddress) {
    Value tree = Value::object();
    tree["ipAddress"] = std::string(clientAddress);
    // The country comes from the options and is not looked up from the client's address, so every
    // client gets the same one.
    tree["countryCode"] = options_.countryCode;
    tree["countryName"] = options_.countryName;
    tree["region"] = "";
    return Ok(tree);
}

std::optional<int64_t> Api::Authenticate(std::string_view token) {
    if (!LooksLikeAccessToken(token)) return std::nullopt;
    // The oldest acceptable time, with 86400000 ms to the day. The cast comes before the
    // multiplication because 30 days are already 2592000000 ms, more than a 32-bit int holds.
    const int64_t notBefore = NowMs() - static_cast<int64_t>(options_.tokenTtlDays) * 86400000;
    return store_.InstallationForToken(HashAccessToken(token), notBefore);
}

Reply Api::Generate(std::string_view body, std::string_view accessToken) {
    // The token is checked before the body is parsed, so a caller who is not logged in costs no
    // JSON work.
    if (accessToken.empty()) return Error(401, "x-access-token is missing: log in first");
    auto installation = Authenticate(accessToken);
    if (!installation) return Error(401, "the access token is not valid: log in again");

    std::string why;
    auto tree = json_.ToJObject(body, &why);
    if (!tree) return NotJson(why);
    // This only asks for presence. A null passes here and is dealt with member by member below:
    // image and generateType are refused, while a null prompt becomes an empty text.
    if (auto m = MissingMember(*tree, {"prompt", "image", "level", "generateType", "seed"});
        !m.empty())
        return Error(400, m + " is missing from the generation body");
    Qor::GenerateImageRequest req;
    if (auto err = ReadRecord(*tree, req); !err.empty())
        return Error(400, "bad generation body: " + err);
    // A seed beyond the 64-bit range arrives as a rounded float (-2^63 - 1 reads as INT64_MIN):
    // only floats that hold an exact whole number are taken.
    if (const Value& seed = (*tree)["seed"];
        seed.is_number_float() && std::fabs(seed.get<double>()) >= 9007199254740992.0)
        return Error(400,
                     "seed must be a whole number from -9223372036854775808 to "
                     "9223372036854775807");
    const std::string prompt = req.prompt.value_or("");
    if (prompt.size() > kMaxPromptBytes)
        return Error(400,
                     "the prompt is longer than " + std::to_string(kMaxPromptBytes) + " bytes");
    if (prompt.find('\0') != std::string::npos)
        return Error(400, "the prompt holds a NUL character");
    const std::string type = req.generateType.value_or("");
    if (type != Qor::GENERATE_TYPE_COMPLETE && type != Qor::GENERATE_TYPE_LIVE)
        return Error(400, "generateType must be \"complete_generate\" or \"live_generate\"");
    if (req.level < -1) return Error(400, "level must be -1 (a typed prompt) or a catalogue level");
    // Level -1 marks a typed prompt and skips this lookup; any other accepted number must exist in
    // the store.
    if (req.level >= 0 && !store_.LevelExists(req.level))
        return Error(400, "unknown level " + std::to_string(req.level));
    if (!req.image) return Error(400, "image is null: send the sketch as a PNG data URL");
    auto parsed = eng::ParseDataUrl(*req.image, {"image/png"}, kMaxBodyBytes);
    if (!parsed) return Error(400, "image must be a PNG data URL: " + parsed.error);
    // The size is read from the header first, so a small file that declares a huge picture is
    // refused before it takes a worker or memory for its pixels. The decode limits in the job hold
    // the decoder to the same bound.
    uint32_t w = 0, h = 0;
    if (!PngSize(parsed.bytes, w, h) || w == 0 || h == 0)
        return Error(400, "image is not a PNG picture");
    if (w > kMaxSketchSide || h > kMaxSketchSide)
        return Error(400, "the sketch is " + std::to_string(w) + " x " + std::to_string(h) +
                              "; at most " + std::to_string(kMaxSketchSide) + " x " +
                              std::to_string(kMaxSketchSide) + " is taken");

    // Decoding, generating and encoding run on a generator worker, so the picture memory in use
    // at once is bounded by the workers, not by the connections. The record is stored as soon as
    // the generator has its picture, while the worker encodes it: the commit (an fsync under full
    // sync) and the encoding take about as long, and the answer waits for one of them only.
    Reply reply;
    // Shared with the worker by turns: the job writes durationMs before it fulfils the promise and
    // leaves the record alone afterwards, and this thread reads it only after generated.get(). In
    // the same way reply, jpegBytes, width and height belong to the job until done->get() returns.
    // Keep to these turns when adding fields, as no lock guards them.
    GenerationRecord record;
    record.installationId = *installation;
    record.level = req.level;
    record.prompt = prompt;
    record.seed = req.seed;
    record.generateType = type;
    int width = 0, height = 0;
    std::vector<uint8_t> jpegBytes;
    std::promise<bool> generatedPromise;  // true: a picture to record; set exactly once
    std::future<bool> generated = generatedPromise.get_future();
    auto job = [&] {
        // A promise throws when it is set a second time, so this flag lets the catch below know
        // whether the waiting thread has had its answer.
        bool told = false;
        auto tell = [&](bool picture) {
            told = true;
            generatedPromise.set_value(picture);
        };
        try {
            eng::DecodeLimits limits;
            limits.maxWidth = kMaxSketchSide;
            limits.maxHeight = kMaxSketchSide;
            auto decoded = eng::DecodePng(parsed.bytes, eng::PixelFormat::RGB24, limits);
            if (!decoded) {
                eng::Log::Info("unreadable sketch: " + LoggablePath(decoded.error));
                reply = Error(400, "image is not a readable PNG picture");
                return tell(false);
            }
            Image sketch;
            sketch.width = decoded.width;
            sketch.height = decoded.height;
            sketch.rgb = std::move(decoded.pixels);
            // Started after decoding and read before encoding, so the recorded duration is the
            // generator's alone.
            auto start = std::chrono::steady_clock::now();
            Generated g = generator_.Generate(
                {sketch,
                 std::string_view(reinterpret_cast<const char*>(parsed.bytes.data()),
                                  parsed.bytes.size()),
                 type == Qor::GENERATE_TYPE_LIVE},
                prompt, req.seed);
            if (!g.image) {
                // An unavailable generator is answered with 502, as a failure behind this server;
                // any other refusal is laid to the request with 400 and the generator's own text.
                reply = Error(g.unavailable ? 502 : 400, g.error);
                return tell(false);
            }
            record.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
            // From here two things run side by side: the request thread stores the record while
            // this worker encodes the picture.
            tell(true);
            eng::JpegOptions jpeg;
            jpeg.quality = options_.jpegQuality;
            auto bytes = eng::EncodeJpeg(g.image->rgb.data(), g.image->width, g.image->height,
                                         eng::PixelFormat::RGB24, 0, jpeg);
            if (bytes.empty()) {
                reply = Error(500, "the picture could not be encoded");
                return;
            }
            width = g.image->width;
            height = g.image->height;
            reply.status = 200;
            jpegBytes = std::move(bytes);
        } catch (...) {
            // The promise lives in the waiting request's frame and is not destroyed with the job,
            // so an exception before tell would leave generated.get() blocked for good. The
            // rethrow is for done->get().
            if (!told) tell(false);
            throw;
        }
    };
    auto done = queue_.TrySubmit(job);
    // A refused job never runs, so this is the one way out after the job is built that need not
    // wait for it.
    if (!done) {
        Reply busy = Error(503, "the generator is busy; try again in a moment");
        busy.retryAfterSeconds = 1;
        return busy;
    }
    // The job refers to this frame's locals: it must have finished before the frame is left.
    int64_t id = 0;
    std::exception_ptr storeFailure;
    try {
        if (generated.get()) {
            record.createdAtMs = NowMs();
            id = store_.AddGeneration(record);
        }
    } catch (...) {
        // Kept and not thrown at once: unwinding now would destroy locals the worker is still
        // using. It is rethrown after done->get() has returned.
        storeFailure = std::current_exception();
    }
    try {
        // Waits for the encoding to end and passes on what the job threw. Its failure is answered
        // first, even when storing failed too.
        done->get();
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("generation failed: ") + e.what());
        return Error(500, "the generation failed; try again");
    }
    if (storeFailure) std::rethrow_exception(storeFailure);
    // The refusals the job wrote, such as an unreadable sketch or a generator error, leave here;
    // none of them has a picture to send.
    if (reply.status != 200) return reply;
    return {.body = GenerationAnswerJson(static_cast<int32_t>(id), jpegBytes, width, height),
            .compressible = false};
}

// The answer is one large Base64 text in a fixed frame; written directly it skips building a
// JSON tree of it and escaping it character by character (Base64 needs no escapes). The bytes
// are those of the record's codec.
std::string GenerationAnswerJson(int32_t id, std::span<const uint8_t> jpeg, int width, int height) {
    std::string out;
    // Base64 turns 3 bytes into 4 characters, so 300000 bytes need 400000; the extra 160 is room
    // for padding, the prefix and the frame, to avoid growing a large string.
    out.reserve(jpeg.size() / 3 * 4 + 160);
    out += R"({"statusCode":"200","messenger":"ok","data":{"id":)";
    out += std::to_string(id);
    out += R"(,"images":[{"url":")";
    out += eng::kJpegDataUrlPrefix;
    eng::Base64EncodeAppend(jpeg, out);
    // Width and height are written inside quotes, as JSON strings, while the id above is a bare
    // number; clients depend on these types, so keep them in step with the record.
    out += R"(","width":)";
    out += std::to_string(width);
    out += R"(,"height":)";
    out += std::to_string(height);
    out += "}]}}";
    return out;
}

}  // namespace sbserver
