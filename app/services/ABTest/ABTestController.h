#pragma once
// Picks the AB test that decides this launch and applies it: a fresh Game gets the outcome of
// every older test (their result actions), the user's own group decides through the test's
// update action, and a newer override test, when one reaches the user, brings its own results
// instead. The group's name goes to ServiceData (the "ab_code" header) and analytics. A
// controller under the event bus; its start call runs before the home screen is chosen.
// Main thread.
//
//   ab->ApplyAbTest(Services()->ABTest()->GetConfig("AB_20240318"));  // "GamePlay.APPLY_AB_TEST"
#include <functional>
#include <string>

#include "app/core/IController.h"
#include "app/core/IEventBehaviour.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class ABTestConfig;
class Game;

class ABTestController : public _BaseBehaviour,
                         public IController,
                         public IEventListener,
                         public IEventStart {
public:
    static constexpr const char* FORCE_SET_AB_KEY = "ForceSetAB";
    static constexpr const char* NO_FORCE_SET = "No Force Set";

    void LocateController() override;
    bool IsActive() override;
    void OnEventRaise(const std::string&, EventParam) override {}
    void BehaviourStart() override;

    void ApplyAbTest(const ABTestConfig* config);

    // The effect of a named action on the session; the argument is the group index (update
    // actions) and is ignored by result actions. Null for a name with no action.
    using Action = std::function<void(Qor::Game&, int)>;
    static const Action* FindAction(const std::string& name);
};

}  // namespace Qor
