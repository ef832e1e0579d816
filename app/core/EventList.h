/*
 * Holds the event names as plain text constants, grouped by area. The bus passes only this text
 * along, so raiser and listener meet through equal strings, and both should take them from here.
 */
#pragma once
// The one table of event names. A nested holder's names repeat the holder's name and a point,
// so a name read in a log says where it belongs.
//
//   if (gameEvent == EventList::GamePlay::LEVEL_WIN) ...
namespace Qor {

// A handler gets the name as a std::string, so comparing it with a constant compares characters.
// Comparing two of these constants directly would compare addresses instead.
struct EventList {
    static constexpr const char* NONE = "NONE";
    static constexpr const char* SAVE_DATA = "SAVE_DATA";

    // The prefix is typed by hand in each value, so a new entry needs it written out. Two entries
    // with the same text would be one event to every listener.
    struct GamePlay {
        static constexpr const char* NEW_GAME = "GamePlay.NEW_GAME";
        static constexpr const char* LEVEL_WIN = "GamePlay.LEVEL_WIN";
        static constexpr const char* LEVEL_LOSE = "GamePlay.LEVEL_LOSE";
        static constexpr const char* LEVEL_SKIP = "GamePlay.LEVEL_SKIP";
        static constexpr const char* END_LEVEL_ADS = "GamePlay.END_LEVEL_ADS";
        static constexpr const char* HOME = "GamePlay.HOME";
        static constexpr const char* LOGIN_SUCCESS = "GamePlay.LOGIN_SUCCESS";
        static constexpr const char* APPLY_AB_TEST = "GamePlay.APPLY_AB_TEST";
        static constexpr const char* SPAWN_ALLY = "GamePlay.SPAWN_ALLY";
        static constexpr const char* SPAWN_ENEMY = "GamePlay.SPAWN_ENEMY";
    };

    struct Service {
        static constexpr const char* ANALYTICS_LOADED = "Service.ANALYTICS_LOADED";
        static constexpr const char* APP_EVENTS_LOADED = "Service.APP_EVENTS_LOADED";
        static constexpr const char* REMOTE_CONFIG_LOADED = "Service.REMOTE_CONFIG_LOADED";
        static constexpr const char* LOAD_ID_DONE = "Service.LOAD_ID_DONE";
        static constexpr const char* UPDATE_TIME_SERVER = "Service.UPDATE_TIME_SERVER";
        static constexpr const char* COUNT_ONE_SEC = "Service.COUNT_ONE_SEC";
        static constexpr const char* LOAD_SCENE = "Service.LOAD_SCENE";
        static constexpr const char* INIT_DONE = "Service.INIT_DONE";
        static constexpr const char* LOGIN_DONE = "Service.LOGIN_DONE";
    };

    // Because of the prefix, another holder could reuse a last part such as PUSH_PLAYER_DATA
    // without the two events being confused.
    struct Leaderboard {
        static constexpr const char* SHOW_LEADERBOARD = "Leaderboard.SHOW_LEADERBOARD";
        static constexpr const char* LOAD_DATA_FROM_SERVER = "Leaderboard.LOAD_DATA_FROM_SERVER";
        static constexpr const char* PUSH_PLAYER_DATA = "Leaderboard.PUSH_PLAYER_DATA";
    };
};

}  // namespace Qor
