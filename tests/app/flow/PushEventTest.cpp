// Pushing analytics events through the services hub: the common parameters, the counter that
// outlives a run, the providers of extra parameters, and the logging sink's lines.
#include "app/services/ServiceData.h"
#include "app/services/ServicesController.h"
#include "app/services/TrackingEvent/TrackingEvents.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

using flowtest::FlowTest;

// Drives PushEvent on the services hub of a launched scene and reads back what the logging sink in
// `analytics` recorded: the names, the parameter maps and the formatted lines. The scene, player,
// sink and Launch() come from FlowTest. services() reads scene.services again at each call, so the
// tests reach the new hub after a second Launch(). The last test works the other way round: it
// takes the app down and pushes without a hub.
class PushEventTest : public FlowTest {
protected:
    Qor::ServicesController& services() { return *scene.services; }
};

TEST_F(PushEventTest, CommonParametersFollowTheEventsOwnAndTheCountSurvivesARestart) {
    player().level = 3;
    Qor::TrackingEvent::PlayLevel evt;
    services().PushEvent(evt);
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.lines.back(),
              R"(AnalyticMockEvent play_level: {"level":3,"count":1,"Dx":1,"Dy":1})");
    services().PushEvent(evt);
    EXPECT_EQ(analytics.events[1].params["count"], 2);
    EXPECT_EQ(services().GetEventCount("play_level"), 2);
    EXPECT_EQ(services().GetEventCount("never_pushed"), 0);

    // A second launch stands for the next run of the program. The sink is emptied after it, so
    // events[0] is the push that follows; two pushes were counted before, so it must carry 3.
    Launch();
    analytics.Clear();
    services().PushEvent(evt);
    EXPECT_EQ(analytics.events[0].params["count"], 3) << "the counter is kept with the plain store";
}

TEST_F(PushEventTest, CountsArePerEventName) {
    services().PushEvent("a b-c", 1, nullptr);
    services().PushEvent("other", 1, nullptr);
    services().PushEvent("a b-c", 1, nullptr);
    EXPECT_EQ(analytics.Names(), (std::vector<std::string>{"a b-c", "other", "a b-c"}))
        << "the logging sink takes the name unchanged";
    EXPECT_EQ(analytics.events[2].params["count"], 2);
    EXPECT_EQ(analytics.events[1].params["count"], 1);
    EXPECT_EQ(analytics.events[0].Keys(), (std::vector<std::string>{"count", "Dx", "Dy"}))
        << "a null map is made";
}

TEST_F(PushEventTest, ARegisteredProviderAddsItsParametersForItsEventOnly) {
    auto* data = Qor::Pool::Get<Qor::ServiceData>();
    // The provider runs after the hub has put in its own parameters. Its "count" therefore
    // replaces the number but keeps its place, and "ab" goes to the end: level, count, Dx, Dy, ab,
    // five keys in all.
    data->SetDictEventParam("play_level", [] {
        return std::map<std::string, std::string>{{"ab", "v2"}, {"count", "overwritten"}};
    });
    auto params = std::make_shared<Qor::AnalyticParams>();
    params->Set("level", 1);
    services().PushEvent("play_level", 1, params);
    services().PushEvent("select_category", 1, nullptr);
    EXPECT_EQ(analytics.events[0].Keys(),
              (std::vector<std::string>{"level", "count", "Dx", "Dy", "ab"}));
    EXPECT_EQ(analytics.events[0].params["count"], "overwritten");
    EXPECT_EQ(analytics.events[0].params["ab"], "v2");
    EXPECT_FALSE(analytics.events[1].params.contains("ab"));
    EXPECT_EQ(params->size(), 5u) << "the caller's map is the one the sinks see";
}

TEST_F(PushEventTest, UserPropertiesAreLogged) {
    services().SetUserProperty("Level", "12");
    EXPECT_EQ(analytics.properties, (std::vector<std::string>{"Level; 12"}));
}

TEST_F(PushEventTest, PushWithoutAServicesHubDropsTheEventWithAWarning) {
    // The app goes first and the registries after it, so the push finds no hub to look up. The
    // sink belongs to the fixture and can still be read.
    app.reset();
    ClearRegistries();
    Qor::TrackingEvent::ClickBtnShare evt;
    Qor::TrackingEvent::Push(evt);
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_TRUE(
        analytics.Logged("analytics event click_btn_share dropped: no services controller"));
}

}  // namespace
