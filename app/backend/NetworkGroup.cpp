// The transport half of NetworkGroup; the calls are in NetworkCalls.cpp. In every routine here
// and there, what is awaited is first held in a named local: temporaries that must live across
// a suspension are not handled reliably by every compiler (GCC 12 frees some twice).
#include "app/backend/NetworkGroup.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "app/backend/API.h"
#include "app/backend/NetworkFeedback.h"
#include "app/core/Pool.h"
#include "app/core/json/JsonService.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/net/Http.h"

namespace Qor {
namespace {

// The probe is a yes/no question: a host that never answers means no.
constexpr double kProbeTimeoutSeconds = 10;

// Used by GetDataHeaders when there is no hub or the hub has no config. Being static, the object
// outlives the reference bound to it there.
const ServicesConfig& DefaultServicesConfig() {
    static const ServicesConfig config;
    return config;
}

bool InfoLogged() {
    return eng::Log::Filter() <= eng::LogLevel::Info;
}

// The last "/"-separated segment, query string included.
std::string LastSegment(const std::string& url) {
    // For "/api/level?page=1" this gives "level?page=1"; a URL without a slash comes back whole.
    auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Values of members named "accessToken", anywhere in the tree, replaced.
bool HideTokens(json::Value& node) {
    bool hidden = false;
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            // A null token has no value to hide, so it does not count as a rewrite.
            if (key == "accessToken" && !value.is_null()) {
                value = "(hidden)";
                hidden = true;
            } else {
                // The recursive call stands first on purpose: with `hidden ||` in front, the short
                // circuit would skip the remaining members after the first hit and leave their
                // tokens readable.
                hidden = HideTokens(value) || hidden;
            }
        }
    } else if (node.is_array()) {
        for (auto& element : node) hidden = HideTokens(element) || hidden;
    }
    return hidden;
}

// The answer as it may be logged: an answer carrying a token is rewritten without its value.
// One that mentions a token but cannot be read is not logged at all.
std::string LoggableText(const IJsonService& json, const std::string& text) {
    // A plain text search first, so that answers without the name are not parsed just for the log.
    if (text.find("accessToken") == std::string::npos) return text;
    auto tree = json.Parse(text);
    if (!tree) return "(an answer naming an access token, not logged)";
    // The name was there but nothing was replaced, for example when it occurs only inside a string
    // value or its member is null; the original text is kept.
    if (!HideTokens(*tree)) return text;
    return json.Dump(*tree);
}

// Releases the loading popup exactly once: when the exchange ends, or when the routine is
// stopped or cancelled on the way.
class LoadingHold {
public:
    // The weak pointer keeps show and hide on the same object: if SetFeedback swaps the
    // implementation midway, the new one does not receive a HideLoading it never saw a ShowLoading
    // for.
    LoadingHold(std::weak_ptr<INetworkFeedback> feedback, bool active)
        : feedback_(std::move(feedback)), held_(active) {
        if (held_)
            if (auto f = feedback_.lock()) f->ShowLoading();
    }
    ~LoadingHold() { Release(); }
    LoadingHold(const LoadingHold&) = delete;
    LoadingHold& operator=(const LoadingHold&) = delete;
    void Release() {
        if (!held_) return;
        // Cleared before the call, so the destructor after an explicit Release does nothing.
        held_ = false;
        if (auto f = feedback_.lock()) f->HideLoading();
    }

private:
    std::weak_ptr<INetworkFeedback> feedback_;
    bool held_;
};

}  // namespace

NetworkGroup::NetworkGroup() : m_Feedback(std::make_shared<UiNetworkFeedback>()) {}
NetworkGroup::~NetworkGroup() = default;

void NetworkGroup::LocateGroup() {
    Pool::Set<NetworkGroup>(this);
}

// The hub is asked at every call, so once one exists its service takes over from the private one.
const IJsonService& NetworkGroup::Json() {
    if (auto* services = Services()) return services->Json();
    if (!m_OwnJson) m_OwnJson = std::make_unique<JsonService>();
    return *m_OwnJson;
}

// The detached thread may outlast this group, so it gets shared ownership of a separate service
// instead of the reference Json() returns, whose owner could be gone by then.
std::shared_ptr<const IJsonService> NetworkGroup::JsonOwned() {
    if (!m_SharedJson) m_SharedJson = std::make_shared<JsonService>();
    return m_SharedJson;
}

namespace {
// Shared by the whole process: the count covers decodes started by any group, and both variables
// below are used with this mutex.
std::mutex g_DecodeMutex;
std::condition_variable g_DecodeDone;
int g_DecodesRunning = 0;
}  // namespace

