#pragma once
// A group: a behaviour anywhere in the scene that registers itself in Pool under its own class
// when the event bus locates groups (before any lifecycle call, so groups are found by then).
namespace Qor {

class IGroup {
public:
    virtual ~IGroup() = default;
    // Called once by the bus; does Pool::Set<OwnClass>(this).
    virtual void LocateGroup() = 0;
};

}  // namespace Qor
