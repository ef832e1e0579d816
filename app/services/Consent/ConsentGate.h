#pragma once
// The consent gate in front of the tracking services: it asks the consent facility for the
// user's consent and opens once consent is obtained or once it is settled that no form will be
// shown (an update, load or show error opens it too, so a broken facility never blocks the
// services). Opening runs onOpen once. The wait is a routine of the host (the services hub).
// Main thread.
//
//   gate = std::make_unique<Qor::ConsentGate>(*this, DataNormal(), facility, [this] { RequestATT();
//   }); gate->Start();
#include <functional>
#include <memory>

#include "app/services/Consent/ConsentFacility.h"
#include "engine/async/RoutineScheduler.h"

namespace eng {
class Behaviour;
}

namespace Qor {

class IDataService;

class ConsentGate {
public:
    static constexpr const char* CMP_DEVICE_HASHED_ID = "CMP_DEVICE_HASHED_ID";

    ConsentGate(eng::Behaviour& host, IDataService& plain, IConsentFacility& facility,
                std::function<void()> onOpen);
    ~ConsentGate();
    void Start();
    bool IsCMPDontShow() const { return m_IsCMPDontShow; }
    bool IsOpen() const { return m_IsOpen; }

private:
    void LoadForm();

    eng::Behaviour& m_Host;
    IDataService& m_Plain;
    IConsentFacility& m_Facility;
    std::function<void()> m_OnOpen;
    bool m_IsCMPDontShow = false;
    bool m_IsOpen = false;
    eng::RoutineHandle m_CheckConsentStatus;
};

}  // namespace Qor