void NetworkGroup::RunOffFrame(std::function<void()> work) {
    {
        // Counted before the thread exists; counting inside it would let WaitForOffFrameDecodes
        // see zero between the start of the thread and its first step.
        std::lock_guard lock(g_DecodeMutex);
        ++g_DecodesRunning;
    }
    std::thread([work = std::move(work)] {
        work();
        std::lock_guard lock(g_DecodeMutex);
        // Lowered only after the work has returned, so a count of zero means that every started
        // decode has stored its result.
        --g_DecodesRunning;
        g_DecodeDone.notify_all();
    }).detach();
}

bool NetworkGroup::WaitForOffFrameDecodes(int ms) {
    std::unique_lock lock(g_DecodeMutex);
    // The condition is tested before any waiting, so with nothing running this returns true at
    // once, and `ms` of 0 is a mere poll. On a time-out the result is the condition's last value.
    return g_DecodeDone.wait_for(lock, std::chrono::milliseconds(ms),
                                 [] { return g_DecodesRunning == 0; });
}

void NetworkGroup::LogUndecodable(const std::string& why) {
    eng::Log::Error("Invalid json response");
    eng::Log::Error(why);
}

// Matches on the path inside the full URL, so the base address and a query string make no
// difference. The preview link gets 8 MiB, the level list 2 MiB. A new call that returns a picture
// has to be added here, or it gets the smaller cap.
size_t NetworkGroup::AnswerCapFor(const std::string& url) {
    // The two calls whose answers carry a picture (API::LINK).
    const bool picture = url.find("/api/image/generate/v1") != std::string::npos ||
                         url.find("/api/level/image-preview") != std::string::npos;
    return picture ? kMaxPictureAnswerBytes : kMaxAnswerBytes;
}

