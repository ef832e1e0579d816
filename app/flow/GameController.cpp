/*
 * Runs the level flow by answering raised events: it sets the game state, starts and ends levels,
 * and reports plays to tracking. BehaviourAwake hooks callbacks into the game-play group,
 * BehaviourStart reads the attribution lists and shows the home screen, and OnEventRaise
 * dispatches from then on. PushPlayLevelEvent reads those lists; while they are empty, only round
 * levels send the named play event. The groups and services are looked up at each use and may be
 * null, but Game() and PlayerData() are used unchecked and must exist first.
 */
#include "app/flow/GameController.h"

#include <algorithm>
#include <exception>

#include "app/backend/NetworkGroup.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenLevelLose.h"
#include "app/play/ScreenLevelWin.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/services/TrackingEvent/AttributionEventConfig.h"
#include "app/services/TrackingEvent/GameEvent.h"
#include "app/services/TrackingEvent/LevelEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/ConfettiGroup.h"
#include "app/ui/NaviBarColor.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void GameController::LocateController() {
    // This registration is what the onPlayLevel callback relies on to find the controller.
    Controllers::Add<GameController>(this);
}

bool GameController::IsActive() {
    return gameObject().activeSelf();
}

void GameController::BehaviourAwake() {
    // Only one finger draws: the engine's input has a single primary pointer, so there is no
    // multi-touch to switch off.
    NaviBarColor::SetColor(-1);
    // The level flow sits below this layer and reports through these.
    if (auto* play = GamePlay()) {
        // The controller is looked up when the callback fires instead of being captured, so a call
        // made while none is registered does nothing.
        play->onPlayLevel = [] {
            if (auto* flow = Controllers::Get<GameController>()) flow->PushPlayLevelEvent();
        };
        play->onCompleteTut = [](int step) {
            TrackingEvent::CompleteTutorial evt;
            evt.tutStep = step;
            TrackingEvent::Push(evt);
        };
    }
}

void GameController::BehaviourStart() {
    // An exception from the table or from showing the home screen is logged here and does not
    // leave the start callback.
    try {
        auto* services = Services();
        const ServicesConfig* config = services ? services->config : nullptr;
        // A missing or unreadable table is not fatal: both lists stay empty and the home screen
        // still opens.
        if (config && !config->attributionEventConfig.is_null()) {
            std::string why;
            if (auto table =
                    AttributionEventConfig::FromJson(config->attributionEventConfig, &why)) {
                m_ListLevelAttribution = table->GetListPlayLevel();
                m_ListLevelFirstTimeAttribution = table->GetListPlayLevelFirstTime();
            } else {
                eng::Log::Error("attribution event table unreadable: " + why);
            }
        }
        UIGroup* ui = UI();
        if (ui) {
            ui->ShowScreen(ui->ScreenHome(Game()->uxVersion));
            if (auto* loading = ui->ScreenLoading()) loading->SetFill(0.5f);
        }
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("GameController start: ") + e.what());
    }
}

void GameController::OnEventRaise(const std::string& gameEvent, EventParam param) {
    using GP = EventList::GamePlay;
    if (gameEvent == EventList::Service::ANALYTICS_LOADED) {
        // The id arrives through a callback, so PlayerData() is fetched at that moment and not
        // when the request is made.
        if (auto* services = Services())
            services->RequestAppInstanceID(
                [](std::string id) { PlayerData()->analyticsInstanceID = std::move(id); });
    } else if (gameEvent == EventList::Service::LOAD_ID_DONE) {
        if (auto* network = Network()) {
            network->InitAndLogin().Catch([](const eng::Rejection& why) {
                // The start-up failure panel tells the user; the log keeps the reason.
                if (!why.IsCancellation())
                    eng::Log::Warning("start-up sequence stopped: " + why.message);
            });
        } else {
            eng::Log::Error("no network group: the login cannot start");
        }
    } else if (gameEvent == GP::NEW_GAME) {
        // The in-game state is set before the level is loaded, so SetNewLevel runs with that state
        // already in place.
        if (auto* play = GamePlay()) play->SetGameState(Pool::Find<ScreenInGame2>());
        OnNewGame();
    } else if (gameEvent == GP::LEVEL_WIN) {
        // The state has to be set before OnGameOver, which asks the same group whether the level
        // was won.
        if (auto* play = GamePlay()) play->SetGameState(Pool::Find<ScreenLevelWin>());
        OnGameOver();
        if (auto* confetti = Pool::Find<ConfettiGroup>()) confetti->ShowConfetti();
    } else if (gameEvent == GP::LEVEL_LOSE) {
        if (auto* play = GamePlay()) play->SetGameState(Pool::Find<ScreenLevelLose>());
        OnGameOver();
    } else if (gameEvent == GP::LEVEL_SKIP) {
        // A skip does not go through OnGameOver, so this branch neither advances the level, nor
        // saves, nor pushes a game-over event.
        if (auto* play = GamePlay()) play->SetFinishPlay();
    } else if (gameEvent == GP::END_LEVEL_ADS) {
        // Raised as an event instead of calling OnNewGame directly, so other listeners hear of the
        // new game and the state change above is not bypassed.
        EventController::RaiseEvent(GP::NEW_GAME);
    }
}

