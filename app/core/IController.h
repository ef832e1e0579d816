#pragma once
// A controller: a behaviour that sits as a child or grandchild of the event bus object (or of
// the persistent container's node) and registers itself in Controllers when the bus locates it.
namespace Qor {

class IController {
public:
    virtual ~IController() = default;
    // Called once by the bus; does Controllers::Add<OwnClass>(this).
    virtual void LocateController() = 0;
};

}  // namespace Qor
