#pragma once
// All traffic with the backend: the transport (headers, query strings, the JSON GET and POST
// with their loading popup and internet probe, response decoding and error reporting, plain
// picture downloads) and the calls built on it (login and the start-up sequence, catalogue,
// recap settings, suggested prompt, level preview, generation).
//
// A group: one in the scene, registered in Pool when the bus locates groups, reached through
// Network(). Main thread only. Every operation returns a promise that settles in a later frame;
// the work runs as a routine hosted by this group, so it ends (the promise cancelled) if the
// group is destroyed. A failed exchange resolves with none after logging (and a toast where
// asked); only a failed internet probe ("Lost Connection"), a cancellation or an exception
// rejects.
//
//   auto answer = co_await
//   Network()->GetAsync<ListCategoriesResponse>(API::LINK::GET_LIST_CATEGORIES(),
//                                                                      false, true);
//   if (answer && answer->data) Game()->ListCategoriesData = answer->data->rows;
//
// Access tokens never reach the log: the login answer's "Success: " line is written with the
// token's value left out, and the token is also registered with the log's secret filter.
//
// Defences: backend calls follow redirects only within the backend's origin (the token, the
// sketch and the prompt never go elsewhere); a token is stored only in the form the backend
// issues; answers are capped per call (kMaxAnswerBytes, kMaxPictureAnswerBytes) and large
// ones are decoded off the frame loop; toasts say what happened in one sentence (the raw error
// goes to the log); the start-up sequence and a generation the user waits for (with the loading
// popup) have deadlines on the frame clock, live renders none.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/ParamMap.h"
#include "app/core/IGroup.h"
#include "app/core/_BaseBehaviour.h"
#include "app/core/json/IJsonService.h"
#include "app/records/ApiRecords.h"
#include "engine/async/CancellationToken.h"
#include "engine/async/Promise.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/async/Task.h"
#include "engine/async/Waits.h"
#include "engine/core/Log.h"
#include "engine/graphics/Texture.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Object.h"

namespace Qor {

class INetworkFeedback;
class StartupFailurePanel;

class NetworkGroup : public _BaseBehaviour, public IGroup {
public:
    using TextureRef = std::shared_ptr<eng::Texture>;

    static constexpr const char* LOST_CONNECTION = "Lost Connection";

    // What the toasts say; the raw error text goes to the log.
    static constexpr const char* TEXT_UNREACHABLE =
        "Can't reach the server. Check your connection and try again.";
    static constexpr const char* TEXT_SERVER_TROUBLE =
        "The server is having trouble. Please try again in a moment.";
    static constexpr const char* TEXT_BAD_ANSWER =
        "The server sent something we can't use. Please try again.";
    static constexpr const char* TEXT_TOO_SLOW = "The server is taking too long. Please try again.";
    static constexpr const char* TEXT_NOT_SIGNED_IN =
        "You're not signed in yet, so pictures can't be made. Please restart the app.";

    // Answer caps: a generation or preview answer carries one picture, every other answer text.
    static constexpr size_t kMaxAnswerBytes = 2u << 20;
    static constexpr size_t kMaxPictureAnswerBytes = 8u << 20;
    // Answers above this are decoded on a thread of their own, not in the frame.
    static constexpr size_t kDecodeOffFrameBytes = 256u << 10;
    // The login answer's refreshRate is kept within these bounds (seconds).
    static constexpr float kMinRefreshRate = 0.1f;
    static constexpr float kMaxRefreshRate = 10.0f;
    // Seconds of the frame clock before the start-up sequence gives up and offers to retry, and
    // before a generation the user waits for (loading popup shown) is given up.
    double startupPatienceSeconds = 10;
    double waitedRenderPatienceSeconds = 45;

    // Reusable query maps, made once and changed in place: a parameter once set stays.
    ParamMap dictParamListLevelRequest{{"page", 1}, {"pageSize", 200}, {"order", "-level"}};
    ParamMap dictParamGetImagePreview;

    // Set in the scene: shown when the start-up sequence cannot finish (may be null).
    eng::WeakRef<StartupFailurePanel> startupFailurePanel;
    // Starts a level (GamePlayGroup.SetNewLevel); set by the game flow. The first-run level
    // is skipped, with an error logged, while it is unset.
    std::function<void(int level, bool isActionRedraw)> setNewLevel;

    NetworkGroup();
    ~NetworkGroup() override;

    void LocateGroup() override;

