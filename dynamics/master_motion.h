// Following the master: the spring's answer to the motion of the bone that
// carries it. The master's path is read as straight pieces, found through
// the channel's value at a tick alone: a frame whose path is straight is one
// piece, a bent one is cut where it bends, down to a single tick at a jump.
// The master's acceleration is then a kick at each piece's end and the
// spring moves freely in between; both are exact, so the keys are the true
// answer of m x'' + b x' + k x = -m u'' to the master's path at any rate.
// Where the host tells the time of a channel's last key, nothing after it
// is read: the path is flat from there.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dynamics/oscillation.h"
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

// The component of the master's translate channel that a forced motion
// follows: y along the spring's axis, x and z the two axes across it.
enum class Axis { X, Y, Z };

// The damped spring's state over one frame with nothing pushing it:
// x' = e (x (c + (delta / omega) s) + v s / omega),
// v' = e (v (c - (delta / omega) s) - x (omega0^2 / omega) s),
// with e = exp(-delta dt), c = cos(omega dt), s = sin(omega dt). A spring
// with no damped frequency takes the limit, so no step divides by zero; one
// that creeps takes cosh and sinh of its spread in place of cos and sin.
class FreeStep {
public:
    FreeStep(double decayRate, double dampedAngularFrequency, double seconds);
    FreeStep(const Oscillator& oscillator, double seconds);
    void Apply(double& x, double& v) const;

private:
    double decay_;    // e
    double fromX_;    // c + (delta / omega) s
    double fromV_;    // s / omega
    double keepV_;    // c - (delta / omega) s
    double pullOfX_;  // (omega0^2 / omega) s
};

// A point of the master's path: a tick and the channel's component there
// (its y along the spring's axis).
struct PathPoint {
    std::int64_t tick;
    double y;
};

// A stretch of the path is straight while the values a third and two thirds
// along lie this close to its chord, in centimetres or as a part of the
// values, whichever is larger: a tenth of the keys' last decimal, and well
// above a float's rounding, so that a channel straight between its keys
// reads as straight.
inline constexpr double kStraightWithin = 1e-4;
inline constexpr double kStraightPart = 1e-6;

// Appends to `ends` the ends of the straight pieces of the path from `from`
// to `to`, `to` last: `to` alone where the stretch is straight, else the
// pieces of each third in turn, down to a single tick. Two probes find any
// stretch with one or two bends, the most that keys at 30 Hz put into a
// frame at 24 frames per second or more. A value that is not finite bends
// nothing: the generator stores no such key anyway.
void AppendStraightPieces(HVectorProperty* channel, PathPoint from, PathPoint to,
                          std::vector<PathPoint>& ends, Axis axis = Axis::Y);

// The forced part of a following spring along one axis, frame by frame: it
// starts at rest at frame 0, and at each end of a straight piece of the
// master's path its speed changes by -(s_k - s_(k-1)), the change of the
// master's slope, with u the master's component along `axis` minus its value
// at the begin tick, read from the master's translate channel. A frame that
// is one piece has s_i = (u_(i+1) - u_i) / dt. Before the begin tick the
// master moves as it did over the last piece of the frame before it. A
// master that does not move gives exactly 0.
// 2^-600 cm. Where |d| is at least 2^-500, d + x is d itself for any |x|
// below 2^-553; where |d| is smaller, (d + x) * 1000 + 0.5 and d * 1000 + 0.5
// are both 0.5. Either way the three-decimal rounding is that of d; the
// room between the two bounds takes the free steps' own rounding.
inline constexpr double kRestCentimetres = 0x1p-600;

class ForcedMotion {
public:
    ForcedMotion(const Oscillator& oscillator, HVectorProperty* masterChannel, FrameClock clock,
                 Axis axis = Axis::Y);
    // The forced deflection at frame 0, 1, 2, ... in turn.
    double Next();

private:
    // Whether the free swing from the current state can never reach
    // kRestCentimetres: added to a displacement of any size and rounded to
    // three decimals, it then changes nothing, so that a spring past its
    // master's last key is taken as at rest, not stepped through subnormal
    // numbers for the rest of the window.
    bool AtRest() const;
    PathPoint At(std::int64_t frame) const;
    // Kicks and steps the spring along the pieces `ends_` from `at_`.
    void FollowPieces(std::int64_t frameTicks);
    // The free step over `seconds`, made once for each length a run meets.
    const FreeStep& StepOver(double seconds);

    HVectorProperty* channel_;
    FrameClock clock_;
    Axis axis_;
    Oscillator oscillator_;
    FreeStep step_;  // over a whole frame
    double beginY_;
    std::int64_t frame_ = 0;
    PathPoint at_;  // the master at the current frame
    // From this tick on the channel holds still, as its host tells; past
    // every tick where it does not say.
    std::int64_t steadyTick_;
    double x_ = 0.0;
    double v_ = 0.0;
    double u_ = 0.0;            // at the current frame
    double slopeBefore_ = 0.0;  // of the last piece before it
    std::vector<PathPoint> ends_;
    std::vector<std::pair<double, FreeStep>> steps_;
};

// The seconds from the begin time to the last frame, up to the latest time
// the time fields accept, at which the y of one of `masters` differs from
// the frame before at three decimals; 0 when none moves. Null masters are
// passed over. The search ends at the masters' last keys where the host
// tells them, and else reads every frame.
double LastMasterMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters);

// The same for the master's x and z, the motion across the spring's axis;
// 0 when `params` makes nothing sway.
double LastSidewaysMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters);