bool NetworkGroup::IsPlausibleToken(const std::string& token) {
    if (token.empty() || token.size() > 1024) return false;
    // Read as unsigned char because std::isalnum is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    for (unsigned char c : token) {
        const bool ok = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
                        c == '+' || c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

// Status 0 is tested first because it means that no answer came. 503 gives the trouble text;
// everything else that failed, such as 404, counts as a bad answer.
const char* NetworkGroup::UserMessageFor(const eng::HttpResponse& response) {
    if (response.status == 0) return TEXT_UNREACHABLE;
    if (response.status >= 500) return TEXT_SERVER_TROUBLE;
    return TEXT_BAD_ANSWER;
}

void NetworkGroup::SetFeedback(std::shared_ptr<INetworkFeedback> feedback) {
    // Null brings back the UI's implementation, so m_Feedback is never null and can be used
    // without a check.
    m_Feedback = feedback ? std::move(feedback) : std::make_shared<UiNetworkFeedback>();
}

const char* NetworkGroup::RuntimePlatform() {
#if defined(__ANDROID__)
    return "android";
#else
    return "ios";
#endif
}

eng::HttpHeaders NetworkGroup::GetDataHeaders() {
    auto* services = Services();
    const ServicesConfig& config =
        services && services->config ? *services->config : DefaultServicesConfig();
    auto* serviceData = Pool::Find<Qor::ServiceData>();
    auto* player = PlayerData();

    eng::HttpHeaders headers;
    headers.emplace_back("Content-Type", "application/json");
    // The header is sent even when there is no AB version, with an empty value.
    headers.emplace_back("ab_code", serviceData ? serviceData->abVersionName.value_or("") : "");
    headers.emplace_back("platform", config.platform);
    headers.emplace_back("version_code", config.GetPlatformVersion().version);
    if (player && player->accessToken && !player->accessToken->empty()) {
        eng::Log::AddSecret(*player->accessToken);  // a token of an earlier run, too
        headers.emplace_back("x-access-token", *player->accessToken);
    }
    return headers;
}

// Appends without looking for existing names, so calling it twice on one request would send each
// header twice.
void NetworkGroup::SetRequestHeader(eng::HttpRequest& request) {
    for (auto& header : GetDataHeaders()) request.headers.push_back(std::move(header));
}

std::string NetworkGroup::SetParamLink(const std::string& link, const ParamMap* dictParam) {
    if (!dictParam || dictParam->empty()) return link;
    std::string result = link + "?";
    for (const auto& [key, value] : *dictParam)
        result += eng::HttpClient::UrlEncode(key) + "=" +
                  eng::HttpClient::UrlEncode(ParamMap::PlainText(value)) + "&";
    // Every pair ends in "&", so page 1 and pageSize 200 give "?page=1&pageSize=200&" and the last
    // character goes. The early return for an empty map ensures that this is never the "?".
    result.pop_back();
    return result;
}

eng::Task<eng::HttpResponse> NetworkGroup::Exchange(eng::HttpRequest request, bool isNeedLoading,
                                                    bool isNeedCheckInternet,
                                                    eng::CancellationToken token) {
    // Taken before the probe, so the popup also covers the wait for it. If the routine is stopped
    // at either suspension, the destructor closes the popup.
    LoadingHold loading(m_Feedback, isNeedLoading);
    if (isNeedCheckInternet) {
        auto probe = CheckInternetAsync();
        bool online = co_await std::move(probe);
        if (!online) {
            loading.Release();
            throw eng::RejectedError(eng::Rejection::Because(LOST_CONNECTION));
        }
    }
    // Built after the probe's wait, so the headers hold the player's token and the AB version as
    // they are at sending time, not as they were when the call was made.
    SetRequestHeader(request);
    // The token, the sketch and the prompt stay with the backend's origin.
    request.redirects = eng::HttpRedirects::SameOriginOnly;
    request.maxResponseBytes = AnswerCapFor(request.url);
    if (request.method == "GET") {
        eng::Log::Info("RequestGet: " + request.url);
        eng::Log::Info("page: " + LastSegment(request.url));
    } else {
        eng::Log::Info("RequestPost: " + request.url);
        // Bodies carry whole pictures: the line is only made when it will be written.
        if (InfoLogged()) eng::Log::Info("BodyJson: " + request.body);
    }
    auto exchange = eng::Fetch(std::move(request), token);
    eng::HttpResponse response = co_await std::move(exchange);
    // The popup ends with the transfer; decoding, which may take further frames for a large
    // answer, happens in the caller without it.
    loading.Release();
    co_return response;
}

// The returned pointer refers into `response`, so it is valid only while that body is neither
// moved nor destroyed. Decode uses it just as a yes or no before moving the body away.
const std::string* NetworkGroup::CheckResponse(const eng::HttpResponse& response,
                                               bool doNotifyOnError) {
    eng::Log::Info("Response " + response.method + ": " + response.url);
    m_LastStatus = static_cast<int>(response.status);
    // No status: nothing answered (refused, reset, time-out, name not found).
    m_IsUnreachable = response.status == 0;
    // Only these two statuses count as success; a 204, for instance, takes the error path and
    // returns null.
    if (response.error.empty() && (response.status == 200 || response.status == 201)) {
        if (InfoLogged()) eng::Log::Info("Success: " + LoggableText(Json(), response.body));
        return &response.body;
    }
    eng::Log::Error("Status Code: " + std::to_string(response.status));
    eng::Log::Error(response.error);
    eng::Log::Error(LoggableText(Json(), response.body));
    // No toast here even when one was asked for: GenerateImageRoutine shows its own sentence for a
    // 401.
    if (response.status == 401) {
        eng::Log::Error("Login FAIL");
    } else if (doNotifyOnError) {
        // One sentence for people; what went wrong exactly is in the lines above.
        m_Feedback->Notify(UserMessageFor(response));
    }
    return nullptr;
}

eng::Promise<bool> NetworkGroup::CheckInternetAsync() {
    return eng::Spawn(*this, CheckInternetRoutine());
}

eng::Task<bool> NetworkGroup::CheckInternetRoutine() {
    eng::HttpRequest probe{.method = "GET", .url = API::INTERNET_PROBE()};
    probe.timeoutSeconds = kProbeTimeoutSeconds;
    // Goes straight to Fetch instead of through Exchange, so the probe's host receives none of the
    // backend headers, the access token included.
    auto exchange = eng::Fetch(std::move(probe));
    eng::HttpResponse response = co_await std::move(exchange);
    bool online = response.ok();
    // A good probe leaves the flag as it is, since reaching that host says nothing about the
    // backend; CheckResponse sets it from the backend's own answer.
    if (!online) m_IsUnreachable = true;
    eng::Log::Info(std::string("isHaveInternet: ") + (online ? "True" : "False"));
    co_return online;
}

eng::Promise<NetworkGroup::TextureRef> NetworkGroup::DownloadImage(std::string url,
                                                                   bool isNeedShowLoading) {
    return eng::Spawn(*this, DownloadImageRoutine(std::move(url), isNeedShowLoading));
}

eng::Task<NetworkGroup::TextureRef> NetworkGroup::DownloadImageRoutine(std::string url,
                                                                       bool isNeedShowLoading) {
    LoadingHold loading(m_Feedback, isNeedShowLoading);
    eng::HttpRequest request{.method = "GET", .url = std::move(url)};
    // The URL may match none of the paths AnswerCapFor knows, so the picture cap is set directly.
    request.maxResponseBytes = kMaxPictureAnswerBytes;
    auto exchange = eng::Fetch(std::move(request));
    eng::HttpResponse response = co_await std::move(exchange);
    loading.Release();
    if (!response.ok()) co_return nullptr;
    // The span only views the body, so `response` has to stay alive and unchanged until
    // DecodeImage has read it.
    auto bytes =
        std::span(reinterpret_cast<const uint8_t*>(response.body.data()), response.body.size());
    co_return eng::DecodeImage(bytes).ToTexture();
}

}  // namespace Qor