bool GameController::IsRoundLevel(int level) {
    // d digits (a minus sign counts) and m = 10^(d-1): round when level % m is 0, with the
    // remainder taking the level's sign, so -1 (d = 2, m = 10) is not round.
    const std::string text = std::to_string(level);
    // 300 has three digits, so m = 100 and it is round; 25 gives m = 10 and is not. For 0 to 9, m
    // stays 1 and every level is round. The wide type is needed because the lowest int has eleven
    // characters with its sign, making m = 10^10.
    long long m = 1;
    for (size_t i = 1; i < text.size(); ++i) m *= 10;
    return static_cast<long long>(level) % m == 0;
}

std::string GameController::NumberedEvent(const char* pattern, int level) {
    std::string name = pattern;
    const std::string slot = "{0}";
    // The pattern must contain {0}: without it find returns npos and replace throws
    // std::out_of_range. Only the first slot is filled, so "x_{0}" with 12 becomes "x_12".
    name.replace(name.find(slot), slot.size(), std::to_string(level));
    return name;
}

void GameController::PushPlayLevelEvent() {
    PlayerSecret* player = PlayerData();
    auto* services = Services();
    const int level = player->level;
    auto pushNamed = [services](const std::string& name) {
        if (services) services->PushEvent(name, 1, nullptr);
    };

    if (player->IsFirstTimePlayLevel()) {
        // The counters are written before the events go out, so whatever reads the player while
        // handling them sees the new values.
        player->countPlayLevel = 1;
        player->sessionStartLevel = player->session;
        TrackingEvent::PlayLevelFirstTime firstTime;
        TrackingEvent::Push(firstTime);
        if (Contains(m_ListLevelFirstTimeAttribution, level))
            pushNamed(NumberedEvent(PLAY_LEVEL_FIRST_TIME_EVENT, level));
        if (services) services->SetUserProperty(USER_PROPERTY_LEVEL, std::to_string(level));
    }
    TrackingEvent::PlayLevel play;
    TrackingEvent::Push(play);
    // Level 30 passes as round, while 37 needs to be in the list. This runs on first plays too, so
    // one start can send both named events.
    if (IsRoundLevel(level) || Contains(m_ListLevelAttribution, level))
        pushNamed(NumberedEvent(PLAY_LEVEL_EVENT, level));
    // Comes last so that the save includes the counters changed above.
    EventController::RaiseEvent(EventList::SAVE_DATA);
}

void GameController::OnNewGame() {
    // The start time is stamped even when no group is found and no level gets loaded.
    Game()->SetTimeStartLevel();
    if (auto* play = GamePlay())
        play->SetNewLevel(PlayerData()->level, false);
    else
        eng::Log::Error("new game: no game-play group in the scene");
}

void GameController::OnGameOver() {
    Game()->SetTimeEndLevel();
    GamePlayGroup* play = GamePlay();
    // The level advances before SAVE_DATA, so a win is part of what is saved, and the game-over
    // event is built after that. Without a group nothing advances, but the save and the event
    // still happen.
    if (play && play->IsWin()) PlayerData()->AddLevel();
    EventController::RaiseEvent(EventList::SAVE_DATA);
    TrackingEvent::GameOver evt;
    TrackingEvent::Push(evt);
}

}  // namespace Qor
