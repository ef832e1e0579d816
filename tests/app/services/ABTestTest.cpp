// AB tests: the weighted draw, assignment once per test, selection at start and the outcome of
// the named actions on the session, through the real scene under a manual clock.
#include <map>
#include <string>
#include <vector>

#include "app/core/json/JsonService.h"
#include "app/services/ABTest/ABTestController.h"
#include "app/services/ABTest/ABTestSetUp.h"
#include "app/services/ABTest/AnalyticABTestModule.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesController.h"
#include "app/services/Time/TimeServerModule.h"
#include "app/state/data/PlainDataModule.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/app/flow/FlowTestSupport.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

// Builds a test whose events are numbered from 1 while groups are indexed from 0. AbTest(20240125,
// {0, 5}) gets the key AB_20240125 and the events AB_20240125_v1 and AB_20240125_v2; the weights
// make index 1, the _v2 event, the sure result of a draw.
Qor::ABTestConfig AbTest(int date, std::vector<int> weights, bool active = false) {
    Qor::ABTestConfig t;
    t.KeyName = "AB_" + std::to_string(date);
    for (size_t i = 0; i < weights.size(); ++i)
        t.ListEventsAB.push_back(t.KeyName + "_v" + std::to_string(i + 1));
    // The move has to come after the loop, which takes the number of events from weights.
    t.ListRandomRatio = std::move(weights);
    t.IsActive = active;
    return t;
}

// The dated tests as they follow each other, the newest active.
std::vector<Qor::ABTestConfig> Dated(std::vector<int> dates, int activeDate) {
    // Both groups weigh the same here, so a draw would be random; the cases built on this list
    // store a group beforehand to get a fixed result.
    std::vector<Qor::ABTestConfig> list;
    for (int d : dates) list.push_back(AbTest(d, {1, 1}, d == activeDate));
    return list;
}

struct Module {
    // The directory is declared first because data opens its store inside it, and members are
    // destroyed in reverse, so the store goes before its directory.
    sbtest::TempDir dir{"sb-ab"};
    std::shared_ptr<Qor::PlainDataModule> data = std::make_shared<Qor::PlainDataModule>(
        std::make_shared<Qor::JsonService>(), eng::FilePreferenceStore::Open(dir.path()));
};

TEST(ABDrawTest, WeightsHoldOverManySeeds) {
    struct Case {
        std::vector<int> weights;
        std::vector<double> share;  // expected share of each index
    };
    const std::vector<Case> cases = {
        {{1, 1}, {0.5, 0.5}},       {{1, 3}, {0.25, 0.75}}, {{0, 5}, {0, 1}},
        {{2, 0, 2}, {0.5, 0, 0.5}}, {{}, {0.5, 0.5}},  // no weights: uniform over the groups
        {{0, 0}, {0.5, 0.5}},                          // the walk finds nothing: uniform
    };
    Module m;
    Qor::AnalyticABTestModule ab(*m.data, {});
    // With 4000 draws a share of 0.5 has a standard deviation of about 0.008, so the tolerance of
    // 0.03 below is nearly four of them. A much smaller count would need a wider tolerance.
    constexpr int kSeeds = 4000;
    for (const auto& c : cases) {
        // Sized by the expected shares and not by the weights, since the row without weights still
        // has two groups to choose from.
        std::vector<int> hits(c.share.size());
        for (int seed = 0; seed < kSeeds; ++seed) {
            // Reseeding before each draw tests the first number of 4000 different sequences and
            // makes a run repeatable.
            ab.Seed(static_cast<uint32_t>(seed));
            const int i = ab.GetRandomIndexByRatioList(&c.weights, static_cast<int>(hits.size()));
            // These two assertions also guard the index into hits below, so they must stop the
            // test and not just record a failure.
            ASSERT_GE(i, 0);
            ASSERT_LT(i, static_cast<int>(hits.size()));
            ++hits[i];
        }
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR(hits[i] / double(kSeeds), c.share[i], 0.03)
                << "weights case " << testing::PrintToString(c.weights) << ", index " << i;
    }
}

