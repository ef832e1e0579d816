// The backend calls of NetworkGroup: login and the start-up sequence, catalogue, recap
// settings, suggested prompt, level preview and generation.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/API.h"
#include "app/backend/NetworkFeedback.h"
#include "app/backend/NetworkGroup.h"
#include "app/backend/StartupFailurePanel.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"

namespace Qor {

// ---- login ----

LoginRequest NetworkGroup::MakeLoginRequest() {
    LoginRequest body;
    PlayerSecret* player = PlayerData();
    if (player) {
        body.uuid = player->uuid();
        body.pseudoId = player->analyticsInstanceID;
    }
    body.platform = RuntimePlatform();
    // The device tracking identifier: none on this platform until the services hub offers one.
    body.idfa = std::nullopt;
    body.deviceToken = "test";
    return body;
}

eng::Promise<std::optional<LoginResponse>> NetworkGroup::LoginAsync() {
    return PostAsync<LoginResponse>(API::LINK::LOGIN(), Json().ToJson(MakeLoginRequest()), true,
                                    true, {}, true);
}

eng::Promise<void> NetworkGroup::Login() {
    return eng::Spawn(*this, LoginRoutine());
}

eng::Task<void> NetworkGroup::LoginRoutine() {
    if (Game()->IsLoginSuccess()) co_return;
    auto login = LoginAsync();
    std::optional<LoginResponse> answer = co_await std::move(login);

    // Whatever the login answer was: the recap settings do not need a session.
    GetLiveVideoConfig().Catch([](const eng::Rejection& why) {
        eng::Log::Warning("live video settings not loaded: " + why.message);
    });

    if (!answer || !answer->data) {
        eng::Log::Error("Login Fail");
        co_return;
    }
    StoreLogin(*answer->data);
    EventController::RaiseEvent(EventList::GamePlay::LOGIN_SUCCESS, EventParam());
}

void NetworkGroup::StoreLogin(const LoginResponse::M_Data& data) {
    Qor::Game* game = Game();
    PlayerSecret* player = PlayerData();
    std::optional<std::string> token = data.accessToken;
    if (token && !token->empty()) {
        eng::Log::AddSecret(*token);
        if (!IsPlausibleToken(*token)) {
            // It would go into every later request's header: not kept, not sent.
            eng::Log::Error("Login: the access token is not of the form the backend issues (" +
                            std::to_string(token->size()) + " bytes); not stored");
            token.reset();
        }
    }
    game->accessToken = token;
    if (player) player->accessToken = token;
    game->liveRenderConfig = data.liveRenderConfig;
    if (data.liveRenderConfig) {
        float rate = data.liveRenderConfig->refreshRate;
        // 0 or less would ask for a render every frame, a huge one never again.
        float kept = std::isfinite(rate) ? std::clamp(rate, kMinRefreshRate, kMaxRefreshRate)
                                         : kMaxRefreshRate;
        if (kept != rate)
            eng::Log::Warning("Login: refreshRate " + std::to_string(rate) + " s kept as " +
                              std::to_string(kept) + " s");
        game->liveRenderConfig->refreshRate = kept;
        game->timeDelayRequestRender = kept;
        game->isHaveLiveRender = data.liveRenderConfig->IsRealtimeRender();
    }
    game->customPromptConfig = data.customPromptConfig;
}

// ---- start-up ----

eng::Promise<void> NetworkGroup::InitAndLogin() {
    return eng::Spawn(*this, InitAndLoginRoutine());
}

eng::Task<void> NetworkGroup::InitAndLoginRoutine() {
    if (m_IsStartupRunning) co_return;  // a second start while one runs would double every request
    m_IsStartupRunning = true;
    const uint64_t run = ++m_StartupRun;
    struct Running {
        NetworkGroup& self;
        uint64_t run;
        // A run that was given up no longer owns the flag: a newer one may be running.
        ~Running() {
            if (self.m_StartupRun == run) self.m_IsStartupRunning = false;
        }
    } running{*this, run};
    if (auto* panel = startupFailurePanel.Get()) panel->Hide();
    // Nothing here has a time-out of its own: past the patience the panel offers to retry, and
    // whatever this run still receives is dropped.
    eng::StartRoutine(*this, [this, run]() -> eng::Task<void> {
        co_await eng::WaitSecondsRealtime(startupPatienceSeconds);
        if (m_StartupRun != run || !m_IsStartupRunning) co_return;
        ++m_StartupRun;
        m_IsStartupRunning = false;
        OnStartupFailed(StartupFailurePanel::TOO_SLOW);
    });
    auto givenUp = [this, run] { return m_StartupRun != run; };

    try {
        auto login = Login();
        co_await std::move(login);
        if (givenUp()) co_return;
        auto categories = GetListCategories();
        co_await std::move(categories);
        if (givenUp()) co_return;
        Game()->currentCategory = Game::CATEGORY_ALL;
        auto page = GetListLevel(1, Game::CATEGORY_ALL);
        co_await std::move(page);
        if (givenUp()) co_return;
    } catch (const eng::RejectedError& e) {
        if (e.reason().IsCancellation()) throw;
        if (givenUp()) co_return;
        OnStartupFailed(e.reason().message == LOST_CONNECTION ? StartupFailurePanel::NO_CONNECTION
                                                              : StartupFailurePanel::NO_SERVICE);
        throw;
    }

    Qor::Game* game = Game();
    auto page1 = game->dictListLevelDataAll.find(1);
    // Without a login the sequence goes on (the login's toast said so, and a generation's 401
    // says it again); without a catalogue there is nothing to show.
    if (!game->IsLoginSuccess()) eng::Log::Warning("start-up goes on without a login");
    if (page1 == game->dictListLevelDataAll.end() || page1->second.empty() ||
        !page1->second.front()) {
        OnStartupFailed(StartupFailurePanel::NO_CATALOGUE);
        co_return;
    }
    FillLoadingScreen([weak = eng::WeakRef<NetworkGroup>(this)] {
        if (auto* self = weak.Get()) self->OnLoadingFilled();
    });
}

void NetworkGroup::OnStartupFailed(const std::string& message) {
    eng::Log::Error("start-up stopped: " + message);
    if (auto* panel = startupFailurePanel.Get()) {
        panel->Show(message, [weak = eng::WeakRef<NetworkGroup>(this)] {
            if (auto* self = weak.Get())
                self->InitAndLogin().Catch([](const eng::Rejection&) {});  // the panel reports it
        });
    }
}

void NetworkGroup::OnLoadingFilled() {
    ShowHomeScreen();
    PlayerSecret* player = PlayerData();
    Qor::Game* game = Game();
    if (!player || player->isCompleteTut || game->isGoHomeFirst) return;

    if (game->IsHaveRecentTab()) {
        // Checked by the start-up sequence: page 1 of "all" has a first level.
        game->currentLevelRecent =
            LevelResponseData::CloneOf(*game->dictListLevelDataAll.at(1).front());
    }
    game->isInTut = true;
    if (setNewLevel) {
        setNewLevel(0, false);
    } else {
        eng::Log::Error("the first-run level cannot start: no game flow to start levels");
    }
}

// ---- catalogue ----

eng::Promise<void> NetworkGroup::GetListCategories() {
    return eng::Spawn(*this, GetListCategoriesRoutine());
}

eng::Task<void> NetworkGroup::GetListCategoriesRoutine() {
    auto request = GetAsync<ListCategoriesResponse>(API::LINK::GET_LIST_CATEGORIES(), false, true);
    auto answer = co_await std::move(request);
    if (answer && answer->data) Game()->ListCategoriesData = std::move(answer->data->rows);
}

eng::Promise<void> NetworkGroup::GetListLevel(int page, std::string category) {
    return eng::Spawn(*this, GetListLevelRoutine(page, std::move(category)));
}

eng::Task<void> NetworkGroup::GetListLevelRoutine(int page, std::string category) {
    Qor::Game* game = Game();
    std::optional<std::string> previous = game->currentCategory;
    game->currentCategory = category;
    if (category == Game::CATEGORY_COMPLETED) co_return;

    if (!previous || *previous != category)
        if (LevelPages* pages = game->SelectedPageMap()) pages->clear();
    if (LevelPages* pages = game->SelectedPageMap(); pages && pages->count(page)) co_return;

    dictParamListLevelRequest.Set("page", page);
    dictParamListLevelRequest.Set("levelVersion", "v" + std::to_string(game->levelVersion()));
    if (!category.empty()) dictParamListLevelRequest.Set("categoryCode", category);

    auto request = GetAsync<ListLevelResponse>(
        SetParamLink(API::LINK::GET_LIST_LEVEL(), dictParamListLevelRequest), false, true);
    auto answer = co_await std::move(request);
    if (!answer || !answer->data) co_return;

    // The session may have moved on while the page was on its way (AB tests replace Game).
    game = Game();
    if (category == Game::CATEGORY_ALL) {
        game->dictListLevelDataAll[page] = std::move(answer->data->rows);
    } else if (game->currentCategory && *game->currentCategory == category) {
        // Only while the category map still belongs to this category: a late answer for a
        // category the user has left must not show up under the next one.
        game->dictListLevelDataCategory[page] = std::move(answer->data->rows);
    }
}

eng::Promise<void> NetworkGroup::GetLiveVideoConfig() {
    return eng::Spawn(*this, GetLiveVideoConfigRoutine());
}

eng::Task<void> NetworkGroup::GetLiveVideoConfigRoutine() {
    auto request =
        GetAsync<LiveVideoConfigResponse>(API::LINK::GET_LIVE_VIDEO_CONFIG(), false, true);
    auto answer = co_await std::move(request);
    if (answer && answer->data && answer->data->liveVideoConfig)
        Game()->LiveVideoConfig = answer->data->liveVideoConfig;
}

// ---- prompts, previews, generation ----

eng::Promise<std::string> NetworkGroup::GetCustomPrompt() {
    return eng::Spawn(*this, GetCustomPromptRoutine());
}

eng::Task<std::string> NetworkGroup::GetCustomPromptRoutine() {
    auto request = GetAsync<CustomPromptResponse>(API::LINK::GET_PROMPT(), true, true);
    auto answer = co_await std::move(request);
    if (!answer || !answer->data || !answer->data->stringValue)
        throw eng::RejectedError(eng::Rejection::Because("no suggested prompt in the answer"));
    co_return std::move(*answer->data->stringValue);
}

eng::Promise<std::optional<GetImagePreviewResponse>> NetworkGroup::GetImagePreview(int level) {
    dictParamGetImagePreview.Set("level", level);
    return GetAsync<GetImagePreviewResponse>(
        SetParamLink(API::LINK::GET_IMAGE_PREVIEW(), dictParamGetImagePreview), true, false);
}

GenerateImageRequest NetworkGroup::MakeGenerateImageRequest(bool isCompleteImage) {
    Qor::Game* game = Game();
    PlayerSecret* player = PlayerData();
    GenerateImageRequest body;
    body.prompt = game->currentPrompt;
    body.image = game->currentImageBase64;
    body.level = player ? player->level : 0;
    body.generateType = isCompleteImage ? GENERATE_TYPE_COMPLETE : GENERATE_TYPE_LIVE;
    body.seed = player ? player->seed() : 0;
    return body;
}

eng::Promise<std::optional<GenImageResponse>> NetworkGroup::GenerateImage(bool isNeedLoading,
                                                                          bool isCompleteImage) {
    return eng::Spawn(*this, GenerateImageRoutine(isNeedLoading, isCompleteImage));
}

eng::Task<std::optional<GenImageResponse>> NetworkGroup::GenerateImageRoutine(
    bool isNeedLoading, bool isCompleteImage) {
    eng::HttpRequest request{.method = "POST",
                             .url = API::LINK::GENERATE_IMAGE(),
                             .body = Json().ToJson(MakeGenerateImageRequest(isCompleteImage))};
    // Live renders wait as long as it takes (a newer stroke drops them); one the user waits for
    // behind the loading popup is given up after a while, so the screen can say so.
    eng::CancellationSource deadline;
    auto late = std::make_shared<bool>(false);
    if (isNeedLoading && waitedRenderPatienceSeconds > 0) {
        eng::StartRoutine(
            *this, [deadline, late, seconds = waitedRenderPatienceSeconds]() -> eng::Task<void> {
                co_await eng::WaitSecondsRealtime(seconds);
                *late = true;
                eng::CancellationSource(deadline).Cancel();
            });
    }
    // A live render that fails on the transport again says nothing more: the live card already
    // shows that the backend cannot be reached.
    const bool wasUnreachable = m_IsUnreachable;
    auto exchange = Exchange(std::move(request), isNeedLoading, false, deadline.Token());
    eng::HttpResponse response;
    bool gaveUp = false;
    try {
        response = co_await std::move(exchange);
    } catch (const eng::RejectedError&) {
        if (!*late) throw;
        gaveUp = true;
    }
    if (gaveUp) {
        eng::Log::Error("Generation: no answer after " +
                        std::to_string(waitedRenderPatienceSeconds) + " s; given up");
        m_Feedback->Notify(TEXT_TOO_SLOW);
        co_return std::nullopt;
    }
    if (response.status == 401) m_Feedback->Notify(TEXT_NOT_SIGNED_IN);
    const bool notify = isNeedLoading || !wasUnreachable || response.status != 0;
    auto decode = Decode<GenImageResponse>(std::move(response), notify);
    co_return co_await std::move(decode);
}

}  // namespace Qor
