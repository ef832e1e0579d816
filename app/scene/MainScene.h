#pragma once
// The application's scene: the object tree the rest of the application expects, built in code.
//
//   ModuleController                  the module host (frame rate, log filter)
//   StaticObjects                     the persistent container
//     StaticControllers               its staticControllersParent
//   EventController                   the bus; its children are the controllers, in this order:
//     ServicesController, DataController, ABTestController, GameController, UIController,
//     TutorialController, NotificationController
//   GamePlayGroup, Play (recap timeline, cross-fade), Network (NetworkGroup), LaunchLevel
//   UICanvas                          the 1080 x 1920 canvas with its event system
//     UIGroup                         every screen and popup: home (both versions), in-game,
//                                     result, preview, re-draw, win, lose, colour picker,
//                                     prompt popup, loading screen, loading popup
//     StartupFailurePanel, ToastGroup, ConfettiGroup
//
// Start-up then runs by itself: loading screen, login against the backend of the deployment
// settings, then the first-run level (or the level the options ask for) or the home screen.
//
//   app.scene().Load([&](eng::Scene& s) { Qor::BuildMainScene(s, options); });
#include <filesystem>
#include <memory>
#include <optional>

#include "app/scene/LaunchLevel.h"

namespace eng {
class Scene;
}

namespace Qor {

class ABTestController;
class ConfettiGroup;
class ConsentController;
class NotificationController;
class DataController;
class EventController;
class GameController;
class GamePlayGroup;
class ISetUpSdkService;
class NetworkGroup;
class PopupEnterPromptInGame;
class ScreenHome;
class ScreenHome2;
class ScreenInGame2;
class ScreenLevelLose;
class ScreenLevelWin;
class ScreenLoading;
class ScreenPreview;
class ScreenReDraw;
class ScreenResult;
class ServicesConfig;
class ServicesController;
class ToastGroup;
class TutorialController;
class UIController;
class UIGroup;

struct MainSceneOptions {
    // The services' store; empty: DataDirectory::Current().
    std::filesystem::path dataDirectory;
    // The level to start after login instead of the first-run flow.
    LaunchRequest launch;
    // The app-analytics start-up; its readiness starts the login. Null: made over the desktop
    // services when desktopServices is set; with neither, nothing starts the login (tests of
    // the flow).
    std::shared_ptr<ISetUpSdkService> appAnalyticSetUp;
    // The desktop's outside services (app analytics to the backend, event files, the browser).
    bool desktopServices = false;
    // Without a network group the scene makes no backend traffic at all (tests of the flow).
    bool withNetwork = true;
    // The services configuration; null: read from the assets folder.
    std::shared_ptr<ServicesConfig> servicesConfig;
    // The pre-start consent screen; none: as the deployment settings require.
    std::optional<bool> consentStep;
};

// The default options of the program: the desktop start-up, network on.
MainSceneOptions DefaultMainSceneOptions();

struct MainScene {
    EventController* bus = nullptr;
    ServicesController* services = nullptr;
    DataController* data = nullptr;
    ABTestController* abTest = nullptr;
    GameController* gameController = nullptr;
    UIController* uiController = nullptr;
    TutorialController* tutorial = nullptr;
    GamePlayGroup* gamePlay = nullptr;
    NetworkGroup* network = nullptr;  // null without network
    LaunchLevel* launch = nullptr;
    UIGroup* ui = nullptr;
    ScreenHome* home1 = nullptr;
    ScreenHome2* home2 = nullptr;
    ScreenInGame2* inGame = nullptr;
    ScreenResult* result = nullptr;
    ScreenPreview* preview = nullptr;
    ScreenReDraw* reDraw = nullptr;
    ScreenLevelWin* levelWin = nullptr;
    ScreenLevelLose* levelLose = nullptr;
    PopupEnterPromptInGame* promptPopup = nullptr;  // the in-game prompt edit
    ScreenLoading* loading = nullptr;
    ToastGroup* toasts = nullptr;
    ConfettiGroup* confetti = nullptr;
    ConsentController* consent = nullptr;  // null without the consent step
    NotificationController* notifications = nullptr;
};

// Builds the scene into `scene` (call it inside Scene::Load). The configuration assets are read
// from the assets folder; one that cannot be read is logged and its defaults are used.
MainScene BuildMainScene(eng::Scene& scene, const MainSceneOptions& options);

}  // namespace Qor