TEST(ABDrawTest, GetValueWrapsStoredGroupsAndHonoursForcing) {
    Module m;
    auto three = AbTest(20240318, {1, 1, 1});
    auto forced = AbTest(20240222, {1, 1});
    // No group is stored for this test's key, so the value read back can come from the forcing
    // alone.
    forced.IsForceValue = true;
    forced.ForceValue = 1;
    Qor::AnalyticABTestModule ab(*m.data, {three, forced});
    // Three groups exist and 4 is stored, as if the test once had more of them: 4 modulo 3 gives
    // 1.
    m.data->SetInt("AB_20240318", 4);
    EXPECT_EQ(ab.GetValue("AB_20240318", 0), 1);
    m.data->SetInt("AB_20240318", -2);
    EXPECT_EQ(ab.GetValue("AB_20240318", 0), -2) << "a negative group is returned unchanged";
    EXPECT_EQ(ab.GetValue("AB_20240222", 0), 1) << "nothing stored, forced";
    // A key that belongs to no test gives the caller's default until something is stored, then the
    // stored number as it stands, as there is no group count to wrap it by.
    EXPECT_EQ(ab.GetValue("not a test", 7), 7);
    m.data->SetInt("not a test", 9);
    EXPECT_EQ(ab.GetValue("not a test", 7), 9);
}

TEST(ABDrawTest, DerivedValuesOfATest) {
    auto t = AbTest(20240125, {1, 1});
    EXPECT_EQ(t.Date(), 20240125);
    // The version is the group index plus one, which matches the _v suffix of the event names.
    EXPECT_EQ(t.GetVersion(1), 2);
    EXPECT_EQ(t.GetResultAbTestAction(), "ResultAb20240125");
    EXPECT_EQ(t.GetAbTestAction("UpdateAb"), "UpdateAb20240125");
    // The custom text is a whole action name and replaces the built one, so a test can run the
    // update of another date.
    t.customUpdateAction = "UpdateAb20240222";
    EXPECT_EQ(t.GetUpdateAbTestAction(), "UpdateAb20240222");
    t.platform = "Android";
    // Letter case is ignored, and the blank name below matches although the test is bound to a
    // platform.
    EXPECT_TRUE(t.IsPlatform("android"));
    EXPECT_TRUE(t.IsPlatform(" "));
    EXPECT_FALSE(t.IsPlatform("ios"));
    EXPECT_EQ(Qor::AbVersionText("AB_20240125_v2"), "2");
    EXPECT_EQ(Qor::AbVersionText("AB_20240125"), "");
}

TEST(ABDrawTest, InvalidDefinitionsAreLoggedAndStopOutsideTheEditor) {
    Module m;
    sbtest::LogCapture log;
    // This definition carries two findings at once: a zero weight and, after the next line, a
    // repeated event name. The first is logged as a warning.
    auto dup = AbTest(20240318, {1, 0});
    dup.ListEventsAB[1] = dup.ListEventsAB[0];
    auto sizes = AbTest(20240319, {1, 1});
    // Leaves two events against one weight.
    sizes.ListRandomRatio.pop_back();
    Qor::AnalyticABTestModule ab(*m.data, {dup, sizes});
    std::vector<std::string> stopped;
    // The handler is static and captures a local by reference, so it must be cleared before
    // stopped goes out of scope; otherwise a later test could call into a dead vector.
    Qor::AnalyticABTestModule::SetInvalidTestHandler(
        [&](const std::string& key) { stopped.push_back(key); });
    for (auto& t : ab.Configs()) ab.SetUpTest(&t, true, nullptr);
    Qor::AnalyticABTestModule::SetInvalidTestHandler(nullptr);
    // Each key appears once, in the order of the definitions, though the first has more than one
    // log line.
    EXPECT_EQ(stopped, (std::vector<std::string>{"AB_20240318", "AB_20240319"}));
    EXPECT_TRUE(log.Contains("AB Duplicate event name:AB_20240318"));
    EXPECT_TRUE(log.Contains("AB ratio = 0: AB_20240318,AB_20240318_v1 (warning)"));
    EXPECT_TRUE(log.Contains("AB Event array and ratio array are not same size:AB_20240319"));
    EXPECT_FALSE(m.data->HasKey("AB_20240318")) << "nothing is drawn for a broken test";
}

