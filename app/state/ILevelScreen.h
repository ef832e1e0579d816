#pragma once
// A screen of a level, as the level flow opens it. The screens are built in the play layer above
// this one; GamePlayGroup finds them among the screen manager's screens by their role.
namespace Qor {

class ILevelScreen {
public:
    enum class Role { InGame, ReDraw, LevelWin };

    virtual ~ILevelScreen() = default;
    virtual Role LevelRole() const = 0;
    // A new level is about to be shown: set up afresh on the next show.
    virtual void InitLevel() {}
};

}  // namespace Qor
