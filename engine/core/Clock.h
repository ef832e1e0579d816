#pragma once
// Where frame time comes from. The real clock measures; the manual clock is stepped by tests and
// by scripted runs so every frame is exactly `step` seconds and nothing ever sleeps.
#include <chrono>

namespace eng {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;               // seconds since the clock was made
    virtual void WaitUntil(double when) {}  // frame pacing; a manual clock never waits
    // Called once per frame before Now(); a manual clock advances itself here.
    virtual void BeginFrame() {}
    // Whether WaitUntil passes real time, so work may be done while waiting.
    virtual bool PassesRealTime() const { return false; }
};

class RealClock final : public Clock {
public:
    double Now() override;
    void WaitUntil(double when) override;
    bool PassesRealTime() const override { return true; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double step = 1.0 / 60.0) : step_(step) {}
    double Now() override { return now_; }
    void BeginFrame() override { now_ += step_; }
    void Advance(double seconds) { now_ += seconds; }
    void SetStep(double step) { step_ = step; }
    double Step() const { return step_; }

private:
    double step_;
    double now_ = 0;
};

}  // namespace eng