// ---- selection and application through the scene ----

struct ApplyCase {
    // One launch and what it must lead to. The defaults describe a session that no action has
    // changed, as the case without tests confirms, so a case sets just its differences. An empty
    // abEvents means that no such event may be pushed, whereas expectKeys checks the listed keys
    // and ignores the rest of the store.
    std::string name;
    std::vector<Qor::ABTestConfig> tests;
    bool newInstall = true;
    // Values are group indexes, so 1 under AB_20240115 means the group named AB_20240115_v2.
    std::map<std::string, int> stored;  // plain store before the launch
    std::string forced;                 // "ForceSetAB"
    int ux = 2;
    bool goHomeFirst = false;
    bool recap = false;
    std::string group;                      // ServiceData.abVersionName
    std::vector<std::string> abEvents;      // pushed "AB_..." / "Override_AB_..." events, in order
    std::map<std::string, int> expectKeys;  // plain store after the launch
};

// Random draws are pinned by giving one group all the weight, by a percentage of 0 or 100, or by
// storing the group first. A new case needs one of these, or its result will vary from run to run.
std::vector<ApplyCase> ApplyCases() {
    std::vector<ApplyCase> cases;
    {
        ApplyCase c{.name = "NewInstallDrawnIntoGroup2Of20240125GetsUx1"};
        c.tests = {AbTest(20240115, {1, 1}), AbTest(20240125, {0, 5}, true)};
        c.ux = 1;
        c.group = "AB_20240125_v2";
        c.abEvents = {"AB_20240125", "Override_AB_20240125"};
        c.expectKeys = {{"AB_20240125", 1}, {"VerAB_20240125", 1}, {"Override.20240125", 0}};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "NewInstallDrawnIntoGroup1Of20240125GetsUx2"};
        // The mirror of the case before: all the weight is on index 0, so the same date leaves ux
        // at its default of 2.
        c.tests = {AbTest(20240115, {1, 1}), AbTest(20240125, {5, 0}, true)};
        c.group = "AB_20240125_v1";
        c.abEvents = {"AB_20240125", "Override_AB_20240125"};
        cases.push_back(c);
    }
    const std::vector<int> upTo0303 = {20240113, 20240115, 20240125, 20240130, 20240222, 20240303};
    {
        ApplyCase c{.name = "OldGroupUnderOverride20240303GetsEveryResultAndNoUpdate"};
        c.tests = Dated(upTo0303, 20240303);
        c.tests.back().IsOnlyNewInstall = true;  // else the old install is drawn into it too
        c.newInstall = false;
        // The install belongs to 20240115, so its group index 1 is what the later dates' results
        // are applied with, though it was not drawn into any of those tests.
        c.stored = {{"AB_20240115", 1}};
        c.ux = 1;  // ResultAb20240130 runs after ResultAb20240125
        c.recap = true;
        c.goHomeFirst = false;  // UpdateAb20240115 (group 2) is skipped
        c.group = "AB_20240115_v2";
        c.abEvents = {"Override_AB_20240303"};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "SemiOverrideNotDrawnFallsBackToTheOlderOverrideDate"};
        c.tests = Dated(upTo0303, 20240303);
        c.tests.back().IsOnlyNewInstall = true;  // else the old install is drawn into it too
        c.tests.back().isSemiOverride = true;
        // Zero per cent makes the override draw fail for certain. The recap flag then separates
        // this case from the next one, where 100 per cent turns it on.
        c.tests.back().percentOverride = 0;
        c.newInstall = false;
        c.stored = {{"AB_20240115", 1}};
        c.ux = 1;
        c.recap = false;  // results stop at 20240130
        c.group = "AB_20240115_v2";
        // The event reports that the draw took place, so it is expected even when the outcome is
        // 0.
        c.abEvents = {"Override_AB_20240303"};
        c.expectKeys = {{"Override.20240303", 0}};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "SemiOverrideDrawnAppliesIt"};
        c.tests = Dated(upTo0303, 20240303);
        c.tests.back().IsOnlyNewInstall = true;  // else the old install is drawn into it too
        c.tests.back().isSemiOverride = true;
        // A sure win, stored as 1 next to the group, which itself stays the one from 20240115.
        c.tests.back().percentOverride = 100;
        c.newInstall = false;
        c.stored = {{"AB_20240115", 1}};
        c.ux = 1;
        c.recap = true;
        c.group = "AB_20240115_v2";
        c.abEvents = {"Override_AB_20240303"};
        c.expectKeys = {{"Override.20240303", 1}};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "StoredSemiOverrideOutcomeIsNotDrawnAgain"};
        c.tests = Dated(upTo0303, 20240303);
        c.tests.back().IsOnlyNewInstall = true;  // else the old install is drawn into it too
        c.tests.back().isSemiOverride = true;
        c.tests.back().percentOverride = 100;
        c.newInstall = false;
        // A stored 0 counts as an outcome and differs from an absent key. At 100 per cent a second
        // draw would win, turn the recap on and push an event; none of that is expected.
        c.stored = {{"AB_20240115", 1}, {"Override.20240303", 0}};
        c.ux = 1;
        c.group = "AB_20240115_v2";
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "OwnGroupDecidesWithoutOverride"};
        c.tests = {AbTest(20240113, {1, 1}), AbTest(20240115, {0, 1}, true)};
        c.goHomeFirst = true;  // UpdateAb20240115, group index 1
        c.group = "AB_20240115_v2";
        c.abEvents = {"AB_20240115"};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "ForcedValueIsStoredAndApplied"};
        // The weights favour index 0 nine to one, so landing on index 1 shows that the forced
        // value wins over them.
        c.tests = {AbTest(20240113, {1, 1}), AbTest(20240222, {9, 1}, true)};
        c.tests.back().IsForceValue = true;
        c.tests.back().ForceValue = 1;
        c.recap = true;  // UpdateAb20240222 with group index 1
        c.group = "AB_20240222_v2";
        c.abEvents = {"AB_20240222"};
        c.expectKeys = {{"AB_20240222", 1}};
        cases.push_back(c);
    }
    {
        // The first position runs the 20240222 actions whatever the test's own date.
        ApplyCase c{.name = "FirstPositionRunsThePositionalActions"};
        c.tests = {AbTest(20240318, {0, 1}, true)};
        c.recap = true;
        c.group = "AB_20240318_v2";
        c.abEvents = {"AB_20240318"};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "ForceSetABSelectsThatTestOverTheLastAssigned"};
        c.tests = {AbTest(20240115, {1, 1}), AbTest(20240125, {1, 1}),
                   AbTest(20240318, {1, 1}, true)};
        c.newInstall = false;
        // Both tests have a group and the next case stores the same two, so the forced key is the
        // one difference: ux 1 from the older test here, 2 from the newer one there.
        c.stored = {{"AB_20240125", 1}, {"AB_20240318", 0}};
        c.forced = "AB_20240125";
        c.ux = 1;
        c.group = "AB_20240125_v2";
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "WithoutForcingTheLastAssignedTestIsApplied"};
        c.tests = {AbTest(20240115, {1, 1}), AbTest(20240125, {1, 1}),
                   AbTest(20240318, {1, 1}, true)};
        c.newInstall = false;
        c.stored = {{"AB_20240125", 1}, {"AB_20240318", 0}};
        c.ux = 2;  // ResultAb20240125; the 20240318 update does nothing
        c.group = "AB_20240318_v1";
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "NewInstallOnlyTestIsNotDrawnForAnOldInstall"};
        c.tests = {AbTest(20240125, {1, 0}, true), AbTest(20240318, {0, 1}, true)};
        // An old install that already has a group is kept out. The weights would give index 1 for
        // certain, so a wrong draw would show as AB_20240318_v2.
        c.tests.back().IsOnlyNewInstall = true;
        c.newInstall = false;
        c.stored = {{"AB_20240125", 0}};
        c.group = "AB_20240125_v1";
        c.abEvents = {};  // 20240125 is not the last active test: no semi-override draw
        c.expectKeys = {{"AB_20240125", 0}};
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "OldInstallWithoutAnyGroupIsDrawnIntoTheLatestActiveTest"};
        c.tests = {AbTest(20240125, {1, 1}), AbTest(20240318, {0, 1}, true)};
        // The same flag as in the case before, but with no group stored anywhere; the old install
        // is then drawn after all.
        c.tests.back().IsOnlyNewInstall = true;
        c.newInstall = false;
        c.group = "AB_20240318_v2";
        c.abEvents = {"AB_20240318"};
        c.ux = 2;
        cases.push_back(c);
    }
    {
        ApplyCase c{.name = "NoTestsKeepTheDefaultSession"};
        // The literal text "null" is expected, which the test can tell from an unset name because
        // that would read as an empty string.
        c.group = "null";
        cases.push_back(c);
    }
    return cases;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from FlowTest.
