#pragma once
// Marks the application's plain shared records (the player record, the session). IDataExt.h
// gives them the same look-ups of the shared objects that behaviours have.
namespace Qor {

class IData {
public:
    virtual ~IData() = default;
};

}  // namespace Qor
