/*
 * Assembles the in-game screen with the objects around it, then puts it into a state ready for
 * drawing. BuildInGameScene comes first and returns pointers into the scene; OpenLiveLevel uses
 * them. Level data travels through the shared Game and PlayerSecret in the Pool, not through
 * arguments.
 */
#include "bench/support/InGameScene.h"

#include "app/backend/NetworkGroup.h"
#include "app/backend/NetworkObjects.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/drawing/DrawingLayout.h"
#include "app/play/PlayLayout.h"
#include "app/play/ScreenInGame2.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace sbbench {

// The returned pointers own nothing: they refer to components of the scene's objects and must not
// be used after those are gone.
InGameScene BuildInGameScene(eng::Scene& s) {
    InGameScene out;
    s.CreateObject("Bus").AddComponent<Qor::EventController>();
    auto& canvas = eng::Canvas::Create(s, "UICanvas");
    canvas.gameObject().AddComponent<eng::EventSystem>();
    auto& groupRt = eng::AddUIObject(canvas.gameObject(), "UIGroup");
    groupRt.StretchToParent();
    out.ui = &groupRt.gameObject().AddComponent<Qor::UIGroup>();
    out.inGame = &Qor::BuildScreenInGame2(groupRt.gameObject());
    Qor::BuildScreenResult(groupRt.gameObject());
    Qor::BuildColorPicker(groupRt.gameObject());
    Qor::UIFactory::BuildPopupLoading(groupRt.gameObject());
    // Toasts hang on the canvas itself, beside the UI group rather than inside it.
    Qor::UIFactory::BuildToastGroup(canvas.gameObject());
    out.network = &Qor::BuildNetworkObjects(s.CreateObject("Net"), canvas.gameObject());
    Qor::BuildPlayObjects(s.CreateObject("Play"));
    return out;
}

void OpenLiveLevel(InGameScene& scene) {
    // InitLevel takes no arguments, so the level's state is written before the call.
    auto* game = Qor::Pool::Get<Qor::Game>();
    game->isHaveLiveRender = true;
    game->timeDelayRequestRender = 0.5f;
    game->currentPrompt = game->currentDescription = "a cozy cabin in a snowy forest at dusk";
    game->currentTitle = "Snow cabin";
    game->currentBGColor = eng::Color::White();
    Qor::Pool::Get<Qor::PlayerSecret>()->isCompleteTut = true;
    Qor::Pool::Get<Qor::PlayerSecret>()->level = 1;
    // The level is initialised before its screen is shown.
    scene.inGame->InitLevel();
    scene.ui->ShowScreen(scene.inGame);
}

}  // namespace sbbench
