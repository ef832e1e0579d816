/*
 * Turns analytics, social and attribution calls into stored JSON lines and delivers only the
 * analytics ones to the backend. LogEvent queues events even before the start; once an instance id
 * and an events address exist, Tick posts one batch at a time, and Sent either acknowledges it or
 * sets the pause before the next try. The social and attribution services append to their own
 * files whether or not their start has run. Starts and id requests go through Later, so their
 * callbacks may run inside the call or on a later pump, and must allow for the service being gone.
 */
#include "app/services/DesktopServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "app/core/json/JsonValue.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/Http.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/gallery/DesktopUrlOpener.h"
#include "engine/platform/prefs/Crypto.h"

namespace Qor {

namespace fs = std::filesystem;

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Compact output keeps a value on one line, as the line files and the queue need; invalid UTF-8 is
// replaced, where the default handler would throw.
std::string Dump(const json::Value& v) {
    return v.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

// A post that answers on the next pump, or at once when there is no dispatcher.
void Later(const eng::MainThreadDispatcher::Poster& poster, std::function<void()> work) {
    // A false result from Post means the work was not queued, so it runs here and the caller's
    // callback still fires.
    if (!poster.Post(work)) work();
}

}  // namespace

void AppendJsonLine(const fs::path& file, const std::string& line) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line << '\n';
    if (!out) eng::Log::Warning("cannot write " + file.filename().string());
}

JsonLinesFile::~JsonLinesFile() {
    if (fd_ >= 0) ::close(fd_);
}

void JsonLinesFile::Append(const std::string& line) {
    // Opened on the first line and then kept; after a failed open fd_ stays negative, so that line
    // is dropped and the next one tries again.
    if (fd_ < 0) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        // O_APPEND puts each write at the current end of the file, O_CLOEXEC keeps the descriptor
        // out of programs this process starts, and 0600 limits a new file to its owner.
        fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            eng::Log::Warning("cannot open " + file_.filename().string());
            return;
        }
    }
    // Text and newline go out in one write; with two, a crash in between could leave a line
    // without its end.
    std::string text = line;
    text += '\n';
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        eng::Log::Warning("cannot write " + file_.filename().string());
}

// ---- app analytics ----

DesktopAppAnalytics::DesktopAppAnalytics(fs::path dir, Options options,
                                         eng::MainThreadDispatcher::Poster dispatcher)
    : dir_(std::move(dir)),
      options_(std::move(options)),
      dispatcher_(std::move(dispatcher)),
      queue_(dir_, options_.queueLimit) {}

std::string DesktopAppAnalytics::LoadOrCreateInstanceId() {
    const fs::path file = dir_ / "instance-id";
    std::ifstream in(file);
    std::string id;
    std::getline(in, id);
    // A missing, empty or cut file gives another length and gets a new id below.
    if (id.size() == 32) return id;
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    id.clear();
    // 32 hex digits of 4 random bits each make 128 bits; the mask leaves an index from 0 to 15, so
    // 0x2f becomes 15 and picks 'f'.
    for (int i = 0; i < 32; ++i) id += kHex[rd() & 15];
    std::error_code ec;
    fs::create_directories(dir_, ec);
    {
        std::ofstream out(file, std::ios::trunc);
        out << id << '\n';
    }
    ::chmod(file.c_str(), 0600);
    return id;
}

void DesktopAppAnalytics::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    // The object must be owned by a shared_ptr: otherwise weak stays empty and done is not called.
    // The id is set and registered as a log secret before done runs, and until then Tick sends
    // nothing.
    std::weak_ptr<DesktopAppAnalytics> weak = weak_from_this();
    Later(dispatcher_, [weak, done] {
        auto self = weak.lock();
        if (!self) return;
        self->instanceId_ = self->LoadOrCreateInstanceId();
        eng::Log::AddSecret(self->instanceId_);
        if (done) done(DependencyStatus::Available);
    });
}