class ABApplyTest : public flowtest::FlowTest, public testing::WithParamInterface<ApplyCase> {
protected:
    // Stops short of a launch, because each test has to put its definitions into servicesConfig
    // first.
    void SetUp() override { Prepare(); }
};

TEST_P(ABApplyTest, SessionFollowsTheAppliedGroup) {
    const ApplyCase& c = GetParam();
    // Whatever the case wants in the stores has to be written through the services of a running
    // scene, so these cases need a launch of their own beforehand.
    if (!c.newInstall || !c.stored.empty() || !c.forced.empty()) {
        Launch();  // an earlier run of an older build: no tests yet
        for (auto& [key, value] : c.stored) scene.services->DataNormal().SetInt(key, value);
        if (!c.forced.empty())
            scene.services->DataSecure().SetString(Qor::ABTestController::FORCE_SET_AB_KEY,
                                                   c.forced);
    }
    // Set between the two launches, so the first run knows no tests and draws nothing. Going
    // through JSON makes the scene read the definitions in the form its configuration holds.
    servicesConfig->abTestConfigs =
        nlohmann::ordered_json::parse(Qor::JsonService().ToJson(c.tests));
    // Drops the events of the first launch, so that the list compared below belongs to the second
    // one.
    analytics.Clear();
    Launch();

    EXPECT_EQ(game().uxVersion, c.ux);
    EXPECT_EQ(game().isGoHomeFirst, c.goHomeFirst);
    EXPECT_EQ(game().isHaveLiveRecap, c.recap);
    auto* data = Qor::Pool::Get<Qor::ServiceData>();
    EXPECT_EQ(data->abVersionName.value_or(""), c.group);
    std::vector<std::string> abEvents;
    // Calling rfind with position 0 tests for a prefix. Other analytics events are passed over and
    // the order of the rest is kept.
    for (auto& e : analytics.events)
        if (e.name.rfind("AB_", 0) == 0 || e.name.rfind("Override_AB_", 0) == 0)
            abEvents.push_back(e.name);
    EXPECT_EQ(abEvents, c.abEvents);
    // The fallback of -99 makes an absent key fail, even where the expected value is 0.
    for (auto& [key, value] : c.expectKeys)
        EXPECT_EQ(scene.services->DataNormal().GetInt(key, -99), value) << key;
    EXPECT_TRUE(scene.ui->ScreenHome(c.ux)->IsShow()) << "the home screen of the applied version";
    // 3 minus ux names the other home screen: 2 for 1 and 1 for 2.
    EXPECT_FALSE(scene.ui->ScreenHome(3 - c.ux)->IsShow());
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ABApplyTest, testing::ValuesIn(ApplyCases()),
                         [](const auto& info) { return info.param.name; });

