/*
 * Drives the tutorial controller with events raised on the bus and reads its progress from
 * templateStep(). Build puts a player of the wanted level in the pool, loads a bus with the
 * tutorial as its child and runs one frame. A test then raises NEW_GAME to start the sequence and
 * the game events to move it on, with a frame after an awaited event because the sequence goes on
 * only then.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CoreTestSupport.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/state/TutorialController.h"
#include "app/state/data/PlayerSecret.h"

using namespace Qor;
using coretest::CoreTest;

namespace {

class TutorialControllerTest : public CoreTest {
protected:
    TutorialController& Build(int level) {
        auto player = std::make_shared<PlayerSecret>();
        player->level = level;
        // The player is in the pool before the scene loads, so the controller can find its level
        // at whatever step it looks.
        Pool::Set<PlayerSecret>(player);
        TutorialController* tutorial = nullptr;
        app.scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<EventController>();
            tutorial = &bus.AddChild("tutorial").AddComponent<TutorialController>();
        });
        app.Step();
        return *tutorial;
    }
};

TEST_F(TutorialControllerTest, IsLocatedUnderItsOwnClass) {
    auto& tutorial = Build(1);
    EXPECT_EQ(Controllers::Get<TutorialController>(), &tutorial);
}

TEST_F(TutorialControllerTest, TemplateSequenceAdvancesTheFrameAfterEachAwaitedEvent) {
    auto& tutorial = Build(1);
    EventController::RaiseEvent(EventList::GamePlay::NEW_GAME);
    EXPECT_EQ(tutorial.templateStep(), 1);

    EventController::RaiseEvent(TutorialController::GAME_EVENT_2);  // not awaited yet: no effect
    app.RunFrames(3);
    EXPECT_EQ(tutorial.templateStep(), 1);

    EventController::RaiseEvent(TutorialController::GAME_EVENT_1);
    EXPECT_EQ(tutorial.templateStep(), 1);  // continues at the next frame
    app.Step();
    EXPECT_EQ(tutorial.templateStep(), 2);

    EventController::RaiseEvent(TutorialController::GAME_EVENT_2);
    app.Step();
    EXPECT_EQ(tutorial.templateStep(), 3);
}

TEST_F(TutorialControllerTest, SequenceStartsOnlyBelowLevelTwo) {
    struct Case {
        int level;
        int step;
    };
    // Levels 0 and 1 reach step 1, while 2 and 7 stay at 0. Each pass builds a new controller, so
    // a step cannot carry over from the case before.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.level);
        auto& tutorial = Build(c.level);
        EventController::RaiseEvent(EventList::GamePlay::NEW_GAME);
        EXPECT_EQ(tutorial.templateStep(), c.step);
    }
}

TEST_F(TutorialControllerTest, ANewerWaitForTheSameNameReplacesTheOlder) {
    auto& tutorial = Build(5);
    auto older = tutorial.WaitForEvent("E");
    auto newer = tutorial.WaitForEvent("E");
    EventController::RaiseEvent("E");
    EXPECT_FALSE(newer->keepWaiting());
    // The second call took over the entry for "E", so a routine still holding the older wait is
    // not released by the event.
    EXPECT_TRUE(older->keepWaiting());
    auto later = tutorial.WaitForEvent("E");
    EventController::RaiseEvent("OTHER");
    EXPECT_TRUE(later->keepWaiting());  // the entry was removed with the first delivery
    EventController::RaiseEvent("E");
    EXPECT_FALSE(later->keepWaiting());
}

TEST_F(TutorialControllerTest, AnotherNewGameRestartsTheSequence) {
    auto& tutorial = Build(1);
    EventController::RaiseEvent(EventList::GamePlay::NEW_GAME);
    EventController::RaiseEvent(TutorialController::GAME_EVENT_1);
    app.Step();
    ASSERT_EQ(tutorial.templateStep(), 2);
    EventController::RaiseEvent(EventList::GamePlay::NEW_GAME);
    EXPECT_EQ(tutorial.templateStep(), 1);
    // The first run was still waiting at step 2; a count of one shows that it was dropped and not
    // left running beside the new one.
    EXPECT_EQ(app.routines().Count(), 1u);
}

}  // namespace