void DesktopAppAnalytics::LogEvent(const std::string& name, const std::vector<Param>& params) {
    json::Value p = json::Value::object();
    double value = 1;
    for (const auto& param : params) {
        // The value parameter moves out of params to the top level: a score of 5 with a value of
        // 2.5 gives "value":2.5 and params {"score":5}. Without one, value is 1.
        if (param.name == PARAM_VALUE) {
            if (auto* d = std::get_if<double>(&param.value)) value = *d;
            continue;
        }
        std::visit([&](const auto& v) { p[param.name] = v; }, param.value);
    }
    json::Value line = {{"name", name}, {"value", value}, {"timeMs", NowMs()}, {"params", p}};
    queue_.Append(Dump(line));
}

void DesktopAppAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    // The backend keeps events only; the property is noted for the log.
    eng::Log::Info("app analytics user property " + name);
}

void DesktopAppAnalytics::GetAppInstanceId(std::function<void(std::string, std::string)> done) {
    std::weak_ptr<DesktopAppAnalytics> weak = weak_from_this();
    Later(dispatcher_, [weak, done] {
        auto self = weak.lock();
        if (!done) return;
        // A destroyed service and one not yet started both answer with an empty id and the error
        // text; on success the error is empty.
        if (!self || self->instanceId_.empty())
            done("", "the app-analytics service has not started");
        else
            done(self->instanceId_, "");
    });
}

void DesktopAppAnalytics::Tick() {
    if (inFlight_ || options_.eventsUrl.empty() || instanceId_.empty()) return;
    if (std::chrono::steady_clock::now() < nextTry_) return;
    const std::string instance = instanceId_;
    const EventQueue::Batch* batch =
        queue_.CurrentBatch(options_.batchEvents, [&instance](const auto& lines, const auto& id) {
            std::string body =
                R"({"batchId":")" + id + R"(","appInstanceId":")" + instance + R"(","events":[)";
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i) body += ',';
                body += lines[i];
            }
            return body + "]}";
        });
    if (!batch) return;
    std::string body = batch->body;
    body.insert(1, R"("appInstanceId":")" + instanceId_ + R"(",)");
    eng::HttpRequest req{.method = "POST", .url = options_.eventsUrl, .body = std::move(body)};
    req.headers.emplace_back("Content-Type", "application/json");
    req.timeoutSeconds = 30;
    if (auto* app = eng::Application::Current()) eng::InstallHttpPump(*app);
    // Set before Send, so that a callback running inside Send can clear it without this line
    // setting it again.
    inFlight_ = true;
    std::weak_ptr<DesktopAppAnalytics> weak = weak_from_this();
    // A response that arrives after the service is gone is ignored, and its batch stays
    // unacknowledged.
    eng::HttpClient::Shared().Send(std::move(req), [weak](eng::HttpResponse r) {
        if (auto self = weak.lock()) self->Sent(r.status, r.error);
    });
}

void DesktopAppAnalytics::Sent(long status, const std::string& error) {
    inFlight_ = false;
    if (status >= 200 && status < 300) {
        queue_.AckBatch();
        retrySeconds_ = 0;
        nextTry_ = {};
        return;
    }
    // 408 and 429 are temporary refusals, so they skip this branch and the batch is kept for the
    // retry below.
    if (status >= 400 && status < 500 && status != 408 && status != 429) {
        // The backend will never take this batch: keeping it would stop every later one.
        eng::Log::Error("analytics batch refused by the backend (" + std::to_string(status) +
                        "); dropped");
        queue_.AckBatch();
        return;
    }
    // With the default options the pauses run 2, 4, 8, 16, 32 and then 60 s, since min(60, 64) is
    // 60; a 2xx answer starts them over.
    retrySeconds_ = retrySeconds_ <= 0 ? options_.firstRetrySeconds
                                       : std::min(options_.maxRetrySeconds, retrySeconds_ * 2);
    nextTry_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(retrySeconds_));
    eng::Log::Warning("analytics batch not delivered (" +
                      (error.empty() ? std::to_string(status) : error) + "); again in " +
                      std::to_string(static_cast<int>(retrySeconds_)) + " s");
}