class ABReportTest : public flowtest::FlowTest {
protected:
    void SetUp() override { Prepare(); }
};

TEST_F(ABReportTest, DrawnGroupIsReportedAndTravelsAsTheGroupName) {
    // All the weight is on the second group, so the exact event version and property can be
    // expected.
    servicesConfig->abTestConfigs = nlohmann::ordered_json::parse(
        Qor::JsonService().ToJson(std::vector{AbTest(20240318, {0, 1}, true)}));
    Launch();
    const auto* pushed = analytics.Last("AB_20240318");
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->params["version"], "AB_20240318_v2");
    EXPECT_EQ(analytics.properties, (std::vector<std::string>{"AB_Version; AB_20240318_v2"}));
    auto* data = Qor::Pool::Get<Qor::ServiceData>();
    EXPECT_EQ(data->abVersion.value_or(""), "2");
    EXPECT_EQ(game().abVersion, 2);

    analytics.Clear();
    // The second launch finds the group in the store, so it applies it again without a draw or an
    // event.
    Launch();
    EXPECT_EQ(analytics.Count("AB_20240318"), 0) << "a user is drawn once per test";
    EXPECT_EQ(Qor::Pool::Get<Qor::ServiceData>()->abVersionName.value_or(""), "AB_20240318_v2");
}

