// Consent: the pre-start step holds the whole start (and with it the tracking start) until the
// user accepts; the gate opens on consent or when no form will be shown; the report form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/core/RunMode.h"
#include "app/core/json/JsonService.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/services/Consent/ConsentController.h"
#include "app/services/Consent/ConsentGate.h"
#include "app/services/Consent/ConsentReport.h"
#include "app/services/Consent/IConsentService.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/state/data/PlainDataModule.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/Http.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/FaultServer.h"
#include "tests/support/TempDir.h"

namespace {

// Fixture for whole-application starts. The deployment settings and the run mode are static, so
// SetUp puts known values in place and TearDown puts the defaults back. A test that needs other
// values sets them before Launch, so that they are in place when the scene loads.
class ConsentStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetConsoleEnabled(false);
        Qor::RunMode::SetEditor(false);
        auto s = Qor::DeploymentSettings::Defaults();
        s.consentRequired = true;
        Qor::DeploymentSettings::SetCurrent(s);
    }
    void TearDown() override {
        // The application goes first, so that no scene object is left when the static registries
        // are emptied.
        app.reset();
        Clear();
        Qor::DeploymentSettings::SetCurrent(Qor::DeploymentSettings::Defaults());
        Qor::RunMode::SetEditor(false);
        eng::Log::SetConsoleEnabled(true);
    }
    static void Clear() {
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
    }
    // Starts the program as a user would, and can be called again within a test to play a restart.
    // The old run is told to quit before it is destroyed, and the static registries are cleared so
    // that the new scene finds nothing of the old one. The directory and the config stay, so
    // stored answers carry over. Both component pointers are set anew here, and any copy taken
    // from an earlier launch dangles.
    void Launch() {
        if (app) app->Quit();
        app.reset();
        Clear();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>().servicesConfig = &config;
            services = &bus.AddChild("services").AddComponent<Qor::ServicesController>();
            services->dataDirectory = dir.path();
            services->config = &config;
            consent = &Qor::BuildConsentScreen(s);
        });
        // One frame runs here, because tests check right after Launch whether the screen is
        // asking.
        app->Step();
    }
    // The services' start has run (the consent step binds the stores, nothing more).
    bool Awake() const {
        return services->DataNormal().HasKey(Qor::ServicesController::SERVICE_FIRST_TIME_KEY);
    }

    // Made afresh for each test but shared by its launches: a test begins with nothing stored,
    // while a second launch reads what the first one kept.
    sbtest::TempDir dir{"sb-consent"};
    // Handed to the scene by address, so it has to outlive the application. It is declared before
    // app and is therefore destroyed after it.
    Qor::ServicesConfig config;
    std::unique_ptr<eng::Application> app;
    Qor::ServicesController* services = nullptr;
    Qor::ConsentController* consent = nullptr;
};

TEST_F(ConsentStartTest, RequiredConsentHoldsEverythingUntilTheUserAccepts) {
    Launch();
    // Thirty frames, so that the hold is seen to last and is not just a start that needs a few
    // frames.
    app->RunFrames(30);
    EXPECT_TRUE(consent->IsAsking());
    EXPECT_FALSE(services->IsTrackingStarted());
    EXPECT_FALSE(Awake()) << "the services' start has not run";
    EXPECT_FALSE(consent->loadingObj->gameObject().activeSelf()) << "the spinner made way";

    ASSERT_TRUE(consent->btnAccept->Click());
    app->RunFrames(3);
    EXPECT_FALSE(consent->IsAsking());
    EXPECT_FALSE(consent->canvasConsent->activeSelf());
    EXPECT_TRUE(Awake());
    EXPECT_TRUE(services->Gate() && services->Gate()->IsOpen());
    EXPECT_TRUE(services->IsTrackingStarted()) << "consent obtained opens the gate";

    // Same data directory, new application: the answer can only come from what the first run
    // stored.
    Launch();
    EXPECT_FALSE(consent->IsAsking()) << "acceptance is kept: later launches pass at once";
    app->RunFrames(2);
    EXPECT_TRUE(services->IsTrackingStarted());
}

TEST_F(ConsentStartTest, NotRequiredPassesAtOnceAndStoresAcceptance) {
    Qor::DeploymentSettings::SetCurrent(Qor::DeploymentSettings::Defaults());
    Launch();
    EXPECT_FALSE(consent->IsAsking());
    EXPECT_TRUE(Awake());
    app->RunFrames(2);
    EXPECT_TRUE(services->IsTrackingStarted()) << "no form will be shown: the gate opens";
    // The fallback is 0, so the check fails if the pass-through wrote nothing.
    EXPECT_EQ(services->DataNormal().GetInt(Qor::IConsentService::IS_ACCEPT_CONSENT, 0), 1);
}

