#pragma once
// What the frame loop needs of the platform: events and input at the start of a frame, the
// picture at its end. The SDL window and the headless surface both implement it; without one the
// loop simply runs behaviours (unit tests).
namespace eng {

class Application;

class FramePlatform {
public:
    virtual ~FramePlatform() = default;
    virtual void PollInput(Application& app) = 0;
    virtual void Render(Application& app) = 0;
};

}  // namespace eng
