#pragma once
// What the colour picker calls on the screen that holds the canvas and the tool panel (the
// in-game screen, or the drawing playground): apply Game.currentBGColor as the canvas
// background, and apply the picker's pen colour to the tool panel. An interface, so the drawing
// code does not depend on the screens built on it.
namespace Qor {

class IDrawScreen {
public:
    virtual ~IDrawScreen() = default;
    // canvas.SetBackground(Game.currentBGColor)
    virtual void SetColorBackground() = 0;
    // drawTool.ResetPalette()
    virtual void SetPenColor() = 0;
};

}  // namespace Qor
