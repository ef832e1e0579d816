#pragma once
// "GAME": the base of the events that read the session. It adds no parameter; it gives its
// subclasses the shared objects they read, each the one handed to the event or, when none was
// (the application never hands one), the current one from Pool at the moment of the call.
#include "app/services/TrackingEvent/AnalyticEvent.h"

namespace Qor {
class Game;
class UIGroup;
class PlayerSecret;
class GamePlayGroup;
class GameConfig;
}  // namespace Qor

namespace Qor::TrackingEvent {

class Game : public AnalyticEvent {
public:
    // Left null by the application; a test may hand its own objects.
    Qor::Game* m_DataGame = nullptr;
    Qor::UIGroup* m_UI = nullptr;
    Qor::PlayerSecret* m_DataPlayer = nullptr;
    Qor::GamePlayGroup* m_DataGamePlay = nullptr;
    Qor::GameConfig* m_DataConfig = nullptr;

    std::string Name() const override { return "GAME"; }

protected:
    // DataGame, DataPlayer and DataConfig are never null (Pool makes them); UI and DataGamePlay
    // are null while the scene has no such group.
    Qor::Game* DataGame() const;
    Qor::UIGroup* UI() const;
    Qor::PlayerSecret* DataPlayer() const;
    Qor::GamePlayGroup* DataGamePlay() const;
    Qor::GameConfig* DataConfig() const;

    // Shared parameter values.
    // Position in Game.ListCategoriesData of the first category whose code is the current one;
    // -1 when there is none.
    int32_t CategoryIndex() const;
    // The current home tab in lower case: "home", "recent" or "saved".
    std::string HomeFeature() const;
};

// "select_category": the home screen loaded the first page of a tapped category.
class SelectCategory : public Game {
public:
    std::string Name() const override { return "select_category"; }
    AnalyticParamsRef GetParams() const override;
};

// "complete_tutorial": once per install, from GamePlayGroup::SetCompleteTut.
class CompleteTutorial : public Game {
public:
    int32_t tutStep = 0;

    std::string Name() const override { return "complete_tutorial"; }
    AnalyticParamsRef GetParams() const override;
};

}  // namespace Qor::TrackingEvent
