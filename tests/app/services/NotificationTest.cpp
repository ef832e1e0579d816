// Reminder notifications: when they switch on, the whole set rescheduled at each trip to the
// background, counted from then, kept in the data directory, shown when due.
#include <fstream>

#include "app/core/EventList.h"
#include "app/services/Notification/BaseNotification.h"
#include "app/services/Notification/NotificationBehaviour.h"
#include "app/services/Notification/NotificationController.h"
#include "app/services/Notification/NotificationData.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

// Three reminders in three units, due after 86400, 5400 and 30 seconds. With a single message in
// the pool, the text drawn from it is known in advance.
Qor::NotificationData Data() {
    Qor::NotificationData d;
    d.listMgs = {"pool message"};
    d.listInfo = {{"", 1, Qor::NotificationTimeType::Day},
                  {"own message", 1.5f, Qor::NotificationTimeType::Hour},
                  {"", 30, Qor::NotificationTimeType::Second}};
    return d;
}

class NotificationTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        Prepare();
        shown.clear();
        Qor::DesktopNotification::SetShower([this](const std::string& t, const std::string& m) {
            shown.push_back(t + ": " + m);
            return true;
        });
    }
    void TearDown() override {
        // The shower is static and its lambda holds this fixture's address, so it must be removed
        // before the fixture goes away.
        Qor::DesktopNotification::SetShower(nullptr);
        FlowTest::TearDown();
    }
    // A start with the player at `level`, the test reminders in place of the asset.
    void StartAt(int level) {
        // The first launch only provides a player whose level can be set; the second one starts
        // with that level. The override comes last because each launch builds a new behaviour.
        Launch();
        player().level = level;
        Launch();
        Behaviour().dataOverride = Data();
    }
    Qor::NotificationBehaviour& Behaviour() { return *scene.notifications->Behaviour(); }
    const std::vector<Qor::DesktopNotification::Pending>& Scheduled() {
        // A cast to a reference throws if the notification is of another kind, so a wrong platform
        // class fails the test at once.
        return dynamic_cast<Qor::DesktopNotification&>(Behaviour().Notification()).Scheduled();
    }
    int64_t NowSeconds() const {
        return Qor::DateTime(ticks, Qor::DateTimeKind::Local).ToUnixSeconds();
    }
    std::vector<std::string> shown;
};

TEST_F(NotificationTest, SwitchOnByLevelAtStartAndByAWinFromLevelFive) {
    struct Case {
        int startLevel;
        int winLevel;  // the level when the win is raised (the flow may move it on first); -1: none
        bool on;
        bool asked;
    };
    // At start, level 3 leaves reminders off and level 4 switches them on without asking. A win at
    // 3 changes nothing, while a win at 5 switches them on and asks. The last case is already on
    // from the start, and its win still asks.
    for (const Case c :
         {Case{3, -1, false, false}, Case{3, 3, false, false}, Case{4, -1, true, false},
          Case{3, 5, true, true}, Case{6, 6, true, true}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.startLevel << ", win " << c.winLevel);
        StartAt(c.startLevel);
        // Drops the lines of the launch, so that a logged request can only come from the win.
        analytics.lines.clear();
        if (c.winLevel >= 0) {
            player().level = c.winLevel;
            Raise(Qor::EventList::GamePlay::LEVEL_WIN);
        }
        EXPECT_EQ(Behaviour().IsInit(), c.on);
        EXPECT_EQ(analytics.Logged("no permission to ask on the desktop"), c.asked);
        app->SetPaused(true);
        EXPECT_EQ(Scheduled().size(), c.on ? 3u : 0u);
        app->SetPaused(false);
    }
}

TEST_F(NotificationTest, EachTripToTheBackgroundReplacesTheSetCountedFromThen) {
    StartAt(4);
    app->SetPaused(true);
    app->SetPaused(false);
    // Ten minutes between the two trips tell the sets apart: times counted from the first trip
    // would be 600 seconds too early below.
    AdvanceSeconds(600);
    app->SetPaused(true);
    const auto& s = Scheduled();
    ASSERT_EQ(s.size(), 3u) << "one set";
    EXPECT_EQ(s[0].due, NowSeconds() + 86400);
    EXPECT_EQ(s[1].due, NowSeconds() + 5400) << "1.5 hours";
    EXPECT_EQ(s[1].message, "own message");
    EXPECT_EQ(s[0].message, "pool message");
    EXPECT_EQ(s[0].title, "Sketchbloom");
    app->SetPaused(false);
    EXPECT_EQ(Scheduled().size(), 3u) << "coming back cancels nothing";
}

TEST_F(NotificationTest, DueRemindersAreShownOnceAndTheScheduleOutlivesTheRun) {
    StartAt(4);
    app->SetPaused(true);
    // One second past the 30-second reminder; the other two are still far off, so two stay
    // scheduled.
    AdvanceSeconds(31);
    for (int i = 0; i < 70; ++i) app->Step();  // the schedule is looked at once a second
    EXPECT_EQ(shown, (std::vector<std::string>{"Sketchbloom: pool message"}));
    EXPECT_EQ(Scheduled().size(), 2u);

    app->SetPaused(false);
    Launch();  // the quit schedules the set again, from now
    Behaviour().dataOverride = Data();
    EXPECT_EQ(Scheduled().size(), 3u) << "read back from the data directory";
    std::ifstream file(dataDir / "notifications.json");
    EXPECT_TRUE(file.good());

    app.reset();           // closed (the quit already wrote the schedule)
    // 7200 seconds pass both the 30-second and the 5400-second reminder, which leaves only the one
    // due after a day. The count of shown messages stays at one, so the dropped ones are not shown
    // late.
    AdvanceSeconds(7200);  // two hours later
    Launch();
    EXPECT_EQ(Scheduled().size(), 1u) << "the ones that fell due while closed are dropped";
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(NotificationTest, WithoutDataNothingIsScheduled) {
    Launch();
    player().level = 6;
    Launch();
    // Level 6 is enough to switch reminders on, so the empty data alone accounts for the empty
    // schedule.
    Behaviour().dataOverride = Qor::NotificationData{};
    app->SetPaused(true);
    EXPECT_TRUE(Scheduled().empty());
}

TEST(NotificationDataTest, ShippedRemindersAreFriendlyAndEveryEntryHasAMessage) {
    std::string why;
    auto data = Qor::LoadNotificationData(Qor::NotificationDataPath(), &why);
    // Stops here on a failed load, since the checks below read through the result.
    ASSERT_TRUE(data) << why;
    EXPECT_GE(data->listMgs.size(), 3u);
    ASSERT_FALSE(data->listInfo.empty());
    for (size_t i = 0; i < data->listInfo.size(); ++i) {
        EXPECT_FALSE(data->GetMessage(i).empty());
        // size() counts bytes, so a character outside ASCII uses up more than one of the 90.
        EXPECT_LE(data->GetMessage(i).size(), 90u) << "fits a notification line";
        // In seconds: every shipped reminder must wait longer than an hour.
        EXPECT_GT(data->GetTimeSpan(i), 3600) << "no reminder right after leaving";
    }
}

}  // namespace