    // The services hub's JSON service (a private one while there is no hub).
    const IJsonService& Json();
    // The loading popup and toast seam; the UI's unless replaced.
    INetworkFeedback& Feedback() { return *m_Feedback; }
    void SetFeedback(std::shared_ptr<INetworkFeedback> feedback);

    // ---- transport ----

    template <class T>
    eng::Promise<std::optional<T>> GetAsync(std::string url, bool isNeedLoading,
                                            bool isNeedCheckInternet) {
        return eng::Spawn(*this, GetRoutine<T>(std::move(url), isNeedLoading, isNeedCheckInternet));
    }

    template <class T>
    eng::Promise<std::optional<T>> PostAsync(std::string url, std::string bodyJsonString,
                                             bool isNeedLoading, bool isNeedCheckInternet,
                                             eng::CancellationToken cancelationToken,
                                             bool doNotifyOnError) {
        return eng::Spawn(*this, PostRoutine<T>(std::move(url), std::move(bodyJsonString),
                                                isNeedLoading, isNeedCheckInternet,
                                                std::move(cancelationToken), doNotifyOnError));
    }

    // Decodes a finished exchange: the record, or none after logging (and a toast when asked,
    // never for 401).
    template <class T>
    std::optional<T> HandleResponse(const eng::HttpResponse& response, bool doNotifyOnError) {
        const std::string* text = CheckResponse(response, doNotifyOnError);
        if (!text) return std::nullopt;
        std::string why;
        auto record = Json().template FromJson<T>(*text, &why);
        if (!record) LogUndecodable(why);
        return record;
    }

    // Content-Type, ab_code, platform, version_code and, when there is one, x-access-token; in
    // that order, made afresh at every call.
    eng::HttpHeaders GetDataHeaders();
    void SetRequestHeader(eng::HttpRequest& request);
    // link + "?" + "key=value" pairs joined by "&" in map order; the link alone for no map or an
    // empty one. Values are percent-encoded where they hold more than letters, digits and "-._~".
    static std::string SetParamLink(const std::string& link, const ParamMap* dictParam);
    static std::string SetParamLink(const std::string& link, const ParamMap& dictParam) {
        return SetParamLink(link, &dictParam);
    }

    // GETs the probe address; true when that finished without an error. Never rejects.
    eng::Promise<bool> CheckInternetAsync();
    // A picture from an absolute URL, without the backend's headers; null on any failure,
    // silently.
    eng::Promise<TextureRef> DownloadImage(std::string url, bool isNeedShowLoading);

    // ---- calls ----

    eng::Promise<std::optional<LoginResponse>> LoginAsync();
    eng::Promise<void> Login();
    // Login, categories, page 1 of "all", then the loading screen fills and the home screen
    // shows (and the first-run level starts). When it cannot finish, the start-up failure panel
    // offers to run it again.
    eng::Promise<void> InitAndLogin();
    // A start-up sequence is running; a second InitAndLogin meanwhile does nothing.
    bool IsStartupRunning() const { return m_IsStartupRunning; }
    // The latest exchange with the backend (or its probe) could not reach it; false again once
    // any answer arrives.
    bool IsBackendUnreachable() const { return m_IsUnreachable; }
    // A token of the form the backend issues: 1 to 1024 characters of letters, digits and
    // "-._~+/=" (so never a control character or a header of its own).
    static bool IsPlausibleToken(const std::string& token);
    // The toast text for a failed exchange (not used for 401).
    static const char* UserMessageFor(const eng::HttpResponse& response);
    eng::Promise<void> GetListCategories();
    eng::Promise<void> GetListLevel(int page, std::string category);
    eng::Promise<void> GetLiveVideoConfig();
    // Rejected when the answer carries no prompt.
    eng::Promise<std::string> GetCustomPrompt();
    eng::Promise<std::optional<GetImagePreviewResponse>> GetImagePreview(int level);
    eng::Promise<std::optional<GenImageResponse>> GenerateImage(bool isNeedLoading,
                                                                bool isCompleteImage);