TEST_F(ConsentStartTest, TheSpinnerTurnsWhileTheAnswerIsOut) {
    Launch();
    auto* spinner = consent->loadingObj.Get();
    // Asking has hidden the spinner, as the first test checks, so it is switched on by hand to
    // make it turn.
    spinner->gameObject().SetActive(true);
    app->RunFrames(60);
    // Sixty frames count as one second, which gives 150 degrees, negative for clockwise. A single
    // frame turns it 2.5 degrees, so the tolerance of 3 allows for one frame more or less.
    EXPECT_NEAR(spinner->localEulerAngles().z, -150, 3) << "150 degrees a second, clockwise";
}

TEST_F(ConsentStartTest, DevelopmentRunsNeverStartTracking) {
    Qor::RunMode::SetEditor(true);
    Launch();
    ASSERT_TRUE(consent->IsAsking()) << "the development service asks as long as nothing is kept";
    consent->btnAccept->Click();
    app->RunFrames(3);
    EXPECT_TRUE(Awake());
    // Consent is given and the start has run, so what keeps tracking off here is the run mode and
    // not a missing answer.
    EXPECT_FALSE(services->IsTrackingStarted());
}

// ---- the gate against a scripted facility ----

class FakeFacility final : public Qor::IConsentFacility {
public:
    // These texts are handed to the callbacks of the matching steps, which lets a case make one
    // chosen step fail.
    std::string updateError, loadError, showError;
    bool formAvailable = true;
    Qor::ConsentStatus status = Qor::ConsentStatus::Required;
    Qor::ConsentRequest request;
    int shown = 0;
    // Keeps the request for later checks and answers before returning, so the gate gets its reply
    // inside its own call and no frame has to pass.
    void RequestConsentInfoUpdate(const Qor::ConsentRequest& r,
                                  std::function<void(const std::string&)> done) override {
        request = r;
        done(updateError);
    }
    bool IsConsentFormAvailable() const override { return formAvailable; }
    void LoadForm(std::function<void(const std::string&)> done) override { done(loadError); }
    // Counts the call before answering, so a form that fails to show still counts as shown once.
    // The status is left alone: the test decides when the user has made a choice.
    void ShowForm(std::function<void(const std::string&)> done) override {
        ++shown;
        done(showError);
    }
    Qor::ConsentStatus Status() const override { return status; }
};

// An empty behaviour that gives the gate a live scene object to work with.
class Host : public eng::Behaviour {};

// One scripted run: what the facility answers, whether the gate is open after the first frames,
// and how many times the form was asked to show. The name becomes the test's suffix.
struct GateCase {
    std::string name;
    std::string updateError, loadError, showError;
    bool formAvailable;
    Qor::ConsentStatus status;
    bool opens;
    int shown;
};

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, OpensOnConsentOrWhenNoFormWillShow) {
    eng::Log::SetConsoleEnabled(false);
    const GateCase& c = GetParam();
    sbtest::TempDir dir("sb-gate");
    Qor::PlainDataModule plain(std::make_shared<Qor::JsonService>(),
                               eng::FilePreferenceStore::Open(dir.path()));
    eng::Application app(std::make_unique<eng::ManualClock>());
    Host* host = nullptr;
    app.scene().Load([&](eng::Scene& s) { host = &s.CreateObject("h").AddComponent<Host>(); });
    FakeFacility facility;
    facility.updateError = c.updateError;
    facility.loadError = c.loadError;
    facility.showError = c.showError;
    facility.formAvailable = c.formAvailable;
    facility.status = c.status;
    int opened = 0;
    // Declared last and so destroyed first, while the host, the store and the facility it was
    // given still exist.
    Qor::ConsentGate gate(*host, plain, facility, [&] { ++opened; });
    gate.Start();
    app.RunFrames(3);
    EXPECT_EQ(opened, c.opens ? 1 : 0);
    EXPECT_EQ(facility.shown, c.shown);
    // The show callback has already come back by now, so nothing announces the new status. The
    // gate has to notice it by reading Status() again in later frames.
    if (!c.opens) {
        facility.status = Qor::ConsentStatus::Obtained;  // the user decided in the form
        app.RunFrames(2);
        EXPECT_EQ(opened, 1);
    }
    app.RunFrames(5);
    EXPECT_LE(opened, 1) << "the gate opens once";
    eng::Log::SetConsoleEnabled(true);
}

