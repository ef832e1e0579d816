#pragma once
// The confetti of a won level: the group's children that carry a particle burst go off one after
// the other, 0.5 seconds apart, each at a random spot of the area that keeps clear of the spots
// used before in the same run (up to 10 tries, else the tenth).
#include <random>
#include <vector>

#include "app/core/IGroup.h"
#include "app/core/_BaseBehaviour.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/core/Math.h"

namespace Qor {

class ConfettiGroup : public _BaseBehaviour, public IGroup {
public:
    static constexpr double BURST_INTERVAL = 0.5;
    static constexpr int PLACEMENT_TRIES = 10;
    static constexpr float BURST_DEPTH = 5;

    // Set in the scene: min and max of the local positions, least distance between two bursts.
    eng::Vector2 areaX{-300, 300};
    eng::Vector2 areaY{-300, 300};
    float radiusNoOverlap = 150;

    void LocateGroup() override;
    // Starts the bursts; a run still going is stopped first.
    void ShowConfetti();
    // Stops the run and every burst.
    void StopConfetti();
    bool IsRunning() const { return m_Routine.IsRunning(); }

    // The spot for the next burst given the spots used so far (exposed for tests).
    eng::Vector3 PickPosition(const std::vector<eng::Vector3>& used);
    void SetSeed(unsigned seed) { m_Random.seed(seed); }

private:
    eng::Task<void> Bursts();

    eng::RoutineHandle m_Routine;
    std::mt19937 m_Random{std::random_device{}()};
};

}  // namespace Qor
