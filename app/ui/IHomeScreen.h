#pragma once
// What the start-up sequence needs of a home screen: its one-time set-up before the first show.
// Owned here so the backend layer can drive the home screens that are built above it.
namespace Qor {

class IHomeScreen {
public:
    virtual ~IHomeScreen() = default;
    // One-time set-up before the first show; a second call does nothing.
    virtual void Init() = 0;
};

}  // namespace Qor
