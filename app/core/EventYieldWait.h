#pragma once
// A wait object for a sequence that pauses until an event arrives: it keeps waiting while
// isKeepWaiting is true; whoever awaits the event clears the flag when it comes.
//
//   auto wait = tutorial.WaitForEvent("Some.EVENT");
//   eng::WaitWhile untilArrived([w = wait.get()] { return w->keepWaiting(); });
//   co_await untilArrived;
namespace Qor {

class EventYieldWait {
public:
    bool isKeepWaiting = true;
    bool keepWaiting() const { return isKeepWaiting; }
};

}  // namespace Qor
