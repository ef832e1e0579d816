/*
 * Assembles the application's object tree in one call and returns raw pointers to its main parts
 * in a MainScene. Configuration is read first and replaced by defaults when it cannot be read;
 * then come the controllers, the play objects, the canvas with its screens, and the network and
 * consent parts the options ask for. Later steps use earlier results: the services configuration
 * goes to the bus and to the services, and the launch component supplies the callback that the
 * network group uses for the first-run level. Sections registered with the scene dump look up the
 * current state when a dump is made. The order of creation matters for the controllers and for
 * screens that overlap.
 */
#include "app/scene/MainScene.h"

#include <string>

#include "app/backend/NetworkGroup.h"
#include "app/backend/NetworkObjects.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/ModuleController.h"
#include "app/core/Pool.h"
#include "app/core/StaticObjectsContainer.h"
#include "app/core/config/GameConfig.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/drawing/DrawingLayout.h"
#include "app/flow/GameController.h"
#include "app/flow/UIController.h"
#include "app/home/PopupEnterPromptInGame.h"
#include "app/home/PromptLayout.h"
#include "app/home/ScreenHome.h"
#include "app/home/ScreenHome2.h"
#include "app/play/PlayLayout.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenLevelLose.h"
#include "app/play/ScreenLevelWin.h"
#include "app/play/ScreenPreview.h"
#include "app/play/ScreenReDraw.h"
#include "app/play/ScreenResult.h"
#include "app/services/ABTest/ABTestController.h"
#include "app/services/Consent/ConsentController.h"
#include "app/services/Notification/NotificationBehaviour.h"
#include "app/services/Notification/NotificationController.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/services/SetUpSdkService.h"
#include "app/state/Game.h"
#include "app/state/GamePlayGroup.h"
#include "app/state/TutorialController.h"
#include "app/state/data/DataController.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/ConfettiGroup.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SceneDump.h"