// ---- social app events ----

void DesktopSocialService::Init(std::function<void()> done) {
    // alive_ dies with the object, so an expired token tells the posted work that its raw this is
    // no longer valid.
    std::weak_ptr<bool> alive = alive_;
    Later(dispatcher_, [this, alive, done] {
        if (alive.expired()) return;
        initialized_ = true;
        if (done) done();
    });
}

void DesktopSocialService::ActivateApp() {
    file_.Append(Dump({{"event", "activate_app"}, {"timeMs", NowMs()}}));
}

void DesktopSocialService::LogAppEvent(const std::string& name, float valueToSum,
                                       const AnalyticParams& params) {
    file_.Append(Dump({{"event", name},
                       {"valueToSum", valueToSum},
                       {"params", params.ToJson()},
                       {"timeMs", NowMs()}}));
}

void DesktopSocialService::SetTrackingSwitches(bool autoLog, bool advertiserId) {
    eng::Log::Info(std::string("social app events tracking ") + (autoLog ? "on" : "off") +
                   ", advertiser id collection " + (advertiserId ? "on" : "off"));
}

// ---- attribution ----

void DesktopAttributionService::Start(const StartSettings& settings) {
    std::weak_ptr<bool> alive = alive_;
    // Copied out because settings is a reference that may be gone when the posted work runs.
    const bool sandbox = settings.sandbox;
    Later(dispatcher_, [this, alive, sandbox] {
        if (alive.expired()) return;
        started_ = true;
        file_.Append(Dump({{"event", "start"},
                           {"environment", sandbox ? "sandbox" : "production"},
                           {"timeMs", NowMs()}}));
    });
}

void DesktopAttributionService::TrackEvent(const std::string& eventToken,
                                           std::optional<double> revenueUsd) {
    json::Value line = {{"event", "track"},
                        {"tokenMd5", eng::crypto::Md5Hex(eng::crypto::AsBytes(eventToken))},
                        {"timeMs", NowMs()}};
    // Absent revenue leaves both fields out, so it stays distinct from a revenue of 0.
    if (revenueUsd) {
        line["revenue"] = *revenueUsd;
        line["currency"] = "USD";
    }
    file_.Append(Dump(line));
}

void DesktopAttributionService::EnableThirdPartySharing() {
    file_.Append(Dump({{"event", "third_party_sharing"}, {"enabled", true}}));
}

// ---- the rest ----

std::string NoAdvertisingId::GetAdvertisingId() {
    throw std::runtime_error("the desktop has no advertising identifier");
}

bool DesktopUrlOpener::Open(const std::string& url) {
    static eng::DesktopUrlOpener opener;  // one, so the openers it starts are reaped
    return opener.Open(url);
}

OutsideServices DesktopOutsideServices(const fs::path& dataDir, const std::string& backendBaseUrl,
                                       eng::MainThreadDispatcher::Poster dispatcher) {
    const fs::path dir = dataDir / "analytics";
    std::error_code ec;
    fs::create_directories(dir, ec);
    OutsideServices out;
    DesktopAppAnalytics::Options options;
    // An empty base address leaves eventsUrl empty, and Tick then leaves the events in the queue.
    if (!backendBaseUrl.empty()) {
        std::string base = backendBaseUrl;
        while (!base.empty() && base.back() == '/') base.pop_back();
        options.eventsUrl = base + "/api/analytics/events";
    }
    out.appAnalytics = std::make_shared<DesktopAppAnalytics>(dir, options, dispatcher);
    out.social =
        std::make_shared<DesktopSocialService>(dir / "social-app-events.jsonl", dispatcher);
    out.attribution =
        std::make_shared<DesktopAttributionService>(dir / "attribution-events.jsonl", dispatcher);
    out.advertisingId = std::make_shared<NoAdvertisingId>();
    out.urlOpener = std::make_shared<DesktopUrlOpener>();
    return out;
}

}  // namespace Qor