    // The login body as it would be sent now.
    LoginRequest MakeLoginRequest();
    // The generation body from the session as it is now.
    GenerateImageRequest MakeGenerateImageRequest(bool isCompleteImage);
    // "android" when built for Android, else "ios".
    static const char* RuntimePlatform();

private:
    // Steps shared by GET and POST: loading popup, probe, headers, request log line, send and
    // wait, popup released. Throws RejectedError for a failed probe or a cancellation.
    eng::Task<eng::HttpResponse> Exchange(eng::HttpRequest request, bool isNeedLoading,
                                          bool isNeedCheckInternet, eng::CancellationToken token);
    // HandleResponse, with a large answer decoded on a thread of its own while frames go on.
    template <class T>
    eng::Task<std::optional<T>> Decode(eng::HttpResponse response, bool doNotifyOnError) {
        if (response.body.size() < kDecodeOffFrameBytes)
            co_return HandleResponse<T>(response, doNotifyOnError);
        const std::string* text = CheckResponse(response, doNotifyOnError);
        if (!text) co_return std::nullopt;
        auto work = std::make_shared<OffFrameDecode<T>>();
        work->text = std::move(response.body);
        RunOffFrame([work, json = JsonOwned()] {
            work->record = json->template FromJson<T>(work->text, &work->why);
            work->done = true;
        });
        auto decoded = [work] { return work->done.load(); };
        co_await eng::WaitUntil(decoded);
        if (!work->record) LogUndecodable(work->why);
        co_return std::move(work->record);
    }
    template <class T>
    struct OffFrameDecode {
        std::string text;
        std::optional<T> record;
        std::string why;
        std::atomic<bool> done{false};
    };
    // Runs `work` on a detached thread.
    static void RunOffFrame(std::function<void()> work);

public:
    // Blocks up to `ms` while an answer is being decoded off the frame loop; true when none is
    // (any more). For tests and tools that step frames without a real clock, like
    // HttpClient::WaitForActivity; the application never calls it.
    static bool WaitForOffFrameDecodes(int ms);

private:
    static void LogUndecodable(const std::string& why);
    // A JSON service the decoding thread may hold on to (it does not keep state).
    std::shared_ptr<const IJsonService> JsonOwned();
    static size_t AnswerCapFor(const std::string& url);
    // Logs the answer; its text on 200/201, else null after the error lines and the toast.
    const std::string* CheckResponse(const eng::HttpResponse& response, bool doNotifyOnError);

    template <class T>
    eng::Task<std::optional<T>> GetRoutine(std::string url, bool isNeedLoading,
                                           bool isNeedCheckInternet) {
        eng::HttpRequest request{.method = "GET", .url = std::move(url)};
        auto exchange = Exchange(std::move(request), isNeedLoading, isNeedCheckInternet,
                                 eng::CancellationToken());
        eng::HttpResponse response = co_await std::move(exchange);
        auto decode = Decode<T>(std::move(response), true);
        co_return co_await std::move(decode);
    }

    template <class T>
    eng::Task<std::optional<T>> PostRoutine(std::string url, std::string body, bool isNeedLoading,
                                            bool isNeedCheckInternet, eng::CancellationToken token,
                                            bool doNotifyOnError) {
        eng::HttpRequest request{.method = "POST", .url = std::move(url), .body = std::move(body)};
        auto exchange =
            Exchange(std::move(request), isNeedLoading, isNeedCheckInternet, std::move(token));
        eng::HttpResponse response = co_await std::move(exchange);
        auto decode = Decode<T>(std::move(response), doNotifyOnError);
        co_return co_await std::move(decode);
    }

    eng::Task<bool> CheckInternetRoutine();
    eng::Task<TextureRef> DownloadImageRoutine(std::string url, bool isNeedShowLoading);
    eng::Task<void> LoginRoutine();
    eng::Task<void> InitAndLoginRoutine();
    eng::Task<void> GetListCategoriesRoutine();
    eng::Task<void> GetListLevelRoutine(int page, std::string category);
    eng::Task<void> GetLiveVideoConfigRoutine();
    eng::Task<std::string> GetCustomPromptRoutine();
    eng::Task<std::optional<GenImageResponse>> GenerateImageRoutine(bool isNeedLoading,
                                                                    bool isCompleteImage);
    void StoreLogin(const LoginResponse::M_Data& data);
    void OnStartupFailed(const std::string& message);
    void OnLoadingFilled();
    // The loading screen's bar to 100 %, then `then` (NetworkScreens.cpp, over app/ui).
    void FillLoadingScreen(std::function<void()> then);
    // Initialises and shows the home screen of the UX version in force.
    void ShowHomeScreen();

    std::shared_ptr<INetworkFeedback> m_Feedback;
    std::unique_ptr<IJsonService> m_OwnJson;  // only while there is no services hub
    std::shared_ptr<const IJsonService> m_SharedJson;
    bool m_IsStartupRunning = false;
    uint64_t m_StartupRun = 0;  // bumped per run and when a run is given up
    bool m_IsUnreachable = false;
    int m_LastStatus = 0;  // of the latest answer CheckResponse saw
};

}  // namespace Qor