TEST_F(ABReportTest, ShippedTestsAreSoundInDateOrderAndTurnTheRecapOn) {
    std::string why;
    auto shipped = Qor::LoadServicesConfig(Qor::ServicesConfigPath(), &why);
    // Must be an assertion, since the result is dereferenced on the next line.
    ASSERT_TRUE(shipped) << why;
    const auto tests = Qor::ReadAbTestConfigs(&*shipped);
    ASSERT_FALSE(tests.empty());
    // The strict comparison rejects two tests of one date as well as a wrong order.
    for (size_t i = 1; i < tests.size(); ++i) EXPECT_LT(tests[i - 1].Date(), tests[i].Date());
    for (const auto& t : tests) {
        // Both action names are built from the test's data, so a date without a registered action
        // would otherwise be noticed only when a session tried to apply it.
        EXPECT_TRUE(Qor::ABTestController::FindAction(t.GetResultAbTestAction())) << t.KeyName;
        EXPECT_TRUE(Qor::ABTestController::FindAction(t.GetUpdateAbTestAction())) << t.KeyName;
    }
    servicesConfig = std::make_shared<Qor::ServicesConfig>(*shipped);
    // Has to exist before the launch, as the definitions are checked and logged during it.
    sbtest::LogCapture log;
    Launch();
    for (const char* fault : {"AB Key name", "AB event name", "AB Duplicate", "not same size",
                              "Sum ratio", "ratio = 0", "AB Force value"})
        EXPECT_FALSE(log.Contains(fault)) << "the shipped definitions: " << fault;
    EXPECT_TRUE(game().isHaveLiveRecap);
    EXPECT_EQ(game().uxVersion, 2) << "the shipped history keeps the current home screen";
    // The group may depend on a random draw, so just the prefix is checked; this still excludes
    // "null", the name given when no group applies.
    EXPECT_EQ(Qor::Pool::Get<Qor::ServiceData>()->abVersionName.value_or("").rfind("AB_", 0), 0u);
}

}  // namespace

namespace {

// Keeps the SetUp of FlowTest, unlike the fixtures above, because the test writes to the stores
// before its own launch.
class TimeServerHubTest : public flowtest::FlowTest {};

TEST_F(TimeServerHubTest, TheStoredAddressIsAskedAndTheNewRecordAsksNothing) {
    // Stored before the launch, so the new services record picks the address up while it starts.
    scene.services->DataSecure().SetString(Qor::ServicesController::SERVER_URL_KEY,
                                           "http://127.0.0.1:9/elsewhere");
    Launch();
    auto* time = dynamic_cast<Qor::TimeServerModule*>(scene.services->TimeServer());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->serverURL(), "http://127.0.0.1:9/elsewhere");
    // Gives the record a few frames in which a request could have begun, so the next check does
    // not pass merely by being early.
    Frames(3);
    EXPECT_FALSE(time->IsRequesting()) << "a new services record checks offline";
    EXPECT_TRUE(analytics.Logged("Set server url: http://127.0.0.1:9/elsewhere"));
}

}  // namespace
