/*
 * Supplies the state that game events report and builds the parameters of two of them. Each
 * accessor prefers the object set on the event and otherwise asks the pool at the time of the
 * call, so parameters reflect the state at that moment.
 */
#include "app/services/TrackingEvent/GameEvent.h"

#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"

namespace Qor::TrackingEvent {

Qor::Game* Game::DataGame() const {
    return m_DataGame ? m_DataGame : Pool::Get<Qor::Game>();
}
Qor::UIGroup* Game::UI() const {
    return m_UI ? m_UI : Pool::Find<Qor::UIGroup>();
}
Qor::PlayerSecret* Game::DataPlayer() const {
    return m_DataPlayer ? m_DataPlayer : Pool::Get<Qor::PlayerSecret>();
}
Qor::GamePlayGroup* Game::DataGamePlay() const {
    return m_DataGamePlay ? m_DataGamePlay : Pool::Find<Qor::GamePlayGroup>();
}
Qor::GameConfig* Game::DataConfig() const {
    return m_DataConfig ? m_DataConfig : Pool::Get<Qor::GameConfig>();
}

// Position of the current category in the list, counted from 0: the third entry gives 2. An empty
// list or an unlisted code gives -1.
int32_t Game::CategoryIndex() const {
    const Qor::Game* game = DataGame();
    const auto& list = game->ListCategoriesData;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == game->currentCategory) return static_cast<int32_t>(i);
    return -1;
}

std::string Game::HomeFeature() const {
    switch (DataGame()->currentTab) {
        case HomeTab::Home:
            return "home";
        case HomeTab::Recent:
            return "recent";
        case HomeTab::Saved:
            return "saved";
    }
    // Reached only when the tab holds a value outside the cases above.
    return "home";
}

AnalyticParamsRef SelectCategory::GetParams() const {
    auto params = Game::GetParams();
    // The base map comes first so that its keys stay ahead of this one.
    params->Set("category", CategoryIndex());
    return params;
}

AnalyticParamsRef CompleteTutorial::GetParams() const {
    auto params = Game::GetParams();
    params->Set("step", tutStep);
    return params;
}

}  // namespace Qor::TrackingEvent
