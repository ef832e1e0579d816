// The screens the start-up sequence drives: the loading screen's bar and the home screen.
#include "app/backend/NetworkGroup.h"
#include "app/state/Game.h"
#include "app/ui/IHomeScreen.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/UIGroup.h"

namespace Qor {

void NetworkGroup::FillLoadingScreen(std::function<void()> then) {
    auto* ui = UI();
    auto* loading = ui ? ui->ScreenLoading() : nullptr;
    if (!loading) {
        // Nothing to fill: go on at once rather than stop before the home screen.
        eng::Log::Warning("no loading screen in the scene");
        if (then) then();
        return;
    }
    loading->SetFill(1, std::move(then));
}

void NetworkGroup::ShowHomeScreen() {
    auto* ui = UI();
    ScreenUI* home = ui ? ui->ScreenHome(Game()->uxVersion) : nullptr;
    if (!home) {
        eng::Log::Error("no home screen in the scene");
        return;
    }
    if (auto* screen = dynamic_cast<IHomeScreen*>(home)) screen->Init();
    ui->ShowScreen(home);
}

}  // namespace Qor
