#pragma once
// A wait object for a sequence that pauses until an event arrives: it keeps waiting while
// isKeepWaiting is true; whoever awaits the event clears the flag when it comes.
//
//   auto wait = tutorial.WaitForEvent("Some.EVENT");
//   co_await eng::WaitWhile([wait] { return wait->keepWaiting(); });
namespace Qor {

class EventYieldWait {
public:
    bool isKeepWaiting = true;
    bool keepWaiting() const { return isKeepWaiting; }
};

}  // namespace Qor
