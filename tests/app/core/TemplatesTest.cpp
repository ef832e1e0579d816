/*
 * Loads one scene holding an event bus, a controller on a child of it and a group on an object of
 * its own. It then checks how each is found, which event makes the controller log and which active
 * flag it reports.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/_EmptyController.h"
#include "app/core/_EmptyGroup.h"

using namespace Qor;
using coretest::CoreTest;

namespace {

class TemplatesTest : public CoreTest {};

TEST_F(TemplatesTest, TheEmptyControllerAndGroupRegisterAndAnswerAsEveryControllerDoes) {
    _EmptyController* controller = nullptr;
    _EmptyGroup* group = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        auto& bus = s.CreateObject("bus");
        bus.AddComponent<EventController>();
        controller = &bus.AddChild("empty").AddComponent<_EmptyController>();
        group = &s.CreateObject("group").AddComponent<_EmptyGroup>();
    });
    EXPECT_EQ(Controllers::Get<_EmptyController>(), controller);
    EXPECT_EQ(Pool::Find<_EmptyGroup>(), group);

    // SAVE_DATA goes first to show that another event adds no such line, so the one counted
    // afterwards comes from NONE.
    EventController::RaiseEvent(EventList::SAVE_DATA);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "event none"), 0);
    EventController::RaiseEvent(EventList::NONE);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "event none"), 1);

    // Its own flag, whatever the parent says.
    controller->gameObject().parent()->SetActive(false);
    EXPECT_TRUE(controller->IsActive());
    // The parent is still inactive here, so the controller's own flag is all that changes between
    // the two checks.
    controller->gameObject().SetActive(false);
    EXPECT_FALSE(controller->IsActive());
}

}  // namespace
