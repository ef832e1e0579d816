/*
 * Plays the child particle bursts in turn from a single routine. ShowConfetti replaces the
 * routine, which gathers the bursts and asks PickPosition for a spot before playing each one. The
 * list of used spots belongs to the run, so a new run starts with the whole area free.
 */
#include "app/ui/ConfettiGroup.h"

#include "app/core/Pool.h"
#include "engine/async/Waits.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

void ConfettiGroup::LocateGroup() {
    Pool::Set<ConfettiGroup>(this);
}

void ConfettiGroup::ShowConfetti() {
    m_Routine.Stop();
    m_Routine = eng::StartRoutine(*this, Bursts());
}

void ConfettiGroup::StopConfetti() {
    m_Routine.Stop();
    // Stopping the routine only prevents further bursts; those already playing must be stopped one
    // by one.
    for (auto& child : gameObject().children())
        if (auto* burst = child->GetComponent<eng::ParticleBurst>()) burst->Stop();
}

eng::Vector3 ConfettiGroup::PickPosition(const std::vector<eng::Vector3>& used) {
    // The distribution needs its lower bound first, so the scene may give the two ends in either
    // order.
    std::uniform_real_distribution<float> x(std::min(areaX.x, areaX.y), std::max(areaX.x, areaX.y));
    std::uniform_real_distribution<float> y(std::min(areaY.x, areaY.y), std::max(areaY.x, areaY.y));
    eng::Vector3 candidate{};
    for (int i = 0; i < PLACEMENT_TRIES; ++i) {
        candidate = {x(m_Random), y(m_Random), BURST_DEPTH};
        bool clear = true;
        for (const auto& u : used) {
            float dx = candidate.x - u.x, dy = candidate.y - u.y, dz = candidate.z - u.z;
            // Squared distances avoid a root. With a radius of 150, a spot 90 across and 120 up is
            // exactly 150 away and still passes.
            if (dx * dx + dy * dy + dz * dz < radiusNoOverlap * radiusNoOverlap) {
                clear = false;
                break;
            }
        }
        if (clear) break;
    }
    return candidate;
}

eng::Task<void> ConfettiGroup::Bursts() {
    // Held weakly, because a child can be destroyed during one of the pauses.
    std::vector<eng::WeakRef<eng::ParticleBurst>> bursts;
    for (auto& child : gameObject().children())
        if (auto* burst = child->GetComponent<eng::ParticleBurst>()) bursts.emplace_back(burst);
    std::vector<eng::Vector3> used;
    for (size_t i = 0; i < bursts.size(); ++i) {
        if (i > 0) {
            eng::WaitSeconds pause(
                BURST_INTERVAL);  // named: see TutorialController::TemplateSequence
            co_await pause;
        }
        auto* burst = bursts[i].Get();
        if (!burst) continue;
        eng::Vector3 at = PickPosition(used);
        if (auto* rt = eng::GetRect(burst->gameObject())) rt->SetLocalPosition(at);
        burst->Play();
        used.push_back(at);
    }
}

}  // namespace Qor