namespace Qor {
namespace {

// The assets live for the process: the pool owns them, the scene's fields point into them.
ServicesConfig* LoadServicesAsset(std::shared_ptr<ServicesConfig> given) {
    // A configuration handed in goes to the pool unchanged and the assets folder is not read. The
    // raw pointer stays valid after this function returns because the pool shares the ownership.
    if (given) {
        Pool::Set<ServicesConfig>(given);
        return given.get();
    }
    std::string why;
    auto loaded = LoadServicesConfig(ServicesConfigPath(), &why);
    if (!loaded) {
        eng::Log::Error("ServicesConfig: " + why + "; using the defaults");
        // A failed read leaves the optional empty. Filling it with a default ServicesConfig here
        // is what makes the dereference below valid on both paths.
        loaded.emplace();
    }
    auto shared = std::make_shared<ServicesConfig>(std::move(*loaded));
    Pool::Set<ServicesConfig>(shared);
    return shared.get();
}

// Leaves the pool alone, unlike the services loader: the caller stores the result in
// DataController. A failed read falls back to BuiltIn, so the pointer returned is not null.
std::shared_ptr<GameConfig> LoadGameAsset() {
    std::string why;
    auto loaded = LoadGameConfig(GameConfigPath(), &why);
    if (!loaded) {
        eng::Log::Error("GameConfig: " + why + "; using the built-in values");
        loaded = GameConfig::BuiltIn();
    }
    return std::make_shared<GameConfig>(std::move(*loaded));
}

// What a scene dump tells about the level flow, for automation and the end-to-end tests.
nlohmann::json FlowSection() {
    // Game and PlayerSecret are used without a check, while the play group may be absent:
    // gameState is then empty and isWin false.
    auto* game = Pool::Get<Qor::Game>();
    auto* player = Pool::Get<PlayerSecret>();
    auto* play = Pool::Find<GamePlayGroup>();
    ScreenUI* top = play ? play->GameState.Get() : nullptr;
    // The front entry counts as the newest. An empty list, a null entry and an entry without a
    // picture address all end as an empty string.
    const auto& recent = player->GetListLevelRecent();
    const std::string newestPicture =
        !recent.empty() && recent.front() ? recent.front()->imageUrl.value_or("") : "";
    return {
        {"level", player->level},
        {"title", game->currentTitle.value_or("")},
        {"prompt", game->currentPrompt.value_or("")},
        {"gameState", top ? top->gameObject().name() : ""},
        {"isWin", play && play->IsWin()},
        {"imgId", game->imgId},
        {"loggedIn", game->IsLoginSuccess()},
        {"isCompleteTut", player->isCompleteTut},
        {"recentCount", recent.size()},
        {"recentImage", newestPicture},
    };
}

// Puts the controller on a new child of the bus, so the order of the calls below is the order of
// the children.
template <class T>
T& AddController(eng::GameObject& bus, const std::string& name) {
    return bus.AddChild(name).AddComponent<T>();
}

}  // namespace

MainSceneOptions DefaultMainSceneOptions() {
    MainSceneOptions options;
    // The other fields keep the initial values of the struct: no launch is requested, and the
    // consent step follows the deployment settings.
    options.desktopServices = true;
    return options;
}

MainScene BuildMainScene(eng::Scene& scene, const MainSceneOptions& options) {
    MainScene out;
    eng::SceneDump::AddSection("flow", FlowSection);
    eng::SceneDump::AddSection("home", HomeDumpSection);
    // The controller is looked up at each dump instead of being captured, so a dump without one
    // gives an empty object. Writing the record as text and parsing it again gives both branches
    // the same JSON type.
    eng::SceneDump::AddSection("services", [] {
        auto* services = Controllers::Get<ServicesController>();
        return services ? nlohmann::json::parse(services->StartRecord().dump())
                        : nlohmann::json::object();
    });
    ServicesConfig* servicesConfig = LoadServicesAsset(options.servicesConfig);

    // The module host comes first: it sets the frame rate and the log filter before the rest.
    auto& modules =
        scene.CreateObject("ModuleController").AddComponent<_QorModules::ModuleController>();

    // Reminders: scheduled by a behaviour on the module host.
    auto& reminders = modules.gameObject().AddComponent<NotificationBehaviour>();
    reminders.dataDirectory = options.dataDirectory;
    modules.notificationBehaviour = &reminders;

    auto& statics = scene.CreateObject("StaticObjects");
    auto& container = statics.AddComponent<StaticObjectsContainer>();
    container.staticControllersParent = &statics.AddChild("StaticControllers");

    auto& busObject = scene.CreateObject("EventController");
    out.bus = &busObject.AddComponent<EventController>();
    out.bus->servicesConfig = servicesConfig;
    out.services = &AddController<ServicesController>(busObject, "ServicesController");
    out.services->config = servicesConfig;
    // Filled in before Prefs is called below, since the services keep their store in this
    // directory.
    out.services->dataDirectory = options.dataDirectory;
    out.services->appAnalyticSetUp = options.appAnalyticSetUp;
    out.services->useDesktopServices = options.desktopServices;
    // The debug log switch lives in the plain store the services open.
    modules.preferences = &out.services->Prefs();
    out.data = &AddController<DataController>(busObject, "DataController");
    out.data->m_GameConfig = LoadGameAsset();
    // Before GameController: its start call shows the home screen of the applied UX version.
    out.abTest = &AddController<ABTestController>(busObject, "ABTestController");
    out.gameController = &AddController<GameController>(busObject, "GameController");
    out.uiController = &AddController<UIController>(busObject, "UIController");
    out.tutorial = &AddController<TutorialController>(busObject, "TutorialController");
    out.notifications = &AddController<NotificationController>(busObject, "NotificationController");

    out.gamePlay = &scene.CreateObject("GamePlayGroup").AddComponent<GamePlayGroup>();
    BuildPlayObjects(scene.CreateObject("Play"));
    out.launch = &scene.CreateObject("LaunchLevel").AddComponent<LaunchLevel>();
    // Must hold the request before the first frame: LaunchLevel switches itself off at its first
    // late update when nothing is pending.
    out.launch->request = options.launch;

    auto& canvas = eng::Canvas::Create(scene, "UICanvas");
    auto& events = canvas.gameObject().AddComponent<eng::EventSystem>();
    auto& groupRt = eng::AddUIObject(canvas.gameObject(), "UIGroup");
    groupRt.StretchToParent();
    eng::GameObject& group = groupRt.gameObject();
    out.ui = &group.AddComponent<UIGroup>();
    out.ui->canvas = &canvas;
    out.ui->eventSystem = &events;

    // Screens in drawing order: later ones cover earlier ones while both are shown.
    out.home1 = &BuildScreenHome(group);
    out.home2 = &BuildScreenHome2(group);
    // UIGroup gets both versions, because other code asks it for the home screen by UX version, as
    // LaunchLevel does.
    out.ui->ScreenHome1 = out.home1;
    out.ui->ScreenHome2 = out.home2;
    out.inGame = &BuildScreenInGame2(group);
    out.result = &BuildScreenResult(group);
    out.preview = &BuildScreenPreview(group);
    out.reDraw = &BuildScreenReDraw(group);
    out.levelWin = &BuildScreenLevelWin(group);
    out.levelLose = &BuildScreenLevelLose(group);
    // Full screens replace whatever was shown (the loading screen included); popups do not.
    for (ScreenUI* screen :
         std::initializer_list<ScreenUI*>{out.home1, out.home2, out.inGame, out.result})
        screen->isHideAllOtherScreen = true;
    BuildColorPicker(group);
    out.promptPopup = &BuildPopupEnterPromptInGame(group);
    {
        // The in-game screen keeps the callback, which may outlive the group or the popup. With
        // either one gone, a call does nothing.
        eng::WeakRef<UIGroup> ui(out.ui);
        eng::WeakRef<PopupEnterPromptInGame> popup(out.promptPopup);
        out.inGame->openPromptPopup = [ui, popup] {
            if (ui.Get() && popup.Get()) ui->ShowScreen(popup.Get());
        };
    }
    // Built after the screens and the prompt popup so that it covers them while shown.
    out.loading = &UIFactory::BuildScreenLoading(group);
    UIFactory::BuildPopupLoading(group);

    if (options.withNetwork) {
        out.network = &BuildNetworkObjects(scene.CreateObject("Network"), canvas.gameObject());
        // The hook checks for a pending launch when it is called, not here. With level 3
        // requested, a first-run call made before the launch is logged and dropped; after the
        // launch, calls go through to the play group.
        out.network->setNewLevel = out.launch->TutorialHook();
    }
    // The pre-start consent step holds the start until the user accepts.
    if (options.consentStep.value_or(DeploymentSettings::Current().consentRequired))
        out.consent = &BuildConsentScreen(scene);
    // Toasts and confetti are children of the canvas and not of the UI group, and are created
    // after it, so they lie over the screens.
    out.toasts = &UIFactory::BuildToastGroup(canvas.gameObject());
    out.confetti = &UIFactory::BuildConfettiGroup(canvas.gameObject());
    return out;
}

}  // namespace Qor
