#pragma once
// "LEVEL" and the events of a level's start and end.
#include "app/services/TrackingEvent/GameEvent.h"

namespace Qor::TrackingEvent {

// Adds "level": the player's current level number (-1 for a typed prompt).
class Level : public Game {
public:
    std::string Name() const override { return "LEVEL"; }
    AnalyticParamsRef GetParams() const override;
};

// "play_level": every level start that opens the in-game screen.
class PlayLevel : public Level {
public:
    std::string Name() const override { return "play_level"; }
};

// "play_level_first_time": the first start of a level number.
class PlayLevelFirstTime : public Level {
public:
    std::string Name() const override { return "play_level_first_time"; }
};

// Adds "time" (whole seconds from the level's start to its end) and "session_count".
class ResultLevel : public Level {
public:
    std::string Name() const override { return "RESULT_LEVEL"; }
    AnalyticParamsRef GetParams() const override;
};

// "game_over": a level ended on the win or lose screen; adds "result" (won).
class GameOver : public ResultLevel {
public:
    std::string Name() const override { return "game_over"; }
    AnalyticParamsRef GetParams() const override;
};

}  // namespace Qor::TrackingEvent
