/*
 * Decides at start which test counts for this user, then builds a Game by running named actions
 * from a fixed table. BehaviourStart picks the test, and ApplyAbTest reads its stored group,
 * settles an override date, runs result actions in list order and then possibly the update action.
 * Later actions overwrite fields set by earlier ones, so that order decides the final settings.
 * APPLY_AB_TEST is raised last, once Game and ServiceData are filled.
 */
#include "app/services/ABTest/ABTestController.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/services/ABTest/ABTestConfig.h"
#include "app/services/ABTest/ABTestSetUp.h"
#include "app/services/ABTest/IAnalyticABTestService.h"
#include "app/services/ServiceData.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/services/TrackingEvent/AnalyticParams.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "engine/core/Log.h"

namespace Qor {
namespace {

// Tests whose date, when reached, can bring the results of every test up to it to older groups.
constexpr std::array<int, 3> kOverrideDates = {20240303, 20240130, 20240125};  // descending

// The test at position p of the list runs these instead of its own named actions.
const std::vector<std::string> kResultList = {"ResultAb20240222"};
const std::vector<std::string> kUpdateList = {"UpdateAb20240222"};

const std::unordered_map<std::string, ABTestController::Action>& Actions() {
    using A = ABTestController::Action;
    // Several entries write the same field, so the last one run wins: with the list in date order,
    // ResultAb20240130 leaves uxVersion at 1 even after ResultAb20240125 set it to 2.
    static const std::unordered_map<std::string, A> table = {
        {"ResultAb20240113", [](Game&, int) {}},
        {"UpdateAb20240113", [](Game&, int) {}},
        {"ResultAb20240115", [](Game& g, int) { g.isGoHomeFirst = false; }},
        {"UpdateAb20240115",
         [](Game& g, int index) {
             if (index == 1) g.isGoHomeFirst = true;
         }},
        {"ResultAb20240125",
         [](Game& g, int) {
             g.uxVersion = 2;
             g.isGoHomeFirst = false;
         }},
        {"UpdateAb20240125", [](Game& g, int index) { g.uxVersion = index == 1 ? 1 : 2; }},
        {"ResultAb20240130", [](Game& g, int) { g.uxVersion = 1; }},
        {"UpdateAb20240130", [](Game&, int) {}},
        {"ResultAb20240222", [](Game&, int) {}},
        {"UpdateAb20240222", [](Game& g, int index) { g.isHaveLiveRecap = index == 1; }},
        {"ResultAb20240303", [](Game& g, int) { g.isHaveLiveRecap = true; }},
        {"UpdateAb20240303", [](Game&, int) {}},
        {"ResultAb20240318", [](Game&, int) {}},
        {"UpdateAb20240318", [](Game&, int) {}},
    };
    return table;
}

// A name without a table entry is skipped silently, so a test whose actions were not added here
// changes nothing.
void Run(const std::string& name, Game& game, int index) {
    if (const auto* action = ABTestController::FindAction(name)) (*action)(game, index);
}

const ServicesConfig& ConfigOf(ServicesController& services) {
    // Static because a reference is returned, which has to outlive this call.
    static const ServicesConfig empty;
    return services.config ? *services.config : empty;
}

}  // namespace

// The pointer stays good for the rest of the run, as the table is static and not changed after it
// is built.
const ABTestController::Action* ABTestController::FindAction(const std::string& name) {
    auto it = Actions().find(name);
    return it == Actions().end() ? nullptr : &it->second;
}

void ABTestController::LocateController() {
    Controllers::Add<ABTestController>(this);
}

bool ABTestController::IsActive() {
    return gameObject().activeSelf();
}

void ABTestController::BehaviourStart() {
    ServicesController* services = Services();
    IAnalyticABTestService* ab = services ? services->ABTest() : nullptr;
    if (!ab) {
        // Even without services the call is needed, because it puts a fresh Game into the Pool.
        ApplyAbTest(nullptr);
        return;
    }
    const auto list = GetListAbTestConfig(ConfigOf(*services), *ab);
    const std::string forcedKey = services->DataSecure().GetString(FORCE_SET_AB_KEY, NO_FORCE_SET);
    int assigned = -1, forced = -1;
    // Both searches keep the last match, so with several stored groups the test furthest down the
    // list decides. A forced key beats a stored group and needs no stored value of its own.
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (ab->HasValue(list[i]->KeyName)) assigned = i;
        if (list[i]->KeyName == forcedKey) forced = i;
    }
    int index = forced >= 0 ? forced : assigned;
    if (index < 0) {
        eng::Log::Error("No AB Test, Use Latest AB Test");
        // Falls back to the last active test in the list when the user has no stored group.
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            if (list[i]->IsActive) index = i;
        // Passing true treats the user as a new install, so IsOnlyNewInstall does not block the
        // draw. The group has to be stored before ApplyAbTest below reads it.
        if (index >= 0) SetUpAbTest(*services, list[index], true);
    }
    ApplyAbTest(index >= 0 ? list[index] : nullptr);
}

