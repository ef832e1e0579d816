#pragma once
// The argument record of every event: who raised it and up to five boxed values. A small value,
// copied at every hand-over; the all-empty record is the usual argument.
//
//   EventController::RaiseEvent(EventList::GamePlay::LEVEL_WIN, EventParam(this, levelNumber));
//   if (auto* level = std::any_cast<int>(&param.p0)) ...
#include <any>

namespace Qor {

struct EventParam {
    std::any sender;
    std::any p0;
    std::any p1;
    std::any p2;
    std::any p3;
    std::any p4;

    EventParam() = default;
    // The sender, then none to five parameters in order; those not given stay empty.
    explicit EventParam(std::any sender, std::any p0 = {}, std::any p1 = {}, std::any p2 = {},
                        std::any p3 = {}, std::any p4 = {})
        : sender(std::move(sender)),
          p0(std::move(p0)),
          p1(std::move(p1)),
          p2(std::move(p2)),
          p3(std::move(p3)),
          p4(std::move(p4)) {}
};

}  // namespace Qor
