// Following the master: the spring's answer to the motion of the bone that
// carries it. The master is taken as moving in straight lines between the
// frames, so its acceleration is a kick at each frame and the spring moves
// freely in between; both are exact, so the keys are the true answer of
// m x'' + b x' + k x = -m u'' to the sampled master at any frame rate.
#pragma once

#include <cstdint>
#include <vector>

#include "host/scene.h"
#include "rig/parameter_set.h"

// The frames of a window: frame i at FrameTickOf(i, beginFrame, fps).
struct FrameClock {
    int framesPerSecond = 0;  // at least 1
    float beginFrame = 0.0f;

    std::int64_t Tick(double i) const;
    // The length of a frame in seconds.
    double Step() const { return 1.0 / framesPerSecond; }
};

// The clock of the window that `params` begins.
FrameClock ClockOf(const ParameterSet& params);

// The damped spring's state over one frame with nothing pushing it:
// x' = e (x (c + (delta / omega) s) + v s / omega),
// v' = e (v (c - (delta / omega) s) - x (omega0^2 / omega) s),
// with e = exp(-delta dt), c = cos(omega dt), s = sin(omega dt). A spring
// with no damped frequency takes the limit, so no step divides by zero.
class FreeStep {
public:
    FreeStep(double decayRate, double dampedAngularFrequency, double seconds);
    void Apply(double& x, double& v) const;

private:
    double decay_;    // e
    double fromX_;    // c + (delta / omega) s
    double fromV_;    // s / omega
    double keepV_;    // c - (delta / omega) s
    double pullOfX_;  // (omega0^2 / omega) s
};

// The forced part of a following spring, frame by frame: it starts at rest
// at frame 0, and at each frame its speed changes by -(s_i - s_(i-1)), the
// change of the master's slope s_i = (u_(i+1) - u_i) / dt, where u_i is the
// master's y at frame i minus its y at the begin tick, read from the
// master's translate channel. Before the begin tick the master moves as it
// did over the frame before it. A master that does not move gives exactly 0.
class ForcedMotion {
public:
    ForcedMotion(const ParameterSet& params, HVectorProperty* masterChannel, FrameClock clock);
    // The forced deflection at frame 0, 1, 2, ... in turn.
    double Next();

private:
    // The master's y at frame i, its begin y taken off.
    double Master(std::int64_t i) const;

    HVectorProperty* channel_;
    FrameClock clock_;
    FreeStep step_;
    double beginY_;
    std::int64_t frame_ = 0;
    double x_ = 0.0;
    double v_ = 0.0;
    double u_ = 0.0;            // at the current frame
    double slopeBefore_ = 0.0;  // s_(i-1)
};

// The seconds from the begin time to the last frame, up to the latest time
// the time fields accept, at which the y of one of `masters` differs from
// the frame before at three decimals; 0 when none moves. Null masters are
// passed over.
double LastMasterMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters);