void ABTestController::ApplyAbTest(const ABTestConfig* config) {
    auto game = std::make_shared<Qor::Game>();
    // Set before the early return below, so the session has a Game with its default values even
    // when no test applies. That path raises no APPLY_AB_TEST.
    Pool::Set<Qor::Game>(game);
    auto* serviceData = ServiceData();
    ServicesController* services = Services();
    IAnalyticABTestService* ab = services ? services->ABTest() : nullptr;
    if (!config || !ab) {
        if (serviceData) serviceData->abVersionName = "null";
        eng::Log::Error("ApplyAbTest found no AB test");
        return;
    }
    const auto list = GetListAbTestConfig(ConfigOf(*services), *ab);
    // The search compares addresses, so a copy of a listed test counts as outside the list.
    const auto found = std::find(list.begin(), list.end(), config);
    // A test outside the list has no positional actions.
    const size_t position =
        found == list.end() ? SIZE_MAX : static_cast<size_t>(found - list.begin());

    // For a configured test the 0 passed here is not used: a missing value falls back to the
    // test's DefaultValue. The result can be negative, which is why the group name lookup further
    // down checks both ends.
    const int group = ab->GetValue(config->KeyName, 0);
    const ABTestDate current = config->GetAbTestDate(group);

    // Keeps the descending order of kOverrideDates, which lets the later search stop at the newest
    // date that fits.
    std::vector<int> candidates;
    for (int date : kOverrideDates)
        if (std::any_of(list.begin(), list.end(), [&](auto* t) { return t->Date() == date; }))
            candidates.push_back(date);
    const ABTestConfig* active = nullptr;
    for (auto* t : list)
        if (t->IsActive) active = t;

    // Without an active test there is no semi-override draw and no override date.
    int overrideDate = -1;
    // Two steps: draw once for the active test if its date is an override date, then look for the
    // newest override date between the user's test and the active one.
    if (active) {
        const ABTestDate activeDate = active->GetAbTestDate(0);
        const bool isCandidate =
            std::find(candidates.begin(), candidates.end(), activeDate.date) != candidates.end();
        const std::string drawKey = "Override." + std::to_string(activeDate.date);
        // The outcome is stored under drawKey, so later launches keep it and the event below is
        // pushed just for the first draw.
        if (isCandidate && !ab->HasValue(drawKey)) {
            // The range includes 0 and 100, so the check for more than 0 keeps a draw of exactly 0
            // from passing at 0 percent. At 100 percent each draw passes.
            const bool drawn =
                active->percentOverride > 0 && ab->RandomRange(0, 100) <= active->percentOverride;
            ab->SetValue(drawKey, drawn ? 1 : 0);
            auto params = std::make_shared<AnalyticParams>();
            // The suffix of new_version is the outcome of the draw, 1 or 0, while that of
            // old_version is the version of the user's group.
            params->Set("new_version", "AB_" + std::to_string(activeDate.date) + "_v" +
                                           std::to_string(drawn ? 1 : 0));
            params->Set("old_version", "AB_" + std::to_string(current.date) + "_v" +
                                           std::to_string(current.version));
            auto* player = PlayerData();
            params->Set("levelUpdate", static_cast<int32_t>(player ? player->level : 0));
            services->PushEvent("Override_AB_" + std::to_string(activeDate.date), 0, params);
        }
        // A date with isSemiOverride needs a stored 1, but a date that was not drawn for this user
        // reads as the default 1 and is allowed. Other dates pass without a draw.
        auto allowed = [&](int d) {
            for (auto* t : list)
                if (t->Date() == d && t->isSemiOverride)
                    return ab->GetValue("Override." + std::to_string(d), 1) == 1;
            return true;
        };
        // With the user in 20240125, 20240318 active and 20240303 listed and allowed, overrideDate
        // becomes 20240303. The active date itself needs no draw there, as it is not an override
        // date.
        for (int d : candidates)
            if (d >= current.date && d <= activeDate.date && allowed(d)) {
                overrideDate = d;
                break;
            }
    }

    // Results run for tests older than the user's, and up to and including the override date if
    // there is one. In the example above that includes the user's own test, whose result replaces
    // its update action.
    for (size_t p = 0; p < list.size(); ++p) {
        const ABTestConfig* t = list[p];
        const int date = t->Date();
        if ((overrideDate >= 0 && date <= overrideDate) || date < current.date)
            Run(p < kResultList.size() ? kResultList[p] : t->GetResultAbTestAction(), *game, 0);
    }
    // Holds without an override, as overrideDate is then -1. When both dates are equal, the result
    // has already run and the update follows it, so the user's group has the last word.
    if (current.date >= overrideDate)
        Run(position < kUpdateList.size() ? kUpdateList[position] : config->GetUpdateAbTestAction(),
            *game, group);

    const std::string groupName =
        group >= 0 && group < static_cast<int>(config->ListEventsAB.size())
            ? config->ListEventsAB[group]
            : std::string();
    if (serviceData) {
        serviceData->abVersionName = groupName;
        serviceData->abVersion = AbVersionText(groupName);
    }
    // This is the number after the last "v" of the group name, while ServiceData holds text cut
    // from its third part: 2 and "2" for "AB_20240318_v2". Raise the event after this, so
    // listeners find the finished Game.
    game->abVersion = current.version;
    EventController::RaiseEvent(EventList::GamePlay::APPLY_AB_TEST);
}

}  // namespace Qor