using S = Qor::ConsentStatus;
// The failing steps and the missing form open the gate, since no answer can come from a form.
// ShowError expects one showing because the fake counts the attempt. Only ShownWaitsForTheDecision
// stays shut at first: its form was shown and the status is still Required.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateTest,
    ::testing::Values(GateCase{"UpdateError", "offline", "", "", true, S::Required, true, 0},
                      GateCase{"NoForm", "", "", "", false, S::Required, true, 0},
                      GateCase{"LoadError", "", "bad form", "", true, S::Required, true, 0},
                      GateCase{"LoadedNotRequired", "", "", "", true, S::NotRequired, true, 0},
                      GateCase{"ShowError", "", "", "cannot show", true, S::Required, true, 1},
                      GateCase{"ShownWaitsForTheDecision", "", "", "", true, S::Required, false, 1},
                      GateCase{"AlreadyObtained", "", "", "", true, S::Obtained, true, 0}),
    [](const auto& info) { return info.param.name; });

TEST(ConsentGateRequestTest, ATestDeviceIdAsksForTheEuropeanTestGeography) {
    eng::Log::SetConsoleEnabled(false);
    sbtest::TempDir dir("sb-gate");
    Qor::PlainDataModule plain(std::make_shared<Qor::JsonService>(),
                               eng::FilePreferenceStore::Open(dir.path()));
    eng::Application app(std::make_unique<eng::ManualClock>());
    Host* host = nullptr;
    app.scene().Load([&](eng::Scene& s) { host = &s.CreateObject("h").AddComponent<Host>(); });
    FakeFacility facility;
    Qor::ConsentGate plainGate(*host, plain, facility, [] {});
    // Each Start overwrites the request kept in the fake, so the first gate's request is checked
    // before the second gate runs.
    plainGate.Start();
    EXPECT_FALSE(facility.request.testGeographyEea);
    EXPECT_FALSE(facility.request.tagForUnderAgeOfConsent);
    plain.SetString(Qor::ConsentGate::CMP_DEVICE_HASHED_ID, "HASH-1");
    Qor::ConsentGate testGate(*host, plain, facility, [] {});
    testGate.Start();
    EXPECT_TRUE(facility.request.testGeographyEea);
    EXPECT_EQ(facility.request.testDeviceHashedId, "HASH-1");
    eng::Log::SetConsoleEnabled(true);
}

TEST(ConsentReportTest, PostsTheFormFieldsInOrder) {
    sbtest::FaultServer server;
    server.Reply("POST", "/sendAnalyticEvent.php", 200, "ok", "text/plain");
    auto s = Qor::DeploymentSettings::Defaults();
    // The setting holds the base address with its closing slash; the script name is expected right
    // behind it.
    s.consentReportUrl = server.baseUrl() + "/";
    Qor::DeploymentSettings::SetCurrent(s);
    eng::Application app(std::make_unique<eng::ManualClock>());
    eng::InstallHttpPump(app);
    Qor::ServicesConfig config;
    config.versionAndroid.version = "1.4.2";
    Qor::SendConsentReport("att_allow", &config);
    // The request travels over a real connection that the manual clock does not drive, so the loop
    // steps the application and waits briefly for activity. The limit of 500 rounds turns a
    // request that never arrives into a failed check instead of a hang.
    for (int i = 0; i < 500 && server.Count("POST", "/sendAnalyticEvent.php") == 0; ++i) {
        app.Step();
        eng::HttpClient::Shared().WaitForActivity(5);
    }
    // Restored before the ASSERT below, which would leave the test early and pass the changed
    // settings on to the next one.
    Qor::DeploymentSettings::SetCurrent(Qor::DeploymentSettings::Defaults());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& body = requests[0].body;
    // Gives the position of a key in the body. A missing key gives npos, the largest value, so a
    // comparison with it on the left fails.
    const auto at = [&](const std::string& key) { return body.find(key); };
    // The brackets are percent-encoded: data%5BbundleId%5D stands for data[bundleId].
    EXPECT_LT(at("data%5BbundleId%5D=com.sketchbloom.app"), at("data%5BeventName%5D=att_allow"));
    EXPECT_LT(at("data%5BeventName%5D"), at("data%5BdeviceModel%5D"));
    EXPECT_LT(at("data%5BdeviceModel%5D"), at("data%5BdeviceVersion%5D"));
    EXPECT_NE(at("data%5BappVersion%5D=1.4.2"), std::string::npos) << body;
}

}  // namespace
